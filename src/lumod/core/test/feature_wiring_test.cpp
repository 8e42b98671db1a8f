// The feature manager's personality wiring, check lists, start and stop order, teardown and
// failed bring-ups, over stand-in workers and devices.
#include "feature_fixture.h"

#include <QMetaMethod>
#include <QMetaType>
#include <QVariant>

#include <map>
#include <set>
#include <tuple>

using namespace lumodcore;

namespace {

// Cuts the signature at its first parenthesis, so "start()" gives "start", the form the recorder
// keeps. Without a parenthesis indexOf gives -1 and left() returns the whole text.
QString slotNameOf(const char* signature)
{
    const QString s = QString::fromLatin1(signature);
    return s.left(s.indexOf('('));
}

// Emits a signal of the object with default-constructed arguments.
void emitWithDefaults(QObject* sender, const char* signature)
{
    const QMetaObject* mo = sender->metaObject();
    // indexOfSignal matches normalized signatures only, so spacing or const references in the
    // table's text must not matter.
    const int index = mo->indexOfSignal(QMetaObject::normalizedSignature(signature));
    ASSERT_GE(index, 0) << signature;
    const QMetaMethod m = mo->method(index);
    // Variants hold value-initialised arguments (a plain bool is false, not garbage).
    std::vector<QVariant> values;
    // Each argument points at data held by a variant in this vector. Growing the vector would move
    // the variants and leave those pointers dangling, so room for all ten arguments that invoke
    // takes is reserved first.
    values.reserve(10);
    QGenericArgument args[10];
    const QList<QByteArray> names = m.parameterTypes();
    for (int p = 0; p < m.parameterCount(); ++p) {
        values.emplace_back(m.parameterType(p), nullptr);
        args[p] = QGenericArgument(names[p].constData(), values.back().constData());
    }
    // Unused arguments stay empty and are ignored. The direct call emits before invoke returns;
    // the type of each connection still decides in which thread its slot runs.
    m.invoke(sender, Qt::DirectConnection, args[0], args[1], args[2], args[3], args[4], args[5],
             args[6], args[7], args[8], args[9]);
}

using Delivery = std::tuple<QString, QString, QThread*>; // object, slot, thread

} // namespace

// Checks the wiring from outside: the connection table gives the deliveries a personality should
// have, real emissions give those it has, and the two are compared as object, slot and thread.
class FeatureWiring : public FeatureFixture
{
protected:
    QObject* objectOf(Role role, int personality)
    {
        if (role == Role::Device)
            return _feature->device(personality);
        if (role == Role::Feature)
            return _feature.get();
        return _feature->worker(role);
    }
    QString nameOf(Role role)
    {
        // Indexed by Role, so the order must follow that enum, and the names must match the object
        // names set in standInParts().
        static const char* const kNames[] = {"monitor", "input", "status", "preview",
                                             "playout", "device", "feature"};
        return kNames[static_cast<int>(role)];
    }
    // Emits every signal of the table once and returns where the deliveries landed.
    std::multiset<Delivery> emitEverySignal(int personality)
    {
        std::set<std::pair<Role, std::string>> signalsSent;
        Recorder::clear();
        for (const ConnectionRow& row : connectionTable()) {
            // Rows into the feature manager and the config monitor do real work there.
            if (row.receiver == Role::Feature || row.receiver == Role::ConfigMonitor)
                continue;
            // One emission reaches every receiver of a signal, so a signal with three rows is sent
            // once; sending it per row would record nine deliveries instead of three.
            if (!signalsSent.insert({row.sender, row.signal}).second)
                continue;
            QObject* sender = objectOf(row.sender, personality);
            // The device is null after a teardown; its signals are then skipped.
            if (sender)
                emitWithDefaults(sender, row.signal);
        }
        // Slots in worker threads may still be queued, so the record is complete only after the
        // drain.
        drainWorkers();
        std::multiset<Delivery> got;
        // A multiset keeps duplicates, so a row connected twice shows up as a difference.
        for (const RecordedCall& c : Recorder::calls())
            got.insert({c.object, c.slot, c.thread});
        return got;
    }
};

TEST_F(FeatureWiring, EachPersonalityMakesItsRowsWithSlotsInTheReceiversThread)
{
    for (int p = 1; p < kPersonalityCount; ++p) {
        SCOPED_TRACE(personalityRow(p)->className);
        _feature->updatePersonality(static_cast<TavoFeature::TavoFeaturePersonality>(p));
        ASSERT_EQ(_feature->personality(), p);
        EXPECT_EQ(_feature->configMonitor()->getCheckList(), personalityRow(p)->checks);

        std::multiset<Delivery> expected;
        // Only this personality's rows are expected, while the emission covers the signals of the
        // whole table. A connection left over from the previous personality therefore shows up as
        // an extra delivery.
        for (int number : personalityRow(p)->rows) {
            const ConnectionRow& row = *connectionRow(number);
            if (row.receiver == Role::Feature || row.receiver == Role::ConfigMonitor)
                continue;
            QObject* receiver = objectOf(row.receiver, p);
            expected.insert({nameOf(row.receiver), slotNameOf(row.slot), receiver->thread()});
        }
        EXPECT_EQ(emitEverySignal(p), expected);
    }
}

TEST_F(FeatureWiring, TeardownLeavesNoConnectionAndStopsThenStartsInOrder)
{
    // Bring-up: workers started playout first, then the device.
    EXPECT_EQ(_feature->personality(), 1);
    std::vector<QString> order;
    for (const RecordedCall& c : Recorder::calls()) {
        if (c.slot == "start" || c.slot == "initialize")
            order.push_back(c.object + "." + c.slot);
    }
    const std::vector<QString> bringUp = {"device.initialize", "playout.start", "preview.start",
                                          "input.start", "status.start", "device.start"};
    EXPECT_EQ(order, bringUp);

    Recorder::clear();
    _feature->updatePersonality(TavoFeature::ePersonalityNone);
    // Nothing is filtered this time: the record must hold exactly these six calls, workers before
    // the device.
    order.clear();
    for (const RecordedCall& c : Recorder::calls())
        order.push_back(c.object + "." + c.slot);
    const std::vector<QString> teardown = {"playout.stop", "preview.stop", "input.stop",
                                           "status.stop", "device.stop", "device.release"};
    EXPECT_EQ(order, teardown);
    EXPECT_EQ(_feature->device(1), nullptr);
    EXPECT_TRUE(emitEverySignal(1).empty());
}

TEST_F(FeatureWiring, SwitchingToTheActivePersonalityMakesANewDevice)
{
    Recorder::clear();
    _feature->updatePersonality(TavoFeature::ePersonalityLut);
    EXPECT_EQ(Recorder::count("release", "device"), 1);
    EXPECT_EQ(Recorder::count("initialize", "device"), 1);
    EXPECT_EQ(_feature->personality(), 1);
    // Still wired once: one delivery per row.
    const auto got = emitEverySignal(1);
    EXPECT_EQ(got.count({"device", "setRouting", QThread::currentThread()}), 1u);
}

TEST_F(FeatureWiring, FailedBringUpReleasesTheDeviceAndAWorkingOneFollows)
{
    StandInDevice::failInitialize = true;
    Recorder::clear();
    _feature->updatePersonality(TavoFeature::ePersonalityBbc);
    EXPECT_EQ(_feature->personality(), 0);
    EXPECT_EQ(_feature->device(4), nullptr);
    // The recorder was cleared after the first bring-up, so these counts cover only the switch.
    EXPECT_EQ(Recorder::count("release", "device"), 2); // the old LUT device and the failed one
    EXPECT_EQ(Recorder::count("start"), 0);             // workers stay stopped
    // The monitor still follows the transform mode.
    const QList<TavoConfigMonitor::eConfigCheck> following = {
        TavoConfigMonitor::eCheckSystemConfig, TavoConfigMonitor::eCheckSystemStatus};
    EXPECT_EQ(_feature->configMonitor()->getCheckList(), following);

    StandInDevice::failInitialize = false;
    _feature->updatePersonality(TavoFeature::ePersonalityBbc);
    EXPECT_EQ(_feature->personality(), 4);
    ASSERT_NE(_feature->device(4), nullptr);
    // The record still includes the failed attempt, so a count of one also shows that the failed
    // device was not started.
    EXPECT_EQ(Recorder::count("start", "device"), 1);
}

TEST_F(FeatureWiring, BringUpWithoutAPreviewCreatesNoDevice)
{
    FeatureParts parts = standInParts();
    parts.workers[static_cast<int>(Role::Preview)] = nullptr;
    // The old manager goes before the recorder is cleared, so its teardown calls do not mix with
    // those of the new one.
    _feature.reset();
    Recorder::clear();
    _feature = std::make_unique<TavoFeature>(
        QVariantMap{{"address", "127.0.0.1"}, {"port", QString::number(_restHold.port())}},
        parts);
    _feature->initialize();
    EXPECT_EQ(_feature->personality(), 0);
    EXPECT_EQ(Recorder::count("initialize", "device"), 0);
}

TEST_F(FeatureWiring, EveryWorkerRunsInAThreadOfItsOwn)
{
    std::set<QThread*> threads;
    for (int w = 0; w < kWorkerCount; ++w) {
        QThread* t = _feature->workerThread(static_cast<Role>(w));
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->isRunning());
        EXPECT_EQ(_feature->worker(static_cast<Role>(w))->thread(), t);
        threads.insert(t);
    }
    // A set drops repeats, so five entries mean that no two workers share a thread.
    EXPECT_EQ(threads.size(), 5u);
    // 0x6400000 is 104,857,600 bytes, or 100 MiB.
    EXPECT_EQ(_feature->workerThread(Role::Preview)->stackSize(), 0x6400000u);
}

TEST(TransformModeTable, PersonalityAndWait)
{
    struct Case {
        int mode, active, personality, wait;
    };
    // Modes and personalities are numbered differently: mode 2 gives personality 3 and mode 3
    // gives 2. The wait also depends on the active personality: mode 1 waits 3 from personality 1
    // but 7 from 2, and mode 2 waits 6 or 10 in the same way, while mode 3 waits 12 in both its
    // cases.
    const Case cases[] = {
        {1, 2, 1, 7}, {1, 1, 1, 3}, {2, 1, 3, 6}, {2, 2, 3, 10}, {3, 1, 2, 12},
        {3, 3, 2, 12}, {4, 1, 4, 3}, {5, 1, 5, 3}, {6, 2, 6, 7}, {6, 0, 6, 3},
    };
    for (const Case& c : cases) {
        // No case expects -1, so an output left unset fails the comparison.
        int personality = -1, wait = -1;
        ASSERT_TRUE(personalityForTransformMode(c.mode, c.active, personality, wait)) << c.mode;
        EXPECT_EQ(personality, c.personality) << c.mode;
        EXPECT_EQ(wait, c.wait) << c.mode << " from " << c.active;
    }
    int personality = 0, wait = 0;
    // The values just outside the accepted modes 1 to 6 are refused.
    EXPECT_FALSE(personalityForTransformMode(0, 1, personality, wait));
    EXPECT_FALSE(personalityForTransformMode(7, 1, personality, wait));
}
