#ifndef OAI_OBJECT_H
#define OAI_OBJECT_H

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace OpenAPI {

// Base of every object model. The held object is used only by these base
// operations; model classes override all of them and never touch it.
class OAIObject {
public:
    OAIObject() = default;
    explicit OAIObject(QString jsonString) { fromJson(jsonString); }
    virtual ~OAIObject() = default;

    virtual QJsonObject asJsonObject() const { return jObj; }
    virtual QString asJson() const
    {
        return QString::fromUtf8(QJsonDocument(jObj).toJson(QJsonDocument::Compact));
    }
    virtual void fromJson(QString jsonString)
    {
        jObj = QJsonDocument::fromJson(jsonString.toUtf8()).object();
    }
    virtual void fromJsonObject(QJsonObject json) { jObj = json; }
    virtual bool isSet() const { return false; }
    virtual bool isValid() const { return true; }

private:
    QJsonObject jObj;
};

} // namespace OpenAPI

#endif
