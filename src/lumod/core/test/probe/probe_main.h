// The main of lumod's test probes: lumod's command line, signal handling and feature manager as
// the program has them, with stand-ins in place of the parts a probe does not run.
#pragma once

#include "feature_parts.h"

#include <QObject>

#include <functional>

class TavoFirmware;

// The life cycle of a personality stand-in: ready at once, nothing to start, stop or release.
class ProbePersonality : public QObject
{
public:
    bool initialize(TavoFirmware*) { return true; }
    void start() {}
    void stop() {}
    void release() {}
};

// A worker that only starts and stops.
lumodcore::WorkerFactory idleWorker();

// Runs lumod with the parts of this build, changed by `standIns`; the exit status. With `gui` the
// application object is lumod's own kind, which parts that paint text (the preview) need.
int runLumodProbe(int argc, char* argv[], const std::function<void(lumodcore::FeatureParts&)>& standIns,
                  bool gui = false);
