// Shows the system state on the front panel's RGB status LED: twice a second it reads the
// alarm, safe-boot, identify and bypass parameters, chooses a colour and writes the three
// brightness files.
#pragma once

#include "KnobSettings.h"
#include "LedColour.h"
#include "PanelFile.h"

#include <QObject>

class ConfigMap;
class QTimer;

class TavoLEDControl : public QObject {
    Q_OBJECT
public:
    TavoLEDControl(ConfigMap *map, const KnobSettings &settings, QObject *parent = nullptr);
    ~TavoLEDControl() override;

    void setStatusLedColor();
    LedColour colour() const { return _colour; }

    // Remembers where the LED files are for darkenForExit; called once before the threads start.
    static void rememberLedFiles(const KnobSettings &settings);
    // Turns the LED dark for good, from any thread: the last thing knobd does when a failed
    // request ends it, so that a dead panel does not keep showing a healthy colour. No colour
    // is written after it.
    static void darkenForExit();

public slots:
    void start();
    void stop();
    void updateStatusLed();

private:
    ConfigMap *_map;
    QTimer *_timer = nullptr;
    LedColour _colour;
    PanelFile _red;
    PanelFile _green;
    PanelFile _blue;
};
