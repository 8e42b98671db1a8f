/*
 * Once installed, the handler receives Qt's messages, maps their type to a log level and prints
 * them on a channel that is registered with the first message.
 */
#include "QtLogHandler.h"

#include "orvulog/orvulog.h"

#include <QString>
#include <QtGlobal>
#include <mutex>

namespace {

int qtChannel()
{
    // Qt may call the handler from several threads at once; the flag keeps the registration to a
    // single run.
    static std::once_flag once;
    static int chan = ORVU_LOG_MAX_CHANNELS;
    std::call_once(once, [] { chan = __orvuLogChanReg("qt", __FILE__, __LINE__); });
    return chan;
}

int levelOf(QtMsgType type)
{
    switch (type) {
    case QtFatalMsg: return ORVU_LOG_FATAL;
    case QtCriticalMsg: return ORVU_LOG_ERROR;
    case QtWarningMsg: return ORVU_LOG_WARNING;
    case QtDebugMsg:
    // Info shares the debug level.
    case QtInfoMsg: break;
    }
    return ORVU_LOG_DEBUG;
}

// Qt leaves the file null when a build carries no message context, so an empty string takes its
// place.
void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The message is logged as text, never used as a format.
    orvuLogPrintf(qtChannel(), levelOf(type), context.file ? context.file : "", context.line, "%s",
                  message.toLocal8Bit().constData());
}

} // namespace

void installQtLogHandler()
{
    qInstallMessageHandler(handler);
}
