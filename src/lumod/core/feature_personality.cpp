// Personality switching, bring-up and teardown: one template over the personality tables.
#include "TavoFeature.h"

#include "TavoConfigMonitor.h"
#include "TavoFirmware.h"

#include <QDebug>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>

using namespace lumodcore;

namespace {

Qt::ConnectionType connectionTypeOf(Wiring wiring)
{
    switch (wiring) {
    case Wiring::Blocking: return Qt::BlockingQueuedConnection;
    case Wiring::Direct: return Qt::DirectConnection;
    case Wiring::Queued: return Qt::QueuedConnection;
    case Wiring::Auto: break;
    }
    return Qt::AutoConnection;
}

} // namespace

QObject* TavoFeature::objectFor(Role role, QObject* device)
{
    if (role == Role::Device)
        return device;
    if (role == Role::Feature)
        return this;
    return worker(role);
}

QMetaObject::Connection TavoFeature::connectRow(const ConnectionRow& row, QObject* device)
{
    QObject* sender = objectFor(row.sender, device);
    QObject* receiver = objectFor(row.receiver, device);
    if (!sender || !receiver)
        return {}; // a worker that is not in this build
    const QMetaObject* sm = sender->metaObject();
    const QMetaObject* rm = receiver->metaObject();
    const int si = sm->indexOfSignal(QMetaObject::normalizedSignature(row.signal));
    const int ri = rm->indexOfMethod(QMetaObject::normalizedSignature(row.slot));
    if (si < 0 || ri < 0) {
        qWarning() << "connection" << row.number << "not made:" << sm->className() << row.signal
                   << "->" << rm->className() << row.slot;
        return {};
    }
    return QObject::connect(sender, sm->method(si), receiver, rm->method(ri),
                            connectionTypeOf(row.wiring));
}

bool TavoFeature::initializeDevice(int personality, const QVariantMap& settings)
{
    const PersonalityRow* row = personalityRow(personality);
    if (row->bringUpMessage)
        qDebug() << row->bringUpMessage;
    if (_devices[personality])
        return true;
    if (!worker(Role::ConfigMonitor) || !worker(Role::InputMonitor) || !worker(Role::Preview))
        return false;
    const DeviceOps& ops = _parts.devices[personality];
    if (!ops.create) {
        qDebug() << row->failureMessage << "(" << row->className << "is not in this build)";
        return false;
    }
    // A card holding a design the device scan does not list opens for no personality.
    if (_firmware)
        _firmware->replaceForeignDesign();
    QObject* device = ops.create(settings);
    _devices[personality] = device;
    if (!ops.initialize(device, _firmware)) {
        qDebug() << row->failureMessage;
        // Nothing may stay behind: a later switch to this personality starts afresh.
        ops.release(device);
        delete device;
        _devices[personality] = nullptr;
        return false;
    }
    for (int number : row->rows)
        connectRow(*connectionRow(number), device);
    _configMonitor->setCheckList(row->checks);
    startProcessingThreads();
    ops.start(device);
    return true;
}

void TavoFeature::releaseDevice(int personality)
{
    QObject* device = _devices[personality];
    if (!device)
        return;
    const DeviceOps& ops = _parts.devices[personality];
    stopProcessingThreads();
    ops.stop(device);
    static const Role kSenders[] = {Role::ConfigMonitor, Role::InputMonitor, Role::StatusMonitor,
                                    Role::Preview, Role::Playout};
    for (Role role : kSenders) {
        if (QObject* w = worker(role))
            QObject::disconnect(w, nullptr, nullptr, nullptr);
    }
    QObject::disconnect(device, nullptr, nullptr, nullptr);
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    ops.release(device);
    delete device;
    _devices[personality] = nullptr;
}

void TavoFeature::updatePersonality(TavoFeaturePersonality personality)
{
    stopFollowingTransformModeOnly();
    _cardTaskMode = -1;
    if (personalityRow(_personality))
        releaseDevice(_personality);
    _personality = personality;
    if (!personalityRow(personality))
        return;
    if (!initializeDevice(personality, _settings)) {
        _personality = ePersonalityNone;
        _failedPersonality = personality;
        followTransformModeOnly();
        retryBringUpLater(personality);
    } else {
        if (_bringUpRetry.tries() > 0)
            qInfo() << personalityRow(personality)->className << "up after"
                    << _bringUpRetry.tries() << "tries";
        showBringUpPending(false);
        _failedPersonality = 0;
        _bringUpRetry.reset();
        noteCardUp();
    }
}

void TavoFeature::retryBringUpLater(TavoFeaturePersonality personality)
{
    if (_bringUpRetry.tries() == 0) {
        qWarning() << personalityRow(personality)->className
                   << "did not come up: tried again until the card answers";
        showBringUpPending(true);
    }
    QTimer::singleShot(_bringUpRetry.failed(), this, [this, personality] {
        // A mode change meanwhile brought up another personality, or is trying it.
        if (_personality != ePersonalityNone || _failedPersonality != personality)
            return;
        updatePersonality(personality);
    });
}

void TavoFeature::showBringUpPending(bool pending)
{
    if (!_configMonitor)
        return;
    _bringUpPending = pending;
    holdSwitchShown();
    if (pending)
        QMetaObject::invokeMethod(_configMonitor, "setTransformModeChanging",
                                  Qt::BlockingQueuedConnection, Q_ARG(bool, true), Q_ARG(int, 0));
}

void TavoFeature::holdSwitchShown()
{
    if (_configMonitor)
        _configMonitor->holdTransformModeChanging(_bringUpPending || _startHold);
}

void TavoFeature::updateSystemConfig(const OpenAPI::OAISystemConfig& systemConfig)
{
    qDebug() << "updateSystemConfig";
    int target = 0;
    int wait = 0;
    if (!personalityForTransformMode(systemConfig.getTransformMode().getValue(), _personality,
                                     target, wait))
        return;
    if (target == _personality)
        return;
    // A personality that failed to come up is being tried again already: every forced pass
    // delivers the same configuration again.
    if (target == _failedPersonality)
        return;
    switchPersonality(target, wait);
}

void TavoFeature::switchPersonality(int target, int wait)
{
    if (target == _personality)
        return;
    _failedPersonality = 0;
    _bringUpRetry.reset();
    if (_configMonitor)
        QMetaObject::invokeMethod(_configMonitor, "setTransformModeChanging",
                                  Qt::BlockingQueuedConnection, Q_ARG(bool, true), Q_ARG(int, wait));
    updatePersonality(static_cast<TavoFeaturePersonality>(target));
}

bool TavoFeature::designStillWanted()
{
    if (!_configMonitor || !personalityRow(_personality))
        return true;
    int mode = 0;
    QMetaObject::invokeMethod(_configMonitor, "configuredTransformMode",
                              Qt::BlockingQueuedConnection, Q_RETURN_ARG(int, mode));
    int target = 0;
    int wait = 0;
    if (!personalityForTransformMode(mode, _personality, target, wait) || target == _personality)
        return true;
    qInfo() << personalityRow(target)->className << "is configured by now: no more loads for"
            << personalityRow(_personality)->className;
    // Once the personality's set-up has returned: the switch releases it.
    QTimer::singleShot(0, this, [this, target, wait] { switchPersonality(target, wait); });
    return false;
}

void TavoFeature::followModeAfterFailedLoad()
{
    // Told at once, from inside the set-up whose load failed: from now on the card is left to
    // the device's own tries, which the watch must not take for a card made afresh. The rest
    // waits until that set-up has returned (a bring-up ends by showing the switch as over).
    QObject* device = sender();
    if (!personalityRow(_personality) || !device || device != _devices[_personality])
        return;
    _designTries = device;
    // The device by a guarded pointer: one released meanwhile may leave its address to the
    // next.
    const QPointer<QObject> failed(device);
    QTimer::singleShot(0, this, [this, failed] {
        // Only the device still running its personality counts, once: its workers were
        // stopped for the load, so nothing would see the next mode change nor end the switch
        // shown.
        if (!failed || failed != _devices[_personality] || _followingTransformModeOnly)
            return;
        qWarning() << personalityRow(_personality)->className
                   << "stopped: its design did not load; the transform mode is followed";
        // The load is tried again: the switch stays shown until the personality is up.
        showBringUpPending(true);
        followTransformModeOnly();
    });
}

void TavoFeature::resumeAfterDesignLoad()
{
    QObject* device = sender();
    if (!personalityRow(_personality) || !device || device != _devices[_personality])
        return;
    const QPointer<QObject> loaded(device);
    QTimer::singleShot(0, this, [this, loaded] {
        const PersonalityRow* row = personalityRow(_personality);
        if (!row || !loaded || loaded != _devices[_personality])
            return;
        if (_followingTransformModeOnly) {
            // The mode's connection is the personality's own: it stays.
            _followingTransformModeOnly = false;
            _configMonitor->setCheckList(row->checks);
            qInfo() << row->className << "up: its design loaded";
        }
        // The card as the personality set it up again, before the watch looks at it.
        noteCardUp();
        _designTries = nullptr;
        showBringUpPending(false);
    });
}

void TavoFeature::followTransformModeOnly()
{
    if (!_configMonitor)
        return;
    // A personality still there (stopped by a failed load) has the mode's row among its own.
    // One connection, whatever the number of bring-up tries that end here.
    if ((!personalityRow(_personality) || !_devices[_personality]) && !_transformModeConnection)
        _transformModeConnection = connectRow(*connectionRow(1), nullptr);
    _followingTransformModeOnly = true;
    _configMonitor->setCheckList(
        {TavoConfigMonitor::eCheckSystemConfig, TavoConfigMonitor::eCheckSystemStatus});
    QMetaObject::invokeMethod(_configMonitor, "start", Qt::BlockingQueuedConnection);
}

void TavoFeature::stopFollowingTransformModeOnly()
{
    if (!_followingTransformModeOnly)
        return;
    _followingTransformModeOnly = false;
    // The connection itself: one made from the row's method names does not match a
    // disconnect by member pointers.
    QObject::disconnect(_transformModeConnection);
    _transformModeConnection = {};
}
