#ifndef OAI_FIELD_IO_H
#define OAI_FIELD_IO_H

// The field protocol shared by every object model: how one property is read
// from a JSON object, whether it counts as set, how it is written, and how
// bounded values are clamped. The generated model classes call these for each
// of their properties.

#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <type_traits>

#include "OAIEnum.h"
#include "OAIHelpers.h"
#include "OAIObject.h"

namespace OpenAPI {
namespace detail {

template <typename T> struct IsList : std::false_type {};
template <typename T> struct IsList<QList<T>> : std::true_type {};

template <typename T>
constexpr bool isMember = std::is_base_of<OAIObject, T>::value || std::is_base_of<OAIEnum, T>::value;

// An absent key reads as JSON null.
inline bool isNullish(const QJsonValue &v) { return v.isNull() || v.isUndefined(); }

// is-valid := the conversion's result (the member keeps its value when it
// fails); is-set := is-valid and the value is not null.
template <typename T>
inline void readField(const QJsonObject &json, QLatin1String key, T &member, bool &isSet,
                      bool &isValid)
{
    const QJsonValue v = json.value(key);
    isValid = fromJsonValue(member, v);
    isSet = isValid && !isNullish(v);
}

// Whether a property counts as set: nested models and enumerations by their
// own isSet(), lists by holding an element, everything else by its flag.
template <typename T>
inline bool counts(const T &member, bool flag)
{
    if constexpr (isMember<T>)
        return member.isSet();
    else if constexpr (IsList<T>::value)
        return !member.isEmpty();
    else
        return flag;
}

template <typename T>
inline void writeField(QJsonObject &json, QLatin1String key, const T &member, bool flag)
{
    if (counts(member, flag))
        json.insert(key, toJsonValue(member));
}

// Nearer bound for values outside [lo, hi]; NaN passes through unchanged.
template <typename T>
inline T clampTo(T v, T lo, T hi)
{
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

inline QString cutTo(const QString &text, int maxLength)
{
    return text.size() > maxLength ? text.left(maxLength) : text;
}

// Enumeration strings: case-insensitive match in list order (1-based, 0 for
// no match) and the exact schema form of a number (empty outside the list).
int enumMatch(const char *const *names, int count, const QString &text);
QString enumText(const char *const *names, int count, int value);

} // namespace detail
} // namespace OpenAPI

#endif
