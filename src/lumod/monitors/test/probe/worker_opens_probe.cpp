// lumod with all of this build's parts, on a simulated board that fails the next
// LUMOD_PROBE_FAILED_OPENS opens of the card just after the LUT personality opened its own at
// the first bring-up: the opens of the workers' starts, which follow it (playout, preview,
// input monitor, status monitor), meet the fault of a board busy for a moment. Takes lumod's
// command line.
#include "TavoFeature.h"
#include "probe_main.h"

#include "kvx3sim/kvx3sim.h"

#include <QDebug>

#include <cerrno>
#include <cstdlib>

int main(int argc, char* argv[])
{
    return runLumodProbe(
        argc, argv,
        [](lumodcore::FeatureParts& parts) {
            lumodcore::DeviceOps& lut = parts.devices[TavoFeature::ePersonalityLut];
            lut.initialize = [initialize = lut.initialize](QObject* device, TavoFirmware* firmware) {
                const bool up = initialize(device, firmware);
                static bool armed = false;
                const char* failures = std::getenv("LUMOD_PROBE_FAILED_OPENS");
                if (up && !armed && failures) {
                    armed = true;
                    auto board = kvx3sim::Board::Open(kvx3sim::SimulationFolder(), 0);
                    const bool ok = board && board->FailOpens(std::strtoul(failures, nullptr, 10), EIO);
                    qInfo() << "probe: the next" << failures << "opens fail:" << ok;
                }
                return up;
            };
        },
        true);
}
