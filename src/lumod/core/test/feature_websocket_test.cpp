// The websocket server through real clients: routing of texts, JSON and tagged messages to the
// active personality's receivers, replies to every client, and the frame grab that arrives
// while the main thread stops the workers.
#include "feature_fixture.h"

#include <QJsonDocument>
#include <QSet>
#include <QWebSocket>

using namespace lumodcore;

namespace {

struct Client {
    QWebSocket socket;
    QList<QByteArray> received;
    Client()
    {
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray& m) { received.append(m); });
    }
};

} // namespace

class FeatureWebSocket : public FeatureFixture
{
protected:
    std::unique_ptr<Client> connectClient()
    {
        auto c = std::make_unique<Client>();
        c->socket.open(QUrl(QString("ws://127.0.0.1:%1/").arg(_wsPort)));
        const int before = _feature->webSocketClientCount();
        // Both ends: the server counts the client once it has answered the handshake, but the
        // client drops what it is asked to send until it has read that answer.
        EXPECT_TRUE(waitUntil([&] {
            return _feature->webSocketClientCount() > before &&
                   c->socket.state() == QAbstractSocket::ConnectedState;
        }));
        return c;
    }
    // Sends and waits until the server has handled the message (a text it ignores follows).
    void sendAndSettle(Client& c, const QByteArray& binary)
    {
        c.socket.sendBinaryMessage(binary);
        sendTextAndSettle(c, "settle");
    }
    void sendTextAndSettle(Client& c, const QString& text)
    {
        Recorder::clear();
        c.socket.sendTextMessage(text);
        // Every personality wires triplet requests to its device.
        c.socket.sendBinaryMessage(R"({"type":"rgbtriplet","marker":true})");
        ASSERT_TRUE(waitUntil([] { return Recorder::count("requestRGBTripletExpectedValue", "device") > 0; }));
        drainWorkers();
    }
};

TEST_F(FeatureWebSocket, RoutesTextsJsonAndTagsToTheirReceivers)
{
    auto c = connectClient();
    struct Case {
        const char* name;
        QByteArray message;
        bool text;
        const char* slot; // where it must land, or null for nowhere
        const char* detail;
    };
    const QByteArray triplet = R"({"type":"rgbtriplet","x":10,"y":20,"r":1000,"g":2000,"b":3000})";
    const Case cases[] = {
        {"FRAMEGRAB", "FRAMEGRAB", true, "requestFrameGrab", "input"},
        {"FRAMEGRAB_INPUT", "FRAMEGRAB_INPUT", true, "requestFrameGrab", "input"},
        {"FRAMEGRAB_OUTPUT", "FRAMEGRAB_OUTPUT", true, "requestFrameGrab", "output"},
        {"lower case", "framegrab", true, nullptr, nullptr},
        {"json without type", R"({"x":1})", false, nullptr, nullptr},
        {"json array", R"([1,2,3])", false, nullptr, nullptr},
        {"other type", R"({"type":"other"})", false, nullptr, nullptr},
        {"triplet", triplet, false, "requestRGBTripletExpectedValue", ""},
        {"triplet r 4096", R"({"type":"rgbtriplet","r":4096,"g":0,"b":0})", false, nullptr, nullptr},
        {"triplet g -1", R"({"type":"rgbtriplet","r":0,"g":-1,"b":0})", false, nullptr, nullptr},
        {"triplet b 1.5", R"({"type":"rgbtriplet","r":0,"g":0,"b":1.5})", false, nullptr, nullptr},
        {"triplet r text", R"({"type":"rgbtriplet","r":"7"})", false, nullptr, nullptr},
        // Beyond any integer type: refused on the double itself, before any conversion.
        {"triplet r 1e300", R"({"type":"rgbtriplet","r":1e300,"g":0,"b":0})", false, nullptr, nullptr},
        {"triplet g -1e300", R"({"type":"rgbtriplet","r":0,"g":-1e300,"b":0})", false, nullptr, nullptr},
        {"FS02", QByteArray("FS02") + QByteArray(12, 0), false, "setFrameBufferFromWebSocket", ""},
        {"three bytes", "abc", false, "setLutFromWebSocket", "3"},
        {"1DL1", QByteArray("1DL1") + QByteArray(24576, 0), false, "setLutFromWebSocket", "24580"},
        {"FSA2 in LUT", QByteArray("FSA2") + QByteArray(16, 0), false,
         "setOverlayBufferFromWebSocket", "FSA2"},
    };
    // The receivers a message can reach. The config monitor's own calls (its poll of portad
    // goes on meanwhile, and on a loaded machine one may fall between two exchanges) are no
    // message's doing.
    QSet<QString> receivers;
    for (const Case& k : cases) {
        if (k.slot)
            receivers.insert(k.slot);
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.text)
            sendTextAndSettle(*c, QString::fromLatin1(k.message));
        else
            sendAndSettle(*c, k.message);
        int hits = 0;
        for (const RecordedCall& call : Recorder::calls()) {
            if (call.detail == "marker" || !receivers.contains(call.slot))
                continue;
            if (k.slot && call.slot == k.slot) {
                ++hits;
                if (*k.detail) {
                    EXPECT_EQ(call.detail.toStdString(), k.detail);
                }
            } else {
                ADD_FAILURE() << "reached " << call.slot.toStdString();
            }
        }
        EXPECT_EQ(hits, k.slot ? 1 : 0);
    }
}

TEST_F(FeatureWebSocket, OverlayImagesOnlyInTheLutPersonality)
{
    _feature->updatePersonality(TavoFeature::ePersonalityVelia);
    ASSERT_EQ(_feature->personality(), 2);
    auto c = connectClient();
    sendAndSettle(*c, QByteArray("FSA2") + QByteArray(16, 0));
    EXPECT_EQ(Recorder::count("setOverlayBufferFromWebSocket"), 0);
}

TEST_F(FeatureWebSocket, FrameGrabReachesEveryClientAsValidJson)
{
    auto first = connectClient();
    auto second = connectClient();
    OAIFrame frame;
    frame.setImage(QByteArray("\x01\x02\x03\x04\x05", 5));
    frame.setAncData(QByteArray("anc"));
    frame.setUserData1("say\"hi\"");
    frame.setUserData2("line\\two");
    StandInPreview::frame = frame;
    QMetaObject::invokeMethod(_feature->worker(Role::Preview), "sendGrab", Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return !first->received.isEmpty() && !second->received.isEmpty(); }));
    for (Client* c : {first.get(), second.get()}) {
        const QByteArray message = c->received.value(0);
        EXPECT_EQ(message.indexOf(' '), -1);
        EXPECT_EQ(message.indexOf('\n'), -1);
        const QJsonObject obj = QJsonDocument::fromJson(message).object();
        EXPECT_EQ(obj.keys(), (QStringList{"ancData", "image", "userData1", "userData2"}));
        EXPECT_EQ(QByteArray::fromBase64(obj.value("image").toString().toLatin1()), frame.getImage());
        EXPECT_EQ(obj.value("ancData").toString(), QString(QByteArray("anc").toBase64()));
        EXPECT_EQ(obj.value("userData1").toString(), "say\"hi\"");
        EXPECT_EQ(obj.value("userData2").toString(), "line\\two");
        EXPECT_TRUE(message.startsWith("{\"ancData\":\"YW5j\",\"image\":\"AQIDBAU=\""));
    }
}

TEST_F(FeatureWebSocket, GrabSentWhileTheMainThreadStopsTheWorkersDoesNotDeadlock)
{
    auto c = connectClient();
    OAIFrame frame;
    frame.setImage(QByteArray(600, 'x'));
    StandInPreview::frame = frame;
    StandInPreview::grabOnStop = true;
    // The preview emits its grab inside "stop", while the main thread waits for that stop.
    _feature->updatePersonality(TavoFeature::ePersonalityLut);
    EXPECT_EQ(_feature->personality(), 1);
    // The grab was queued with its copy and reaches the client once the main thread is free.
    ASSERT_TRUE(waitUntil([&] { return !c->received.isEmpty(); }));
    EXPECT_TRUE(c->received[0].contains(QByteArray(600, 'x').toBase64()));
}

TEST_F(FeatureWebSocket, DisconnectedClientsAreDropped)
{
    auto c = connectClient();
    EXPECT_EQ(_feature->webSocketClientCount(), 1);
    c->socket.close();
    EXPECT_TRUE(waitUntil([&] { return _feature->webSocketClientCount() == 0; }));
}
