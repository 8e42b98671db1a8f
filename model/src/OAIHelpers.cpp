/*
 * Converts member values between C++ types, JSON and plain text. The to-text and to-JSON overloads
 * return the result, while the from-text and from-JSON overloads fill a reference and return
 * whether the input was accepted. Date-times go through formatDateTime and parseDateTime, which
 * consult one process-wide settings object, so a format change affects reading and writing
 * together. What a refused input leaves in the target differs by overload, so callers must check
 * the result before relying on the value. Bytes travel as Base64 in JSON but as UTF-8 in the text
 * conversions.
 */
#include "OAIHelpers.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <cmath>
#include <limits>

namespace OpenAPI {

OAISerializerSettings *OAISerializerSettings::instance()
{
    // Function-local static: created once, safely, even when several threads
    // convert date-times at the same moment.
    static OAISerializerSettings settings;
    return &settings;
}

void OAISerializerSettings::setDateTimeFormat(const QString &format)
{
    dateTimeFormat = format;
    dateTimeFormatSet = true;
    // Clearing the other flag keeps at most one format active; formatDateTime and parseDateTime
    // test the text format first, so a stale flag would hide a later choice.
    qtDateFormatSet = false;
}

void OAISerializerSettings::setQtDateFormat(Qt::DateFormat format)
{
    qtDateFormat = format;
    qtDateFormatSet = true;
    dateTimeFormatSet = false;
}

namespace {

// True when the format names a date or time field outside its quoted text. Qt reads a text
// with no field at all as a valid default date-time, so the round trip alone would take it.
bool namesDateOrTimeField(const QString &format)
{
    bool quoted = false;
    for (const QChar c : format) {
        // A doubled quote toggles twice and leaves the state as it was. Letters outside the list,
        // such as those of "ap", do not count as a field.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && QStringLiteral("dMyhHmsz").contains(c))
            return true;
    }
    return false;
}

} // namespace

// Tries the format on the current time by writing it and reading the text back, and stores it only
// when that succeeds. A refused format leaves the earlier setting in force.
bool setDateTimeFormat(const QString &format)
{
    const QDateTime now = QDateTime::currentDateTime();
    const bool valid = namesDateOrTimeField(format) &&
                       QDateTime::fromString(now.toString(format), format).isValid();
    if (valid)
        OAISerializerSettings::instance()->setDateTimeFormat(format);
    return valid;
}

// Applies the same round trip to a Qt format; there is no field check because the enumeration
// carries no free text.
bool setDateTimeFormat(const Qt::DateFormat &format)
{
    const QDateTime now = QDateTime::currentDateTime();
    const bool valid = QDateTime::fromString(now.toString(format), format).isValid();
    if (valid)
        OAISerializerSettings::instance()->setQtDateFormat(format);
    return valid;
}

namespace {

// An invalid date-time comes out as an empty string.
QString formatDateTime(const QDateTime &value)
{
    const OAISerializerSettings *s = OAISerializerSettings::instance();
    if (s->isDateTimeFormatSet())
        return value.toString(s->getDateTimeFormat());
    if (s->isQtDateFormatSet())
        return value.toString(s->getQtDateFormat());
    return value.toString(Qt::ISODate);
}

// Tests the settings in the same order as formatDateTime, so that text written under one setting
// is read back under the same one. Text that does not fit gives an invalid date-time, which
// callers must check.
QDateTime parseDateTime(const QString &text)
{
    const OAISerializerSettings *s = OAISerializerSettings::instance();
    if (s->isDateTimeFormatSet())
        return QDateTime::fromString(text, s->getDateTimeFormat());
    if (s->isQtDateFormatSet())
        return QDateTime::fromString(text, s->getQtDateFormat());
    return QDateTime::fromString(text, Qt::ISODate);
}

// A JSON number that is a whole number inside [lo, hi]; anything else (a
// fraction, a number out of range, a string, a boolean) is refused so that a
// malformed body cannot silently set an integer to 0.
template <typename T>
bool wholeNumber(const QJsonValue &jval, T &out)
{
    if (!jval.isDouble())
        return false;
    const double d = jval.toDouble();
    // Infinity equals its own truncation, so the finite test is needed beside the fraction test.
    // 3.0 passes here and 2.5 does not.
    if (!std::isfinite(d) || std::trunc(d) != d)
        return false;
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    // For 64 bits hi rounds up to 2^63, which itself is out of range.
    if (d < lo || d > hi || (sizeof(T) == 8 && d >= hi))
        return false;
    // The range test has to come first, because converting an out-of-range double to an integer is
    // undefined. On every refusal above, out keeps its value.
    out = static_cast<T>(d);
    return true;
}

// Standard Base64 (RFC 4648) with "=" padding. Reading ignores every
// character outside the alphabet, "=" included, as QByteArray::fromBase64
// does; both work on the JSON string's UTF-16 text directly, which keeps large
// previews and frames fast.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

QString encodeBase64(const QByteArray &bytes)
{
    const int n = bytes.size();
    // Integer division rounds up to whole groups of three: 5 bytes give (5 + 2) / 3 * 4 = 8
    // characters. The buffer starts uninitialized, so the code below has to fill every position.
    QString out((n + 2) / 3 * 4, Qt::Uninitialized);
    QChar *o = out.data();
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    int i = 0;
    for (; i + 2 < n; i += 3) {
        // Three bytes form one 24-bit number that is cut into four 6-bit digits. The input is read
        // as unsigned char because a negative char would spread its sign bit over the other bytes.
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        *o++ = QLatin1Char(kBase64Alphabet[(v >> 18) & 63]);
        *o++ = QLatin1Char(kBase64Alphabet[(v >> 12) & 63]);
        *o++ = QLatin1Char(kBase64Alphabet[(v >> 6) & 63]);
        *o++ = QLatin1Char(kBase64Alphabet[v & 63]);
    }
    // One or two bytes remain. For "ab" the number is 0x616200, whose digits 24, 22 and 8 give
    // "YWI", and one "=" completes the group; a single leftover byte gets two.
    if (i < n) {
        const unsigned v = (in[i] << 16) | (i + 1 < n ? in[i + 1] << 8 : 0);
        *o++ = QLatin1Char(kBase64Alphabet[(v >> 18) & 63]);
        *o++ = QLatin1Char(kBase64Alphabet[(v >> 12) & 63]);
        *o++ = i + 1 < n ? QLatin1Char(kBase64Alphabet[(v >> 6) & 63]) : QLatin1Char('=');
        *o++ = QLatin1Char('=');
    }
    return out;
}

// Reverse lookup from an ASCII code to its 6-bit digit, derived from the encoding alphabet at
// compile time so that the two directions cannot drift apart.
struct Base64Table {
    signed char digit[128];
    constexpr Base64Table() : digit()
    {
        // The -1 fill must precede the digits: a zero left in place would make a foreign character
        // read as "A".
        for (int c = 0; c < 128; ++c)
            digit[c] = -1;
        for (int d = 0; d < 64; ++d)
            digit[static_cast<unsigned char>(kBase64Alphabet[d])] = static_cast<signed char>(d);
    }
};
constexpr Base64Table kBase64Table;

QByteArray decodeBase64(const QString &text)
{
    // Four characters carry three bytes, so this is an upper bound; skipped characters just leave
    // more of it unused.
    QByteArray out(text.size() * 3 / 4 + 3, Qt::Uninitialized);
    char *o = out.data();
    unsigned buf = 0;
    int bits = 0;
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        // The table covers 128 codes, so the comparison must guard the index.
        const int d = c < 128 ? kBase64Table.digit[c] : -1;
        if (d < 0)
            continue;
        // Older bits may shift out at the top of buf without harm, since only the lowest "bits"
        // bits are still pending. "YW" gives 24 * 64 + 22 = 1558 with 12 bits pending; shifting
        // right by 4 yields 97, the letter "a".
        buf = (buf << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<char>((buf >> bits) & 0xff);
        }
    }
    // Fewer than eight leftover bits are dropped, which is how unpadded input ends cleanly.
    out.truncate(static_cast<int>(o - out.data()));
    return out;
}

} // namespace

// ---- to text ----------------------------------------------------------------

QString toStringValue(const QString &value) { return value; }
QString toStringValue(const QDateTime &value) { return formatDateTime(value); }
// The text form stops at the first zero byte, so "ab\0cd" becomes "ab". Use the JSON form to keep
// all bytes.
QString toStringValue(const QByteArray &value)
{
    const int zero = value.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? value : value.left(zero));
}
QString toStringValue(const QDate &value) { return value.toString(Qt::ISODate); }
QString toStringValue(const int &value) { return QString::number(value, 10); }
QString toStringValue(const long long &value) { return QString::number(value, 10); }
QString toStringValue(const bool &value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
// Six significant digits are kept, so the text may not read back to the same number: 1234567
// becomes "1.23457e+06".
QString toStringValue(const float &value) { return QString::number(value, 'g', 6); }
QString toStringValue(const double &value) { return QString::number(value, 'g', 6); }
QString toStringValue(const OAIObject &value) { return value.asJson(); }
QString toStringValue(const OAIEnum &value) { return value.asJson(); }
QString toStringValue(const OAIHttpFileElement &value) { return value.asJson(); }

// ---- to JSON ----------------------------------------------------------------

QJsonValue toJsonValue(const QString &value) { return QJsonValue(value); }
QJsonValue toJsonValue(const QDateTime &value) { return QJsonValue(formatDateTime(value)); }
QJsonValue toJsonValue(const QByteArray &value) { return QJsonValue(encodeBase64(value)); }
QJsonValue toJsonValue(const QDate &value) { return QJsonValue(value.toString(Qt::ISODate)); }
QJsonValue toJsonValue(const int &value) { return QJsonValue(value); }
QJsonValue toJsonValue(const long long &value) { return QJsonValue(static_cast<qint64>(value)); }
QJsonValue toJsonValue(const bool &value) { return QJsonValue(value); }
QJsonValue toJsonValue(const float &value) { return QJsonValue(static_cast<double>(value)); }
QJsonValue toJsonValue(const double &value) { return QJsonValue(value); }
// asJsonObject is virtual, so a model passed by its base reference is written by its own override.
QJsonValue toJsonValue(const OAIObject &value) { return QJsonValue(value.asJsonObject()); }
QJsonValue toJsonValue(const OAIEnum &value) { return value.asJsonValue(); }
QJsonValue toJsonValue(const OAIHttpFileElement &value) { return value.asJsonValue(); }

// ---- from text --------------------------------------------------------------

bool fromStringValue(const QString &inStr, QString &value)
{
    // Empty text is reported as a failure, yet it still replaces the old value.
    value = inStr;
    return !inStr.isEmpty();
}

bool fromStringValue(const QString &inStr, QDateTime &value)
{
    if (inStr.isEmpty())
        return false;
    // Parsing goes into a local, so text that cannot be read leaves value as it was.
    const QDateTime parsed = parseDateTime(inStr);
    if (!parsed.isValid()) {
        qDebug() << "DateTime is invalid";
        return false;
    }
    value.setDate(parsed.date());
    value.setTime(parsed.time());
    return true;
}

bool fromStringValue(const QString &inStr, QByteArray &value)
{
    if (inStr.isEmpty())
        return false;
    // The text is stored as its UTF-8 bytes with no Base64 decoding, unlike the JSON overload.
    value = inStr.toUtf8();
    return !value.isEmpty();
}

bool fromStringValue(const QString &inStr, QDate &value)
{
    if (inStr.isEmpty())
        return false;
    const QDate parsed = QDate::fromString(inStr, Qt::ISODate);
    if (!parsed.isValid()) {
        qDebug() << "Date is invalid";
        return false;
    }
    value = parsed;
    return true;
}

bool fromStringValue(const QString &inStr, int &value)
{
    bool ok = false;
    // A failed number conversion stores 0, so the old value is lost even when false is returned;
    // the other numeric text overloads behave the same way.
    value = QVariant(inStr).toInt(&ok);
    return ok;
}

bool fromStringValue(const QString &inStr, long long &value)
{
    bool ok = false;
    value = QVariant(inStr).toLongLong(&ok);
    return ok;
}

bool fromStringValue(const QString &inStr, bool &value)
{
    // The value and the result follow different rules: QVariant ignores case, so "TRUE" stores
    // true, while the strict comparison below still returns false.
    value = QVariant(inStr).toBool();
    return inStr == QLatin1String("true") || inStr == QLatin1String("false");
}

bool fromStringValue(const QString &inStr, float &value)
{
    bool ok = false;
    value = QVariant(inStr).toFloat(&ok);
    return ok;
}

bool fromStringValue(const QString &inStr, double &value)
{
    bool ok = false;
    value = QVariant(inStr).toDouble(&ok);
    return ok;
}

bool fromStringValue(const QString &inStr, OAIObject &value)
{
    QJsonParseError error;
    // This parse serves just to detect syntax errors, and its document is discarded.
    // value.fromJson parses the text again, and does not run at all when the text is broken.
    QJsonDocument::fromJson(inStr.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    value.fromJson(inStr);
    return true;
}

bool fromStringValue(const QString &inStr, OAIEnum &value)
{
    // The result is true for any text; ask value.isValid() to learn whether the enumeration
    // recognised it.
    value.fromJson(inStr);
    return true;
}

bool fromStringValue(const QString &inStr, OAIHttpFileElement &value)
{
    return value.fromStringValue(inStr);
}

// ---- from JSON --------------------------------------------------------------

bool fromJsonValue(QString &value, const QJsonValue &jval)
{
    // Strings, booleans and numbers are accepted as text. Null, an absent key, arrays and objects
    // reach the default branch and leave value unchanged.
    switch (jval.type()) {
    case QJsonValue::String:
        value = jval.toString();
        return true;
    case QJsonValue::Bool:
        value = jval.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    case QJsonValue::Double:
        value = QString::number(jval.toDouble(), 'g', 6);
        return true;
    default:
        return false;
    }
}

bool fromJsonValue(QDateTime &value, const QJsonValue &jval)
{
    if (!jval.isString())
        return false;
    // A string that does not parse overwrites value with an invalid date-time, whereas a value of
    // another JSON type leaves it untouched.
    value = parseDateTime(jval.toString());
    return value.isValid();
}

bool fromJsonValue(QByteArray &value, const QJsonValue &jval)
{
    if (!jval.isString())
        return false;
    value = decodeBase64(jval.toString());
    // Zero decoded bytes count as a failure, so "" clears value and returns false.
    return !value.isEmpty();
}

bool fromJsonValue(QDate &value, const QJsonValue &jval)
{
    if (!jval.isString())
        return false;
    value = QDate::fromString(jval.toString(), Qt::ISODate);
    return value.isValid();
}

bool fromJsonValue(int &value, const QJsonValue &jval) { return wholeNumber(jval, value); }

bool fromJsonValue(long long &value, const QJsonValue &jval) { return wholeNumber(jval, value); }

bool fromJsonValue(bool &value, const QJsonValue &jval)
{
    // Numbers and strings are not coerced: 1 and "true" are both refused.
    if (!jval.isBool())
        return false;
    value = jval.toBool();
    return true;
}

bool fromJsonValue(float &value, const QJsonValue &jval)
{
    if (!jval.isDouble())
        return false;
    value = static_cast<float>(jval.toDouble());
    return true;
}

bool fromJsonValue(double &value, const QJsonValue &jval)
{
    if (!jval.isDouble())
        return false;
    value = jval.toDouble();
    return true;
}

bool fromJsonValue(OAIObject &value, const QJsonValue &jval)
{
    if (!jval.isObject())
        return false;
    // The model is filled before it is asked about validity, so a false result can come with
    // changed contents.
    value.fromJsonObject(jval.toObject());
    return value.isValid();
}

bool fromJsonValue(OAIEnum &value, const QJsonValue &jval)
{
    // There is no type check here: null and absent values are passed on too, and the enumeration's
    // own override judges them.
    value.fromJsonValue(jval);
    return value.isValid();
}

bool fromJsonValue(OAIHttpFileElement &value, const QJsonValue &jval)
{
    // Writes the JSON to the element's local file, so the result reports whether that write
    // succeeded.
    return value.fromJsonValue(jval);
}

} // namespace OpenAPI
