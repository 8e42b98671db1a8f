// The classes, accessors and argument types that lumod, tetherd and knobd use
// by name. Written by hand so that a change in the schema or the generator
// that renames or retypes one of them breaks this build, not a daemon's.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QMetaType>
#include <QThread>
#include <QVariant>

#include <type_traits>

#include "OAIDHCPState.h"
#include "OAIHelpers.h"
#include "OAIIpConfig.h"
#include "OAILibraryEntry.h"
#include "OAINetConfig.h"
#include "OAINetDevice.h"
#include "OAINetParams.h"
#include "OAINetStatus.h"
#include "OAIRouting.h"
#include "OAIStatus.h"
#include "OAIStatusInfo.h"
#include "OAIStatusState.h"
#include "OAISystemConfig.h"
#include "OAISystemDiscover.h"
#include "OAISystemStatus.h"

using namespace OpenAPI;

// Accessor signatures the daemons compile against.
static_assert(std::is_same<decltype(&OAIRouting::setPipelineBypassButton), void (OAIRouting::*)(const bool &)>::value, "");
// is_same compares the whole member pointer type, so a dropped const, a reference return or a
// by-value argument fails here even where ordinary calls would still compile. Taking the address
// also needs a single overload, since decltype cannot choose between several.
static_assert(std::is_same<decltype(&OAIRouting::isPipelineBypassButton), bool (OAIRouting::*)() const>::value, "");
static_assert(std::is_same<decltype(&OAIRouting::isPipelineBypassUser), bool (OAIRouting::*)() const>::value, "");
static_assert(std::is_same<decltype(&OAIStatus::setResetTime), void (OAIStatus::*)(const int &)>::value, "");
static_assert(std::is_same<decltype(&OAIStatus::setShutdownTime), void (OAIStatus::*)(const int &)>::value, "");
static_assert(std::is_same<decltype(&OAIStatus::setSystemBoardRevision), void (OAIStatus::*)(const QString &)>::value, "");
static_assert(std::is_same<decltype(&OAIStatus::getSystemSerialNumber), QString (OAIStatus::*)() const>::value, "");
// The nested reading is returned by value. A change to the returned model does not reach the
// parent until it goes back through setDeviceDieTemp.
static_assert(std::is_same<decltype(&OAIStatus::getDeviceDieTemp), OAIStatusInfo (OAIStatus::*)() const>::value, "");
static_assert(std::is_same<decltype(&OAIStatus::setDeviceDieTemp), void (OAIStatus::*)(const OAIStatusInfo &)>::value, "");
// The value is a double in spite of the accessor's name; a reading such as 71.5 keeps its
// fraction.
static_assert(std::is_same<decltype(&OAIStatusInfo::getValueInt), double (OAIStatusInfo::*)() const>::value, "");
static_assert(std::is_same<decltype(&OAIStatusInfo::getState), OAIStatusState (OAIStatusInfo::*)() const>::value, "");
static_assert(std::is_same<decltype(&OAIStatusState::getValue), OAIStatusState::eOAIStatusState (OAIStatusState::*)() const>::value, "");
static_assert(std::is_same<decltype(&OAINetConfig::setIpConfig), void (OAINetConfig::*)(const OAIIpConfig &)>::value, "");
static_assert(std::is_same<decltype(&OAINetConfig::setIpChangeCommit), void (OAINetConfig::*)(const int &)>::value, "");
static_assert(std::is_same<decltype(&OAINetParams::setAddress), void (OAINetParams::*)(const QString &)>::value, "");
static_assert(std::is_same<decltype(&OAINetStatus::isConnected), bool (OAINetStatus::*)() const>::value, "");
static_assert(std::is_same<decltype(&OAINetStatus::getDhcpState), OAIDHCPState (OAINetStatus::*)() const>::value, "");
static_assert(std::is_same<decltype(&OAISystemConfig::getFanSpeed), double (OAISystemConfig::*)() const>::value, "");
static_assert(std::is_same<decltype(&OAISystemConfig::setFactoryReset), void (OAISystemConfig::*)(const bool &)>::value, "");
static_assert(std::is_same<decltype(&OAISystemStatus::setTransformModeTimestamp), void (OAISystemStatus::*)(const QDateTime &)>::value, "");

// Models are filled from JSON text through their QString constructor and by setters. The written
// side is compared as JSON objects, key lists or key counts, so indentation and key order do not
// matter.
TEST(DaemonBindings, UsbConfigurationDaemon)
{
    // GET answers are read from their text; fields only when set.
    OAINetConfig config(QStringLiteral(R"({"ipConfig": "static", "ipChangeCommit": 7})"));
    // ASSERT ends the test here when the field was not read, so the value checks below do not run
    // on a field that was left unset.
    ASSERT_TRUE(config.is_ip_config_Set());
    // The bare 2 pins the numbering itself. A comparison with OAIIpConfig::STATIC, as made further
    // down, would still pass if the enumerators were renumbered together.
    EXPECT_EQ(config.getIpConfig().getValue(), 2);
    ASSERT_TRUE(config.is_ip_change_commit_Set());
    EXPECT_EQ(config.getIpChangeCommit(), 7);

    OAINetParams params(QStringLiteral(R"({"address": "10.0.0.2", "subnet": "255.0.0.0", "gateway": "10.0.0.1"})"));
    EXPECT_TRUE(params.is_address_Set() && params.is_subnet_Set() && params.is_gateway_Set());
    EXPECT_EQ(params.getAddress(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(params.getSubnet(), QStringLiteral("255.0.0.0"));
    EXPECT_EQ(params.getGateway(), QStringLiteral("10.0.0.1"));

    OAINetStatus status(QStringLiteral(
        R"({"mac": "00:11:22:33:44:55", "connected": true, "dhcpState": "bound",
            "ipAddressOffered": "10.0.0.9", "linkState": "up"})"));
    EXPECT_TRUE(status.is_mac_Set() && status.is_connected_Set() && status.is_dhcp_state_Set()
                && status.is_ip_address_offered_Set() && status.is_link_state_Set());
    EXPECT_EQ(status.getMac(), QStringLiteral("00:11:22:33:44:55"));
    EXPECT_TRUE(status.isConnected());
    // Enumerations are read without regard to case and written in the list's own spelling, so
    // "bound" comes back as "Bound". The plain text of linkState comes back as it was sent.
    EXPECT_EQ(status.getDhcpState().asJson(), QStringLiteral("Bound"));
    EXPECT_EQ(status.getIpAddressOffered(), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(status.getLinkState(), QStringLiteral("up"));

    // PUTs carry one field of a fresh model.
    OAINetConfig put;
    put.setIpConfig(OAIIpConfig(QStringLiteral("DHCP")));
    // Equality with a one-key object also shows that fields which were not set are left out of the
    // text, not written with default values.
    EXPECT_EQ(QJsonDocument::fromJson(put.asJson().toUtf8()).object(),
              QJsonObject({{QStringLiteral("ipConfig"), QStringLiteral("DHCP")}}));
    OAINetConfig commit;
    commit.setIpChangeCommit(8);
    EXPECT_EQ(commit.asJsonObject(), QJsonObject({{QStringLiteral("ipChangeCommit"), 8}}));
    OAINetParams one;
    one.setGateway(QStringLiteral("10.0.0.254"));
    EXPECT_EQ(one.asJsonObject().keys(), QStringList{QStringLiteral("gateway")});
    EXPECT_EQ(OAIIpConfig(QStringLiteral("Static")).getValue(), OAIIpConfig::STATIC);

    OAIStatus unit(QStringLiteral(R"({"systemSerialNumber": "SN123"})"));
    EXPECT_EQ(unit.getSystemSerialNumber(), QStringLiteral("SN123"));

    OAISystemConfig sys;
    sys.setHostName(QStringLiteral("unit-1"));
    sys.setSsdpEnable(true);
    sys.setAuthenticationEnable(false);
    sys.setFactoryReset(true);
    // Four setters give four keys. authenticationEnable counts although it is false, because
    // writing depends on the is-set flag and not on the value.
    EXPECT_EQ(sys.asJsonObject().size(), 4);

    OAISystemStatus boot;
    boot.setSafebootVersion(QStringLiteral("1.0.0.1d"));
    boot.setMainbootVersion(QStringLiteral("1.0.0.2"));
    boot.setSafeboot(false);
    EXPECT_TRUE(boot.is_safeboot_Set());
    EXPECT_EQ(boot.asJsonObject().size(), 3);
}

TEST(DaemonBindings, FrontPanelDaemon)
{
    OAIRouting bypass;
    bypass.setPipelineBypassButton(true);
    EXPECT_EQ(bypass.asJsonObject(), QJsonObject({{QStringLiteral("pipelineBypassButton"), true}}));
    OAIRouting read(QStringLiteral(R"({"pipelineBypassButton": false, "pipelineBypassUser": true})"));
    EXPECT_FALSE(read.isPipelineBypassButton());
    EXPECT_TRUE(read.isPipelineBypassUser());

    OAIStatus countdown;
    countdown.setShutdownTime(3);
    EXPECT_EQ(countdown.asJsonObject(), QJsonObject({{QStringLiteral("shutdownTime"), 3}}));
    OAIStatus reset;
    reset.setResetTime(-1);
    // The negative number must come through unchanged; a lower bound of 0 on this field would turn
    // -1 into 0 and break this check.
    EXPECT_EQ(reset.asJsonObject(), QJsonObject({{QStringLiteral("resetTime"), -1}}));
    OAIStatus board;
    board.setSystemBoardRevision(QStringLiteral("B"));
    EXPECT_EQ(board.asJsonObject().keys(), QStringList{QStringLiteral("systemBoardRevision")});

    OAIStatus temp(QStringLiteral(R"({"deviceDieTemp": {"valueInt": 71.5, "state": "StatusStateMaybe"}})"));
    // 71.5 has an exact binary representation, so comparing doubles for equality is sound here. A
    // value such as 71.3 would be a poorer choice once any arithmetic was involved.
    EXPECT_EQ(temp.getDeviceDieTemp().getValueInt(), 71.5);
    EXPECT_EQ(temp.getDeviceDieTemp().getState().getValue(), OAIStatusState::STATUS_STATE_MAYBE);

    OAISystemConfig sc(QStringLiteral(R"({"identify": true, "fanSpeed": 170})"));
    EXPECT_TRUE(sc.isIdentify());
    EXPECT_EQ(sc.getFanSpeed(), 170.0);
    OAISystemStatus ss(QStringLiteral(R"({"safeboot": true})"));
    EXPECT_TRUE(ss.is_safeboot_Set() && ss.isSafeboot());
}

TEST(DaemonBindings, ProcessingDaemon)
{
    OAIStatusInfo info;
    info.setValue(QStringLiteral("52.0 C"));
    info.setValueInt(52.0);
    info.setUpperBoundGood(85);
    info.setUpperBoundMaybe(95);
    info.setLabel(QStringLiteral("FPGA"));
    // Each level is filled before it is handed to its parent: first the state, then info, then st.
    // A later change to state or info would not show up in st.
    OAIStatusState state;
    state.setValue(OAIStatusState::STATUS_STATE_GOOD);
    info.setState(state);
    OAIStatus st;
    st.setDeviceDieTemp(info);
    const QJsonObject written = st.asJsonObject().value(QStringLiteral("deviceDieTemp")).toObject();
    EXPECT_EQ(written.value(QStringLiteral("state")).toString(), QStringLiteral("StatusStateGood"));
    // The six keys are value, valueInt, upperBoundGood, upperBoundMaybe, label and state. A field
    // lost on the way through the nested model lowers the count.
    EXPECT_EQ(written.size(), 6);

    OAIStatus busy;
    busy.setCpuBusy(true);
    EXPECT_TRUE(busy.isCpuBusy());

    OAISystemStatus change;
    change.setTransformModeChanging(true);
    change.setTransformModeTimestamp(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // Qt::UTC on the input is what gives the trailing Z, and whole seconds are written without a
    // fraction. The expected text therefore does not depend on the time zone of the machine that
    // runs the test.
    EXPECT_EQ(change.asJsonObject().value(QStringLiteral("transformModeTimestamp")).toString(),
              QStringLiteral("2026-01-02T03:04:05Z"));

    // The network device list arrives as a JSON array.
    QList<OAINetDevice> devices;
    const QJsonArray array = QJsonDocument::fromJson(
        R"([{"status": {"name": "eth0"}, "activeParams": {"address": "10.1.1.1"}}, {"config": {"ipConfig": "DHCP"}}])")
        .array();
    EXPECT_TRUE(fromJsonValue(devices, array));
    // Indexing a QList outside its range is undefined, so the test must stop here unless both
    // elements arrived. The list started empty, so 2 counts just the elements of this array.
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].getStatus().getName(), QStringLiteral("eth0"));
    EXPECT_EQ(devices[0].getActiveParams().getAddress(), QStringLiteral("10.1.1.1"));
    // The second element carries config alone and the first carries none, which shows that each
    // element is read into its own model with its own members.
    EXPECT_EQ(devices[1].getConfig().getIpConfig().getValue(), OAIIpConfig::DHCP);
    EXPECT_EQ(toJsonValue(devices).toArray().size(), 2);
}

namespace {

// Q_OBJECT in a source file needs the include of the generated .moc at the end of this file;
// without it the signals have no definition and the link fails. The parameter types are spelled
// with their namespace to match the names registered in the test.
class Carrier : public QObject {
    Q_OBJECT
signals:
    void statusChanged(OpenAPI::OAIStatus status);
    void entriesChanged(QList<OpenAPI::OAILibraryEntry> entries);
};

} // namespace

TEST(DaemonBindings, MetaTypesCrossThreadsByValue)
{
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are
    // locals declared before app and outlive it. The name is a writable array because argv holds
    // char pointers.
    int argc = 1;
    char name[] = "model_tests";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    EXPECT_GT(qRegisterMetaType<OpenAPI::OAIStatus>("OpenAPI::OAIStatus"), 0);
    EXPECT_GT(qRegisterMetaType<QList<OpenAPI::OAILibraryEntry>>("QList<OpenAPI::OAILibraryEntry>"), 0);
    EXPECT_GT(qRegisterMetaType<QList<OpenAPI::OAINetDevice>>("QList<OpenAPI::OAINetDevice>"), 0);
    EXPECT_GT(qRegisterMetaType<QList<OpenAPI::OAISystemDiscover>>("QList<OpenAPI::OAISystemDiscover>"), 0);
    // A lookup by name gives 0 for an unknown type. Equality with the compile-time id shows that
    // the registered string and the C++ type denote the same entry.
    EXPECT_EQ(QMetaType::type("OpenAPI::OAIStatus"), qMetaTypeId<OpenAPI::OAIStatus>());

    QThread worker;
    QObject receiver;
    // A functor connected with a context object runs in that object's thread, so moving receiver
    // makes both lambdas run in worker. QThread's default run starts the event loop that delivers
    // the calls.
    receiver.moveToThread(&worker);
    worker.start();

    Carrier carrier;
    QEventLoop loop;
    QString received;
    int entryCount = 0;
    // A blocking connection makes emit wait until the lambda has returned, so received and
    // entryCount can be read right after the emits without a lock. It would deadlock if receiver
    // lived in the emitting thread.
    QObject::connect(&carrier, &Carrier::statusChanged, &receiver,
                     [&](OpenAPI::OAIStatus s) { received = s.getSystemSerialNumber(); },
                     Qt::BlockingQueuedConnection);
    QObject::connect(&carrier, &Carrier::entriesChanged, &receiver,
                     [&](QList<OpenAPI::OAILibraryEntry> e) { entryCount = e.size(); },
                     Qt::BlockingQueuedConnection);

    OAIStatus s;
    s.setSystemSerialNumber(QStringLiteral("X-1"));
    emit carrier.statusChanged(s);
    OAILibraryEntry entry(QStringLiteral(R"({"userName": "a", "fileName": "a.cube"})"));
    emit carrier.entriesChanged({entry, entry});
    EXPECT_EQ(received, QStringLiteral("X-1"));
    EXPECT_EQ(entryCount, 2);

    // quit ends the event loop and wait holds until the thread has finished. Both must come before
    // the end of the scope, because destroying a QThread that still runs aborts the program, and
    // receiver is destroyed even before worker.
    worker.quit();
    worker.wait();
    QVariant v = QVariant::fromValue(s);
    // The model must also survive being stored in a QVariant and taken out again by type.
    EXPECT_EQ(v.value<OpenAPI::OAIStatus>().getSystemSerialNumber(), QStringLiteral("X-1"));
}

#include "daemon_bindings_test.moc"
