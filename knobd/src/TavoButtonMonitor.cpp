/*
 * Polls the key device and turns key holds into REST writes and system actions. The constructor
 * reads and reports the board revision; start() then opens the device and begins polling. Each
 * checkButtons call feeds the pending events to PanelKeys, writes what it reports and starts the
 * one-shot shutdown or reset timer when told to. Those timers lead to shutdown() and reset(),
 * which ask mayAct before doing anything.
 */
#include "TavoButtonMonitor.h"

#include "ConfigMap.h"
#include "orvulog/orvulog.h"

#include <QFile>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>

ORVU_LOG_CHANNEL(kButtonLogChan, "buttonCtrl");

namespace {

constexpr int kPollIntervalMs = 200;
constexpr int kActionDelayMs = 1000;
constexpr char kEventDevicePath[] = "/dev/input/event0";
constexpr char kGpioRoot[] = "/sys/class/gpio";
constexpr char kShutdownPin[] = "350";
// Board revision bits 0, 1, 2 in this order.
constexpr const char *kRevisionPins[] = {"386", "387", "388"};

QTimer *singleShot(QObject *parent, int ms)
{
    QTimer *t = new QTimer(parent);
    t->setSingleShot(true);
    t->setInterval(ms);
    return t;
}

} // namespace

TavoButtonMonitor::TavoButtonMonitor(ConfigMap *map, const KnobSettings &settings, QObject *parent)
    : QObject(parent), _map(map), _settings(settings)
{
    _clock.start();
    // Read and reported before any polling; a failed read is reported too, as -1.
    _boardRevision = readBoardRevision();
    if (_map)
        _map->set(ConfigMap::BoardRevision, _boardRevision);
    ORVU_LOG(kButtonLogChan, ORVU_LOG_INFO, "Board Revision = %d\n", _boardRevision);
}

TavoButtonMonitor::~TavoButtonMonitor()
{
    if (_eventDevice >= 0)
        close(_eventDevice);
    // The pointers are null if start() never ran, and deleting null does nothing. Deleting a timer
    // also takes it off this object's child list, so QObject does not delete it again.
    for (QTimer *t : {_pollTimer, _shutdownTimer, _resetTimer}) {
        if (t)
            t->stop();
        delete t;
    }
}

QString TavoButtonMonitor::gpioPath(const QString &pin, const char *file) const
{
    // An empty pin addresses the directory itself, as in /sys/class/gpio/export; pin "386" with
    // "value" gives /sys/class/gpio/gpio386/value.
    QString sub = pin.isEmpty() ? QString::fromLatin1(file) : "gpio" + pin + "/" + file;
    return _settings.path(kGpioRoot) + "/" + sub;
}

namespace {

bool writeOnce(const QString &path, const QByteArray &text, int chan)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        ORVU_LOG(chan, ORVU_LOG_ERROR, "ERROR: Opening %s failed.\n", qPrintable(path));
        return false;
    }
    // True means only that the file opened. The kernel refuses to export a pin twice, but that
    // shows up in the write, so initializeGpio still goes on with a pin that is already exported.
    f.write(text);
    return true;
}

} // namespace

bool TavoButtonMonitor::exportGpioPin(const QString &pin)
{
    return writeOnce(gpioPath(QString(), "export"), pin.toLatin1(), kButtonLogChan);
}

bool TavoButtonMonitor::setGpioPinDirection(const QString &pin, bool output)
{
    return writeOnce(gpioPath(pin, "direction"), output ? "out" : "in", kButtonLogChan);
}

int TavoButtonMonitor::initializeGpio(const QString &pin, bool output)
{
    // The export must come first: it makes the kernel create the gpioN directory that holds the
    // direction and value files.
    if (!exportGpioPin(pin) || !setGpioPinDirection(pin, output))
        return -1;
    const QString path = gpioPath(pin, "value");
    int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    if (fd < 0)
        ORVU_LOG(kButtonLogChan, ORVU_LOG_ERROR, "ERROR: Opening %s failed.\n", qPrintable(path));
    return fd;
}

int TavoButtonMonitor::readBoardRevision()
{
    int revision = 0;
    int bit = 0;
    for (const char *pin : kRevisionPins) {
        int fd = initializeGpio(QString::fromLatin1(pin), false);
        char text[4] = {};
        ssize_t n = fd >= 0 ? read(fd, text, sizeof text) : -1;
        // Closed before the length check, so that the early return leaves no descriptor open.
        if (fd >= 0)
            close(fd);
        // A pin reads as one digit and a line end.
        if (n != 2)
            return -1;
        // Pins reading 1, 0, 1 give 1 + 4 = 5, so the result is 0 to 7, or -1 as soon as one pin
        // fails.
        if (text[0] == '1')
            revision |= 1 << bit;
        ++bit;
    }
    return revision;
}

void TavoButtonMonitor::start()
{
    // The setup runs once; a start() after stop() only restarts the polling. The timers are
    // created here rather than in the constructor because a QTimer must be started on the thread
    // it belongs to.
    if (!_pollTimer) {
        _pollTimer = singleShot(this, kPollIntervalMs);
        _shutdownTimer = singleShot(this, kActionDelayMs);
        _resetTimer = singleShot(this, kActionDelayMs);
        connect(_pollTimer, &QTimer::timeout, this, &TavoButtonMonitor::checkButtons);
        connect(_shutdownTimer, &QTimer::timeout, this, &TavoButtonMonitor::shutdown);
        connect(_resetTimer, &QTimer::timeout, this, &TavoButtonMonitor::reset);
        const QString path = _settings.path(kEventDevicePath);
        // Without O_NONBLOCK, readPending would block this thread as soon as the queue is empty.
        _eventDevice = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        if (_eventDevice < 0) {
            ORVU_LOG(kButtonLogChan, ORVU_LOG_ERROR,
                     "ERROR: Opening %s failed. Button Presses will not be detected\n",
                     qPrintable(path));
            return;
        }
    }
    _pollTimer->start();
}

void TavoButtonMonitor::stop()
{
    // A shutdown or reset timer that is already running is left alone.
    if (_pollTimer)
        _pollTimer->stop();
}

void TavoButtonMonitor::checkButtons()
{
    // Returning here does not restart the timer, so polling ends.
    if (_eventDevice < 0 || !_map)
        return;
    // Everything that queued since the last tick, so that a release is never read late.
    const PanelKeys::Tick tick = _keys.tick(_reader.readPending(_eventDevice), _clock.elapsed());
    // One request per key event, in order, so the last one written is the key's latest state.
    for (bool pressed : tick.bypassWrites)
        _map->set(ConfigMap::PipelineBypassButton, pressed);
    if (tick.shutdownTime)
        _map->set(ConfigMap::ShutdownTime, *tick.shutdownTime);
    // The final count of 0 has just been written; shutdown() follows a second later.
    if (tick.armShutdown)
        _shutdownTimer->start();
    if (tick.armReset)
        _resetTimer->start();
    _map->set(ConfigMap::ResetTime, tick.resetTime);
    // Started again only after the requests, so a tick lasts 200 ms plus their time. The power
    // hold counts ticks and stretches with slow requests: 10 is reported on the first tick and 0
    // on the eleventh, at least 2 seconds later. The reset hold uses _clock and does not stretch.
    _pollTimer->start();
}

bool TavoButtonMonitor::mayAct(const char *action) const
{
    if (_eventDevice < 0)
        return false;
    // Checked when the timer fires, not when the key is held, so a refused action still shows its
    // full countdown.
    if (!_settings.systemActionsAllowed()) {
        ORVU_LOG(kButtonLogChan, ORVU_LOG_ERROR, "%s refused: test mode on the real platform root\n", action);
        return false;
    }
    return true;
}

void TavoButtonMonitor::shutdown()
{
    if (!mayAct("Shutdown"))
        return;
    ORVU_LOG(kButtonLogChan, ORVU_LOG_INFO, "Shutting down the system\n");
    // Switching this pin to an output powers the system off.
    if (exportGpioPin(QString::fromLatin1(kShutdownPin)))
        setGpioPinDirection(QString::fromLatin1(kShutdownPin), true);
}

void TavoButtonMonitor::reset()
{
    if (!mayAct("Factory reset"))
        return;
    ORVU_LOG(kButtonLogChan, ORVU_LOG_INFO, "Doing factory reset\n");
    // Only sends the request over REST; nothing is erased here.
    _map->set(ConfigMap::FactoryReset, true);
}
