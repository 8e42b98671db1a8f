#include "amfentry.h"

#include "lut_handler.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace lutsets {

QString amfFileName(const QString& folder)
{
    QString name;
    for (const QString& file : QDir(folder).entryList(QDir::Files, QDir::NoSort)) {
        if (file.contains(QLatin1String(".amf")))
            name = file;
    }
    return name;
}

bool infoAsksForLogC4Decoder(const QString& infoPath)
{
    QFile file(infoPath);
    if (infoPath.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        qDebug() << line;
        if (line.contains(QLatin1String("Input ColorSpace ARRI LogC4")))
            return true;
    }
    return false;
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

} // namespace lutsets
