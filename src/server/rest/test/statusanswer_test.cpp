// The general status answer spliced into its kept frame is byte for byte what QJsonDocument
// writes for the stored record with the moment's texts inserted; the moment's texts kept from
// one answer to the next are those Qt and orvu::Uptime write for the moment.
#include "statusanswer.h"

#include "qt/uptime.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

TEST(StatusAnswer, SplicedAnswerIsTheSerialisedRecord)
{
    const QJsonObject stored[] = {
        QJsonObject(),
        object(R"({"acesVersion": "1.3.0", "cpuBusy": false, "resetTime": -1,
                   "systemSupportInfo": "line one\nline two", "veliaVersion": "1.1"})"),
        // A daemon stored texts of its own in the moment's fields: the moment replaces them.
        object(R"({"systemDate": "old", "systemTime": "\"quoted\"", "systemUptime": 7})"),
        // The same names deeper down, and a text that holds what a member line looks like.
        object(R"({"a": {"systemDate": "", "systemTime": ""}, "b": [{"systemUptime": ""}],
                   "text": "\n    \"systemDate\": \"\"", "zzz": "last"})"),
    };
    const QString texts[][statusanswer::kMomentFields] = {
        {QStringLiteral("Thu Dec 17 2026"), QStringLiteral("18:12:10"), QStringLiteral("3hrs 5m 2s")},
        {QString(), QString(), QString()},  // no uptime to read
        {QStringLiteral("q\"b\\s/"), QStringLiteral("tab\tnl\n\x01"), QStringLiteral("Dez. \u00e4\u20ac\U0001F600")},
    };
    statusanswer::Splicer splicer;
    for (const QJsonObject& record : stored) {
        const QByteArray frame = statusanswer::frame(record);
        splicer.setFrame(frame);
        for (const auto& moment : texts) {
            QJsonObject whole = record;
            for (int i = 0; i < statusanswer::kMomentFields; ++i)
                whole.insert(QLatin1String(statusanswer::kMomentFieldNames[i]), moment[i]);
            const QByteArray expected = QJsonDocument(whole).toJson();
            EXPECT_EQ(splicer.fill(moment), expected)
                << QJsonDocument(record).toJson(QJsonDocument::Compact).constData() << " / "
                << moment[2].toStdString();
            // The same frame again, as the kept answer hands it out: the places still hold.
            splicer.setFrame(QByteArray(frame));
            EXPECT_EQ(splicer.fill(moment), expected);
        }
    }
}

TEST(StatusAnswer, MomentTextsFollowEverySecond)
{
    const QDateTime start(QDate(2026, 12, 31), QTime(23, 59, 58, 400));
    struct Step {
        qint64 msLater;
        orvu::Uptime uptime;
    };
    const Step steps[] = {
        {0, orvu::Uptime(0, 23, 59, 59)},
        {300, orvu::Uptime(0, 23, 59, 59)},  // the same second
        {700, orvu::Uptime(1, 0, 0, 0)},     // the next: time, and a day of uptime
        {1700, orvu::Uptime()},              // the date; no uptime to read
        {1800, orvu::Uptime()},
        {1900, orvu::Uptime(0, 0, 0, 0)},    // an uptime of 0 s is a text
        {2000, orvu::Uptime(0, 0, 0, 1)},
    };
    statusanswer::MomentTexts moment;
    for (const Step& step : steps) {
        const QDateTime now = start.addMSecs(step.msLater);
        QString texts[statusanswer::kMomentFields];
        moment.make(now, step.uptime, texts);
        EXPECT_EQ(texts[0], now.date().toString(Qt::TextDate)) << step.msLater;
        EXPECT_EQ(texts[1], now.time().toString(Qt::TextDate)) << step.msLater;
        EXPECT_EQ(texts[2], step.uptime.toString()) << step.msLater;
        EXPECT_EQ(texts[2].isNull(), step.uptime.toString().isNull()) << step.msLater;
    }
}

} // namespace
