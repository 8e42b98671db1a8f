/*
 * Shows the system state on the status LED. A one-shot timer drives updateStatusLed, which reads
 * the flags over REST, gets the next colour from nextLedColour and writes it to three brightness
 * files. Separately, darkenForExit switches the LED off from static data alone, so it needs no
 * object; gLedWrites keeps the two from mixing.
 */
#include "TavoLEDControl.h"

#include "ConfigMap.h"
#include "orvulog/orvulog.h"

#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <string>

ORVU_LOG_CHANNEL(kLedLogChan, "ledCtrl");

namespace {

constexpr int kUpdateIntervalMs = 500;
constexpr const char *kLedFiles[] = {
    "/sys/class/leds/statusled-red/brightness",
    "/sys/class/leds/statusled-green/brightness",
    "/sys/class/leds/statusled-blue/brightness",
};

// Held while a colour is written; darkenForExit takes it and never gives it back.
std::mutex gLedWrites;
// Red, green, blue; empty until rememberLedFiles runs. They are not covered by the mutex, so they
// must be filled before the threads start.
std::string gLedFilePaths[3];

int readParam(ConfigMap *map, ConfigMap::ParamId id)
{
    int value = 0;
    map->getInt(id, value);
    return value;
}

} // namespace

TavoLEDControl::TavoLEDControl(ConfigMap *map, const KnobSettings &settings, QObject *parent)
    : QObject(parent), _map(map), _red(settings.path(kLedFiles[0])),
      _green(settings.path(kLedFiles[1])), _blue(settings.path(kLedFiles[2]))
{
    // A file that fails to open does not stop the others: PanelFile ignores writes to it.
    for (PanelFile *f : {&_red, &_green, &_blue})
        if (!f->open(true))
            ORVU_LOG(kLedLogChan, ORVU_LOG_ERROR, "ERROR: Opening %s failed.\n", qPrintable(f->path()));
}

TavoLEDControl::~TavoLEDControl()
{
    for (PanelFile *f : {&_red, &_green, &_blue})
        f->close();
    if (_timer)
        _timer->stop();
    delete _timer;
}

void TavoLEDControl::start()
{
    // Created here because start() runs on the worker's thread, where the timer has to live.
    if (!_timer) {
        _timer = new QTimer(this);
        _timer->setSingleShot(true);
        _timer->setInterval(kUpdateIntervalMs);
        connect(_timer, &QTimer::timeout, this, &TavoLEDControl::updateStatusLed);
    }
    _timer->start();
}

void TavoLEDControl::stop()
{
    if (_timer)
        _timer->stop();
}

void TavoLEDControl::rememberLedFiles(const KnobSettings &settings)
{
    for (int i = 0; i < 3; ++i)
        gLedFilePaths[i] = settings.path(kLedFiles[i]).toStdString();
}

void TavoLEDControl::darkenForExit()
{
    // Waits for a colour being written, then blocks later ones so that none relights the LED. The
    // mutex is not recursive: a second call would wait forever.
    gLedWrites.lock();
    for (const std::string &path : gLedFilePaths) {
        if (path.empty())
            continue;
        // Truncating matters for a plain file: writing "0" over "255" would otherwise leave "055".
        int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::write(fd, "0", 1) != 1)
            ORVU_LOG(kLedLogChan, ORVU_LOG_ERROR, "ERROR: Writing %s failed.\n", path.c_str());
        ::close(fd);
    }
}

void TavoLEDControl::setStatusLedColor()
{
    // Taken only around the writes, not the REST reads, so darkenForExit can run on this same
    // thread during a request without locking itself out.
    std::lock_guard<std::mutex> hold(gLedWrites);
    _red.write(_colour.red);
    _green.write(_colour.green);
    _blue.write(_colour.blue);
}

void TavoLEDControl::updateStatusLed()
{
    if (_map) {
        LedState state;
        state.alarm = readParam(_map, ConfigMap::DieTempAlarm);
        const int button = readParam(_map, ConfigMap::PipelineBypassButton);
        const int user = readParam(_map, ConfigMap::PipelineBypassUser);
        state.bypass = (button != 0 || user != 0) ? 1 : 0;
        state.safeboot = readParam(_map, ConfigMap::Safeboot);
        state.identify = readParam(_map, ConfigMap::Identify);
        // The last colour goes back in, so blinking flips once per update; with 500 ms between
        // updates, a full on-off cycle takes at least a second.
        _colour = nextLedColour(state, _colour);
    }
    setStatusLedColor();
    if (_timer)
        _timer->start();
}
