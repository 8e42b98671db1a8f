#include "TavoFeature.h"

#include "TavoConfigMonitor.h"
#include "TavoFirmware.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QWebSocketServer>

using namespace lumodcore;

namespace {

constexpr uint kPreviewStackSize = 0x6400000;

} // namespace

TavoFeature::TavoFeature(const QVariantMap& settings)
    : TavoFeature(settings, FeatureParts::ofThisBuild())
{
}

TavoFeature::TavoFeature(const QVariantMap& settings, FeatureParts parts)
    : QObject(nullptr), _settings(settings), _parts(std::move(parts))
{
    qRegisterMetaType<OpenAPI::OAIFrame>("OpenAPI::OAIFrame");
    qRegisterMetaType<OpenAPI::OAISystemConfig>("OpenAPI::OAISystemConfig");
    qRegisterMetaType<TavoFeaturePersonality>("TavoFeature::TavoFeaturePersonality");
}

TavoFeature::~TavoFeature()
{
    release();
}

QObject* TavoFeature::worker(Role role) const
{
    const int i = static_cast<int>(role);
    return i < kWorkerCount ? _workers[i] : nullptr;
}

QThread* TavoFeature::workerThread(Role role) const
{
    const int i = static_cast<int>(role);
    return i < kWorkerCount ? _threads[i] : nullptr;
}

QObject* TavoFeature::device(int personality) const
{
    return personality >= 1 && personality < kPersonalityCount ? _devices[personality] : nullptr;
}

bool TavoFeature::initialize()
{
    // What this build lacks is named once; lumod runs without it.
    if (!_parts.loader.create)
        qWarning() << "not in this build: TavoFirmware (FPGA image loader)";
    for (int w = 0; w < kWorkerCount; ++w) {
        if (!_parts.workers[w])
            qWarning() << "not in this build:" << workerClassName(w);
    }
    for (int p = 1; p < kPersonalityCount; ++p) {
        if (!_parts.devices[p].create)
            qWarning() << "not in this build:" << personalityRow(p)->className;
    }

    initializeFirmwareUtility(_settings);
    for (int w = 0; w < kWorkerCount; ++w)
        initializeWorker(w, _settings);
    initializeWebSocket();
    if (_configMonitor)
        QMetaObject::invokeMethod(_configMonitor, "start", Qt::AutoConnection);
    updatePersonality(firstPersonality());
    _cardWatch = new QTimer(this);
    connect(_cardWatch, &QTimer::timeout, this, &TavoFeature::watchCard);
    _cardWatch->start(kCardWatchMs);
    qDebug() << "feature initialize done";
    return true;
}

void TavoFeature::release()
{
    if (_cardWatch)
        _cardWatch->stop();
    if (_configMonitor)
        QMetaObject::invokeMethod(_configMonitor, "stop", Qt::AutoConnection);
    updatePersonality(ePersonalityNone);
    stopFollowingTransformModeOnly();
    for (int w = kWorkerCount - 1; w >= 0; --w)
        releaseWorker(w);
    releaseFirmwareUtility();
    qDebug() << "feature release done";
}

TavoFeature::TavoFeaturePersonality TavoFeature::firstPersonality()
{
    // The LUT personality comes up first and the first pass switches to the configured one;
    // a switch that portad still shows from a lumod that ended inside it is taken over
    // instead: its personality comes up at once, with no design load for the LUT personality
    // on the way, and the switch stays shown until it is up.
    int mode = 0;
    if (_configMonitor)
        QMetaObject::invokeMethod(_configMonitor, "leftOverTransformMode",
                                  Qt::BlockingQueuedConnection, Q_RETURN_ARG(int, mode));
    int target = 0;
    int wait = 0;
    if (mode == 0 || !personalityForTransformMode(mode, ePersonalityLut, target, wait))
        return ePersonalityLut;
    qInfo() << "the switch to" << personalityRow(target)->className
            << "left by an earlier lumod is taken over";
    return static_cast<TavoFeaturePersonality>(target);
}

bool TavoFeature::initializeFirmwareUtility(const QVariantMap& settings)
{
    if (_firmware || !_parts.loader.create)
        return true;
    _firmware = _parts.loader.create(settings);
    _parts.loader.initialize(_firmware);
    _firmware->setDesignWanted([this] { return designStillWanted(); });
    // A load in trouble is told in the status messages, one line for as long as it lasts, and
    // its end on a line of its own.
    _firmware->setLoadTroubleReport([this](const QString& text, bool sameTrouble) {
        if (!_configMonitor)
            return;
        if (sameTrouble)
            QMetaObject::invokeMethod(_configMonitor, "replaceStatusMessage", Qt::QueuedConnection,
                                      Q_ARG(QString, text),
                                      Q_ARG(QString, TavoFirmware::kLoadTroublePrefix));
        else
            QMetaObject::invokeMethod(_configMonitor, "addStatusMessage", Qt::QueuedConnection,
                                      Q_ARG(QString, text));
    });
    return true;
}

void TavoFeature::releaseFirmwareUtility()
{
    if (!_firmware)
        return;
    _parts.loader.release(_firmware);
    _firmware = nullptr;
}

bool TavoFeature::initializeWorker(int w, const QVariantMap& settings)
{
    if (_workers[w] || !_parts.workers[w])
        return true;
    _workers[w] = _parts.workers[w](settings);
    _threads[w] = new QThread();
    _workers[w]->moveToThread(_threads[w]);
    if (w == static_cast<int>(Role::Preview)) {
        _threads[w]->setStackSize(kPreviewStackSize);
        qDebug() << "_previewThread Stack Size " << _threads[w]->stackSize();
    }
    if (w == static_cast<int>(Role::ConfigMonitor))
        _configMonitor = qobject_cast<TavoConfigMonitor*>(_workers[w]);
    _threads[w]->start(QThread::InheritPriority);
    return true;
}

void TavoFeature::releaseWorker(int w)
{
    if (!_workers[w])
        return;
    // A pass of the config monitor in progress ends at its next check.
    _threads[w]->requestInterruption();
    _threads[w]->quit();
    _threads[w]->wait();
    delete _threads[w];
    delete _workers[w];
    _threads[w] = nullptr;
    _workers[w] = nullptr;
    if (w == static_cast<int>(Role::ConfigMonitor))
        _configMonitor = nullptr;
}

void TavoFeature::invokeOnWorkers(const char* method)
{
    static const Role kOrder[] = {Role::Playout, Role::Preview, Role::InputMonitor,
                                  Role::StatusMonitor, Role::ConfigMonitor};
    for (Role role : kOrder) {
        if (QObject* w = worker(role))
            QMetaObject::invokeMethod(w, method, Qt::BlockingQueuedConnection);
    }
}

void TavoFeature::startProcessingThreads()
{
    qDebug() << "startProcessingThreads";
    // The config monitor runs again before the personality's start has set the card up, and a
    // personality may set it up only once the monitor's forced pass has delivered its
    // configuration: the switch shown ends no earlier than the second pass the main thread
    // sees end after this start. The first may have begun before the start; the deliveries of
    // the one after it (the forced pass at the latest) come before its end does.
    _passesSinceStart = 0;
    if (_configMonitor && !_startHold) {
        _startHold = connect(_configMonitor, &TavoConfigMonitor::updateDone, this, [this] {
            if (++_passesSinceStart < 2)
                return;
            disconnect(_startHold);
            _startHold = {};
            holdSwitchShown();
        });
    }
    holdSwitchShown();
    invokeOnWorkers("start");
}

void TavoFeature::stopProcessingThreads()
{
    qDebug() << "stopProcessingThreads";
    invokeOnWorkers("stop");
}
