/*
 * Looks up an AMF entry's file name and decoder request from disk on each call, keeping nothing in
 * between.
 */
#include "amfentry.h"


#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace lutsets {

QString amfFileName(const QString& folder)
{
    QString name;
    // The listing is unsorted, so with several matches the directory's own order decides which
    // name wins.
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

} // namespace lutsets
