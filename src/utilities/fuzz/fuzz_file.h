// The readers of the colour file utilities take file names: a fuzz input is
// written to a file of a chosen name in a temporary folder kept for the run.
#ifndef ORVU_UTILITIES_FUZZ_FILE_H
#define ORVU_UTILITIES_FUZZ_FILE_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzzfile {

// Writes the bytes to <temporary folder>/<name> and returns the path.
inline QString write(const QString& name, const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        std::abort();
    }
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

// A seed whose first byte picks the reader.
inline std::pair<std::string, std::string> seed(const char* name, char selector, const QByteArray& body)
{
    return {name, std::string(1, selector) + body.toStdString()};
}

} // namespace fuzzfile

#endif
