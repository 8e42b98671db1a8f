// One HTTP exchange on top of QHttpEngine's socket: the request as the rest of portad reads it
// (decoded path without the query, case-insensitive header lookup, JSON body) and the answer
// writers (status phrases, JSON answers, errors). A connection carries one request.
// The base class parses the head and writes the answer; the body it reads by a lookup of
// "Content-Length" in that letter case only, so the body is read here instead, framed by the
// length the server read from the head in any letter case (frameBody).
#pragma once

#include <QHttpEngine/QHttpSocket>

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

class QTcpSocket;

namespace QHttpEngine {

using IByteArray = QIByteArray;
using HeaderMap = QHttpHeaderMap;

class Socket : public QHttpSocket
{
    Q_OBJECT

public:
    enum Method { OPTIONS, GET, HEAD, POST, PUT, DELETE, TRACE, CONNECT, OTHER };
    enum {
        OK = 200,
        Found = 302,
        BadRequest = 400,
        Unauthorized = 401,
        Forbidden = 403,
        NotFound = 404,
        MethodNotAllowed = 405,
        RequestTimeout = 408,
        LengthRequired = 411,
        PayloadTooLarge = 413,
        UriTooLong = 414,
        MisdirectedRequest = 421,
        HeaderFieldsTooLarge = 431,
        InternalServerError = 500,
        ServiceUnavailable = 503,
        InsufficientStorage = 507,
    };

    Socket(QTcpSocket* socket, QObject* parent);
    ~Socket() override;

    // The connection underneath, for interim answers ("100 Continue").
    QTcpSocket* tcpSocket() const { return m_tcp.data(); }

    Method method() const;
    QByteArray methodName() const { return QHttpSocket::method(); }
    // The request target as the client sent it, query included.
    QByteArray rawPath() const { return QHttpSocket::path(); }
    // The path component, fully percent-decoded, with its leading slash; no query. Decoded
    // once, when first asked after the head is in.
    QString path() const;
    QString queryString() const;

    // The body's length as the server read it from the head (every Content-Length header, in
    // any letter case, agreeing); 0 without one.
    qint64 contentLength() const { return m_bodyLength; }
    // Called once the head is parsed, with the body's length: from then on the body is read
    // from the connection here, those bytes and no more (what follows is dropped), and
    // bodyReceived is emitted once all have arrived (at once for a body already in).
    void frameBody(qint64 length);
    // Body bytes received so far (read or not).
    qint64 bodyBytesReceived() const { return m_bodyReceived; }
    bool isBodyComplete() const { return m_bodyFramed && m_bodyReceived >= m_bodyLength; }

    qint64 bytesAvailable() const override;

    // Longest text a JSON field of the body may hold (fields carrying Base64 bytes apart).
    int maxTextChars() const { return m_maxTextChars; }
    void setMaxTextChars(int chars) { m_maxTextChars = chars; }

    // Set when the final answer is decided but written later (a delayed refusal): no
    // "100 Continue" is sent for such a request.
    void setAnswerPending() { m_answerPending = true; }
    bool answerPending() const { return m_answerPending; }

    // Set while the request waits for its turn (a login held back) rather than for the work of
    // the server: at a connection limit such a connection may be ended to make room.
    void setWaiting(bool waiting) { m_waiting = waiting; }
    bool isWaiting() const { return m_waiting; }

    // The body as spooled to a file while it arrived (uploads), else null: read it there.
    QIODevice* spool() const { return m_spool; }
    void setSpool(QIODevice* spool) { m_spool = spool; }

    // Request headers; names are matched without regard to letter case.
    bool hasHeader(const QByteArray& name) const;
    QByteArray header(const QByteArray& name) const;
    // A request header's value byte for byte as the client sent it (not trimmed, not cut at a
    // NUL); several headers of the name are joined with ", " as HTTP reads them. Null when the
    // request has none or the server did not pass the raw head on.
    QByteArray rawHeader(const QByteArray& name) const;
    void setRawHeaders(const QList<QPair<QByteArray, QByteArray>>& fields) { m_rawHeaders = fields; }

    // Ends the answer: what is written goes out now, as far as the connection takes it, so
    // that a short answer closes at once instead of on a later pass of the event loop.
    void close() override;

    // Status with the standard phrase when no reason is given.
    void setStatusCode(int code, const QByteArray& reason = QByteArray());
    // Response headers; a name replaces any earlier one that differs only in letter case.
    void setHeader(const QByteArray& name, const QByteArray& value);
    void setHeaders(const HeaderMap& headers);
    HeaderMap responseHeaders() const { return m_responseHeaders; }

    // Reads the body (exactly the Content-Length bytes) as a JSON document. A body without a
    // length is answered 411, one that is not a JSON object or array 400 (the connection is
    // closed either way) and false is returned.
    bool readJson(QJsonDocument& document);
    // Indented JSON answer with its length and type; closes the connection.
    void writeJson(const QJsonDocument& document, int statusCode = OK);
    void writeJsonBytes(const QByteArray& json, int statusCode = OK);
    void writeError(int code, const QByteArray& reason = QByteArray());
    // Plain-text answer with its length; closes the connection.
    void writeText(int statusCode, const QByteArray& text);

    // Standard phrase of a status code ("UNKNOWN ERROR" for codes without one).
    static QByteArray statusPhrase(int code);

signals:
    // The whole body (contentLength bytes) has arrived. The base class's readChannelFinished
    // does not tell this: it comes early for a length in another letter case.
    void bodyReceived();

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    void writeBody(int statusCode, const QByteArray& type, const QByteArray& body);
    // Takes what the connection holds into the body, up to its length.
    void takeBody();

    QPointer<QTcpSocket> m_tcp;
    qint64 m_bodyLength = 0;
    bool m_bodyFramed = false;
    qint64 m_bodyReceived = 0;
    bool m_bodyAnnounced = false;
    QByteArray m_body;          // received and not yet read
    bool m_answerPending = false;
    bool m_waiting = false;
    int m_maxTextChars = 4096;
    QIODevice* m_spool = nullptr;
    HeaderMap m_responseHeaders;
    QList<QPair<QByteArray, QByteArray>> m_rawHeaders;
    mutable QString m_path;
    mutable bool m_pathDecoded = false;
};

} // namespace QHttpEngine
