// The parts the feature manager brings up, as table rows: the firmware loader, the five
// workers, the six personalities with their bring-up messages and check lists, and the
// signal-slot connections that wire a personality to the workers. A part whose class is not in
// this build has no factory: the feature manager names it at start and runs without it.
#pragma once

#include "TavoConfigMonitor.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

#include <array>
#include <functional>
#include <vector>

// The FPGA image loader; its class lives in the loader's own library.
class TavoFirmware;

namespace lumodcore {

// The objects a connection row names. The workers come first, in bring-up order.
enum class Role { ConfigMonitor, InputMonitor, StatusMonitor, Preview, Playout, Device, Feature };
constexpr int kWorkerCount = 5;
const char* roleName(Role role);

enum class Wiring { Auto, Blocking, Direct, Queued };

struct ConnectionRow {
    int number;
    Role sender;
    const char* signal; // signature as declared, e.g. "routingChanged(const OpenAPI::OAIRouting&)"
    Role receiver;
    const char* slot;
    Wiring wiring;
};
// Rows 1-50 (the LUT personality's), the rows the other personalities add (51-58) and the
// LUT personality's pass-end row (59), the design-load rows of every personality (60, 61) and
// the LUT personality's stage-problem row (62).
const std::vector<ConnectionRow>& connectionTable();
const ConnectionRow* connectionRow(int number);

struct LoaderOps {
    std::function<TavoFirmware*(const QVariantMap&)> create;
    std::function<void(TavoFirmware*)> initialize;
    std::function<void(TavoFirmware*)> release; // release, then delete
};

template <class Loader>
LoaderOps loaderOps()
{
    return {[](const QVariantMap& s) { return new Loader(s); },
            [](TavoFirmware* f) { static_cast<Loader*>(f)->initialize(); },
            [](TavoFirmware* f) {
                static_cast<Loader*>(f)->release();
                delete static_cast<Loader*>(f);
            }};
}

using WorkerFactory = std::function<QObject*(const QVariantMap&)>;

template <class Worker>
WorkerFactory workerFactory()
{
    return [](const QVariantMap& s) -> QObject* { return new Worker(s); };
}

// A personality device's life cycle, written once over its class.
struct DeviceOps {
    std::function<QObject*(const QVariantMap&)> create;
    std::function<bool(QObject*, TavoFirmware*)> initialize;
    std::function<void(QObject*)> start;
    std::function<void(QObject*)> stop;
    std::function<void(QObject*)> release;
};

template <class Device>
DeviceOps deviceOps()
{
    return {[](const QVariantMap& s) -> QObject* { return new Device(s); },
            [](QObject* d, TavoFirmware* f) { return static_cast<Device*>(d)->initialize(f); },
            [](QObject* d) { static_cast<Device*>(d)->start(); },
            [](QObject* d) { static_cast<Device*>(d)->stop(); },
            [](QObject* d) { static_cast<Device*>(d)->release(); }};
}

constexpr int kPersonalityCount = 7; // 0 none, 1 LUT ... 6 ACES

struct PersonalityRow {
    int value;
    const char* className;
    const char* bringUpMessage; // null: none
    const char* failureMessage;
    std::vector<int> rows;      // connection rows, in the order they are made
    QList<TavoConfigMonitor::eConfigCheck> checks;
};
// The row of personality 1..6, or null.
const PersonalityRow* personalityRow(int value);

// Transform mode 1..6 to the personality it selects and the wait announced to the web UI;
// false for any other mode.
bool personalityForTransformMode(int mode, int activePersonality, int& personality, int& wait);

// What this build contains; tests put stand-ins in their place.
struct FeatureParts {
    LoaderOps loader;
    std::array<WorkerFactory, kWorkerCount> workers;
    std::array<DeviceOps, kPersonalityCount> devices;
    static FeatureParts ofThisBuild();
};
const char* workerClassName(int worker);

} // namespace lumodcore
