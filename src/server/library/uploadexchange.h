// One upload request as the upload reader sees it: the request headers, the buffered body and
// the answer. RequestUploadExchange adapts portad's REST request object to it.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QPointer>
#include <QString>

class UploadExchange
{
public:
    virtual ~UploadExchange() = default;
    // Header name to value, names as the client spelled them.
    virtual QMap<QString, QString> headers() const = 0;
    virtual qint64 contentLength() const = 0;
    // Sequential device holding the whole body.
    virtual QIODevice* body() = 0;
    // Writes the answer (status, a plain-text body) and closes the connection.
    virtual void respond(int statusCode, const QByteArray& text) = 0;
};

// Works with any request type that offers getRawSocket() (contentLength, setStatusCode,
// setHeader, reads), getRequestHeaders() and sendCustomResponse(bytes, error).
// The request (a QObject, a child of its connection) may be gone by the time the answer is
// ready: the answer is then dropped.
template <class Request>
class RequestUploadExchange : public UploadExchange
{
public:
    explicit RequestUploadExchange(Request* request) : m_request(request) {}

    QMap<QString, QString> headers() const override
    {
        return m_request ? m_request->getRequestHeaders() : QMap<QString, QString>();
    }
    qint64 contentLength() const override { return m_request ? m_request->getRawSocket()->contentLength() : 0; }
    QIODevice* body() override
    {
        if (!m_request)
            return nullptr;
        auto* socket = m_request->getRawSocket();
        return socket->spool() ? socket->spool() : static_cast<QIODevice*>(socket);
    }
    void respond(int statusCode, const QByteArray& text) override
    {
        if (!m_request)
            return;
        auto* socket = m_request->getRawSocket();
        socket->setStatusCode(statusCode);
        if (!text.isEmpty())
            socket->setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/plain"));
        socket->setHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(text.size()));
        m_request->sendCustomResponse(text, {});
    }

private:
    QPointer<Request> m_request;
};
