// Watches the front-panel keys on the input event device and acts on them: the bypass key sets
// the pipeline bypass, holding the power key counts down to a shutdown, holding the
// factory-reset key counts down to a factory reset; the countdowns are reported over REST. At
// construction it reads the board revision from three GPIO pins and reports it.
#pragma once

#include "KnobSettings.h"
#include "PanelKeys.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class ConfigMap;
class QTimer;

class TavoButtonMonitor : public QObject {
    Q_OBJECT
public:
    TavoButtonMonitor(ConfigMap *map, const KnobSettings &settings, QObject *parent = nullptr);
    ~TavoButtonMonitor() override;

    bool exportGpioPin(const QString &pin);
    bool setGpioPinDirection(const QString &pin, bool output);
    // Exports the pin, sets its direction and opens its value file; -1 on any failure.
    int initializeGpio(const QString &pin, bool output);

    int boardRevision() const { return _boardRevision; }

public slots:
    void start();
    void stop();
    void checkButtons();
    void shutdown();
    void reset();

private:
    int readBoardRevision();
    // Whether a pending shutdown or factory reset may run; logs a refusal.
    bool mayAct(const char *action) const;
    QString gpioPath(const QString &pin, const char *file) const;

    ConfigMap *_map;
    KnobSettings _settings;
    QTimer *_pollTimer = nullptr;
    QTimer *_shutdownTimer = nullptr;
    QTimer *_resetTimer = nullptr;
    int _eventDevice = -1;
    InputEventReader _reader;
    PanelKeys _keys;
    QElapsedTimer _clock;
    int _boardRevision = -1;
};
