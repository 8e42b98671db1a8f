#include "feature_fixture.h"

using namespace lumodcore;

FeatureParts standInParts()
{
    FeatureParts parts = FeatureParts::ofThisBuild();
    parts.loader = loaderOps<TavoFirmware>();
    parts.workers[static_cast<int>(Role::InputMonitor)] = namedWorker<StandInInputMonitor>("input");
    parts.workers[static_cast<int>(Role::StatusMonitor)] = namedWorker<StandInStatusMonitor>("status");
    parts.workers[static_cast<int>(Role::Preview)] = namedWorker<StandInPreview>("preview");
    parts.workers[static_cast<int>(Role::Playout)] = namedWorker<StandInPlayout>("playout");
    DeviceOps ops = deviceOps<StandInDevice>();
    auto create = ops.create;
    // Wraps the original factory, copied beforehand because this assignment replaces it, so that
    // each device carries the name tests look for.
    ops.create = [create](const QVariantMap& s) {
        QObject* d = create(s);
        d->setObjectName("device");
        return d;
    };
    for (int p = 1; p < kPersonalityCount; ++p)
        parts.devices[p] = ops;
    return parts;
}

void FeatureFixture::SetUp()
{
    // The record and these switches are static and outlive a test, so they are reset before
    // initialize() makes its first calls.
    Recorder::clear();
    StandInDevice::failInitialize = false;
    StandInPreview::grabOnStop = false;
    _wsPort = _wsHold.port();
    ASSERT_NE(_wsPort, 0);
    qputenv("LUMOD_WEBSOCKET_PORT", QByteArray::number(_wsPort));
    qputenv("ORVU_DAEMON_KEY_FILE", "/nonexistent/daemonKey");
    const QVariantMap settings = {{"device", 0}, {"address", "127.0.0.1"},
                                  {"port", QString::number(_restHold.port())}};
    _feature = std::make_unique<TavoFeature>(settings, standInParts());
    _feature->initialize();
}

void FeatureFixture::TearDown()
{
    _feature.reset();
}

void FeatureFixture::drainWorkers()
{
    for (int w = 0; w < kWorkerCount; ++w) {
        // The empty call waits its turn behind events already queued to that worker; the
        // processEvents() below then handles what workers sent back to this thread.
        if (QObject* o = _feature->worker(static_cast<Role>(w)))
            QMetaObject::invokeMethod(o, [] {}, Qt::BlockingQueuedConnection);
    }
    QCoreApplication::processEvents();
}
