// lumod's websocket server: decodes and routes client messages, sends frame grabs and RGB
// triplets to every client.
#include "TavoFeature.h"

#include "lumodsettings.h"
#include "websocket_outbox.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// The 12-bit test colour components index 4096-entry tables.
bool tripletComponentsInRange(const QJsonObject& obj)
{
    for (const char* key : {"r", "g", "b"}) {
        if (!obj.contains(key))
            continue;
        const QJsonValue v = obj.value(key);
        if (!v.isDouble())
            return false;
        // The range first (false for NaN too): only a double inside it may become an integer.
        const double d = v.toDouble();
        if (!(d >= 0 && d <= 4095) || d != static_cast<double>(static_cast<int>(d)))
            return false;
    }
    return true;
}

// A JSON string literal of the text, escaped as JSON requires.
QByteArray jsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Appends the Base64 text of the bytes, encoded straight into the array's new space.
void appendBase64(QByteArray& ba, const QByteArray& bytes)
{
    const int start = ba.size();
    const int length = 4 * ((bytes.size() + 2) / 3);
    ba.resize(start + length);
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = reinterpret_cast<const uchar*>(bytes.constData());
    char* out = ba.data() + start;
    int i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint n = (uint(in[i]) << 16) | (uint(in[i + 1]) << 8) | in[i + 2];
        *out++ = kAlphabet[(n >> 18) & 63];
        *out++ = kAlphabet[(n >> 12) & 63];
        *out++ = kAlphabet[(n >> 6) & 63];
        *out++ = kAlphabet[n & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const uint n = (uint(in[i]) << 16) | (two ? uint(in[i + 1]) << 8 : 0);
        *out++ = kAlphabet[(n >> 18) & 63];
        *out++ = kAlphabet[(n >> 12) & 63];
        *out++ = two ? kAlphabet[(n >> 6) & 63] : '=';
        *out++ = '=';
    }
}

} // namespace

void TavoFeature::initializeWebSocket()
{
    const LumodWebSocketSettings ws = LumodWebSocketSettings::fromEnvironment();
    _webSocketServer = new QWebSocketServer("Tintora WebSocket Server",
                                            QWebSocketServer::NonSecureMode, this);
    const QHostAddress address = ws.address.isEmpty() ? QHostAddress(QHostAddress::Any)
                                                      : QHostAddress(ws.address);
    // The TCP side is ours, so that replies can be written to each client's socket as it drains
    // (the outbox); the websocket server does the handshakes and reads the messages.
    _tcpServer = new QTcpServer(this);
    _outbox = new WebSocketOutbox(this);
    if (!_tcpServer->listen(address, ws.port)) {
        qWarning() << "web socket server cannot listen on" << address.toString() << ws.port << ":"
                   << _tcpServer->errorString();
        return;
    }
    connect(_tcpServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _tcpServer->nextPendingConnection()) {
            _handshaking.append(socket);
            _webSocketServer->handleConnection(socket);
        }
    });
    connect(_webSocketServer, &QWebSocketServer::newConnection, this,
            &TavoFeature::onNewConnection);
    qDebug() << "++++++++++++++++++++ web socket server created\n";
}

void TavoFeature::onNewConnection()
{
    QWebSocket* socket = _webSocketServer->nextPendingConnection();
    if (!socket)
        return;
    // Owned by the feature: clients still connected go with it.
    socket->setParent(this);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &TavoFeature::processWebSocketMsg);
    connect(socket, &QWebSocket::textMessageReceived, this,
            &TavoFeature::processWebSocketTextMsg);
    connect(socket, &QWebSocket::disconnected, this, &TavoFeature::disconnected);
    socket->setOutgoingFrameSize(kOutgoingFrameSize);
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessage);
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingMessage);
    // The TCP connection under it, by its two ends; sockets that ended meanwhile are gone.
    QTcpSocket* tcp = nullptr;
    for (int i = 0; i < _handshaking.size(); ++i) {
        QTcpSocket* candidate = _handshaking[i];
        if (!candidate) {
            _handshaking.removeAt(i--);
        } else if (candidate->peerPort() == socket->peerPort()
                   && candidate->peerAddress() == socket->peerAddress()) {
            tcp = candidate;
            _handshaking.removeAt(i--);
        }
    }
    if (!tcp) {
        socket->abort();
        return;
    }
    _webSocketClients.append(socket);
    _outbox->add(socket, tcp);
    qDebug() << "++++++++++++++++++++ got websocket connection\n";
}

void TavoFeature::disconnected()
{
    if (auto* socket = qobject_cast<QWebSocket*>(sender())) {
        _webSocketClients.removeAll(socket);
        _outbox->remove(socket);
        socket->deleteLater();
    }
    qDebug() << "++++++++++++++++++++ got websocket disconnected\n";
}

void TavoFeature::processWebSocketTextMsg(const QString& msg)
{
    if (!qobject_cast<QWebSocket*>(sender()))
        return;
    if (msg == "FRAMEGRAB_INPUT" || msg == "FRAMEGRAB")
        emit requestFrameGrabFromWebSocket(true);
    else if (msg == "FRAMEGRAB_OUTPUT")
        emit requestFrameGrabFromWebSocket(false);
}

void TavoFeature::processWebSocketMsg(QByteArray msg)
{
    if (!qobject_cast<QWebSocket*>(sender()))
        return;
    qDebug() << "WebSocket incoming";
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(msg, &error);
    if (error.error == QJsonParseError::NoError && !doc.isNull()) {
        const QJsonObject obj = doc.object();
        if (!obj.contains("type")) {
            qDebug() << "Got a binary json object over websocket without a type:" << obj;
            return;
        }
        if (obj.value("type").toString() != "rgbtriplet")
            return;
        if (!tripletComponentsInRange(obj)) {
            qDebug() << "rgbtriplet request dropped: r, g and b must be integers 0..4095";
            return;
        }
        emit requestRGBTripletFromWebSocket(obj);
        return;
    }
    const QByteArray tag = msg.left(4);
    if (tag == "FS02") {
        emit updateFrameBufferFromWebSocket(msg);
    } else if (tag == "FSA2") {
        if (_personality == ePersonalityLut)
            emit updateOverlayBufferFromWebSocket(msg);
    } else {
        emit updateLutFromWebSocket(msg);
    }
}

void TavoFeature::sendToClients(const QByteArray& message)
{
    if (_outbox)
        _outbox->send(message);
}

void TavoFeature::sendFrameGrab(const OpenAPI::OAIFrame& frame)
{
    // Built once per grab (an ultra-HD grab is some 66 MB of text); every client's queue shares
    // it and the last one to send it frees it.
    QByteArray ba;
    ba.append("{\"ancData\":\"");
    appendBase64(ba, frame.getAncData());
    ba.append("\",\"image\":\"");
    appendBase64(ba, frame.getImage());
    ba.append("\",\"userData1\":");
    ba.append(jsonString(frame.getUserData1()));
    ba.append(",\"userData2\":");
    ba.append(jsonString(frame.getUserData2()));
    ba.append('}');
    sendToClients(ba);
}

void TavoFeature::sendRGBTriplet(const QJsonObject& obj)
{
    sendToClients(QJsonDocument(obj).toJson(QJsonDocument::Indented));
}
