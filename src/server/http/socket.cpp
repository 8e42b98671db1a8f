/*
 * Carries one HTTP request and its answer over a TCP connection, leaving head parsing and answer
 * framing to the base class. Until frameBody is called, reads pass through to the base class;
 * after it, takeBody moves the connection's bytes into m_body and readData hands them out from
 * there. Arrival is counted apart from reading, so consuming the buffer never lets in bytes beyond
 * the announced length. The JSON and text answers meet in writeBody, which sets status and
 * headers, writes the body and closes.
 */
#include "socket.h"

#include "requesthead.h"

#include <QTcpSocket>
#include <QUrl>

#include <cstring>

namespace QHttpEngine {

namespace {

struct Phrase {
    int code;
    const char* text;
};

// A code sent without a reason of its own needs a row here, or the client sees "UNKNOWN ERROR".
constexpr Phrase kPhrases[] = {
    {200, "OK"},
    {301, "MOVED PERMANENTLY"},
    {302, "FOUND"},
    {400, "BAD REQUEST"},
    {401, "UNAUTHORIZED"},
    {403, "FORBIDDEN"},
    {404, "NOT FOUND"},
    {405, "METHOD NOT ALLOWED"},
    {408, "REQUEST TIMEOUT"},
    {411, "LENGTH REQUIRED"},
    {413, "PAYLOAD TOO LARGE"},
    {414, "URI TOO LONG"},
    {421, "MISDIRECTED REQUEST"},
    {429, "TOO MANY REQUESTS"},
    {431, "REQUEST HEADER FIELDS TOO LARGE"},
    {500, "INTERNAL SERVER ERROR"},
    {503, "SERVICE UNAVAILABLE"},
    {507, "INSUFFICIENT STORAGE"},
};

struct MethodName {
    Socket::Method method;
    const char* name;
};

constexpr MethodName kMethods[] = {
    {Socket::OPTIONS, "OPTIONS"}, {Socket::GET, "GET"},       {Socket::HEAD, "HEAD"},
    {Socket::POST, "POST"},       {Socket::PUT, "PUT"},       {Socket::DELETE, "DELETE"},
    {Socket::TRACE, "TRACE"},     {Socket::CONNECT, "CONNECT"},
};

void insertReplacing(HeaderMap& map, const QByteArray& name, const QByteArray& value)
{
    // The walk goes on after a match, so every spelling already present is removed before the one
    // insert.
    for (auto it = map.begin(); it != map.end();) {
        if (qstricmp(it.key().constData(), name.constData()) == 0)
            it = map.erase(it);
        else
            ++it;
    }
    map.insert(name, value);
}

} // namespace

// m_tcp is a QPointer and turns null when the connection object is destroyed, hence the tests
// before each use below.
Socket::Socket(QTcpSocket* socket, QObject* parent) : QHttpSocket(socket, parent), m_tcp(socket) {}

Socket::~Socket()
{
    // The connection closes while the base class tears down: its signals must no longer
    // reach this half-destroyed object (deleteLater on disconnected).
    if (m_tcp)
        QObject::disconnect(m_tcp.data(), nullptr, this, nullptr);
}

Socket::Method Socket::method() const
{
    const QByteArray name = QHttpSocket::method();
    for (const MethodName& m : kMethods) {
        // The comparison is exact, as HTTP methods are case-sensitive: "get" yields OTHER.
        if (name == m.name)
            return m.method;
    }
    return OTHER;
}

QString Socket::path() const
{
    if (m_pathDecoded)
        return m_path;
    // "/a%20b?x=1" gives "/a b". An encoded slash (%2F) comes out as a plain one, so the two can't
    // be told apart afterwards.
    const QString path = QUrl(QString::fromUtf8(rawPath())).path(QUrl::FullyDecoded);
    // Before the head is parsed the target may still be missing; caching it then would fix a wrong
    // path for the whole request.
    if (isHeadersParsed()) {
        m_path = path;
        m_pathDecoded = true;
    }
    return path;
}

QString Socket::queryString() const
{
    return QUrl(QString::fromUtf8(rawPath())).query(QUrl::FullyDecoded);
}

bool Socket::hasHeader(const QByteArray& name) const
{
    const HeaderMap map = headers();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (qstricmp(it.key().constData(), name.constData()) == 0)
            return true;
    }
    return false;
}

QByteArray Socket::header(const QByteArray& name) const
{
    const HeaderMap map = headers();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (qstricmp(it.key().constData(), name.constData()) == 0)
            return it.value();
    }
    return QByteArray();
}

QByteArray Socket::rawHeader(const QByteArray& name) const
{
    return RequestHead::rawValue(m_rawHeaders, name);
}

void Socket::frameBody(qint64 length)
{
    // Only the first call counts; a later length is ignored.
    if (m_bodyFramed)
        return;
    m_bodyLength = qMax<qint64>(0, length);
    // What the base class took with the head (bytes past the body dropped); from now on the
    // connection's bytes come here only.
    char chunk[16384];
    for (qint64 got; (got = QHttpSocket::readData(chunk, sizeof chunk)) > 0;) {
        // With a length of 10 and 14 bytes held by the base class, 10 are kept and 4 dropped; once
        // keep is 0 the loop still drains the rest.
        const qint64 keep = qMin(got, m_bodyLength - m_bodyReceived);
        m_body.append(chunk, static_cast<int>(keep));
        m_bodyReceived += keep;
    }
    m_bodyFramed = true;
    if (m_tcp) {
        // The base class's reader (a child of this socket) reads no more.
        for (QObject* child : children()) {
            // Matched by class name: if that name changed in the library, both readers would
            // compete for the same bytes.
            if (child->inherits("QHttpSocketPrivate"))
                QObject::disconnect(m_tcp.data(), &QIODevice::readyRead, child, nullptr);
        }
        connect(m_tcp.data(), &QIODevice::readyRead, this, &Socket::takeBody);
    }
    // Bytes already waiting may bring no further readyRead, so they are fetched now. A body of
    // length 0 completes here, which means bodyReceived can fire inside frameBody: connect to it
    // beforehand.
    takeBody();
}

void Socket::takeBody()
{
    if (m_tcp) {
        const QByteArray data = m_tcp->readAll();
        // Bytes past the body, or after the answer, are dropped.
        const qint64 keep = isOpen() ? qMin<qint64>(data.size(), m_bodyLength - m_bodyReceived) : 0;
        if (keep > 0) {
            m_body.append(data.constData(), static_cast<int>(keep));
            m_bodyReceived += keep;
            emit readyRead();
        }
    }
    // The flag is set before the signal, so a slot that leads back here can't cause a second
    // announcement.
    if (isBodyComplete() && !m_bodyAnnounced) {
        m_bodyAnnounced = true;
        emit bodyReceived();
    }
}

qint64 Socket::bytesAvailable() const
{
    if (!m_bodyFramed)
        return QHttpSocket::bytesAvailable();
    // The QIODevice part counts bytes already taken out of m_body into the device's own read
    // buffer.
    return m_body.size() + QIODevice::bytesAvailable();
}

qint64 Socket::readData(char* data, qint64 maxSize)
{
    if (!m_bodyFramed)
        return QHttpSocket::readData(data, maxSize);
    const qint64 size = qMin<qint64>(maxSize, m_body.size());
    // 0 rather than -1: nothing is buffered now, but more may still arrive.
    if (size <= 0)
        return 0;
    std::memcpy(data, m_body.constData(), static_cast<size_t>(size));
    m_body.remove(0, static_cast<int>(size));
    return size;
}

void Socket::close()
{
    if (m_tcp && isOpen())
        m_tcp->flush();
    QHttpSocket::close();
}

QByteArray Socket::statusPhrase(int code)
{
    for (const Phrase& p : kPhrases) {
        if (p.code == code)
            return p.text;
    }
    return "UNKNOWN ERROR";
}

void Socket::setStatusCode(int code, const QByteArray& reason)
{
    // Only a null reason selects the standard phrase; an empty but non-null one is sent as given.
    QHttpSocket::setStatusCode(code, reason.isNull() ? statusPhrase(code) : reason);
}

void Socket::setHeader(const QByteArray& name, const QByteArray& value)
{
    insertReplacing(m_responseHeaders, name, value);
    QHttpSocket::setHeaders(m_responseHeaders);
}

void Socket::setHeaders(const HeaderMap& headers)
{
    m_responseHeaders = headers;
    QHttpSocket::setHeaders(m_responseHeaders);
}

bool Socket::readJson(QJsonDocument& document)
{
    if (!hasHeader("Content-Length")) {
        writeError(LengthRequired);
        return false;
    }
    QJsonParseError error;
    // Takes only what has arrived, without waiting, so call this after bodyReceived; a partial
    // body would fail to parse and be answered 400, as is an empty one.
    document = QJsonDocument::fromJson(read(contentLength()), &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        writeError(BadRequest);
        return false;
    }
    return true;
}

void Socket::writeBody(int statusCode, const QByteArray& type, const QByteArray& body)
{
    setStatusCode(statusCode);
    setHeader("Content-Length", QByteArray::number(body.size()));
    setHeader("Content-Type", type);
    write(body);
    close();
}

void Socket::writeJson(const QJsonDocument& document, int statusCode)
{
    writeJsonBytes(document.toJson(), statusCode);
}

void Socket::writeJsonBytes(const QByteArray& json, int statusCode)
{
    writeBody(statusCode, "application/json", json);
}

void Socket::writeText(int statusCode, const QByteArray& text)
{
    writeBody(statusCode, "text/plain", text);
}

void Socket::writeError(int code, const QByteArray& reason)
{
    QHttpSocket::writeError(code, reason.isNull() ? statusPhrase(code) : reason);
}

} // namespace QHttpEngine
