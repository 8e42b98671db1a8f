#include "PanelFile.h"

bool PanelFile::open(bool alsoRead)
{
    QIODevice::OpenMode mode = (alsoRead ? QIODevice::ReadWrite : QIODevice::WriteOnly) | QIODevice::Text;
    return _file.open(mode);
}

void PanelFile::write(int value)
{
    if (!_file.isOpen())
        return;
    const QByteArray text = QByteArray::number(value);
    _file.seek(0);
    _file.write(text);
    _file.flush();
    // A plain file keeps only this value; device attributes ignore the size.
    if (_file.size() > text.size())
        _file.resize(text.size());
}
