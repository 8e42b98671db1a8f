/*
 * Wires the daemon together and runs the fan loop. The constructor builds the shared map, puts the
 * button and LED workers on their own threads, writes the first fan value and starts a one-shot
 * timer that checkDieTemp starts again after each check. The destructor ends both threads before
 * the map they use goes away as a child of this object.
 */
#include "MainObject.h"

#include "ConfigMap.h"
#include "FanControl.h"
#include "TavoButtonMonitor.h"
#include "TavoLEDControl.h"
#include "orvulog/orvulog.h"

#include <QThread>
#include <QTimer>

ORVU_LOG_CHANNEL(kMainLogChan, "main");

namespace {

constexpr int kFanCheckIntervalMs = 1000;
constexpr char kFanPath[] = "/sys/bus/iio/devices/iio:device1/out_voltage0_raw";

DaemonRestClient restClient(const KnobSettings &settings, const std::string &key)
{
    DaemonRestClient::Options o = settings.restOptions();
    o.key = key;
    // darkenForExit takes no arguments and reads the stored paths, so they are stored before the
    // client gets it as a hook.
    TavoLEDControl::rememberLedFiles(settings);
    o.beforeFailureExit = &TavoLEDControl::darkenForExit;
    return DaemonRestClient(o);
}

// Ends a worker thread; its worker is deleted on that thread as it ends.
void endThread(QThread *&thread)
{
    if (!thread)
        return;
    // quit only asks the event loop to end, and destroying a QThread that still runs aborts the
    // program, hence the wait. It has no time limit: a slot in the middle of a request is waited
    // out.
    thread->quit();
    thread->wait();
    delete thread;
    thread = nullptr;
}

} // namespace

MainObject::MainObject(const KnobSettings &settings, const std::string &daemonKey, QObject *parent)
    : QObject(parent), _settings(settings),
      _map(new ConfigMap(restClient(settings, daemonKey), this)),
      _fanFile(settings.path(kFanPath)), _fanTimer(new QTimer(this))
{
    ORVU_LOG(kMainLogChan, ORVU_LOG_INFO, "knobd starting\n");
    initializeButtonMonitor();
    initializeLEDMonitor();

    if (!_fanFile.open(false))
        ORVU_LOG(kMainLogChan, ORVU_LOG_ERROR, "ERROR: Opening %s failed.\n", qPrintable(_fanFile.path()));
    _fanSetting = FanControl::kInitialSetting;
    // If the open failed, this write does nothing, but the setting is still tracked and the checks
    // go on.
    _fanFile.write(_fanSetting);
    ORVU_LOG(kMainLogChan, ORVU_LOG_INFO, "Setting initial fan speed to %d\n", _fanSetting);

    _fanTimer->setSingleShot(true);
    _fanTimer->setInterval(kFanCheckIntervalMs);
    connect(_fanTimer, &QTimer::timeout, this, &MainObject::checkDieTemp);
    _fanTimer->start();
}

MainObject::~MainObject()
{
    releaseButtonMonitor();
    releaseLEDMonitor();
    _fanFile.close();
}

QThread *MainObject::runOnThread(QObject *worker)
{
    QThread *thread = new QThread;
    // Qt refuses to move an object that has a parent, so workers are created without one.
    worker->moveToThread(thread);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    // Queued, so start() runs on the worker's thread and the timers it creates belong there. The
    // slot is found by name at run time, so renaming it breaks this without a compile error.
    QMetaObject::invokeMethod(worker, "start", Qt::QueuedConnection);
    return thread;
}

bool MainObject::initializeButtonMonitor()
{
    if (!_buttonMonitor) {
        // The constructor still runs on the calling thread; only start() and what follows it run
        // on the new one.
        _buttonMonitor = new TavoButtonMonitor(_map, _settings);
        _buttonThread = runOnThread(_buttonMonitor);
    }
    return true;
}

bool MainObject::initializeLEDMonitor()
{
    if (!_ledControl) {
        _ledControl = new TavoLEDControl(_map, _settings);
        _ledThread = runOnThread(_ledControl);
    }
    return true;
}

void MainObject::releaseButtonMonitor()
{
    endThread(_buttonThread);
    _buttonMonitor = nullptr;
}

void MainObject::releaseLEDMonitor()
{
    endThread(_ledThread);
    _ledControl = nullptr;
}

void MainObject::checkDieTemp()
{
    if (!_map)
        return;
    int t = 0;
    _map->getInt(ConfigMap::DieTemp, t);
    // At 80 degrees, 170 is neither at most 74 nor below 75, so it falls to 130 for more cooling;
    // the next check at 80 keeps 130, being above 70 and below 85.
    const int next = FanControl::nextSetting(_fanSetting, t);
    if (next != _fanSetting) {
        ORVU_LOG(kMainLogChan, ORVU_LOG_INFO, "Changing fan speed to %d from %d at temp %d C\n", next,
                 _fanSetting, t);
        _fanFile.write(next);
        _fanSetting = next;
    }
    _fanTimer->start();
}
