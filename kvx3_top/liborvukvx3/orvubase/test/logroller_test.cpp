// Trimming log folders by kind: which files go, which stay, and what is reported.
#include <gtest/gtest.h>

#include "qt_print.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <utime.h>

#include "qt/logroller.h"

using orvu::LogRoller;
using orvu::LogType;

namespace {

// Filled by captureMessages while a test runs. SetUp empties it before installing the handler, so
// a test counts just the messages of its own rolls.
QStringList gMessages;

void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    gMessages.append(message);
}

class LogRollerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        gMessages.clear();
        // The earlier handler is kept for TearDown to put back. If the assert above stops SetUp,
        // mPrevious is still null and TearDown installs Qt's default handler.
        mPrevious = qInstallMessageHandler(captureMessages);
    }
    void TearDown() override { qInstallMessageHandler(mPrevious); }

    // Creates prefix_<i>.log for i in [0, count) with modification times i minutes apart,
    // file 0 oldest.
    void makeLogs(const QString& prefix, int count, const QString& suffix = ".log")
    {
        // The base lies 100000 seconds back, so even the twelfth file, at base + 660, is older
        // than the present.
        const time_t base = time(nullptr) - 100000;
        for (int i = 0; i < count; ++i) {
            // Two padded digits make name order equal age order: 2 gives _02 and sorts before _10,
            // which the name-sorted lists from remaining() rely on.
            const QString path = file(QString("%1_%2%3").arg(prefix).arg(i, 2, 10, QChar('0')).arg(suffix));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
            // Files created in a quick loop could share a timestamp, so the times are set by hand
            // once the file is closed.
            struct utimbuf times = {base + 60 * i, base + 60 * i};
            utime(path.toUtf8().constData(), &times);
        }
    }
    QString file(const QString& name) const { return mDir.path() + "/" + name; }
    // Folders are listed too, so a test would notice if rolling removed one.
    QStringList remaining(const QString& filter = "*") const
    {
        return QDir(mDir.path()).entryList({filter}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                           QDir::Name);
    }

    QTemporaryDir mDir;
    QtMessageHandler mPrevious = nullptr;
};

} // namespace

TEST_F(LogRollerTest, OldestSurplusGoesFirst)
{
    makeLogs("lumod_crash", 12);
    makeLogs("other", 3);
    const LogType crash("crash log", mDir.path(), "lumod_crash", 10, ".log", true);
    LogRoller::roll({crash}, true);
    // Twelve files against a limit of 10 leave a surplus of 2: 00 and 01, the oldest, go and 02 to
    // 11 stay.
    QStringList expected;
    for (int i = 2; i < 12; ++i)
        expected << QString("lumod_crash_%1.log").arg(i, 2, 10, QChar('0'));
    EXPECT_EQ(remaining("lumod_crash*"), expected);
    EXPECT_EQ(remaining("other*").size(), 3) << "other names are never touched";
    ASSERT_EQ(gMessages.size(), 1);
    EXPECT_EQ(gMessages.first(),
              "removed 2 logs of type [ crash log ] to get the number of logs down to 10");
}

TEST_F(LogRollerTest, NewestSurplusGoesWhenTheFlagIsClear)
{
    makeLogs("d", 4);
    // The last argument is false here, so of four files against a limit of 3 the newest, d_03, is
    // removed. roll() returns the number removed.
    EXPECT_EQ(LogType("debug log", mDir.path(), "d", 3, ".log", false).roll(), 1);
    EXPECT_EQ(remaining(), QStringList({"d_00.log", "d_01.log", "d_02.log"}));
}

TEST_F(LogRollerTest, MessagesAndLimits)
{
    makeLogs("a", 3);
    makeLogs("b", 2);
    makeLogs("c", 2);
    QDir(mDir.path()).mkdir("a_folder.log"); // a folder named like a log is left alone
    LogRoller roller({LogType("A", mDir.path(), "a", 2, ".log", true),
                      LogType("B", mDir.path(), "b", 5, ".log", true),
                      LogType("C", mDir.path(), "c", 0, ".log", true)});
    roller.roll(true);
    EXPECT_EQ(remaining(), QStringList({"a_01.log", "a_02.log", "a_folder.log", "b_00.log",
                                        "b_01.log"}));
    // Messages follow the order of the types. B holds 2 files against a limit of 5, so nothing is
    // removed and nothing is reported.
    EXPECT_EQ(gMessages,
              QStringList({"removed 1 log of type [ A ] to get the number of logs down to 2",
                           "removed 2 logs of type [ C ] to get the number of logs down to 0"}));

    gMessages.clear();
    makeLogs("c", 2);
    // The flag silences the report but not the removal: the two new c files still go.
    roller.roll(false);
    EXPECT_TRUE(gMessages.isEmpty());
    EXPECT_TRUE(remaining("c*").isEmpty());
    LogRoller().roll(true);
    EXPECT_EQ(LogType("x", mDir.path() + "/missing", "x", 0, ".log", true).roll(), 0);
    EXPECT_TRUE(gMessages.isEmpty());
}
