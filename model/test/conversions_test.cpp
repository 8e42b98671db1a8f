// JSON and text conversions of the member types, the date-time format setting
// and the upload file element.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OAIHelpers.h"
#include "OAIHttpFileElement.h"

using namespace OpenAPI;

namespace {

// Parses one JSON value from text ("5", "\"x\"", "null", "[1]").
QJsonValue jv(const char *text)
{
    // A document holds an array or object at its top level, so the bare value is wrapped and read
    // back as element 0.
    const QByteArray doc = QByteArray("[") + text + "]";
    return QJsonDocument::fromJson(doc).array().at(0);
}

// A missing key gives an undefined value, which is distinct from JSON null and cannot be written
// as text for jv.
const QJsonValue kAbsent = QJsonObject().value(QLatin1String("missing"));

} // namespace

TEST(Conversions, IntegerAcceptsOnlyWholeNumbersInRange)
{
    // For refused input, value repeats the starting 99 to show that nothing was stored. The lowest
    // int is spelled as a subtraction because 2147483648 does not fit an int.
    struct Case {
        const char *json;
        bool ok;
        int value;
    } cases[] = {
        {"5", true, 5},
        {"-7", true, -7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"3.0", true, 3},
        {"2.5", false, 99},
        {"3000000000", false, 99},
        {"-2147483649", false, 99},
        {"\"5\"", false, 99},
        {"true", false, 99},
        {"null", false, 99},
        {"[1]", false, 99},
        {"{}", false, 99},
    };
    for (const Case &c : cases) {
        int v = 99;
        EXPECT_EQ(fromJsonValue(v, jv(c.json)), c.ok) << c.json;
        EXPECT_EQ(v, c.value) << c.json;
    }
    int v = 99;
    EXPECT_FALSE(fromJsonValue(v, kAbsent));
    EXPECT_EQ(v, 99);

    // 4294967296 is 2^32, too large for a 32-bit int but exact in the double that carries it.
    long long w = 1;
    EXPECT_TRUE(fromJsonValue(w, jv("4294967296")));
    EXPECT_EQ(w, 4294967296LL);
    EXPECT_FALSE(fromJsonValue(w, jv("\"12\"")));
    // 1e30 is a whole number, so the range test is what must refuse it.
    EXPECT_FALSE(fromJsonValue(w, jv("1e30")));
    EXPECT_EQ(w, 4294967296LL);
}

TEST(Conversions, ScalarJsonRules)
{
    double d = 7;
    EXPECT_FALSE(fromJsonValue(d, jv("\"1.5\"")));
    EXPECT_FALSE(fromJsonValue(d, jv("true")));
    // Neither refusal may disturb the starting 7.
    EXPECT_EQ(d, 7);
    EXPECT_TRUE(fromJsonValue(d, jv("1")));
    EXPECT_EQ(d, 1.0);

    bool b = false;
    EXPECT_FALSE(fromJsonValue(b, jv("1")));
    EXPECT_FALSE(fromJsonValue(b, jv("\"true\"")));
    EXPECT_FALSE(b);
    EXPECT_TRUE(fromJsonValue(b, jv("true")));
    EXPECT_TRUE(b);

    float f = 0;
    EXPECT_TRUE(fromJsonValue(f, jv("0.5")));
    // 0.5 is exact in binary, so comparing with == is sound here.
    EXPECT_EQ(f, 0.5f);
    EXPECT_FALSE(fromJsonValue(f, jv("\"0.5\"")));

    // Numbers become text with six significant digits, which is why 1.23456789 shortens and
    // 1234567 turns to exponent form. "keep" marks input that must leave the target alone.
    struct TextCase {
        const char *json;
        bool ok;
        const char *value;
    } texts[] = {
        {"\"abc\"", true, "abc"},
        {"1.23456789", true, "1.23457"},
        {"1234567", true, "1.23457e+06"},
        {"3", true, "3"},
        {"true", true, "true"},
        {"false", true, "false"},
        {"null", false, "keep"},
        {"[1]", false, "keep"},
        {"{}", false, "keep"},
    };
    for (const TextCase &c : texts) {
        QString s = QStringLiteral("keep");
        EXPECT_EQ(fromJsonValue(s, jv(c.json)), c.ok) << c.json;
        EXPECT_EQ(s, QString::fromLatin1(c.value)) << c.json;
    }
}

TEST(Conversions, BytesAreBase64)
{
    QByteArray bytes("keep");
    // An empty string decodes to no bytes: it is refused, yet it clears the old content. The
    // number 5 further down is refused before decoding and clears nothing.
    EXPECT_FALSE(fromJsonValue(bytes, jv("\"\"")));
    EXPECT_TRUE(bytes.isEmpty());
    // Four "A" digits are 24 zero bits, hence three zero bytes. They must be accepted, as success
    // depends on the length and not on the content.
    EXPECT_TRUE(fromJsonValue(bytes, jv("\"AAAA\"")));
    EXPECT_EQ(bytes, QByteArray(3, '\0'));
    bytes = "keep";
    EXPECT_FALSE(fromJsonValue(bytes, jv("5")));
    EXPECT_EQ(bytes, QByteArray("keep"));

    EXPECT_EQ(toJsonValue(QByteArray("ab")).toString(), QStringLiteral("YWI="));
    // The explicit length 5 is needed, since the constructor would otherwise stop at the embedded
    // zero itself and prove nothing.
    EXPECT_EQ(toStringValue(QByteArray("ab\0cd", 5)), QStringLiteral("ab"));
}

TEST(Conversions, DateTimeAndDate)
{
    QDateTime dt;
    // Without a zone suffix the time is local; the "Z" in the next case makes it UTC, and writing
    // it back must keep that suffix.
    EXPECT_TRUE(fromJsonValue(dt, jv("\"2023-05-01T10:20:30\"")));
    EXPECT_EQ(dt, QDateTime(QDate(2023, 5, 1), QTime(10, 20, 30), Qt::LocalTime));
    EXPECT_TRUE(fromJsonValue(dt, jv("\"2023-05-01T10:20:30Z\"")));
    EXPECT_EQ(dt.timeSpec(), Qt::UTC);
    EXPECT_EQ(toJsonValue(dt).toString(), QStringLiteral("2023-05-01T10:20:30Z"));
    // Unreadable text replaces the earlier valid value with an invalid one, which is then written
    // as an empty string.
    EXPECT_FALSE(fromJsonValue(dt, jv("\"yesterday\"")));
    EXPECT_FALSE(dt.isValid());
    EXPECT_EQ(toJsonValue(dt).toString(), QString());
    // A fresh valid value shows the other kind of failure: a number is refused before parsing, so
    // the value survives.
    dt = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    EXPECT_FALSE(fromJsonValue(dt, jv("12")));
    EXPECT_TRUE(dt.isValid());

    QDate date(2000, 1, 1);
    // 2024 is a leap year and 2023 is not, so the same day and month pass once and fail once.
    EXPECT_TRUE(fromJsonValue(date, jv("\"2024-02-29\"")));
    EXPECT_EQ(date, QDate(2024, 2, 29));
    EXPECT_FALSE(fromJsonValue(date, jv("\"2023-02-29\"")));
    EXPECT_FALSE(fromStringValue(QStringLiteral("2023-13-01"), date));
    EXPECT_TRUE(fromStringValue(QStringLiteral("2023-12-01"), date));
    EXPECT_EQ(toStringValue(date), QStringLiteral("2023-12-01"));
}

TEST(Conversions, FromText)
{
    bool b = false;
    // Upper case is reported as a failure although the value becomes true, so both effects are
    // checked.
    EXPECT_FALSE(fromStringValue(QStringLiteral("TRUE"), b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(fromStringValue(QStringLiteral("false"), b));
    EXPECT_FALSE(b);

    QString s = QStringLiteral("x");
    EXPECT_FALSE(fromStringValue(QString(), s));
    EXPECT_TRUE(s.isEmpty());

    int i = 5;
    // The failed conversion replaces 5 with 0, unlike the JSON overload, which keeps the old
    // number.
    EXPECT_FALSE(fromStringValue(QStringLiteral("x"), i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(fromStringValue(QStringLiteral("1"), i));
    EXPECT_EQ(i, 1);

    double d = 0;
    EXPECT_TRUE(fromStringValue(QStringLiteral("2.5"), d));
    EXPECT_EQ(d, 2.5);

    QByteArray bytes;
    // Text is taken as raw bytes; as Base64, "raw" would decode to something else.
    EXPECT_TRUE(fromStringValue(QStringLiteral("raw"), bytes));
    EXPECT_EQ(bytes, QByteArray("raw"));

    // The sum is slightly above 0.3 in binary, and six significant digits round that away.
    EXPECT_EQ(toStringValue(0.1 + 0.2), QStringLiteral("0.3"));
    EXPECT_EQ(toStringValue(1234567.0), QStringLiteral("1.23457e+06"));
    EXPECT_EQ(toStringValue(-42), QStringLiteral("-42"));
    EXPECT_EQ(toStringValue(true), QStringLiteral("true"));
}

TEST(Conversions, Lists)
{
    QList<double> list;
    // The bad middle element makes the whole call fail but still occupies its place as 0, so
    // positions match the input.
    EXPECT_FALSE(fromJsonValue(list, jv("[1, \"x\", 3]")));
    EXPECT_EQ(list, (QList<double>{1, 0, 3}));
    EXPECT_FALSE(fromJsonValue(list, jv("5")));
    EXPECT_EQ(list.size(), 3);
    // An empty array succeeds and adds nothing, and the next call appends 4 behind the three
    // elements already there.
    EXPECT_TRUE(fromJsonValue(list, jv("[]")));
    EXPECT_TRUE(fromJsonValue(list, jv("[4]")));
    EXPECT_EQ(list, (QList<double>{1, 0, 3, 4}));

    QList<QString> texts;
    // 5 is accepted as text, so null alone causes the failure; its place is taken by a null
    // QString.
    EXPECT_FALSE(fromJsonValue(texts, jv("[\"a\", 5, null]")));
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[1], QStringLiteral("5"));
    EXPECT_TRUE(texts[2].isNull());

    EXPECT_EQ(QJsonDocument(toJsonValue(QList<double>{1.5, 2}).toArray()).toJson(QJsonDocument::Compact),
              QByteArray("[1.5,2]"));
}

// The settings outlive the test, so its first checks need a process in which no format was set
// before. It ends on Qt::ISODate, which formats as the unset default does, so later tests see the
// same text.
TEST(Conversions, DateTimeFormatSetting)
{
    // Nothing set: ISO 8601.
    EXPECT_FALSE(OAISerializerSettings::instance()->isDateTimeFormatSet());
    EXPECT_EQ(toStringValue(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC)),
              QStringLiteral("2021-03-04T05:06:07Z"));

    // Formats that name no date or time field are refused and change nothing.
    const QDateTime sample(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // The four texts cover letters that are no field, no text at all, fields hidden in quotes, and
    // a day-half marker without an hour.
    for (const char *none : {"foo", "", "'yyyy-MM-dd'", "ap"}) {
        EXPECT_FALSE(setDateTimeFormat(QString::fromLatin1(none))) << none;
        EXPECT_FALSE(OAISerializerSettings::instance()->isDateTimeFormatSet()) << none;
        EXPECT_EQ(toStringValue(sample), QStringLiteral("2021-03-04T05:06:07Z")) << none;
    }

    ASSERT_TRUE(setDateTimeFormat(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    // A refusal must leave the format accepted just before in use, which the next check shows.
    EXPECT_FALSE(setDateTimeFormat(QStringLiteral("foo")));
    EXPECT_EQ(toStringValue(sample), QStringLiteral("2021/03/04 05:06:07"));
    QDateTime dt;
    // This format carries no zone, so dt becomes local time. That is why the final ISO text for dt
    // has no "Z" although sample, with the same digits, is UTC.
    EXPECT_TRUE(fromJsonValue(dt, jv("\"2021/03/04 05:06:07\"")));
    EXPECT_EQ(toJsonValue(dt).toString(), QStringLiteral("2021/03/04 05:06:07"));

    // Choosing a Qt format must switch the text format off, or the text format would still win.
    ASSERT_TRUE(setDateTimeFormat(Qt::ISODate));
    EXPECT_FALSE(OAISerializerSettings::instance()->isDateTimeFormatSet());
    EXPECT_TRUE(OAISerializerSettings::instance()->isQtDateFormatSet());
    EXPECT_EQ(toJsonValue(dt).toString(), QStringLiteral("2021-03-04T05:06:07"));
}

TEST(HttpFileElement, WritesReadsAndReportsFailures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("part.bin"));

    OAIHttpFileElement el;
    EXPECT_FALSE(el.isSet());
    ASSERT_TRUE(el.saveToFile(QStringLiteral("file"), path, QStringLiteral("my.cube"),
                              QStringLiteral("text/plain"), QByteArray("first content")));
    EXPECT_TRUE(el.isSet());
    // Existing content is replaced, not appended to or partly overwritten.
    ASSERT_TRUE(el.fromByteArray(QByteArray("new")));
    EXPECT_EQ(el.asByteArray(), QByteArray("new"));

    // Written as JSON text and parsed again from disk, so this covers both directions.
    ASSERT_TRUE(el.fromJsonValue(QJsonObject{{QStringLiteral("a"), 1}}));
    EXPECT_EQ(el.asJsonValue().toObject().value(QStringLiteral("a")).toInt(), 1);
    // The accented letter takes two bytes in UTF-8, which the raw comparison below spells out as
    // C3 A9.
    ASSERT_TRUE(el.fromStringValue(QStringLiteral("text\u00e9")));
    EXPECT_EQ(el.asJson(), QStringLiteral("text\u00e9"));

    // A second element pointing at the same path sees the content, because the bytes live in the
    // file and not in the object.
    OAIHttpFileElement other;
    EXPECT_EQ(other.loadFromFile(QStringLiteral("v"), path, QString(), QString()),
              QByteArray("text\xc3\xa9"));
    EXPECT_TRUE(other.loadFromFile(QStringLiteral("v"), dir.filePath(QStringLiteral("none")),
                                   QString(), QString()).isEmpty());

    OAIHttpFileElement bad;
    // Opening a file does not create missing folders, so creation fails here.
    bad.setFileName(dir.filePath(QStringLiteral("no/such/folder/file")));
    EXPECT_FALSE(bad.fromByteArray(QByteArray("x")));
}

TEST(HttpFileElement, ShortWriteIsAFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    // The size limit applies to a whole process, so a child takes it on and the test runner stays
    // unrestricted.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child may write at most 1 KiB per file: a 64 KiB part cannot fit.
        signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past 1024 bytes returns an error instead of ending the
        // child. The limit must be set before the write below.
        struct rlimit limit = {1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        OAIHttpFileElement el;
        el.setFileName(path);
        const bool ok = el.fromByteArray(QByteArray(64 * 1024, 'x'));
        // The outcome travels in the exit code, since a failed expectation in the child would not
        // reach the parent. _exit skips destructors, so the child does not delete the temporary
        // folder the parent still owns.
        _exit(ok ? 1 : (QFile::exists(path) ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child ended by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: short write reported as success, 2: partial file kept";
}

// The Base64 codec of byte fields must agree with Qt's own on any input,
// including padding variants and characters outside the alphabet.
TEST(Conversions, Base64AgreesWithQt)
{
    // A fixed seed repeats the same sequence on every run, so a failing round can be reproduced.
    quint32 seed = 12345;
    // Unsigned arithmetic wraps at 2^32 by definition. The shift drops the low bits, which repeat
    // quickly in this kind of generator.
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 8; };
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 69 and so can leave zero, one or two bytes after the last full
        // group.
        QByteArray bytes(static_cast<int>(next() % 70), '\0');
        for (char &b : bytes)
            b = static_cast<char>(next() & 0xff);
        const QString encoded = toJsonValue(bytes).toString();
        ASSERT_EQ(encoded, QString::fromLatin1(bytes.toBase64())) << round;

        QString noisy = encoded;
        // Up to four stray characters go in at random places, "=" in the middle included. The
        // empty check also prevents a remainder by zero.
        for (int k = 0; k < 4 && !noisy.isEmpty(); ++k)
            noisy.insert(static_cast<int>(next() % noisy.size()),
                         QString(QStringLiteral(" \n=*-_\u00e9"))[static_cast<int>(next() % 7)]);
        QByteArray decoded;
        // The result is ignored because empty input rightly reports false; the decoded bytes are
        // what matters.
        fromJsonValue(decoded, QJsonValue(noisy));
        // In UTF-8 the accented letter becomes two bytes outside the alphabet, which Qt skips just
        // as the codec skips the single character.
        ASSERT_EQ(decoded, QByteArray::fromBase64(noisy.toUtf8())) << qPrintable(noisy);
    }
    QByteArray out;
    EXPECT_TRUE(fromJsonValue(out, QJsonValue(QStringLiteral("YWJj"))));
    EXPECT_EQ(out, QByteArray("abc"));
    // Two digits without padding carry 12 bits: one byte comes out and the last four bits are
    // dropped.
    EXPECT_TRUE(fromJsonValue(out, QJsonValue(QStringLiteral("YW"))));
    EXPECT_EQ(out, QByteArray("a"));
}
