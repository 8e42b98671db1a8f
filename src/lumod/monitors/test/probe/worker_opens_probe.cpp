// lumod with all of this build's parts, on the simulated board through a system-call port that
// fails the next LUMOD_PROBE_FAILED_OPENS opens of the card made on the workers' threads, from
// the moment the LUT personality opened its own at the first bring-up: the opens of the workers'
// starts, which follow it (playout, preview, input monitor, status monitor), meet the fault of a
// board busy for a moment. The opens of the feature manager's own thread (the personality's, and
// the card watch's after a bring-up and every few seconds) pass, so that every failed open is a
// worker's try, however the watch's looks fall among them. Takes lumod's command line.
#include "TavoFeature.h"
#include "probe_main.h"

#include "kvx3syscallport.h"

#include <QDebug>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// The opens still to fail, and the thread whose opens pass.
struct WorkerOpenFault {
    std::mutex lock;
    std::thread::id feature;
    unsigned long left = 0;
};

WorkerOpenFault& workerOpenFault()
{
    static WorkerOpenFault fault;
    return fault;
}

// The board's port, whose open the probe's port goes through once the fault is used up.
KVX3SyscallPort gBoardPort{};

int openUnlessFailed(const char* path, int flags)
{
    {
        WorkerOpenFault& fault = workerOpenFault();
        std::lock_guard<std::mutex> guard(fault.lock);
        if (fault.left > 0 && std::this_thread::get_id() != fault.feature) {
            --fault.left;
            errno = EIO;
            return -1;
        }
    }
    return gBoardPort.open(path, flags);
}

// The board's port with the failing open in its place, for the whole process.
void installFailingPort()
{
    static KVX3SyscallPort port;
    gBoardPort = KVX3CurrentSyscallPort();
    port = gBoardPort;
    port.open = openUnlessFailed;
    KVX3InstallSyscallPort(&port);
}

} // namespace

int main(int argc, char* argv[])
{
    return runLumodProbe(
        argc, argv,
        [](lumodcore::FeatureParts& parts) {
            installFailingPort();
            lumodcore::DeviceOps& lut = parts.devices[TavoFeature::ePersonalityLut];
            lut.initialize = [initialize = lut.initialize](QObject* device, TavoFirmware* firmware) {
                const bool up = initialize(device, firmware);
                static bool armed = false;
                const char* failures = std::getenv("LUMOD_PROBE_FAILED_OPENS");
                if (up && !armed && failures) {
                    armed = true;
                    WorkerOpenFault& fault = workerOpenFault();
                    std::lock_guard<std::mutex> guard(fault.lock);
                    fault.feature = std::this_thread::get_id();
                    fault.left = std::strtoul(failures, nullptr, 10);
                    qInfo() << "probe: the next" << failures
                            << "opens on the workers' threads fail";
                }
                return up;
            };
        },
        true);
}
