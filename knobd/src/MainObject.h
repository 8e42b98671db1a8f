// knobd's root object: creates the parameter map, runs the button monitor and the LED control
// on their own threads, and steers the fan by the die temperature once a second.
#pragma once

#include "KnobSettings.h"
#include "PanelFile.h"

#include <QObject>

class ConfigMap;
class QThread;
class QTimer;
class TavoButtonMonitor;
class TavoLEDControl;

class MainObject : public QObject {
    Q_OBJECT
public:
    MainObject(const KnobSettings &settings, const std::string &daemonKey, QObject *parent = nullptr);
    ~MainObject() override;

    bool initializeButtonMonitor();
    bool initializeLEDMonitor();
    void releaseButtonMonitor();
    void releaseLEDMonitor();

    int fanSetting() const { return _fanSetting; }

public slots:
    void checkDieTemp();

private:
    // Moves a worker onto a new thread, starts it there and returns the thread; the worker is
    // deleted on its own thread when that thread ends.
    QThread *runOnThread(QObject *worker);
    void writeFan(int setting);

    KnobSettings _settings;
    ConfigMap *_map;
    TavoButtonMonitor *_buttonMonitor = nullptr;
    QThread *_buttonThread = nullptr;
    TavoLEDControl *_ledControl = nullptr;
    QThread *_ledThread = nullptr;
    PanelFile _fanFile;
    int _fanSetting = 0;
    QTimer *_fanTimer;
};
