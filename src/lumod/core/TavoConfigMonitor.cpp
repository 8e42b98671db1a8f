#include "TavoConfigMonitor.h"

#include "DaemonKey.h"
#include "RestEnvironment.h"
#include "lumodsettings.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaType>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <curl/curl.h>

TavoConfigMonitor::TavoConfigMonitor(const QMap<QString, QVariant>& settings)
    : QObject(nullptr), _settings(settings)
{
    _address = _settings.value("address").toString().trimmed();
    _port = _settings.value("port").toInt();

    const LumodRestSettings rest = LumodRestSettings::fromEnvironment();
    _connectTimeoutMs = rest.connectTimeoutMs;
    _timeoutMs = rest.timeoutMs;
    std::string error;
    if (!DaemonKey::load(rest.keyFile, _key, error))
        qWarning() << "daemon key not read:" << QString::fromStdString(error);

    qRegisterMetaType<OpenAPI::OAISDI>("OpenAPI::OAISDI");
    qRegisterMetaType<OpenAPI::OAIOutputConfig>("OpenAPI::OAIOutputConfig");
    qRegisterMetaType<OpenAPI::OAIRouting>("OpenAPI::OAIRouting");
    qRegisterMetaType<OpenAPI::OAIPipelineStages>("OpenAPI::OAIPipelineStages");
    qRegisterMetaType<OpenAPI::OAIBbcConfig>("OpenAPI::OAIBbcConfig");
    qRegisterMetaType<OpenAPI::OAINbcConfig>("OpenAPI::OAINbcConfig");
    qRegisterMetaType<OpenAPI::OAIAcesConfig>("OpenAPI::OAIAcesConfig");
    qRegisterMetaType<OpenAPI::OAIFrameStore>("OpenAPI::OAIFrameStore");
    qRegisterMetaType<QList<OpenAPI::OAILibraryEntry>>("OpenAPI::OAILibraryEntry List");
    qRegisterMetaType<QList<OpenAPI::OAILibraryEntry>>("QList<OpenAPI::OAILibraryEntry>");
    qRegisterMetaType<OpenAPI::OAILibraryControl>("OpenAPI::OAILibraryControl");
    qRegisterMetaType<OpenAPI::OAIOverlay>("OpenAPI::OAIOverlay");
    qRegisterMetaType<OpenAPI::OAIVeliaConfig>("OpenAPI::OAIVeliaConfig");
    qRegisterMetaType<OpenAPI::OAIColorfrontConfig>("OpenAPI::OAIColorfrontConfig");
    qRegisterMetaType<OpenAPI::OAISystemConfig>("OpenAPI::OAISystemConfig");
    qRegisterMetaType<OpenAPI::OAIStatus>("OpenAPI::OAIStatus");
    qRegisterMetaType<OpenAPI::OAICalibrationPattern>("OpenAPI::OAICalibrationPattern");
    qRegisterMetaType<QList<OpenAPI::OAINetDevice>>("OpenAPI::NetDevice List");
    qRegisterMetaType<QList<OpenAPI::OAINetDevice>>("QList<OpenAPI::OAINetDevice>");
    qRegisterMetaType<OpenAPI::OAIPreview>("OpenAPI::OAIPreview");

    curl_global_init(CURL_GLOBAL_ALL);
}

TavoConfigMonitor::~TavoConfigMonitor()
{
    curl_global_cleanup();
}

QList<TavoConfigMonitor::eConfigCheck> TavoConfigMonitor::getCheckList() const
{
    QMutexLocker lock(&_listLock);
    return _checkList;
}

void TavoConfigMonitor::setCheckList(const QList<eConfigCheck>& list)
{
    QMutexLocker lock(&_listLock);
    _checkList = list;
    _force = true;
    _messagesDue = true;
}

void TavoConfigMonitor::start()
{
    if (!_timer) {
        _timer = new QTimer();
        // Passes a period apart to the millisecond: a coarse timer would let a pass slip by up
        // to 5 % of the period, and a change wait that much longer.
        _timer->setTimerType(Qt::PreciseTimer);
        connect(_timer, &QTimer::timeout, this, &TavoConfigMonitor::update);
        connect(QThread::currentThread(), &QThread::finished, _timer, &QObject::deleteLater);
    }
    _timer->start(kPollIntervalMs);
    qDebug() << "config monitor started";
}

void TavoConfigMonitor::stop()
{
    if (_timer)
        _timer->stop();
    qDebug() << "config monitor stopped";
}

void TavoConfigMonitor::update()
{
    QMutexLocker lock(&_listLock);
    const QList<eConfigCheck> list = _checkList;
    _passEnded = false;
    for (eConfigCheck check : list) {
        // A request that timed out, or a thread asked to end, ends the pass: the next one
        // retries, and a stop or quit waiting for this thread is not held by the others.
        if (_passEnded || QThread::currentThread()->isInterruptionRequested())
            break;
        runCheck(check);
    }
    if (!_passEnded && _serverUp)
        keepOwnedStatus();
    emit updateDone();
    _force = false;
}

void TavoConfigMonitor::fastUpdate()
{
    // The list lock too: setCheckList writes the flag under it.
    QMutexLocker listLock(&_listLock);
    QMutexLocker lock(&_fastLock);
    _force = false;
}

void TavoConfigMonitor::forceUpdate()
{
    {
        QMutexLocker lock(&_listLock);
        _force = true;
    }
    update();
}

void TavoConfigMonitor::setTransformModeChanging(bool modeChanging, int timeoutInSec)
{
    QString body;
    if (!getConfig("/v2/system/status", body))
        return;
    OpenAPI::OAISystemStatus status;
    status.fromJson(body);
    if (status.isSet() && status.asJson() != _systemStatus.asJson())
        _systemStatus = status;
    if (_systemStatus.isTransformModeChanging() == modeChanging)
        return;
    _transformModeTimeout = timeoutInSec;
    _systemStatus.setTransformModeTimestamp(QDateTime::currentDateTimeUtc());
    _systemStatus.setTransformModeChanging(modeChanging);
    putTransformModeChanging();
}

void TavoConfigMonitor::putTransformModeChanging()
{
    // Only the two fields lumod owns: the rest as read would write back over what another
    // writer stored since (a status message portad added, the boot versions tetherd reports).
    OpenAPI::OAISystemStatus ours;
    ours.setTransformModeChanging(_systemStatus.isTransformModeChanging());
    ours.setTransformModeTimestamp(_systemStatus.getTransformModeTimestamp());
    putConfig("/v2/system/status", ours.asJson(), "application/json");
}

int TavoConfigMonitor::leftOverTransformMode()
{
    QString body;
    if (_systemStatus.isTransformModeChanging() || !getConfig("/v2/system/status", body))
        return 0;
    OpenAPI::OAISystemStatus shown;
    shown.fromJson(body);
    if (!shown.isSet() || !shown.isTransformModeChanging())
        return 0;
    return configuredTransformMode();
}

int TavoConfigMonitor::configuredTransformMode()
{
    QString body;
    if (!getConfig("/v2/system/config", body))
        return 0;
    OpenAPI::OAISystemConfig config;
    config.fromJson(body);
    return config.getTransformMode().getValue();
}

void TavoConfigMonitor::adoptSystemStatus()
{
    QString body;
    if (!getConfig("/v2/system/status", body))
        return;
    OpenAPI::OAISystemStatus shown;
    shown.fromJson(body);
    if (!shown.isSet())
        return;
    if (_systemStatus.isTransformModeChanging()) {
        // A restarted portad lost the switch in progress: show it again (only the two fields
        // lumod owns).
        if (!shown.isTransformModeChanging())
            putTransformModeChanging();
        return;
    }
    if (!shown.isTransformModeChanging())
        return;
    // Begun by a lumod that is gone: taken over with no wait of its own, so check 21 ends it
    // at once unless a switch of this lumod raises it again.
    qDebug() << "transform mode change left over from"
             << shown.getTransformModeTimestamp().toString(Qt::ISODate) << "adopted";
    _systemStatus = shown;
    _transformModeTimeout = 0;
}

void TavoConfigMonitor::checkSystemStatus()
{
    if (!_systemStatus.isTransformModeChanging() || _transformModeHeld)
        return;
    const QDateTime stamp = _systemStatus.getTransformModeTimestamp();
    const qint64 age = stamp.isValid() ? stamp.secsTo(QDateTime::currentDateTimeUtc()) : 0;
    if (age >= _transformModeTimeout || age > kLongestTransformModeSec)
        setTransformModeChanging(false, 0);
}
