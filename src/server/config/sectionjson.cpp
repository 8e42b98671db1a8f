/*
 * Combines JSON objects for partial updates and defaults. Each function takes its base object by
 * value, changes that copy and returns it, so the caller's object stays as it was until the result
 * is stored. takeOver picks the listed top-level fields and leaves nested objects to mergeDeep.
 */
#include "sectionjson.h"

namespace sectionjson {

QJsonObject mergeDeep(QJsonObject stored, const QJsonObject& incoming)
{
    for (auto it = incoming.constBegin(); it != incoming.constEnd(); ++it) {
        const QJsonValue current = stored.value(it.key());
        // Stored {"a":{"x":1,"y":2}} with incoming {"a":{"y":3}} gives {"a":{"x":1,"y":3}}. Arrays
        // are not merged: an incoming array replaces the stored one.
        if (it.value().isObject() && current.isObject())
            stored.insert(it.key(), mergeDeep(current.toObject(), it.value().toObject()));
        else
            stored.insert(it.key(), it.value());
    }
    return stored;
}

QJsonObject takeOver(QJsonObject stored, const QJsonObject& incoming,
                     std::initializer_list<Field> fields)
{
    for (const Field& field : fields) {
        const QString key = QString::fromLatin1(field.key);
        const auto found = incoming.constFind(key);
        // A listed field that incoming lacks keeps its stored value; members of incoming that are
        // not listed are ignored.
        if (found == incoming.constEnd())
            continue;
        const QJsonValue current = stored.value(key);
        if (!field.whole && found.value().isObject() && current.isObject())
            stored.insert(key, mergeDeep(current.toObject(), found.value().toObject()));
        else
            stored.insert(key, found.value());
    }
    return stored;
}

QJsonObject fillMissing(QJsonObject current, const QJsonObject& defaults)
{
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        // The test is for presence, not value: a member holding null or an empty object counts as
        // present and gets no default.
        if (!current.contains(it.key()))
            current.insert(it.key(), it.value());
    }
    return current;
}

QJsonObject objectFromText(const char* json)
{
    // Text that does not parse, or whose top level is not an object, gives an empty object without
    // an error.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace sectionjson
