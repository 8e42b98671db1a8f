// The general status answer without a model or JSON work per request: the stored record's
// indented JSON is kept with the fields of the moment (date, time, uptime) present but empty,
// and each request splices its texts into that frame. The bytes are those QJsonDocument writes
// for the record with the three texts inserted.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace statusanswer {

// The fields that an answer fills at the time of the request, in the order fill() takes them.
constexpr int kMomentFields = 3;
extern const char* const kMomentFieldNames[kMomentFields];  // "systemDate", "systemTime", "systemUptime"

// The indented JSON of `stored` with every moment field set to an empty text.
QByteArray frame(QJsonObject stored);

// `frame` (made by frame()) with the moment fields' texts, in the order of kMomentFieldNames.
QByteArray fill(const QByteArray& frame, const QString (&texts)[kMomentFields]);

} // namespace statusanswer
