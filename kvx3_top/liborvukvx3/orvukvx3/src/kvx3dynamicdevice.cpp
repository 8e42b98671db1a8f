// Dynamic devices: a running design that holds several personalities becomes another device
// model when a partial bitstream is loaded over the design's clear bitstream, both taken from
// the process-wide bitfile catalogue.
#include <iomanip>
#include <sstream>

#include "kvx3bitfile.h"
#include "kvx3bitfilemanager.h"
#include "kvx3card.h"
#include "kvx3utilsnames.h"
#include "orvudebug.h"

namespace {

// One catalogue serves every card in the process. AddDynamicBitfile and AddDynamicDirectory fill
// it, and the listing and loading functions search it, so files have to be added first.
CKVX3BitfileManager s_BitfileManager;

// Index into the six words that BitstreamStatus returns; a zero in this word means that the device
// is not dynamic.
constexpr uint32_t kStatusVersionWord = 3;
constexpr uint32_t kFlagPartial = 2;
constexpr uint32_t kFlagClear = 4;
// Passed where the bitfile version is unknown or does not matter.
constexpr uint32_t kAnyVersion = 255;

// Source lines the reports of LoadDynamicDevice name, one per outcome.
enum LoadReportLine : int32_t
{
    kLineNotOpen = 148,
    kLineDeviceIDZero = 152,
    kLineStatusUnreadable = 159,
    kLineVersionZero = 162,
    kLineDesignIDZero = 182,
    kLineClearMissing = 192,
    kLinePartialMissing = 202,
    kLineClearWriteFailed = 206,
    kLinePartialWriteFailed = 209,
    kLineLoaded = 211,
};

// The line number is passed in instead of taken from __LINE__, so an outcome keeps its number when
// the code around it moves.
void loadReport(int32_t severity, LoadReportLine line, const std::string& text)
{
    ORVUDebug::Report(ORVU_DebugUnit_Firmware, severity, "kvx3dynamicdevice", line, "LoadDynamicDevice: " + text);
}

// The fields hold 8-bit values from the packed ID words. A designID of 0 means that the running
// design is unknown, and callers stop there.
struct Design
{
    uint32_t designID = 0;
    uint32_t designVersion = 0;
    uint32_t bitfileID = 0;
    uint32_t bitfileVersion = 0;
};

// The running design from the firmware's user ID, or from the bitstream version word.
Design designOf(CKVX3Card& card, uint32_t versionWord)
{
    Design design;
    uint32_t userID = 0;
    // A user ID of zero is treated like a failed read. Otherwise its four bytes are the four
    // fields: 0x12030405 gives design 0x12, version 3, bitfile 4, bitfile version 5.
    if (card.GetRunningFirmwareUserID(userID) && userID)
    {
        design.designID = (userID >> 24) & 0xFF;
        design.designVersion = (userID >> 16) & 0xFF;
        design.bitfileID = (userID >> 8) & 0xFF;
        design.bitfileVersion = userID & 0xFF;
        return design;
    }
    // The version word supplies only the design and its version. The bitfile ID is worked out from
    // the current device ID, and its version is left open.
    design.designID = (versionWord >> 24) & 0xFF;
    design.designVersion = (versionWord >> 16) & 0xFF;
    design.bitfileID = CKVX3Bitfile::ConvertToBitfileID(card.GetDeviceID());
    design.bitfileVersion = kAnyVersion;
    return design;
}

// Status word 3 of an open device, 0 when there is none.
uint32_t versionWordOf(CKVX3Card& card)
{
    KVX3ULWordVector status;
    // The tests run left to right, so a closed device gets no request and the word is indexed only
    // if it exists.
    if (!card.IsOpen() || !card.BitstreamStatus(status) || status.size() <= kStatusVersionWord)
        return 0;
    return status[kStatusVersionWord];
}

// Looks for the clear bitstream that belongs to the running bitfile, not to the device being
// loaded. An empty buffer counts as a failure.
bool clearBitstream(const Design& design, KVX3Buffer& clear)
{
    return s_BitfileManager.GetBitStream(clear, design.designID, design.designVersion, design.bitfileID,
                                         design.bitfileVersion, kFlagClear) &&
           !clear.IsNULL();
}

std::string hexID(KVX3DeviceID id)
{
    std::ostringstream oss;
    oss << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << uint32_t(id);
    return oss.str();
}

}  // namespace

bool CKVX3Card::IsDynamicDevice()
{
    return versionWordOf(*this) != 0;
}

// The low half counts successful writes made by BitstreamWrite. A counter of 0x00030000, three
// attempts without a success, gives false.
bool CKVX3Card::IsDynamicFirmwareLoaded()
{
    if (!IsDynamicDevice())
        return false;
    uint32_t counts = 0;
    if (!ReadRegister(kVRegDynFirmwareUpdateCounts, counts))
        counts = 0;
    return (counts & 0xFFFF) != 0;
}

KVX3DeviceID CKVX3Card::GetBaseDeviceID()
{
    uint32_t id = 0;
    if (!IsDynamicDevice() || !ReadRegister(kVRegBaseFirmwareDeviceID, id))
        return DEVICE_ID_NOTFOUND;
    return KVX3DeviceID(id);
}

// Gives the models that the running design can turn into. It is empty for a closed or non-dynamic
// device, and for an unknown design.
std::set<KVX3DeviceID> CKVX3Card::GetDynamicDeviceIDs()
{
    std::set<KVX3DeviceID> ids;
    if (!IsOpen() || !GetDeviceID())
        return ids;
    const uint32_t versionWord = versionWordOf(*this);
    if (!versionWord)
        return ids;
    const Design design = designOf(*this, versionWord);
    KVX3Buffer clear;
    // Loading needs the clear bitstream, so without one no model is offered, even if partial ones
    // are catalogued.
    if (!design.designID || !clearBitstream(design, clear))
        return ids;
    // Both design ID and design version must match the running design. Several partial bitfiles
    // for one model collapse into one entry of the set.
    for (const KVX3BitfileInfo& info : s_BitfileManager.GetBitfileInfoList())
        if (info.designID == design.designID && info.designVersion == design.designVersion &&
            (info.bitfileFlags & kFlagPartial))
            ids.insert(CKVX3Bitfile::ConvertToDeviceID(design.designID, info.bitfileID));
    return ids;
}

// The list comes out in ascending ID order because it is copied from the set.
std::vector<KVX3DeviceID> CKVX3Card::GetDynamicDeviceList()
{
    const std::set<KVX3DeviceID> ids = GetDynamicDeviceIDs();
    return std::vector<KVX3DeviceID>(ids.begin(), ids.end());
}

// Rebuilds the whole set on each call, which includes reading the device; it predicts that the
// bitstreams exist, not that writing them will succeed.
bool CKVX3Card::CanLoadDynamicDevice(KVX3DeviceID deviceID)
{
    return GetDynamicDeviceIDs().count(deviceID) != 0;
}

// Validates the device and fetches both bitstreams before writing anything, so a missing bitfile
// leaves the running design untouched.
bool CKVX3Card::LoadDynamicDevice(KVX3DeviceID deviceID)
{
    if (!IsOpen())
    {
        loadReport(ORVU_DebugSeverity_Error, kLineNotOpen, "Device not open");
        return false;
    }
    if (!GetDeviceID())
    {
        loadReport(ORVU_DebugSeverity_Error, kLineDeviceIDZero, "Current device ID is zero");
        return false;
    }
    // Taken before the load, so the final report names the model that the device had until then.
    const std::string name = GetDisplayName();
    KVX3ULWordVector status;
    if (!BitstreamStatus(status) || status.size() <= kStatusVersionWord)
    {
        loadReport(ORVU_DebugSeverity_Error, kLineStatusUnreadable, "Unable to read current bitstream status for " + name);
        return false;
    }
    if (!status[kStatusVersionWord])
    {
        loadReport(ORVU_DebugSeverity_Error, kLineVersionZero, "Bitstream version is zero for " + name);
        return false;
    }
    const Design design = designOf(*this, status[kStatusVersionWord]);
    if (!design.designID)
    {
        loadReport(ORVU_DebugSeverity_Error, kLineDesignIDZero, "Current design ID is zero for " + name);
        return false;
    }
    KVX3Buffer clear, partial;
    if (!clearBitstream(design, clear))
    {
        loadReport(ORVU_DebugSeverity_Error, kLineClearMissing, "GetBitStream 'clear' failed for " + name);
        return false;
    }
    // The partial bitstream is chosen by the target device's bitfile ID within the running design,
    // in any bitfile version.
    if (!s_BitfileManager.GetBitStream(partial, design.designID, design.designVersion,
                                       CKVX3Bitfile::ConvertToBitfileID(deviceID), kAnyVersion, kFlagPartial) ||
        partial.IsNULL())
    {
        loadReport(ORVU_DebugSeverity_Error, kLinePartialMissing, "GetBitStream 'partial' failed for " + name);
        return false;
    }
    // The clear bitstream must go first, since the partial one is loaded over it. It is sent as
    // both first and last fragment, flags 7.
    if (!BitstreamWrite(clear, true, true))
    {
        loadReport(ORVU_DebugSeverity_Error, kLineClearWriteFailed,
                   "BitstreamWrite failed writing 'clear' bitstream for " + name);
        return false;
    }
    // Not marked as first, so its flags are 5 and it follows on from the clear bitstream. A
    // failure here comes after the clear one has already been written.
    if (!BitstreamWrite(partial, false, true))
    {
        loadReport(ORVU_DebugSeverity_Error, kLinePartialWriteFailed,
                   "BitstreamWrite failed writing 'partial' bitstream for " + name);
        return false;
    }
    loadReport(ORVU_DebugSeverity_Notice, kLineLoaded,
               name + " dynamically changed to '" + KVX3DeviceIDToString(deviceID, true) + "' (" + hexID(deviceID) +
                   ")");
    return true;
}

// Affects all cards, because the catalogue is shared by the process; no device needs to be open.
bool CKVX3Card::AddDynamicBitfile(const std::string& path)
{
    return s_BitfileManager.AddFile(path);
}

bool CKVX3Card::AddDynamicDirectory(const std::string& path)
{
    return s_BitfileManager.AddDirectory(path);
}
