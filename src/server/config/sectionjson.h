// The JSON side of sections: models built from stored objects, partial updates and defaults.
// A section is kept as its model's asJsonObject (set fields only), so "field set" and "member
// present" coincide once a section has been through its model.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <initializer_list>

namespace sectionjson {

// One field that a setter takes over. Object members are merged member by member unless
// `whole` is set, in which case the incoming object replaces the stored one.
struct Field
{
    const char* key;
    bool whole = false;
};

template <class Model>
Model modelFrom(const QJsonObject& object)
{
    Model model;
    model.fromJsonObject(object);
    return model;
}

// Every member of incoming replaces the one of stored; objects on both sides are merged.
QJsonObject mergeDeep(QJsonObject stored, const QJsonObject& incoming);

// Takes over the listed fields that incoming holds.
QJsonObject takeOver(QJsonObject stored, const QJsonObject& incoming,
                     std::initializer_list<Field> fields);

// Adds each member of defaults that current lacks; present members stay as they are, nested
// objects included.
QJsonObject fillMissing(QJsonObject current, const QJsonObject& defaults);

// The JSON object of a text literal (defaults tables).
QJsonObject objectFromText(const char* json);

// The partial update of a model: the stored section with the listed fields of incoming.
template <class Model>
Model merged(const Model& stored, const Model& incoming, std::initializer_list<Field> fields)
{
    return modelFrom<Model>(takeOver(stored.asJsonObject(), incoming.asJsonObject(), fields));
}

// A model with the defaults filled into what it lacks.
template <class Model>
Model filled(const Model& current, const QJsonObject& defaults)
{
    return modelFrom<Model>(fillMissing(current.asJsonObject(), defaults));
}

// Lists of models as stored: a JSON array of the elements' objects.
template <class Model>
QJsonArray arrayOf(const QList<Model>& list)
{
    QJsonArray array;
    for (const Model& element : list)
        array.append(element.asJsonObject());
    return array;
}

// A list of models from a stored array; an element that is not an object gives an empty model.
template <class Model>
QList<Model> listFrom(const QJsonArray& array)
{
    QList<Model> list;
    for (const QJsonValue& element : array)
        list.append(modelFrom<Model>(element.toObject()));
    return list;
}

} // namespace sectionjson
