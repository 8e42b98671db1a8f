// A platform value file (LED brightness, fan DAC): each write replaces the whole content with
// one decimal number, so a plain file in a simulated tree always shows the current value.
#pragma once

#include <QFile>
#include <QString>

class PanelFile {
public:
    explicit PanelFile(const QString &path) : _file(path) {}

    // Opens for writing (and reading when asked) as text; false when that fails.
    bool open(bool alsoRead);
    // Writes the number as decimal text without a line end, from the start of the file.
    // Fails silently when the file is not open.
    void write(int value);
    void close() { _file.close(); }
    QString path() const { return _file.fileName(); }

private:
    QFile _file;
};
