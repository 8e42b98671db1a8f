// The general status answer without a model or JSON work per request: the stored record's
// indented JSON is kept with the fields of the moment (date, time, uptime) present but empty,
// and each request splices its texts into that frame. The bytes are those QJsonDocument writes
// for the record with the three texts inserted.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QString>

class QDateTime;

namespace orvu {
class Uptime;
}

namespace statusanswer {

// The fields that an answer fills at the time of the request, in the order the texts are given.
constexpr int kMomentFields = 3;
extern const char* const kMomentFieldNames[kMomentFields];  // "systemDate", "systemTime", "systemUptime"

// The indented JSON of `stored` with every moment field set to an empty text.
QByteArray frame(QJsonObject stored);

// A frame made by frame(), with the places of its empty texts.
class Splicer
{
public:
    // Holds `frame`; its places are looked for only when it is not the frame already held.
    void setFrame(const QByteArray& frame);
    // The frame with the moment's texts, in the order of kMomentFieldNames.
    QByteArray fill(const QString (&texts)[kMomentFields]) const;

private:
    QByteArray m_frame;
    int m_places[kMomentFields] = {};  // closing quote of each field's empty text
    int m_order[kMomentFields] = {};   // the fields in the order they stand in the frame
    bool m_found = false;
};

// The moment's texts: the local date and time in Qt's text form and the uptime as
// orvu::Uptime writes it. Each is a function of the second it shows and is made again only
// when that second changed since the last call.
class MomentTexts
{
public:
    void make(const QDateTime& now, const orvu::Uptime& uptime, QString (&texts)[kMomentFields]);

private:
    QDate m_date;
    QString m_dateText;
    int m_second = -1;  // of the day
    QString m_timeText;
    qint64 m_uptime = 0;  // seconds since boot; 0: not kept (a cleared value counts 0 too)
    QString m_uptimeText;
};

} // namespace statusanswer
