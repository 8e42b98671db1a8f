#include "lutfiles.h"

#include "lut_handler.h"

#include <QFile>

#include <cstring>

namespace lutfiles {

TableRead readExactTable(const QString& path, void* dest, qint64 bytes)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return TableRead::NotOpened;
    if (file.size() != bytes)
        return TableRead::WrongSize;
    QByteArray content = file.read(bytes);
    if (content.size() != bytes)
        return TableRead::NotOpened;
    memcpy(dest, content.constData(), static_cast<size_t>(bytes));
    return TableRead::Read;
}

QString cameraLogDecoderPath(const QString& extraDir)
{
    return extraDir + QStringLiteral("/extra/5000/WVO-to-LogC4_v1_1D_1024.cube");
}

DecoderRead renderDecoder(const QString& path, Tavo1DLUTContainer& table)
{
    CLUTHandler reader;
    if (!reader.readLUTFile(path))
        return DecoderRead::Unreadable;
    if (reader.lut1DSize <= 0)
        return DecoderRead::No1DTable;
    if (!reader.resize1DLut(kLut1DHardwareEntries) || !reader.render1DLut(table.lut, kLut1DHardwareEntries))
        return DecoderRead::Unreadable;
    return DecoderRead::Rendered;
}

} // namespace lutfiles
