// Qt's messages reach the log on the channel "qt", as plain text.
#include "QtLogHandler.h"
#include "orvulog/orvulog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdlib>
#include <gtest/gtest.h>

// Sends a warning and a debug message through Qt's macros into a log file in a temporary
// directory, then reads that file back. The log is closed before the file is opened for the
// checks.
TEST(QtLogHandler, MessagesAreLoggedAsTextWithTheirLevel)
{
    QTemporaryDir dir;
    setenv("ORVU_LOG_DIR", dir.path().toLocal8Bit().constData(), 1);
    orvuLogLevelSet(ORVU_LOG_WARNING);
    orvuLogInit("knobd-test");
    installQtLogHandler();
    // The percent signs arrive as an argument, so they survive unless the handler uses the
    // finished text as a format again.
    qWarning("%s", "format-like text %s %n %d stays as it is");
    qDebug("a debug message above the level");
    qInstallMessageHandler(nullptr);
    orvuLogClose();
    unsetenv("ORVU_LOG_DIR");

    QFile f(dir.filePath("knobd-test.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    EXPECT_TRUE(log.contains(" qt WARN ")) << log.constData();
    EXPECT_TRUE(log.contains("format-like text %s %n %d stays as it is")) << log.constData();
    EXPECT_FALSE(log.contains("a debug message")) << log.constData();
}
