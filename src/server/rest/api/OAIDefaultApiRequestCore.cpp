// The hand-written part of the request object: construction, header maps and the answer
// writers that every generated operation method shares.
#include "OAIDefaultApiRequest.h"

#include "OAIBinaryKeys.h"
#include "OAIDefaultApiHandler.h"
#include "socket.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace OpenAPI {

namespace {

// Header texts end at a first NUL byte.
QString headerText(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

bool isBinaryKey(const QString& key)
{
    for (const char* binary : kBinaryPropertyKeys)
        if (key == QLatin1String(binary))
            return true;
    return false;
}

// The key of the first text longer than the limit, anywhere in the value; null if none.
// Fields carrying Base64 bytes (pictures, anc data) may be as long as the body allows.
QString findLongText(const QJsonValue& value, const QString& key, int limit)
{
    if (value.isString())
        return value.toString().size() > limit && !isBinaryKey(key) ? key : QString();
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) {
            const QString found = findLongText(item, key, limit);
            if (!found.isNull())
                return found;
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString found = findLongText(it.value(), it.key(), limit);
            if (!found.isNull())
                return found;
        }
    }
    return QString();
}

// No setting, name or path of the system needs a long text: refuse one before it is applied
// or stored, so a huge field cannot stall the event loop or bloat the saved configuration.
bool refuseLongText(QHttpEngine::Socket* socket, const QJsonValue& body)
{
    const int limit = socket->maxTextChars();
    const QString key = findLongText(body, QStringLiteral("body"), limit);
    if (key.isNull())
        return false;
    socket->writeError(QHttpEngine::Socket::BadRequest,
                       QStringLiteral("Text field \"%1\" is longer than %2 characters")
                           .arg(key)
                           .arg(limit)
                           .toUtf8());
    return true;
}

} // namespace

OAIDefaultApiRequest::OAIDefaultApiRequest(QHttpEngine::Socket* s,
                                           QSharedPointer<OAIDefaultApiHandler> hdl)
    : QObject(s), socket(s), handler(hdl)
{
    const QHttpEngine::HeaderMap headers = s->headers();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        requestHeaders.insert(headerText(it.key()), headerText(it.value()));
}

OAIDefaultApiRequest::~OAIDefaultApiRequest()
{
    disconnect(this, nullptr, nullptr, nullptr);
}

QHttpEngine::Socket* OAIDefaultApiRequest::getRawSocket()
{
    return socket;
}

QMap<QString, QString> OAIDefaultApiRequest::getRequestHeaders() const
{
    return requestHeaders;
}

void OAIDefaultApiRequest::setResponseHeaders(const QMultiMap<QString, QString>& headers)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        responseHeaders.insert(it.key(), it.value());
}

bool OAIDefaultApiRequest::setSocketResponseHeaders()
{
    // An answered request is closed: a second answer sends nothing.
    if (!socket->isOpen())
        return false;
    // Added to what the socket carries already (a cookie the login hands out).
    for (auto it = responseHeaders.cbegin(); it != responseHeaders.cend(); ++it)
        socket->setHeader(it.key().toUtf8(), it.value().toUtf8());
    return true;
}

void OAIDefaultApiRequest::sendCustomResponse(const QByteArray& res, QNetworkReply::NetworkError)
{
    if (!socket->isOpen())
        return;
    socket->write(res);
    if (socket->isOpen())
        socket->close();
}

void OAIDefaultApiRequest::sendCustomResponse(QIODevice* res, QNetworkReply::NetworkError error_type)
{
    sendCustomResponse(res->readAll(), error_type);
}

bool OAIDefaultApiRequest::readObjectBody(QJsonObject& object)
{
    QJsonDocument document;
    if (!socket->readJson(document))
        return false;
    object = document.object();
    return !refuseLongText(socket, object);
}

bool OAIDefaultApiRequest::readArrayBody(QJsonArray& array)
{
    QJsonDocument document;
    if (!socket->readJson(document))
        return false;
    array = document.array();
    return !refuseLongText(socket, array);
}

qint32 OAIDefaultApiRequest::deviceIndex(const QString& text)
{
    qint32 index = 0;
    return ::OpenAPI::fromStringValue(text, index) ? index : -1;
}

void OAIDefaultApiRequest::writeObject(const QJsonObject& object)
{
    writeDocument(QJsonDocument(object));
}

void OAIDefaultApiRequest::writeArray(const QJsonArray& array)
{
    writeDocument(QJsonDocument(array));
}

void OAIDefaultApiRequest::writeDocument(const QJsonDocument& document)
{
    writeJsonBytes(document.toJson());
}

void OAIDefaultApiRequest::writeJsonBytes(const QByteArray& body)
{
    if (!setSocketResponseHeaders())
        return;
    socket->writeJsonBytes(body, QHttpEngine::Socket::OK);
    if (socket->isOpen())
        socket->close();
}

void OAIDefaultApiRequest::writeEmpty()
{
    if (!setSocketResponseHeaders())
        return;
    socket->setStatusCode(QHttpEngine::Socket::OK);
    socket->writeHeaders();
    if (socket->isOpen())
        socket->close();
}

void OAIDefaultApiRequest::writeText(const QString& text)
{
    if (!setSocketResponseHeaders())
        return;
    socket->write(text.toUtf8());
    if (socket->isOpen())
        socket->close();
}

void OAIDefaultApiRequest::writeErrorText(const QString& text)
{
    if (!setSocketResponseHeaders())
        return;
    // The refusal texts are quoted text with a line feed inside the quotes, not JSON: a client
    // that parsed them by the route's JSON type would fail.
    socket->setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/plain"));
    socket->setStatusCode(QHttpEngine::Socket::NotFound);
    socket->write(text.toUtf8());
    if (socket->isOpen())
        socket->close();
}

void OAIDefaultApiRequest::writeStatus(qint32 statusCode, const QString& reason, const QByteArray& body)
{
    if (!setSocketResponseHeaders())
        return;
    socket->setStatusCode(statusCode, reason.isNull() ? QByteArray() : reason.toUtf8());
    socket->write(body.isEmpty() ? QByteArray("{}") : body);
    if (socket->isOpen())
        socket->close();
}

} // namespace OpenAPI
