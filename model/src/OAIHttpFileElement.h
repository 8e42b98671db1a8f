#ifndef OAI_HTTP_FILE_ELEMENT_H
#define OAI_HTTP_FILE_ELEMENT_H

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace OpenAPI {

// One uploaded file of a multipart request: the form variable, the file on
// disk that holds the part's bytes, the client's file name and the MIME type.
class OAIHttpFileElement {
public:
    QString variable_name;
    QString local_filename;
    QString request_filename;
    QString mime_type;

    void setMimeType(const QString &mime);
    void setFileName(const QString &name);
    void setVariableName(const QString &name);
    void setRequestFileName(const QString &name);

    bool isSet() const;
    bool fromStringValue(const QString &instr);
    bool fromJsonValue(const QJsonValue &jval);
    bool fromByteArray(const QByteArray &bytes);
    bool saveToFile(const QString &variableName, const QString &localFName,
                    const QString &reqFname, const QString &mime, const QByteArray &bytes);
    QJsonValue asJsonValue() const;
    QString asJson() const;
    QByteArray asByteArray() const;
    QByteArray loadFromFile(const QString &variableName, const QString &localFName,
                            const QString &reqFname, const QString &mime);
};

} // namespace OpenAPI

#endif
