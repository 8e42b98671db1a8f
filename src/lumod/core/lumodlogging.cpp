/*
 * Formats Qt's log messages for the console or appends them to a timestamped file, and hands crash
 * and debug logs to the roller. Opening the file sets the shared stream first and then installs
 * the handler that writes to it; if the open fails, the current handler stays. Both the file name
 * and the rolling use one prefix built from the application name.
 */
#include "lumodlogging.h"

#include "qt/logroller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

QTextStream* out = nullptr;
QMutex mutex;

void myMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (!out)
        return;
    // Qt calls the handler on whichever thread logs, so the lock keeps lines whole in the shared
    // stream.
    QMutexLocker lock(&mutex);
    QString line = QDateTime::currentDateTime().toString("yyyy.MM.dd hh:mm:ss:zzz ");
    // Qt leaves the function null where message context is compiled out, as in default release
    // builds.
    QString function = context.function ? QString(context.function) : QString();
    function.remove("__cdecl");
    switch (type) {
    case QtDebugMsg: line += "[D]"; break;
    case QtWarningMsg: line += "[W]"; break;
    case QtCriticalMsg: line += "[C]"; break;
    case QtFatalMsg: line += "[F]"; break;
    case QtInfoMsg: line += "[I]"; break;
    }
    *out << line << " " << function << " line:" << context.line << " " << msg << Qt::endl;
    // Qt::endl has already flushed the line, so the fatal message reaches the file before the
    // abort.
    if (type == QtFatalMsg)
        abort();
}

// The application name must not change between opening the log and rolling, or the prefixes
// differ.
QString debugLogPrefix()
{
    return QCoreApplication::applicationName() + "_debug";
}

} // namespace

namespace lumodlog {

void lineBufferStandardOutput()
{
    // Must run before anything is written to stdout; a pipe would otherwise be block-buffered.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

void useConsolePattern()
{
    qSetMessagePattern("%{time hh:mm:ss.zzz} [%{type}] %{function} -> %{message}");
}

bool useDebugLogFile(const QString& logDir)
{
    const QString path = logDir + "/" + debugLogPrefix()
                         + QDateTime::currentDateTime().toString("_yyyy-MM-dd-hh-mm-ss-zzz")
                         + ".log";
    // Still goes to the previous handler, which tells the console where the log went.
    qDebug() << path;
    auto* file = new QFile(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qDebug() << "Error opening log file '" << path
                 << "'. All debug output redirected to console.";
        delete file;
        return false;
    }
    // Stays open until the process ends: messages come until the very last moment.
    out = new QTextStream(file);
    qInstallMessageHandler(myMessageOutput);
    return true;
}

void rollLogs(const QString& logDir, const QString& crashLogRootName)
{
    const QList<orvu::LogType> list = {
        orvu::LogType("crash log", logDir, crashLogRootName, 10, ".log", true),
        orvu::LogType("debug log", logDir, debugLogPrefix(), 10, ".log", true),
    };
    orvu::LogRoller::roll(list, true);
}

} // namespace lumodlog
