// The general status answer spliced into its kept frame is byte for byte what QJsonDocument
// writes for the stored record with the moment's texts inserted.
#include "statusanswer.h"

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
    for (const QJsonObject& record : stored) {
        const QByteArray frame = statusanswer::frame(record);
        for (const auto& moment : texts) {
            QJsonObject whole = record;
            for (int i = 0; i < statusanswer::kMomentFields; ++i)
                whole.insert(QLatin1String(statusanswer::kMomentFieldNames[i]), moment[i]);
            const QByteArray expected = QJsonDocument(whole).toJson();
            EXPECT_EQ(statusanswer::fill(frame, moment), expected)
                << QJsonDocument(record).toJson(QJsonDocument::Compact).constData() << " / "
                << moment[2].toStdString();
        }
    }
}

} // namespace
