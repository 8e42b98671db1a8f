#ifndef OAI_ENUM_H
#define OAI_ENUM_H

#include <QJsonValue>
#include <QString>

namespace OpenAPI {

// Base of every string enumeration model. The held text is used only by these
// base operations; enumeration classes override all of them.
class OAIEnum {
public:
    OAIEnum() = default;
    explicit OAIEnum(QString value) : jstr(value) {}
    virtual ~OAIEnum() = default;

    virtual QJsonValue asJsonValue() const { return QJsonValue(jstr); }
    virtual QString asJson() const { return jstr; }
    virtual void fromJson(QString jsonString) { jstr = jsonString; }
    virtual void fromJsonValue(QJsonValue jval) { jstr = jval.toString(); }
    virtual bool isSet() const { return false; }
    virtual bool isValid() const { return true; }

private:
    QString jstr;
};

} // namespace OpenAPI

#endif
