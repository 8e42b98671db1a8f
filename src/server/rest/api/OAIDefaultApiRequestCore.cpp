// The hand-written part of the request object: construction, header maps and the answer
// writers that every generated operation method shares.
#include "OAIDefaultApiRequest.h"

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
    QHttpEngine::HeaderMap map;
    for (auto it = responseHeaders.cbegin(); it != responseHeaders.cend(); ++it)
        map.insert(it.key().toUtf8(), it.value().toUtf8());
    socket->setHeaders(map);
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
    return true;
}

bool OAIDefaultApiRequest::readArrayBody(QJsonArray& array)
{
    QJsonDocument document;
    if (!socket->readJson(document))
        return false;
    array = document.array();
    return true;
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
    if (!setSocketResponseHeaders())
        return;
    socket->writeJson(document, QHttpEngine::Socket::OK);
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
