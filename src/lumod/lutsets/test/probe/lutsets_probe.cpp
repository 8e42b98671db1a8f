// lumod with idle stand-ins for the preview and playout workers when this build has none, so
// that the LUT-set personalities run end to end on the simulated board beside portad. Takes
// lumod's command line.
#include "probe_main.h"

int main(int argc, char* argv[])
{
    return runLumodProbe(argc, argv, [](lumodcore::FeatureParts& parts) {
        for (lumodcore::Role role : {lumodcore::Role::Preview, lumodcore::Role::Playout}) {
            auto& worker = parts.workers[static_cast<int>(role)];
            if (!worker)
                worker = idleWorker();
        }
    });
}
