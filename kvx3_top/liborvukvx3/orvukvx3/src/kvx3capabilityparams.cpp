// Capability parameter tables: boolean parameters 0-103, numeric parameters 2000-2047 and the
// item lists 0-15, each answered from the per-model capability functions.
#include "kvx3capabilityparams.h"

#include "kvx3driverinterface.h"
#include "kvx3signalrouter.h"
#include "kvx3supporteditems.h"
#include "kvx3utils.h"

namespace {

// The tables store plain function pointers, so a function with another return type or more
// arguments needs one of the adapters below to fit these two signatures.
typedef bool (*BoolCapability)(KVX3DeviceID);
typedef uint32_t (*NumericCapability)(KVX3DeviceID);

// The capability functions answer in 16 or 32 bits; the tables hold them widened.
template <auto F> uint32_t widened(KVX3DeviceID id)
{
    return uint32_t(F(id));
}

// Turns a version number into a yes or no answer. Only the exact version matches: with V = 3, a
// model reporting 4 answers false.
template <auto F, uint32_t V> bool versionIs(KVX3DeviceID id)
{
    return uint32_t(F(id)) == V;
}

// Binds the widget argument so that the two-argument query fits a row; it serves boolean parameter
// 57.
bool canDoWidgetCSC2(KVX3DeviceID id)
{
    return KVX3DeviceCanDoWidget(id, KVX3_WgtCSC2);
}

// Tells the lookup which fields of a row count. None has the value zero, so a row left without an
// initializer also means no answer.
enum class BoolSource : uint8_t
{
    None,          // no answer: false
    Model,         // a capability function of the model
    AudioChannels, // the maximum number of audio channels is above `threshold`
};

// The capability pointer is null unless the source is Model, so the source must be checked before
// the call. The threshold counts only for AudioChannels.
struct BoolRow
{
    BoolSource source;
    BoolCapability capability;
    uint32_t threshold;
};

constexpr BoolRow M(BoolCapability f)
{
    return {BoolSource::Model, f, 0};
}
constexpr BoolRow kNone = {BoolSource::None, nullptr, 0};
// The comparison is strict: audioAbove(1), audioAbove(5) and audioAbove(7), parameters 12 to 14,
// need at least 2, 6 and 8 channels.
constexpr BoolRow audioAbove(uint32_t n)
{
    return {BoolSource::AudioChannels, nullptr, n};
}

// A row's position is its parameter ID, so a row inserted or removed in the middle shifts the
// meaning of those after it. Extra rows fail to compile, but too few leave empty rows at the end,
// which answer false. Use kNone to hold the place of an ID that the model cannot answer.
constexpr BoolRow kBoolParams[104] = {
    /*  0 */ M(KVX3DeviceCanChangeEmbeddedAudioClock), M(KVX3DeviceCanChangeFrameBufferSize),
    /*  2 */ M(KVX3DeviceCanDisableUFC), M(KVX3DeviceCanDo2KVideo), M(KVX3DeviceCanDo3GLevelConversion),
    /*  5 */ M(KVX3DeviceCanDoRGBLevelAConversion), M(KVX3DeviceCanDo425Mux), M(KVX3DeviceCanDo4KVideo),
    /*  8 */ M(KVX3DeviceCanDoAESAudioIn), M(KVX3DeviceCanDoAnalogAudio), M(KVX3DeviceCanDoAnalogVideoIn),
    /* 11 */ M(KVX3DeviceCanDoAnalogVideoOut), audioAbove(1), audioAbove(5),
    /* 14 */ audioAbove(7), M(KVX3DeviceCanDoAudio96K), M(KVX3DeviceCanDoAudioDelay),
    /* 17 */ M(KVX3DeviceCanDoBreakoutBox), M(KVX3DeviceCanDoCapture), M(KVX3DeviceCanDoColorCorrection),
    /* 20 */ M(KVX3DeviceCanDoCustomAnc), M(KVX3DeviceCanDoDSKOpacity), M(KVX3DeviceCanDoDualLink),
    /* 23 */ M(KVX3DeviceCanDoDVCProHD), M(KVX3DeviceCanDoEnhancedCSC), M(KVX3DeviceCanDoFrameStore1Display),
    /* 26 */ kNone, M(KVX3DeviceCanDoHDMIOutStereo), M(KVX3DeviceCanDoHDV),
    /* 29 */ M(KVX3DeviceCanDoHDVideo), M(KVX3DeviceCanDoIsoConvert), M(KVX3DeviceCanDoLTC),
    /* 32 */ M(KVX3DeviceCanDoLTCInOnRefPort), M(KVX3DeviceCanDoMSI), M(KVX3DeviceCanDoMultiFormat),
    /* 35 */ M(KVX3DeviceCanDoPCMControl), M(KVX3DeviceCanDoPCMDetection), M(KVX3DeviceCanDoPIO),
    /* 38 */ M(KVX3DeviceCanDoPlayback), M(KVX3DeviceCanDoProgrammableCSC), M(KVX3DeviceCanDoProgrammableRS422),
    /* 41 */ M(KVX3DeviceCanDoProRes), M(KVX3DeviceCanDoQREZ), M(KVX3DeviceCanDoQuarterExpand),
    /* 44 */ M(KVX3DeviceCanDoRateConvert), M(KVX3DeviceCanDoRGBPlusAlphaOut), M(KVX3DeviceCanDoRP188),
    /* 47 */ M(KVX3DeviceCanDoSDVideo), M(KVX3DeviceCanDoSDIErrorChecks), M(KVX3DeviceCanDoStackedAudio),
    /* 50 */ M(KVX3DeviceCanDoStereoIn), M(KVX3DeviceCanDoStereoOut), M(KVX3DeviceCanDoThunderbolt),
    /* 53 */ M(KVX3DeviceCanDoVideoProcessing), M(KVX3DeviceCanMeasureTemperature), M(KVX3DeviceCanReportFrameSize),
    /* 56 */ M(KVX3DeviceHasBiDirectionalSDI), M(canDoWidgetCSC2), M(KVX3DeviceHasNWL),
    /* 59 */ M(KVX3DeviceHasPCIeGen2), M(KVX3DeviceHasRetailSupport), M(KVX3DeviceHasSDIRelays),
    /* 62 */ M(KVX3DeviceHasSPIFlash), M(KVX3DeviceHasSPIFlashSerial),
    /* 64 */ M(versionIs<KVX3DeviceGetSPIFlashVersion, 2>), M(versionIs<KVX3DeviceGetSPIFlashVersion, 3>),
    /* 66 */ M(versionIs<KVX3DeviceGetSPIFlashVersion, 4>), M(KVX3DeviceIs64Bit),
    /* 68 */ M(KVX3DeviceIsDirectAddressable), M(KVX3DeviceIsExternalToHost), M(KVX3DeviceIsSupported),
    /* 71 */ M(KVX3DeviceNeedsRoutingSetup), M(KVX3DeviceSoftwareCanChangeFrameBufferSize),
    /* 73 */ M(KVX3DeviceCanThermostat), M(KVX3DeviceHasHEVCM31), M(KVX3DeviceHasHEVCM30),
    /* 76 */ M(KVX3DeviceCanDoVITC2), M(KVX3DeviceCanDoHDMIHDROut), M(KVX3DeviceCanDoJ2K),
    /* 79 */ M(KVX3DeviceCanDo12gRouting), M(KVX3DeviceCanDo12GSDI), M(KVX3DeviceCanDo2110),
    /* 82 */ M(KVX3DeviceCanDo8KVideo), M(KVX3DeviceCanDoAudio192K),
    /* 84 */ kNone,  // a register of the running firmware
    /* 85 */ M(KVX3DeviceCanDoCustomAux), M(KVX3DeviceCanDoFramePulseSelect), M(KVX3DeviceCanDoHDMIMultiView),
    /* 88 */ kNone,  // a register of the running firmware
    /* 89 */ M(KVX3DeviceCanDoHFRRGB), M(KVX3DeviceCanDoIP), M(KVX3DeviceCanDoMultiLinkAudio),
    /* 92 */ M(KVX3DeviceCanDoWarmBootFPGA), M(KVX3DeviceCanReportFailSafeLoaded),
    /* 94 */ M(KVX3DeviceCanReportRunningFirmwareDate), M(KVX3DeviceHasAudioMonitorRCAJacks),
    /* 96 */ M(KVX3DeviceHasBiDirectionalAnalogAudio), M(versionIs<KVX3DeviceGetGenlockVersion, 2>),
    /* 98 */ M(versionIs<KVX3DeviceGetGenlockVersion, 3>), M(KVX3DeviceHasHeadphoneJack),
    /*100 */ M(KVX3DeviceHasLEDAudioMeters), M(KVX3DeviceHasRotaryEncoder),
    /*102 */ M(versionIs<KVX3DeviceGetSPIFlashVersion, 5>), M(KVX3DeviceHasXilinxDMA),
};

enum class NumericSource : uint8_t
{
    None,
    Model,
    AudioSystemsPlusMixer,  // audio systems, plus `extra` when the audio mixer is present
};

// As in BoolRow, the source decides how the row is read. Both Model and AudioSystemsPlusMixer call
// the capability pointer, and only the latter reads extra.
struct NumericRow
{
    NumericSource source;
    NumericCapability capability;
    uint32_t extra;
};

constexpr NumericRow N(NumericCapability f)
{
    return {NumericSource::Model, f, 0};
}
constexpr NumericRow kNoNumber = {NumericSource::None, nullptr, 0};

// The row index is the parameter ID minus 2000, so order matters here as well: index 25 is
// parameter 2025, the frame store count that item list 10 relies on. For the last two rows, a
// model with 4 audio systems answers 6 and 5 when the mixer is present, and 4 for both when it is
// not.
constexpr NumericRow kNumericParams[48] = {
    /* 2000 */ N(KVX3DeviceGetActiveMemorySize), N(widened<KVX3DeviceGetDACVersion>),
    /* 2002 */ N(widened<KVX3DeviceGetDownConverterDelay>), N(KVX3DeviceGetHDMIVersion),
    /* 2004 */ N(KVX3DeviceGetLUTVersion), N(widened<KVX3DeviceGetMaxAudioChannels>),
    /* 2006 */ N(KVX3DeviceGetMaxRegisterNumber), N(KVX3DeviceGetMaxTransferCount),
    /* 2008 */ N(widened<KVX3DeviceGetNumDMAEngines>), N(KVX3DeviceGetNumVideoChannels),
    /* 2010 */ N(KVX3DeviceGetPingLED), N(KVX3DeviceGetUFCVersion),
    /* 2012 */ N(widened<KVX3DeviceGetNum4kQuarterSizeConverters>), N(widened<KVX3DeviceGetNumAESAudioInputChannels>),
    /* 2014 */ N(widened<KVX3DeviceGetNumAESAudioOutputChannels>), N(widened<KVX3DeviceGetNumAnalogAudioInputChannels>),
    /* 2016 */ N(widened<KVX3DeviceGetNumAnalogAudioOutputChannels>), N(widened<KVX3DeviceGetNumAnalogVideoInputs>),
    /* 2018 */ N(widened<KVX3DeviceGetNumAnalogVideoOutputs>), N(widened<KVX3DeviceGetNumAudioSystems>),
    /* 2020 */ N(widened<KVX3DeviceGetNumCrossConverters>), N(widened<KVX3DeviceGetNumCSCs>),
    /* 2022 */ N(widened<KVX3DeviceGetNumDownConverters>), N(widened<KVX3DeviceGetNumEmbeddedAudioInputChannels>),
    /* 2024 */ N(widened<KVX3DeviceGetNumEmbeddedAudioOutputChannels>), N(widened<KVX3DeviceGetNumFrameStores>),
    /* 2026 */ N(widened<KVX3DeviceGetNumFrameSyncs>), N(widened<KVX3DeviceGetNumHDMIAudioInputChannels>),
    /* 2028 */ N(widened<KVX3DeviceGetNumHDMIAudioOutputChannels>), N(widened<KVX3DeviceGetNumHDMIVideoInputs>),
    /* 2030 */ N(widened<KVX3DeviceGetNumHDMIVideoOutputs>), N(widened<KVX3DeviceGetNumInputConverters>),
    /* 2032 */ N(widened<KVX3DeviceGetNumLUTs>), N(widened<KVX3DeviceGetNumMixers>),
    /* 2034 */ N(widened<KVX3DeviceGetNumOutputConverters>), N(widened<KVX3DeviceGetNumReferenceVideoInputs>),
    /* 2036 */ N(widened<KVX3DeviceGetNumSerialPorts>), N(widened<KVX3DeviceGetNumUpConverters>),
    /* 2038 */ N(widened<KVX3DeviceGetNumVideoInputs>), N(widened<KVX3DeviceGetNumVideoOutputs>),
    /* 2040 */ N(widened<KVX3DeviceGetNum2022ChannelsSFP1>), N(widened<KVX3DeviceGetNum2022ChannelsSFP2>),
    /* 2042 */ N(widened<KVX3DeviceGetNumLTCInputs>), N(widened<KVX3DeviceGetNumLTCOutputs>),
    /* 2044 */ kNoNumber,  // a register of the running firmware
    /* 2045 */ kNoNumber,
    /* 2046 */ {NumericSource::AudioSystemsPlusMixer, widened<KVX3DeviceGetNumAudioSystems>, 2},
    /* 2047 */ {NumericSource::AudioSystemsPlusMixer, widened<KVX3DeviceGetNumAudioSystems>, 1},
};

constexpr uint32_t kFirstNumericParam = 2000;

// Adds to what items already holds, with each value converted to its number, so that sets of
// different enum types can share one result type.
template <typename Set> void insertAll(std::set<uint32_t>& items, const Set& values)
{
    for (auto value : values)
        items.insert(uint32_t(value));
}

}  // namespace

// The return value says whether there is an answer, and value holds the answer itself. On false,
// value is left unchanged, so a caller must not read it as "not supported".
bool KVX3BoolParamFromModel(CKVX3DriverInterface& device, uint32_t paramID, KVX3DeviceID deviceID,
                            uint32_t& value)
{
    // The bound follows the table's size, and this check has to come before the row is indexed.
    if (paramID >= sizeof(kBoolParams) / sizeof(kBoolParams[0]))
        return false;
    const BoolRow& row = kBoolParams[paramID];
    switch (row.source)
    {
    case BoolSource::None:
        return false;
    case BoolSource::Model:
        value = row.capability(deviceID) ? 1 : 0;
        return true;
    case BoolSource::AudioChannels:
        // Asks the device object for its channel count instead of calling a model function, so
        // deviceID plays no part in this answer.
        value = device.GetNumSupported(kDeviceGetMaxAudioChannels) > row.threshold ? 1 : 0;
        return true;
    }
    return false;
}

// Works like the boolean lookup: false means no answer and leaves value alone, while a true return
// may still deliver a count of zero.
bool KVX3NumericParamFromModel(CKVX3DriverInterface& device, uint32_t paramID, KVX3DeviceID deviceID,
                               uint32_t& value)
{
    // The first test keeps the unsigned subtraction from wrapping. The 48 repeats the length of
    // kNumericParams and must change with it; 2047 reads row 47 and 2048 is refused.
    if (paramID < kFirstNumericParam || paramID - kFirstNumericParam >= 48)
        return false;
    const NumericRow& row = kNumericParams[paramID - kFirstNumericParam];
    switch (row.source)
    {
    case NumericSource::None:
        return false;
    case NumericSource::Model:
        value = row.capability(deviceID);
        return true;
    case NumericSource::AudioSystemsPlusMixer:
        // The base count comes from the model given by deviceID, but the mixer is looked up
        // through the device object, so the two arguments should describe the same hardware.
        value = row.capability(deviceID) + (device.IsSupported(kDeviceCanDoAudioMixer) ? row.extra : 0);
        return true;
    }
    return false;
}

// Adds the numbers of one list to items without clearing it first, so a caller who wants only this
// list passes an empty set. An unknown enumsID adds nothing and reports no error. Some lists
// depend on the model ID alone, while others also ask the device object.
void KVX3SupportedItemsFromModel(CKVX3DriverInterface& device, uint32_t enumsID, KVX3DeviceID id,
                                 std::set<uint32_t>& items)
{
    switch (enumsID)
    {
    // The list of known devices does not depend on id, so it is the same for every model.
    case 0: insertAll(items, KVX3GetSupportedDevices(KVX3_DEVICEKIND_ALL)); break;
    // Each query fills a set of its own enum type, so a local set takes the result before
    // insertAll flattens it to numbers. The braces keep each local within its case.
    case 1: { KVX3StandardSet s; KVX3DeviceGetSupportedStandards(id, s); insertAll(items, s); } break;
    case 2: { KVX3FrameBufferFormatSet s; KVX3DeviceGetSupportedPixelFormats(id, s); insertAll(items, s); } break;
    case 3: { KVX3GeometrySet s; KVX3DeviceGetSupportedGeometries(id, s); insertAll(items, s); } break;
    case 4: { KVX3FrameRateSet s; KVX3DeviceGetSupportedFrameRates(id, s); insertAll(items, s); } break;
    case 6: { KVX3VideoFormatSet s; KVX3DeviceGetSupportedVideoFormats(id, s); insertAll(items, s); } break;
    case 7:
        // Parameter 38 is the playback row of kBoolParams and parameter 18 the capture row, so a
        // device with both yields 0 and 1.
        if (device.IsSupported(KVX3BoolParamID(38)))
            items.insert(0);  // display
        if (device.IsSupported(KVX3BoolParamID(18)))
            items.insert(1);  // capture
        break;
    case 8: { KVX3InputSourceSet s; KVX3DeviceGetSupportedInputSources(id, s, KVX3_INPUTSOURCES_ALL); insertAll(items, s); } break;
    case 9: { KVX3OutputDestinations s; KVX3DeviceGetSupportedOutputDests(id, s, KVX3_INPUTSOURCES_ALL); insertAll(items, s); } break;
    case 10:
        // Parameter 2025 is the number of frame stores, and the items are their zero-based
        // indexes: 4 frame stores give 0 to 3, and none gives an empty list.
        for (uint32_t channel = 0; channel < device.GetNumSupported(KVX3NumericParamID(2025)); ++channel)
            items.insert(channel);
        break;
    case 11:
        // Without playback the whole list stays empty, including the free run and external entries
        // below.
        if (device.IsSupported(KVX3BoolParamID(38)))
        {
            KVX3InputSourceSet sources;
            KVX3DeviceGetSupportedInputSources(id, sources, KVX3_INPUTSOURCES_ALL);
            for (KVX3InputSource source : sources)
            {
                const uint32_t reference = KVX3InputSourceToReferenceSource(source);
                // Only reference numbers 0 to 18 are listed; a source that maps to anything higher
                // is skipped. Sources that share a reference leave one entry, because items is a
                // set.
                if (reference <= 18)
                    items.insert(reference);
            }
            items.insert(3);  // free run
            // Parameter 2035 is the number of reference video inputs, so the external entry needs
            // at least one.
            if (device.GetNumSupported(KVX3NumericParamID(2035)))
                items.insert(0);  // external
        }
        break;
    case 12:
        // Item 0 is listed for every device. Items 1 and 2 depend on parameters 15 and 83, the 96K
        // and 192K audio rows, and are tested separately, so 2 can appear without 1.
        items.insert(0);
        if (device.IsSupported(KVX3BoolParamID(15)))
            items.insert(1);
        if (device.IsSupported(KVX3BoolParamID(83)))
            items.insert(2);
        break;
    case 13:
        // Audio sources are derived from the model's input sources, and only when the device can
        // capture.
        if (device.IsSupported(KVX3BoolParamID(18)))
        {
            KVX3InputSourceSet sources;
            KVX3DeviceGetSupportedInputSources(id, sources, KVX3_INPUTSOURCES_ALL);
            for (KVX3InputSource source : sources)
            {
                const uint32_t audio = KVX3InputSourceToAudioSource(source);
                // Numbers above 4 are dropped, and inputs that map to the same audio source
                // collapse into one item.
                if (audio <= 4)
                    items.insert(audio);
            }
        }
        break;
    case 14: { KVX3WidgetIDSet s; CKVX3SignalRouter::GetWidgetIDs(id, s); insertAll(items, s); } break;
    case 15:
        // Tries the mode numbers 0 to 36 one by one and keeps those the model accepts. A mode
        // numbered above 36 is not reported until this bound is raised.
        for (uint32_t mode = 0; mode <= 36; ++mode)
            if (KVX3DeviceCanDoConversionMode(id, KVX3ConversionMode(mode)))
                items.insert(mode);
        break;
    default:
        // 5: nothing.
        break;
    }
}

// Scans the rows for a matching device ID. The result 0 means the device has no entry, which works
// because no row uses 0 as its type.
uint32_t KVX3BitfileTypeOfDevice(KVX3DeviceID deviceID)
{
    struct Row
    {
        uint32_t deviceID;
        uint32_t bitfileType;
    };
    // The types are listed one by one because they do not follow the order of the names: VE1 to
    // VE7 of the first family run from 81 to 87, but its 3DLUT is 88, while in the second family
    // 3DLUT is 64 and VE1 is 67.
    static constexpr Row kRows[] = {
        {DEVICE_ID_TAVO_3DLUT, 88}, {DEVICE_ID_TAVO_VE1, 81},   {DEVICE_ID_TAVO_VE2, 82},
        {DEVICE_ID_TAVO_VE3, 83},   {DEVICE_ID_TAVO_VE4, 84},   {DEVICE_ID_TAVO_VE5, 85},
        {DEVICE_ID_TAVO_VE6, 86},   {DEVICE_ID_TAVO_VE7, 87},   {DEVICE_ID_TAVO_DIAGS, 90},
        {DEVICE_ID_PEXA5_3DLUT, 64}, {DEVICE_ID_PEXA5_VE1, 67}, {DEVICE_ID_PEXA5_VE2, 68},
        {DEVICE_ID_PEXA5_VE3, 69},  {DEVICE_ID_PEXA5_VE4, 70},  {DEVICE_ID_PEXA5_VE5, 71},
        {DEVICE_ID_PEXA5_VE6, 72},  {DEVICE_ID_PEXA5_VE7, 73},
    };
    for (const Row& row : kRows)
        if (row.deviceID == deviceID)
            return row.bitfileType;
    return 0;
}
