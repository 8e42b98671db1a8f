/*
 * Offers one overload set per direction, so that generic code can convert a member without knowing
 * its type, and builds the list conversions on top of it. The list templates walk their elements
 * and call the single-value overload for each, combining the results. Models and enumerations
 * enter through their base classes and answer with virtual methods. The date-time overloads also
 * depend on the process-wide settings declared here, which setDateTimeFormat changes after testing
 * a format.
 */
#ifndef OAI_HELPERS_H
#define OAI_HELPERS_H

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "OAIEnum.h"
#include "OAIHttpFileElement.h"
#include "OAIObject.h"

namespace OpenAPI {

// Process-wide date-time format used by every date-time conversion. When
// neither format is set, ISO 8601 is used.
class OAISerializerSettings {
public:
    static OAISerializerSettings *instance();

    bool isDateTimeFormatSet() const { return dateTimeFormatSet; }
    QString getDateTimeFormat() const { return dateTimeFormat; }
    // The setters take no lock, so choose the format before other threads start converting.
    // Calling them directly skips the round-trip test of the free functions.
    void setDateTimeFormat(const QString &format);

    bool isQtDateFormatSet() const { return qtDateFormatSet; }
    Qt::DateFormat getQtDateFormat() const { return qtDateFormat; }
    void setQtDateFormat(Qt::DateFormat format);

private:
    // Private, so that instance() is the way to obtain the shared settings.
    OAISerializerSettings() = default;
    bool dateTimeFormatSet = false;
    QString dateTimeFormat;
    bool qtDateFormatSet = false;
    Qt::DateFormat qtDateFormat = Qt::ISODate;
};

bool setDateTimeFormat(const QString &format);
bool setDateTimeFormat(const Qt::DateFormat &format);

// Wrap text in QString before calling: a bare string literal converts to bool more readily than to
// QString and would pick that overload.
QString toStringValue(const QString &value);
QString toStringValue(const QDateTime &value);
QString toStringValue(const QByteArray &value);
QString toStringValue(const QDate &value);
QString toStringValue(const int &value);
QString toStringValue(const long long &value);
QString toStringValue(const bool &value);
QString toStringValue(const float &value);
QString toStringValue(const double &value);
QString toStringValue(const OAIObject &value);
QString toStringValue(const OAIEnum &value);
QString toStringValue(const OAIHttpFileElement &value);

QJsonValue toJsonValue(const QString &value);
QJsonValue toJsonValue(const QDateTime &value);
QJsonValue toJsonValue(const QByteArray &value);
QJsonValue toJsonValue(const QDate &value);
QJsonValue toJsonValue(const int &value);
QJsonValue toJsonValue(const long long &value);
QJsonValue toJsonValue(const bool &value);
QJsonValue toJsonValue(const float &value);
QJsonValue toJsonValue(const double &value);
QJsonValue toJsonValue(const OAIObject &value);
QJsonValue toJsonValue(const OAIEnum &value);
QJsonValue toJsonValue(const OAIHttpFileElement &value);

bool fromStringValue(const QString &inStr, QString &value);
bool fromStringValue(const QString &inStr, QDateTime &value);
bool fromStringValue(const QString &inStr, QByteArray &value);
bool fromStringValue(const QString &inStr, QDate &value);
bool fromStringValue(const QString &inStr, int &value);
bool fromStringValue(const QString &inStr, long long &value);
bool fromStringValue(const QString &inStr, bool &value);
bool fromStringValue(const QString &inStr, float &value);
bool fromStringValue(const QString &inStr, double &value);
bool fromStringValue(const QString &inStr, OAIObject &value);
bool fromStringValue(const QString &inStr, OAIEnum &value);
bool fromStringValue(const QString &inStr, OAIHttpFileElement &value);

// The target comes first here and second in fromStringValue.
bool fromJsonValue(QString &value, const QJsonValue &jval);
bool fromJsonValue(QDateTime &value, const QJsonValue &jval);
bool fromJsonValue(QByteArray &value, const QJsonValue &jval);
bool fromJsonValue(QDate &value, const QJsonValue &jval);
bool fromJsonValue(int &value, const QJsonValue &jval);
bool fromJsonValue(long long &value, const QJsonValue &jval);
bool fromJsonValue(bool &value, const QJsonValue &jval);
bool fromJsonValue(float &value, const QJsonValue &jval);
bool fromJsonValue(double &value, const QJsonValue &jval);
bool fromJsonValue(OAIObject &value, const QJsonValue &jval);
bool fromJsonValue(OAIEnum &value, const QJsonValue &jval);
bool fromJsonValue(OAIHttpFileElement &value, const QJsonValue &jval);

// Lists: every element is converted and appended (also when it fails); the
// list is not cleared first. A value that is not an array is refused.
template <typename T>
bool fromJsonValue(QList<T> &list, const QJsonValue &jval)
{
    if (!jval.isArray())
        return false;
    bool ok = true;
    const QJsonArray array = jval.toArray();
    for (const QJsonValue &element : array) {
        // Value initialization gives a failed element a defined content: [1, "x", 3] read as
        // doubles appends 1, 0 and 3.
        T item{};
        // The conversion stands left of && so that it still runs after an earlier failure;
        // swapped, the remaining elements would be appended unconverted.
        ok = fromJsonValue(item, element) && ok;
        list.append(item);
    }
    return ok;
}

// For built-in element types the single-value overloads are found only if declared above these
// templates, so keep new ones before this point.
template <typename T>
QJsonValue toJsonValue(const QList<T> &list)
{
    QJsonArray array;
    for (const T &item : list)
        array.append(toJsonValue(item));
    return array;
}

// Joins the elements with commas and adds no brackets: {1.5, 2} becomes "1.5,2".
template <typename T>
QString toStringValue(const QList<T> &list)
{
    QString out;
    for (const T &item : list) {
        if (!out.isEmpty())
            out.append(QLatin1Char(','));
        out.append(toStringValue(item));
    }
    return out;
}

} // namespace OpenAPI

#endif
