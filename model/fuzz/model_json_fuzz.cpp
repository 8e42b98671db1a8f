// Fuzzes the JSON reading of the largest request bodies. Besides not crashing,
// reading what a model wrote into a fresh model must write the same text again.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "OAIColorfrontConfig.h"
#include "OAINetDevice.h"
#include "OAIOverlay.h"
#include "OAIPipelineStages.h"
#include "OAIPreview.h"
#include "OAIStatus.h"
#include "OAISystemStatus.h"
#include "OAIVeliaConfig.h"
#include "OAIWiFiDeviceStatus.h"
#include "orvu_fuzz_seeds.h"

using namespace OpenAPI;

namespace {

template <typename Model>
void roundTrip(const QString &text)
{
    Model first(text);
    const QString written = first.asJson();
    Model second(written);
    if (second.asJson() != written) {
        std::fprintf(stderr, "not stable:\n%s\n%s\n", qPrintable(written), qPrintable(second.asJson()));
        std::abort();
    }
    // Reading into a model that already holds values must not crash either.
    first.fromJson(text);
    (void)first.isSet();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvufuzz::writeSeedsAndExitIfAsked({
        {"pipeline.json", R"J({"lut1d_1": {"enabled": true, "libraryEntry": 3, "colorCorrector": {"gainRed": 2}},
                              "inRange": "smptenarrow", "cscFilter": "None"})J"},
        {"colorfront.json", R"J({"enabled": true, "mode": "Live", "tvMode": {"brightness": 2, "engine": "Adjust"},
                                "liveMode": {"pqOutputNitLevel": 10000, "inDynRangeGamut": "Canon Log 3"}})J"},
        {"status.json", R"J({"deviceDieTemp": {"valueInt": 45.5, "state": "StatusStateGood"}, "resetTime": -1,
                            "cpuBusy": false, "systemSerialNumber": "SN1"})J"},
        {"system_status.json", R"J({"updateMsg": ["a", 5, null], "transformModeTimestamp": "2024-06-01T12:00:05Z"})J"},
        {"wifi.json", R"J({"networks": ["home"], "dhcpState": "bound", "connected": true})J"},
        {"preview.json", R"J({"image": "AAEC", "ancData": "", "userData1": "x"})J"},
        {"netdevice.json", R"J({"config": {"ipConfig": "Static", "ipChangeCommit": 2147483647},
                               "status": {"name": "eth0"}, "activeParams": "x"})J"},
        {"overlay.json", R"J({"userTextLine1": "text", "location": "top left", "libraryEntry": 2.5})J"},
        {"velia.json", R"J({"hdrPeak": 50, "preAmount": 1.5, "method": "MAX(RGB)", "clamping": ""})J"},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    roundTrip<OAIPipelineStages>(text);
    roundTrip<OAIColorfrontConfig>(text);
    roundTrip<OAIStatus>(text);
    roundTrip<OAISystemStatus>(text);
    roundTrip<OAIWiFiDeviceStatus>(text);
    roundTrip<OAIPreview>(text);
    roundTrip<OAINetDevice>(text);
    roundTrip<OAIOverlay>(text);
    roundTrip<OAIVeliaConfig>(text);
    return 0;
}

// Qt 5.15's JSON parser leaks the first value of a key that appears twice in one object
// (a library fault, outside the model: QJsonDocument::fromJson alone shows it). The
// suppression names that function, which needs full stacks of Qt's frames.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0:malloc_context_size=40";
}
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QJsonDocument::fromJson\n";
}
