/*
 * Moves the bytes of an uploaded part to and from the file named by local_filename. The text, JSON
 * and save operations all end in fromByteArray for writing, and the reading ones in asByteArray,
 * so file handling and its failures sit in those two. The element itself holds just names, so
 * every read goes back to disk.
 */
#include "OAIHttpFileElement.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace OpenAPI {

void OAIHttpFileElement::setMimeType(const QString &mime) { mime_type = mime; }
void OAIHttpFileElement::setFileName(const QString &name) { local_filename = name; }
void OAIHttpFileElement::setVariableName(const QString &name) { variable_name = name; }
void OAIHttpFileElement::setRequestFileName(const QString &name) { request_filename = name; }

bool OAIHttpFileElement::isSet() const
{
    // Either file name is enough; the variable name and MIME type do not count.
    return !local_filename.isEmpty() || !request_filename.isEmpty();
}

QByteArray OAIHttpFileElement::asByteArray() const
{
    QFile file(local_filename);
    // A missing or unreadable file returns the same empty array as an empty file.
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening file " << local_filename;
        return QByteArray();
    }
    return file.readAll();
}

QString OAIHttpFileElement::asJson() const
{
    const QByteArray bytes = asByteArray();
    // The text ends at the first zero byte, so binary content needs asByteArray.
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

QJsonValue OAIHttpFileElement::asJsonValue() const
{
    // Content that is not a JSON object reads as an empty object.
    return QJsonDocument::fromJson(asByteArray()).object();
}

// Replaces the local file with the given bytes. A file that cannot be created
// and a write that does not store every byte (disk full, I/O error) both fail;
// a partly written file is removed so that no truncated upload is kept.
bool OAIHttpFileElement::fromByteArray(const QByteArray &bytes)
{
    QFile file(local_filename);
    if (file.exists())
        file.remove();
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Error creating file " << local_filename;
        return false;
    }
    const qint64 written = file.write(bytes);
    // QFile buffers writes, so a full disk may show up only when the buffer is flushed.
    const bool flushed = file.flush();
    file.close();
    if (written != bytes.size() || !flushed || file.error() != QFileDevice::NoError) {
        qDebug() << "Error writing file " << local_filename;
        file.remove();
        return false;
    }
    return true;
}

bool OAIHttpFileElement::fromStringValue(const QString &instr)
{
    return fromByteArray(instr.toUtf8());
}

bool OAIHttpFileElement::fromJsonValue(const QJsonValue &jval)
{
    // A value that is not an object is stored as an empty object.
    return fromByteArray(QJsonDocument(jval.toObject()).toJson(QJsonDocument::Indented));
}

bool OAIHttpFileElement::saveToFile(const QString &variableName, const QString &localFName,
                                    const QString &reqFname, const QString &mime,
                                    const QByteArray &bytes)
{
    setMimeType(mime);
    // The local name must be set before fromByteArray, which writes to it.
    setFileName(localFName);
    setVariableName(variableName);
    setRequestFileName(reqFname);
    return fromByteArray(bytes);
}

QByteArray OAIHttpFileElement::loadFromFile(const QString &variableName, const QString &localFName,
                                            const QString &reqFname, const QString &mime)
{
    setMimeType(mime);
    setFileName(localFName);
    setVariableName(variableName);
    setRequestFileName(reqFname);
    return asByteArray();
}

} // namespace OpenAPI
