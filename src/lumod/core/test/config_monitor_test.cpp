// The config monitor's passes against a fake REST server: forced and change-only signalling,
// library and network-device rules, faulty bodies, the transform-mode-changing state, request
// time-outs and write-backs.
#include "TavoConfigMonitor.h"
#include "fake_rest_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

using M = TavoConfigMonitor;

namespace {

const QByteArray kRouting = R"({"mode":"Input"})";
const QByteArray kLibrary = R"([{"fileName":"a.cube","userName":"A"},{"fileName":"b.cube","userName":"B"}])";

// Each test sets bodies on the fake server, runs passes and compares what the connected signals
// left in the lists. update() has finished its pass when it returns, so the counts can be checked
// on the next line.
class ConfigMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The variables are set before the monitor is built. SetUp runs before each test, so the
        // shorter time-out one test sets does not reach the next. The key file path does not
        // exist, which keeps a key on the test machine out of the result.
        qputenv("ORVU_DAEMON_KEY_FILE", "/nonexistent/daemonKey");
        qputenv("ORVU_REST_TIMEOUT_MS", "2000");
        makeMonitor();
    }
    void makeMonitor()
    {
        // The blanks around the address are intended: tests that expect an answer also show that
        // the monitor copes with them. A second call replaces the monitor, and the old one's
        // connections go with it, so signals are not counted twice.
        _monitor = std::make_unique<M>(
            QMap<QString, QVariant>{{"address", " 127.0.0.1 "}, {"port", _server.port()}});
        QObject::connect(_monitor.get(), &M::routingChanged,
                         [this](const OpenAPI::OAIRouting& r) { _routings.append(r.asJson()); });
        QObject::connect(_monitor.get(), &M::lut1DLibraryChanged,
                         [this](QList<OpenAPI::OAILibraryEntry> l) { _libraries.append(l.size()); });
        QObject::connect(_monitor.get(), &M::netDeviceListChanged,
                         [this](QList<OpenAPI::OAINetDevice> l) { _netDevices.append(l.size()); });
        QObject::connect(_monitor.get(), &M::updateDone, [this] { ++_passes; });
    }
    QJsonObject lastPutStatus()
    {
        // An empty object when nothing was put, so a lookup in it gives an undefined value rather
        // than reading past the end.
        const auto puts = _server.requests("PUT");
        return puts.empty() ? QJsonObject() : QJsonDocument::fromJson(puts.back().body).object();
    }

    // Declared before the monitor, so the server is already listening when the port is asked for
    // and is destroyed after the monitor that talks to it.
    FakeRestServer _server;
    std::unique_ptr<M> _monitor;
    QStringList _routings;
    QList<int> _libraries;
    QList<int> _netDevices;
    int _passes = 0;
};

} // namespace

TEST_F(ConfigMonitorTest, EmptyListMakesNoRequest)
{
    _monitor->update();
    // A pass with nothing to check still reports its end, so whoever waits for updateDone is not
    // left hanging.
    EXPECT_EQ(_passes, 1);
    EXPECT_TRUE(_server.requests().empty());
}

TEST_F(ConfigMonitorTest, ForcedPassSignalsEverythingThenOnlyChanges)
{
    _server.setBody("/v2/Routing", kRouting);
    _server.setBody("/v2/1dlutlibrary", "[]");
    // Installing the list is what forces the next pass. The routing count then runs 1 (forced), 1
    // (same body), 1 (other layout), 2 (other mode), 3 (new list, same body).
    _monitor->setCheckList({M::eCheckRouting, M::eCheck1DLutLibrary});
    _monitor->update();
    EXPECT_EQ(_routings.size(), 1);
    EXPECT_EQ(_libraries, QList<int>{0}); // an empty library, signalled under force
    _monitor->update();
    EXPECT_EQ(_routings.size(), 1);
    EXPECT_EQ(_libraries.size(), 1);
    // Same fields, other key order and layout: no change.
    _server.setBody("/v2/Routing", "{ \"mode\" : \"Input\" }");
    _monitor->update();
    EXPECT_EQ(_routings.size(), 1);
    _server.setBody("/v2/Routing", R"({"mode":"Output"})");
    _monitor->update();
    EXPECT_EQ(_routings.size(), 2);
    // Installing a list forces the next pass again.
    _monitor->setCheckList({M::eCheckRouting});
    _monitor->update();
    EXPECT_EQ(_routings.size(), 3);
    // Paths go out as written.
    EXPECT_EQ(_server.requests().front().path, "/v2/Routing");
}

TEST_F(ConfigMonitorTest, ObjectBodiesWithoutFieldsAreIgnored)
{
    _monitor->setCheckList({M::eCheckRouting});
    // These cover an object without fields, text that does not parse, valid JSON that is no
    // object, and an empty body. The first of them meets the forced pass, so even force does not
    // signal such a body.
    for (const QByteArray& body : {QByteArray("{}"), QByteArray("not json"), QByteArray("[1]"),
                                  QByteArray("")}) {
        _server.setBody("/v2/Routing", body);
        _monitor->update();
    }
    EXPECT_TRUE(_routings.isEmpty());
    // A body is cut at its first zero byte.
    _server.setBody("/v2/Routing", kRouting + QByteArray(1, '\0') + "garbage");
    _monitor->update();
    // The signal proves the cut: with the text after the zero byte the body would not parse and
    // would be ignored like those above.
    EXPECT_EQ(_routings.size(), 1);
}

TEST_F(ConfigMonitorTest, LibraryChangesByCountFileNameAndUserName)
{
    _server.setBody("/v2/1dlutlibrary", kLibrary);
    _monitor->setCheckList({M::eCheck1DLutLibrary});
    _monitor->update();
    // The forced pass gives the first signal; the cases below count from there.
    ASSERT_EQ(_libraries.size(), 1);
    struct Case {
        const char* name;
        QByteArray body;
        bool changed;
    };
    // The order matters: each body is compared with the library the last accepted one left. That
    // is why "reordered" already has the name A2, and why the two faulty bodies sit before the
    // empty list, which must still count as a change.
    const Case cases[] = {
        {"same", kLibrary, false},
        {"other field", R"([{"fileName":"a.cube","userName":"A","size":3},{"fileName":"b.cube","userName":"B"}])", false},
        {"renamed", R"([{"fileName":"a.cube","userName":"A2"},{"fileName":"b.cube","userName":"B"}])", true},
        {"reordered", R"([{"fileName":"b.cube","userName":"B"},{"fileName":"a.cube","userName":"A2"}])", true},
        {"string element counts", R"([{"fileName":"b.cube","userName":"B"},{"fileName":"a.cube","userName":"A2"},"x"])", true},
        // Not an array: a fault of the body, the library stays as it was.
        {"object body", R"({"fileName":"a.cube"})", false},
        {"broken body", "[{", false},
        {"real empty list", "[]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so that a case is judged by its own signals and not by the
        // sum.
        const int before = _libraries.size();
        _server.setBody("/v2/1dlutlibrary", c.body);
        _monitor->update();
        EXPECT_EQ(_libraries.size() - before, c.changed ? 1 : 0);
    }
    // The last signal came from the real empty list and carried no entries, so emptying a library
    // is passed on, unlike a faulty body.
    EXPECT_EQ(_libraries.back(), 0);
}

TEST_F(ConfigMonitorTest, NetDevicesChangeByAddressAndConnection)
{
    // Builds a list of one device, so that each step below can alter a single field.
    auto devices = [](const char* address, bool connected, const char* name) {
        return QByteArray(R"([{"activeParams":{"address":")") + address
               + R"("},"status":{"connected":)" + (connected ? "true" : "false")
               + R"(,"name":")" + name + R"("}}])";
    };
    _server.setBody("/v2/net/devices", devices("10.0.0.1", true, "eth0"));
    _monitor->setCheckList({M::eCheckNetDevices});
    _monitor->update();
    _server.setBody("/v2/net/devices", devices("10.0.0.1", true, "eth1"));
    _monitor->update();
    // The new name eth1 alone gave no signal; the one counted is from the forced pass.
    EXPECT_EQ(_netDevices.size(), 1);
    _server.setBody("/v2/net/devices", devices("10.0.0.2", true, "eth1"));
    _monitor->update();
    _server.setBody("/v2/net/devices", devices("10.0.0.2", false, "eth1"));
    _monitor->update();
    // One for the forced pass, one for the new address and one for the lost connection.
    EXPECT_EQ(_netDevices.size(), 3);
}

TEST_F(ConfigMonitorTest, TransformModeChangingIsStampedAndEnds)
{
    _server.setBody("/v2/system/status", R"({"transformModeChanging":false,"safeboot":true})");
    _monitor->setTransformModeChanging(true, 3);
    ASSERT_EQ(_server.requests("PUT").size(), 1u);
    const QJsonObject raised = lastPutStatus();
    EXPECT_TRUE(raised.value("transformModeChanging").toBool());
    // Only the two fields lumod owns: a field read back whole would undo what another writer
    // stored in between.
    EXPECT_EQ(raised.keys(), (QStringList{"transformModeChanging", "transformModeTimestamp"}));
    // The text must carry its UTC mark: without it, fromString would give local time and the
    // timeSpec check below would fail.
    const QDateTime stamp =
        QDateTime::fromString(raised.value("transformModeTimestamp").toString(), Qt::ISODate);
    EXPECT_EQ(stamp.timeSpec(), Qt::UTC);
    // The stamp has whole seconds and the requests take time, so a difference of up to 2 s is
    // accepted.
    EXPECT_LE(qAbs(stamp.secsTo(QDateTime::currentDateTimeUtc())), 2);
    EXPECT_EQ(_server.requests("PUT").back().path, "/v2/system/status");

    // portad now holds what was written.
    _server.setBody("/v2/system/status", _server.requests("PUT").back().body);
    // Before its wait, check 21 does nothing; the same state again changes nothing.
    _monitor->checkSystemStatus();
    // The count of 1 after this call covers both lines: neither the early check nor the repeated
    // request wrote again.
    _monitor->setTransformModeChanging(true, 3);
    EXPECT_EQ(_server.requests("PUT").size(), 1u);

    // Asking for the end clears it at once.
    _monitor->setTransformModeChanging(false, 0);
    ASSERT_EQ(_server.requests("PUT").size(), 2u);
    EXPECT_FALSE(lastPutStatus().value("transformModeChanging").toBool());
}

TEST_F(ConfigMonitorTest, LeftoverChangingStateIsAdoptedAndEndedAfterTwentySeconds)
{
    // The stamp is 25 s old, past the twenty seconds, while the wait of 30 asked for below has
    // hardly begun. The end seen in the next pass can therefore come only from the adopted stamp.
    const QString old = QDateTime::currentDateTimeUtc().addSecs(-25).toString(Qt::ISODate);
    _server.setBody("/v2/system/status",
                    QString(R"({"transformModeChanging":true,"transformModeTimestamp":"%1"})")
                        .arg(old)
                        .toUtf8());
    _monitor->setTransformModeChanging(true, 30);
    EXPECT_TRUE(_server.requests("PUT").empty()); // adopted, not restamped
    // Ending the state is the work of this check, so it has to be in the list before the pass
    // runs.
    _monitor->setCheckList({M::eCheckSystemStatus});
    _monitor->update();
    ASSERT_EQ(_server.requests("PUT").size(), 1u);
    EXPECT_FALSE(lastPutStatus().value("transformModeChanging").toBool());
}

// The status messages portad shows go to the personality once after each check list (a new
// personality learns what was told before it), again on the next pass when portad did not answer.
TEST_F(ConfigMonitorTest, StatusMessagesAreSentOnOnceAfterEachCheckList)
{
    // Not read while nothing takes them.
    _monitor->setCheckList({M::eCheckSystemStatus});
    // Nothing is connected to statusMessagesShown yet, so the pass must leave the status alone
    // even though its check is listed.
    _monitor->update();
    for (const auto& r : _server.requests())
        EXPECT_NE(r.path, "/v2/system/status");
    QList<QStringList> shown;
    QObject::connect(_monitor.get(), &M::statusMessagesShown,
                     [&shown](const QStringList& messages) { shown.append(messages); });
    // Installed again after the connection, the way a new personality would do it.
    _monitor->setCheckList({M::eCheckSystemStatus});
    _monitor->update(); // the status GET answered 404
    EXPECT_TRUE(shown.isEmpty());
    const QStringList messages = {"b (2026-12-27 10:00:01 UTC)", "a (2026-12-27 10:00:00 UTC)"};
    _server.setBody("/v2/system/status", QJsonDocument(QJsonObject{{"updateMsg", QJsonArray::fromStringList(messages)}}).toJson());
    _monitor->update();
    _monitor->update();
    // Two passes read the same messages and one signal came, with the texts in the order the
    // server gave them. The pass answered with 404 did not use up the one sending.
    EXPECT_EQ(shown, QList<QStringList>{messages});
    _monitor->setCheckList({M::eCheckSystemStatus});
    _monitor->update();
    // The messages are unchanged, so the second signal is due to the new check list alone.
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(ConfigMonitorTest, NothingHappensWhilePortadIsDown)
{
    _monitor->setTransformModeChanging(true, 3); // status GET answered 404
    // The monitor reads the status before it writes the state; with no status read, it puts
    // nothing.
    EXPECT_TRUE(_server.requests("PUT").empty());
}

TEST_F(ConfigMonitorTest, TimedOutRequestEndsThePass)
{
    // Set before makeMonitor, as the monitor from SetUp was built with 2000. The routing answer is
    // held back for 1500 ms, five times this limit.
    qputenv("ORVU_REST_TIMEOUT_MS", "300");
    makeMonitor();
    _server.setBody("/v2/Routing", kRouting, 1500);
    _server.setBody("/v2/frameStore", R"({"enabled":true})");
    _monitor->setCheckList({M::eCheckRouting, M::eCheckFrameStore});
    _monitor->update();
    // A pass cut short still signals its end, once. The frame store comes after the routing in the
    // list, so the loop below finds no request for it although its body is ready.
    EXPECT_EQ(_passes, 1);
    for (const auto& r : _server.requests())
        EXPECT_NE(r.path, "/v2/frameStore");
    EXPECT_TRUE(_routings.isEmpty());
}

TEST_F(ConfigMonitorTest, WriteBacksPutTheSetFields)
{
    OpenAPI::OAIStatus status;
    status.fromJson(R"({"deviceDieTemp":{"state":"OK","valueInt":41}})");
    _monitor->setStatus(status);
    OpenAPI::OAIPipelineStages stages;
    // The stages have no field set, and the PUT goes out all the same.
    _monitor->setStages(stages);
    const auto puts = _server.requests("PUT");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[0].path, "/v2/status");
    // Compared as parsed objects, so key order and layout do not count.
    EXPECT_EQ(QJsonDocument::fromJson(puts[0].body).object(),
              QJsonDocument::fromJson(status.asJson().toUtf8()).object());
    EXPECT_TRUE(puts[0].headers.contains("Content-Type: application/json"));
    EXPECT_EQ(puts[1].path, "/v2/pipelineStages");
    // Unlike setTransformModeChanging, these two write without reading first.
    EXPECT_TRUE(_server.requests("GET").empty());
}

TEST_F(ConfigMonitorTest, RepeatingErrorsAreLoggedWhenTheyStartAndEnd)
{
    _server.setBody("/v2/Routing", kRouting);
    _monitor->setCheckList({M::eCheckRouting, M::eCheckFrameStore}); // frame store: 404
    // Five passes fail on the frame store while the routing keeps answering; the sixth, after its
    // body is set, succeeds.
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 5; ++pass)
        _monitor->update();
    _server.setBody("/v2/frameStore", R"({"enabled":true})");
    _monitor->update();
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    // Two lines for five failures: one when the error starts and one when it ends. The next check
    // pins the first of them by its text, the one after it the closing line with its count.
    EXPECT_EQ(err.count("get error: </v2/frameStore>"), 2) << err.toStdString();
    EXPECT_EQ(err.count("get error: </v2/frameStore> HTTP response code said error"), 1);
    EXPECT_TRUE(err.contains("get error: </v2/frameStore> ended after 5 failed requests"));
    // An error status is an answer: portad is not down.
    EXPECT_FALSE(err.contains("server is down"));
}
