// Auto-circulate records: construction, conversions to and from the older records, and
// timecode access.
#include "kvx3autocirculate.h"

#include <cstring>

// Builds, clears and copies the auto-circulate records, whose byte layout the assertions pin down
// at compile time. A transfer record embeds a transfer status, which embeds a frame stamp, and its
// input timecode getters simply pass through to that stamp. Timecode arrays sit in buffers whose
// size may differ from the full index range, so the accessors limit each index by the buffer's
// size. The conversions to and from the older structures go field by field, and some details, such
// as the audio system number, do not survive them.
static_assert(offsetof(AUTOCIRCULATE_STATUS, acState) == 36, "stat state at 36");
static_assert(offsetof(AUTOCIRCULATE_STATUS, acRDTSCStartTime) == 56, "stat start time at 56");
static_assert(offsetof(AUTOCIRCULATE_STATUS, acFramesProcessed) == 88, "stat frames at 88");
static_assert(offsetof(AUTOCIRCULATE_STATUS, acAudioSystem) == 104, "stat audio system at 104");
static_assert(offsetof(AUTOCIRCULATE_STATUS, acTrailer) == 108, "stat trailer at 108");
// Adding, removing or resizing a member of the frame stamp moves those behind it and trips one of
// these checks. The records that embed the stamp shift with it.
static_assert(offsetof(FRAME_STAMP, acRequestedFrame) == 40, "stmp reqFrm at 40");
static_assert(offsetof(FRAME_STAMP, acAudioClockTimeStamp) == 48, "stmp audClkTS at 48");
static_assert(offsetof(FRAME_STAMP, acAudioOutStartAddress) == 68, "stmp audOutStrtAdr at 68");
static_assert(offsetof(FRAME_STAMP, acStartSample) == 80, "stmp strtSamp at 80");
static_assert(offsetof(FRAME_STAMP, acTimeCodes) == 88, "stmp timecodes at 88");
static_assert(offsetof(FRAME_STAMP, acCurrentTime) == 112, "stmp curTime at 112");
static_assert(offsetof(FRAME_STAMP, acCurrentFrameTime) == 128, "stmp curFrmTime at 128");
static_assert(offsetof(FRAME_STAMP, acCurrentAudioExpectedAddress) == 144, "stmp at 144");
static_assert(offsetof(FRAME_STAMP, acCurrentUserCookie) == 168, "stmp cookie at 168");
static_assert(offsetof(FRAME_STAMP, acFrame) == 176, "stmp acFrame at 176");
static_assert(offsetof(FRAME_STAMP, acRP188) == 180, "stmp acRP188 at 180");
static_assert(offsetof(FRAME_STAMP, acTrailer) == 192, "stmp trailer at 192");
// The nested stamp occupies bytes 56 to 255, which are its 192 bytes up to the trailer plus 8 for
// the trailer. A change in the stamp's size therefore shows up in the next assertion too.
static_assert(offsetof(AUTOCIRCULATE_TRANSFER_STATUS, acFrameStamp) == 56, "xfst stamp at 56");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER_STATUS, acAudioTransferSize) == 256, "xfst at 256");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER_STATUS, acTrailer) == 272, "xfst trailer at 272");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER, acOutputTimeCodes) == 128, "xfer outTC at 128");
// The embedded transfer status fills 280 bytes from here, so the user cookie follows at 152 + 280
// = 432.
static_assert(offsetof(AUTOCIRCULATE_TRANSFER, acTransferStatus) == 152, "xfer status at 152");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER, acInUserCookie) == 432, "xfer cookie at 432");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER, acInSegmentedDMAInfo) == 444, "xfer segDMA at 444");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER, acColorCorrection) == 464, "xfer colcor at 464");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER, acVidProcInfo) == 504, "xfer vidProc at 504");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER, acHDMIAuxData) == 536, "xfer aux at 536");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER, acRP188) == 572, "xfer rp188 at 572");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER, acCrosspoint) == 584, "xfer xpt at 584");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER, acTrailer) == 588, "xfer trailer at 588");
static_assert(offsetof(AUTOCIRCULATE_DATA, pvVal1) == 40, "command record pointers at 40");
// The older structures are pinned as well, because the conversions below copy to and from their
// fields.
static_assert(offsetof(FRAME_STAMP_STRUCT, currentRP188) == 76, "legacy RP188 at 76");
static_assert(offsetof(FRAME_STAMP_STRUCT, currenthUser) == 124, "legacy cookie at 124");
static_assert(offsetof(AUTOCIRCULATE_STATUS_STRUCT, bWithAudio) == 68, "legacy flags at 68");

// Stands for "no timecode" in this code: failed lookups return it, and output slots without a
// timecode are filled with it.
const KVX3_RP188 INVALID_TIMECODE_VALUE;

namespace {

// Room for one timecode per index, used to size the arrays of both the frame stamp and the
// transfer record.
constexpr uint32_t kTimecodeBytes = KVX3_MAX_NUM_TIMECODE_INDEXES * sizeof(KVX3_RP188);
// Audio systems are numbered from 0, so absence needs a value outside 0-7; anything from 8 up is
// treated as no audio.
constexpr uint32_t kNoAudioSystem = 8;
// The number of bytes copied from the caller's tables, which must be at least this long.
constexpr uint32_t kColorCorrectionTableBytes = 6144;
// Option-flag bits that the older status record carries, in the order of its flag bytes.
constexpr uint32_t kLegacyOptionBits[6] = {0x1, 0x4, 0x8, 0x10, 0x20, 0x40};

// Counts the timecodes that fit completely, capped at the number of indexes. With 12-byte
// timecodes a 30-byte buffer gives 2, and an empty buffer gives 0.
uint32_t wholeTimecodes(const KVX3Buffer& buffer)
{
    const uint32_t n = buffer.GetByteCount() / sizeof(KVX3_RP188);
    return n > KVX3_MAX_NUM_TIMECODE_INDEXES ? KVX3_MAX_NUM_TIMECODE_INDEXES : n;
}

// Gives writable slots even for a const buffer and checks neither the pointer nor any index.
// Callers test these first, mostly through wholeTimecodes.
KVX3_RP188* timecodeSlots(const KVX3Buffer& buffer)
{
    return static_cast<KVX3_RP188*>(buffer.GetHostPointer());
}

}  // namespace

// Returns the list so that several timecodes can be appended in one expression.
KVX3TimeCodeList& operator<<(KVX3TimeCodeList& list, const KVX3_RP188& timecode)
{
    list.push_back(timecode);
    return list;
}

AUTOCIRCULATE_DATA::AUTOCIRCULATE_DATA(uint32_t command, uint32_t crosspoint)
{
    // Clears the entire record, pointers included, so only the command and the crosspoint need
    // setting. This works only while the structure stays plain data without constructed members.
    std::memset(this, 0, sizeof(*this));
    eCommand = command;
    channelSpec = crosspoint;
}

// ---- stat

AUTOCIRCULATE_STATUS::AUTOCIRCULATE_STATUS(uint32_t crosspoint)
    : acHeader(KVX3_TYPE_ACSTATUS, sizeof(AUTOCIRCULATE_STATUS))
{
    // Has to come before the assignment, because Clear resets the crosspoint to invalid.
    Clear();
    acCrosspoint = crosspoint;
}

// Resets the payload only; the header and the trailer keep their values, so the record remains
// recognisable by its type and size.
void AUTOCIRCULATE_STATUS::Clear()
{
    acCrosspoint = KVX3CROSSPOINT_INVALID;
    acState = 0;
    acStartFrame = acEndFrame = acActiveFrame = 0;
    acRDTSCStartTime = acAudioClockStartTime = acRDTSCCurrentTime = acAudioClockCurrentTime = 0;
    acFramesProcessed = acFramesDropped = acBufferLevel = 0;
    acOptionFlags = 0;
    // Zero would name the first audio system, so the "none" value is used instead.
    acAudioSystem = kNoAudioSystem;
}

KVX3Channel AUTOCIRCULATE_STATUS::GetChannel() const
{
    return KVX3CrosspointToKVX3Channel(KVX3Crosspoint(acCrosspoint));
}

bool AUTOCIRCULATE_STATUS::CopyTo(AUTOCIRCULATE_STATUS_STRUCT& legacy) const
{
    // Zeroing first gives a defined value to any byte that the assignments below do not reach.
    std::memset(&legacy, 0, sizeof(legacy));
    legacy.channelSpec = acCrosspoint;
    legacy.state = acState;
    legacy.startFrame = acStartFrame;
    legacy.endFrame = acEndFrame;
    legacy.activeFrame = acActiveFrame;
    legacy.rdtscStartTime = acRDTSCStartTime;
    legacy.audioClockStartTime = acAudioClockStartTime;
    legacy.rdtscCurrentTime = acRDTSCCurrentTime;
    legacy.audioClockCurrentTime = acAudioClockCurrentTime;
    legacy.framesProcessed = acFramesProcessed;
    legacy.framesDropped = acFramesDropped;
    legacy.bufferLevel = acBufferLevel;
    // The older record has room only for a yes or no, so the number of the audio system is dropped
    // here.
    legacy.bWithAudio = acAudioSystem < kNoAudioSystem ? 1 : 0;
    // Walks six consecutive bytes starting at bWithRP188. Those flags must stay adjacent and in
    // the order of kLegacyOptionBits. Option flags of 0x14, for instance, set the flags at
    // positions 1 and 3.
    uint8_t* flags = &legacy.bWithRP188;
    for (size_t i = 0; i < 6; ++i)
        flags[i] = (acOptionFlags & kLegacyOptionBits[i]) ? 1 : 0;
    return true;
}

bool AUTOCIRCULATE_STATUS::CopyFrom(const AUTOCIRCULATE_STATUS_STRUCT& legacy)
{
    acCrosspoint = legacy.channelSpec;
    acState = legacy.state;
    acStartFrame = legacy.startFrame;
    acEndFrame = legacy.endFrame;
    acActiveFrame = legacy.activeFrame;
    acRDTSCStartTime = legacy.rdtscStartTime;
    acAudioClockStartTime = legacy.audioClockStartTime;
    acRDTSCCurrentTime = legacy.rdtscCurrentTime;
    acAudioClockCurrentTime = legacy.audioClockCurrentTime;
    acFramesProcessed = legacy.framesProcessed;
    acFramesDropped = legacy.framesDropped;
    acBufferLevel = legacy.bufferLevel;
    // Must start at zero, since the loop only adds bits. Any nonzero flag byte counts as set, and
    // options without an older flag end up clear.
    acOptionFlags = 0;
    const uint8_t* flags = &legacy.bWithRP188;
    for (size_t i = 0; i < 6; ++i)
        if (flags[i])
            acOptionFlags |= kLegacyOptionBits[i];
    // The older record says whether there is audio but not from which system, so no system is
    // recorded even when bWithAudio is set.
    acAudioSystem = kNoAudioSystem;
    return true;
}

// ---- stmp

FRAME_STAMP::FRAME_STAMP()
    : acHeader(KVX3_TYPE_ACFRAMESTAMP, sizeof(FRAME_STAMP)),
      acFrameTime(0),
      acRequestedFrame(0),
      acAudioClockTimeStamp(0),
      acAudioExpectedAddress(0),
      acAudioInStartAddress(0),
      acAudioInStopAddress(0),
      acAudioOutStartAddress(0),
      acAudioOutStopAddress(0),
      acTotalBytesTransferred(0),
      acStartSample(0),
      acTimeCodes(kTimecodeBytes),
      acCurrentTime(0),
      acCurrentFrame(0),
      acCurrentFrameTime(0),
      acAudioClockCurrentTime(0),
      acCurrentAudioExpectedAddress(0),
      acCurrentAudioStartAddress(0),
      acCurrentFieldCount(0),
      acCurrentLineCount(0),
      acCurrentReps(0),
      acCurrentUserCookie(0),
      acFrame(0),
      acRP188()
{
}

// Runs the default constructor first, so the assignment works on a fully initialised object with
// its own timecode buffer.
FRAME_STAMP::FRAME_STAMP(const FRAME_STAMP& other) : FRAME_STAMP()
{
    *this = other;
}

FRAME_STAMP& FRAME_STAMP::operator=(const FRAME_STAMP& other)
{
    // Self-assignment has nothing to copy and would only duplicate the timecode array needlessly.
    if (this == &other)
        return *this;
    // Made before any member changes, so the assignments below start with the timecodes already in
    // hand.
    KVX3Buffer timecodes(other.acTimeCodes);  // own copy of the timecode array
    acHeader = other.acHeader;
    acFrameTime = other.acFrameTime;
    acRequestedFrame = other.acRequestedFrame;
    acAudioClockTimeStamp = other.acAudioClockTimeStamp;
    acAudioExpectedAddress = other.acAudioExpectedAddress;
    acAudioInStartAddress = other.acAudioInStartAddress;
    acAudioInStopAddress = other.acAudioInStopAddress;
    acAudioOutStartAddress = other.acAudioOutStartAddress;
    acAudioOutStopAddress = other.acAudioOutStopAddress;
    acTotalBytesTransferred = other.acTotalBytesTransferred;
    acStartSample = other.acStartSample;
    acTimeCodes = timecodes;
    acCurrentTime = other.acCurrentTime;
    acCurrentFrame = other.acCurrentFrame;
    acCurrentFrameTime = other.acCurrentFrameTime;
    acAudioClockCurrentTime = other.acAudioClockCurrentTime;
    acCurrentAudioExpectedAddress = other.acCurrentAudioExpectedAddress;
    acCurrentAudioStartAddress = other.acCurrentAudioStartAddress;
    acCurrentFieldCount = other.acCurrentFieldCount;
    acCurrentLineCount = other.acCurrentLineCount;
    acCurrentReps = other.acCurrentReps;
    acCurrentUserCookie = other.acCurrentUserCookie;
    acFrame = other.acFrame;
    acRP188 = other.acRP188;
    acTrailer = other.acTrailer;
    return *this;
}

// Looks up one timecode by index. The result is set to the invalid value first, so every false
// return leaves that value in place.
bool FRAME_STAMP::GetInputTimeCode(KVX3_RP188& out, uint32_t index) const
{
    out = INVALID_TIMECODE_VALUE;
    if (acTimeCodes.IsNULL() || index >= KVX3_MAX_NUM_TIMECODE_INDEXES)
        return false;
    // The slot must lie wholly inside the buffer: index 2 needs 3 x 12 = 36 bytes. The index was
    // bounded above, so adding 1 cannot wrap.
    if (uint64_t(index + 1) * sizeof(KVX3_RP188) > acTimeCodes.GetByteCount())
        return false;
    out = timecodeSlots(acTimeCodes)[index];
    return true;
}

bool FRAME_STAMP::SetInputTimecode(uint32_t index, const KVX3_RP188& timecode)
{
    // The count is already capped at the number of indexes, so this one comparison covers both
    // that limit and the buffer's size.
    if (acTimeCodes.IsNULL() || index >= wholeTimecodes(acTimeCodes))
        return false;
    timecodeSlots(acTimeCodes)[index] = timecode;
    return true;
}

bool FRAME_STAMP::GetInputTimeCodes(KVX3TimeCodeList& out) const
{
    // Emptied before the test, so a missing buffer gives an empty list and false, not the list
    // from an earlier call.
    out.clear();
    if (!acTimeCodes.GetHostPointer())
        return false;
    const uint32_t n = wholeTimecodes(acTimeCodes);
    const KVX3_RP188* slots = timecodeSlots(acTimeCodes);
    // A partial timecode at the end of the buffer is left out. A buffer too small for even one
    // gives an empty list and still true.
    out.assign(slots, slots + n);
    return true;
}

// Picks the timecodes that belong to one SDI input, keyed by their index. All of them are gathered
// first through the list overload, then filtered by the indexes of that connector.
bool FRAME_STAMP::GetInputTimeCodes(KVX3TimeCodes& out, KVX3Channel sdiInput, bool validOnly) const
{
    out.clear();
    // The cast to unsigned turns a negative channel into a large number, so it is refused along
    // with those above 7.
    if (uint32_t(sdiInput) > 7)
        return false;
    KVX3TimeCodeList all;
    if (!GetInputTimeCodes(all))
        return false;
    for (KVX3TCIndex index : GetTCIndexesForSDIConnector(sdiInput))
    {
        // An index beyond the gathered timecodes is passed over.
        if (uint32_t(index) >= all.size())
            continue;
        // With validOnly set, invalid timecodes are dropped, so the map can come back empty
        // although the call succeeds.
        if (validOnly && !all[index].IsValid())
            continue;
        out[index] = all[index];
    }
    return true;
}

bool FRAME_STAMP::SetFrom(const FRAME_STAMP_STRUCT& legacy)
{
    // The header and the trailer are not touched: they describe this record, and the older one has
    // no say in them.
    acFrameTime = legacy.frameTime;
    acRequestedFrame = legacy.frame;
    acAudioClockTimeStamp = legacy.audioClockTimeStamp;
    acAudioExpectedAddress = legacy.audioExpectedAddress;
    acAudioInStartAddress = legacy.audioInStartAddress;
    acAudioInStopAddress = legacy.audioInStopAddress;
    acAudioOutStartAddress = legacy.audioOutStartAddress;
    acAudioOutStopAddress = legacy.audioOutStopAddress;
    // The names differ between the records here: bytesRead corresponds to the total of bytes
    // transferred, as frame does to the requested frame above.
    acTotalBytesTransferred = legacy.bytesRead;
    acStartSample = legacy.startSample;
    acCurrentTime = legacy.currentTime;
    acCurrentFrame = legacy.currentFrame;
    acCurrentFrameTime = legacy.currentFrameTime;
    acAudioClockCurrentTime = legacy.audioClockCurrentTime;
    acCurrentAudioExpectedAddress = legacy.currentAudioExpectedAddress;
    acCurrentAudioStartAddress = legacy.currentAudioStartAddress;
    acCurrentFieldCount = legacy.currentFieldCount;
    acCurrentLineCount = legacy.currentLineCount;
    acCurrentReps = legacy.currentReps;
    acCurrentUserCookie = legacy.currenthUser;
    // The constructor takes the words in the order DBB, low, high.
    const KVX3_RP188 current(legacy.currentRP188.DBB, legacy.currentRP188.Low, legacy.currentRP188.High);
    acRP188 = current;
    // The timecode is stored both in acRP188 and, where there is room, in slot 0, because CopyTo
    // prefers slot 0 and would otherwise return an outdated one. Slots from 1 up keep their
    // contents.
    if (wholeTimecodes(acTimeCodes) >= 1)
        timecodeSlots(acTimeCodes)[0] = current;
    return true;
}

bool FRAME_STAMP::CopyTo(FRAME_STAMP_STRUCT& legacy) const
{
    // The older record is not zeroed first, unlike in the status conversion, so a field not
    // assigned below keeps the caller's value.
    legacy.frameTime = acFrameTime;
    legacy.frame = acRequestedFrame;
    legacy.audioClockTimeStamp = acAudioClockTimeStamp;
    legacy.audioExpectedAddress = acAudioExpectedAddress;
    legacy.audioInStartAddress = acAudioInStartAddress;
    legacy.audioInStopAddress = acAudioInStopAddress;
    legacy.audioOutStartAddress = acAudioOutStartAddress;
    legacy.audioOutStopAddress = acAudioOutStopAddress;
    legacy.bytesRead = acTotalBytesTransferred;
    legacy.startSample = acStartSample;
    legacy.currentTime = acCurrentTime;
    legacy.currentFrame = acCurrentFrame;
    legacy.currentFrameTime = acCurrentFrameTime;
    legacy.audioClockCurrentTime = acAudioClockCurrentTime;
    legacy.currentAudioExpectedAddress = acCurrentAudioExpectedAddress;
    legacy.currentAudioStartAddress = acCurrentAudioStartAddress;
    legacy.currentFieldCount = acCurrentFieldCount;
    legacy.currentLineCount = acCurrentLineCount;
    legacy.currentReps = acCurrentReps;
    // Only the low 32 bits of the cookie fit: 0x100000005 arrives as 5. A cookie holding a 64-bit
    // pointer cannot be recovered from the older record.
    legacy.currenthUser = uint32_t(acCurrentUserCookie);
    // Slot 0 is the source when the buffer can hold at least one timecode; acRP188 is only the
    // fallback.
    const KVX3_RP188 current = wholeTimecodes(acTimeCodes) >= 1 ? timecodeSlots(acTimeCodes)[0] : acRP188;
    legacy.currentRP188.DBB = current.fDBB;
    legacy.currentRP188.Low = current.fLo;
    legacy.currentRP188.High = current.fHi;
    return true;
}

bool FRAME_STAMP::GetSDIInputStatus(KVX3SDIInputStatus&, uint16_t) const
{
    return false;
}

// ---- xfst

AUTOCIRCULATE_TRANSFER_STATUS::AUTOCIRCULATE_TRANSFER_STATUS()
    : acHeader(KVX3_TYPE_ACXFERSTATUS, sizeof(AUTOCIRCULATE_TRANSFER_STATUS)),
      acState(0),
      acTransferFrame(0),
      acBufferLevel(0),
      acFramesProcessed(0),
      acFramesDropped(0),
      acAudioTransferSize(0),
      acAudioStartSample(0),
      acAncTransferSize(0),
      acAncField2TransferSize(0)
{
}

// ---- parts of xfer

void KVX3SegmentedDMAInfo::Set(uint32_t segments, uint32_t activeBytesPerRow, uint32_t hostPitch,
                               uint32_t devicePitch)
{
    // Starting from the reset state means a count of 0 or 1 describes a plain transfer, and the
    // pitches passed with it are ignored.
    Reset();
    if (segments > 1)
    {
        // From two segments up, each one moves activeBytesPerRow bytes, and the two pitches keep
        // host and device row spacing apart.
        acNumSegments = segments;
        acNumActiveBytesPerRow = activeBytesPerRow;
        acSegmentHostPitch = hostPitch;
        acSegmentDevicePitch = devicePitch;
    }
}

KVX3ColorCorrectionData::KVX3ColorCorrectionData() : ccMode(KVX3_CCMODE_INVALID), ccSaturationValue(0)
{
}

KVX3ColorCorrectionData::~KVX3ColorCorrectionData()
{
    // Releases the lookup tables through the same path as an explicit Clear.
    Clear();
}

void KVX3ColorCorrectionData::Clear()
{
    ccMode = KVX3_CCMODE_INVALID;
    ccSaturationValue = 0;
    // Dropping the tables together with the mode keeps old tables from being paired with a mode
    // set later.
    ccLookupTables.Deallocate();
}

bool KVX3ColorCorrectionData::Set(uint32_t mode, uint32_t saturation, const void* tables)
{
    // Comes before the checks, so a refused call leaves the record empty rather than with its
    // previous correction.
    Clear();
    if (mode > 3)
        return false;
    // Null tables are accepted and leave the record without any. If the copy fails, the mode is
    // still the invalid one set by Clear.
    if (tables && !ccLookupTables.CopyFrom(tables, kColorCorrectionTableBytes))
        return false;
    ccMode = mode;
    // Saturation is kept for mode 3 alone; in modes 0-2 it is stored as 0 whatever the caller
    // passed.
    ccSaturationValue = mode == 3 ? saturation : 0;
    return true;
}

AutoCircVidProcInfo::AutoCircVidProcInfo()
{
    // Covers the whole structure, so it must stay plain data; a member with its own constructor
    // would be overwritten here.
    std::memset(this, 0, sizeof(*this));
}

// ---- xfer

AUTOCIRCULATE_TRANSFER::AUTOCIRCULATE_TRANSFER()
    : acHeader(KVX3_TYPE_ACXFER, sizeof(AUTOCIRCULATE_TRANSFER)),
      acOutputTimeCodes(kTimecodeBytes),
      acInUserCookie(0),
      acInVideoDMAOffset(0),
      acFrameBufferFormat(0),
      acFrameBufferOrientation(0),
      acVideoQuarterSizeExpand(0),
      acPeerToPeerFlags(0),
      acFrameRepeatCount(1),
      acDesiredFrame(-1),
      acRP188(),
      acCrosspoint(KVX3CROSSPOINT_INVALID)
{
    // Sets every byte of the output timecodes to 0xFF, so that slots the caller never sets do not
    // hold leftover memory. The null test covers a buffer that could not be allocated.
    if (!acOutputTimeCodes.IsNULL())
        std::memset(acOutputTimeCodes.GetHostPointer(), 0xFF, acOutputTimeCodes.GetByteCount());
}

AUTOCIRCULATE_TRANSFER::AUTOCIRCULATE_TRANSFER(void* video, uint32_t videoBytes, void* audio,
                                               uint32_t audioBytes, void* ancF1, uint32_t ancF1Bytes,
                                               void* ancF2, uint32_t ancF2Bytes)
    : AUTOCIRCULATE_TRANSFER()
{
    // The delegated constructor has already prepared the header, the timecodes and the defaults,
    // so only the buffers are left to set.
    SetBuffers(video, videoBytes, audio, audioBytes, ancF1, ancF1Bytes, ancF2, ancF2Bytes);
}

AUTOCIRCULATE_TRANSFER::~AUTOCIRCULATE_TRANSFER() = default;

// Detaches the four buffers and nothing else. Output timecodes, cookie, frame buffer format,
// segment settings and transfer status stay, so a reused record carries them into the next
// transfer.
void AUTOCIRCULATE_TRANSFER::Clear()
{
    SetBuffers(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
}

bool AUTOCIRCULATE_TRANSFER::SetVideoBuffer(void* address, uint32_t byteCount)
{
    acVideoBuffer.Set(address, byteCount);
    return true;
}

bool AUTOCIRCULATE_TRANSFER::SetAudioBuffer(void* address, uint32_t byteCount)
{
    acAudioBuffer.Set(address, byteCount);
    return true;
}

// Both fields are replaced in one call, so passing null for the second also removes a field 2
// buffer set before.
bool AUTOCIRCULATE_TRANSFER::SetAncBuffers(void* f1, uint32_t f1Bytes, void* f2, uint32_t f2Bytes)
{
    acANCBuffer.Set(f1, f1Bytes);
    acANCField2Buffer.Set(f2, f2Bytes);
    return true;
}

bool AUTOCIRCULATE_TRANSFER::SetBuffers(void* video, uint32_t videoBytes, void* audio, uint32_t audioBytes,
                                        void* ancF1, uint32_t ancF1Bytes, void* ancF2, uint32_t ancF2Bytes)
{
    // All buffers are replaced together; an argument left null clears the matching buffer instead
    // of keeping it.
    SetVideoBuffer(video, videoBytes);
    SetAudioBuffer(audio, audioBytes);
    SetAncBuffers(ancF1, ancF1Bytes, ancF2, ancF2Bytes);
    return true;
}

bool AUTOCIRCULATE_TRANSFER::SetOutputTimeCode(const KVX3_RP188& timecode, uint32_t index)
{
    // The index has to be within the known indexes and within what the buffer really holds;
    // otherwise nothing is written.
    if (acOutputTimeCodes.IsNULL() || index >= KVX3_MAX_NUM_TIMECODE_INDEXES ||
        index >= wholeTimecodes(acOutputTimeCodes))
        return false;
    timecodeSlots(acOutputTimeCodes)[index] = timecode;
    return true;
}

// Replaces the whole array rather than merging into it.
bool AUTOCIRCULATE_TRANSFER::SetOutputTimeCodes(const KVX3TimeCodes& timecodes)
{
    if (acOutputTimeCodes.IsNULL())
        return false;
    const uint32_t n = wholeTimecodes(acOutputTimeCodes);
    for (uint32_t i = 0; i < n; ++i)
    {
        const auto it = timecodes.find(KVX3TCIndex(i));
        // An index missing from the map gets the invalid value, so a timecode from an earlier call
        // cannot linger. With entries for indexes 0 and 3 only, slots 1 and 2 become invalid.
        timecodeSlots(acOutputTimeCodes)[i] = it == timecodes.end() ? INVALID_TIMECODE_VALUE : it->second;
    }
    return true;
}

bool AUTOCIRCULATE_TRANSFER::SetAllOutputTimeCodes(const KVX3_RP188& timecode, bool includeF2)
{
    if (acOutputTimeCodes.IsNULL())
        return false;
    const uint32_t n = wholeTimecodes(acOutputTimeCodes);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Indexes 19 to 26 are treated as the second-field timecodes. Without includeF2 these
        // eight slots are overwritten with the invalid value, not left as they were.
        const bool field2 = i >= 19 && i <= 26;
        timecodeSlots(acOutputTimeCodes)[i] = (field2 && !includeF2) ? INVALID_TIMECODE_VALUE : timecode;
    }
    return true;
}

bool AUTOCIRCULATE_TRANSFER::SetFrameBufferFormat(uint32_t format)
{
    // Formats 0-31 are accepted; a larger one is refused and the earlier format stays.
    if (format > 31)
        return false;
    acFrameBufferFormat = format;
    return true;
}

bool AUTOCIRCULATE_TRANSFER::EnableSegmentedDMAs(uint32_t segmentCount, uint32_t activeBytesPerRow,
                                                 uint32_t hostPitch, uint32_t devicePitch)
{
    // Segmented transfers need the caller's own memory.
    if (acVideoBuffer.IsAllocatedBySDK())
        return false;
    // The buffer test above sees only the video buffer set so far, so set that buffer before
    // calling this. A segment count of 0 or 1 turns segmenting off yet still returns true.
    acInSegmentedDMAInfo.Set(segmentCount, activeBytesPerRow, hostPitch, devicePitch);
    return true;
}

bool AUTOCIRCULATE_TRANSFER::DisableSegmentedDMAs()
{
    // Needed when a record is reused for a plain transfer, since neither Clear nor SetVideoBuffer
    // resets the segment settings.
    acInSegmentedDMAInfo.Reset();
    return true;
}

bool AUTOCIRCULATE_TRANSFER::GetInputTimeCode(KVX3_RP188& out, uint32_t index) const
{
    // Input timecodes come from the stamp inside the transfer status, not from acOutputTimeCodes,
    // so timecodes set for output are never returned here.
    return acTransferStatus.acFrameStamp.GetInputTimeCode(out, index);
}

bool AUTOCIRCULATE_TRANSFER::GetInputTimeCodes(KVX3TimeCodeList& out) const
{
    return acTransferStatus.acFrameStamp.GetInputTimeCodes(out);
}

bool AUTOCIRCULATE_TRANSFER::GetInputTimeCodes(KVX3TimeCodes& out, KVX3Channel sdiInput, bool validOnly) const
{
    // The rules of the stamp's own method apply: inputs 0-7 only, and an empty map with true when
    // no timecode qualifies.
    return acTransferStatus.acFrameStamp.GetInputTimeCodes(out, sdiInput, validOnly);
}

std::string KVX3AutoCirculateStateToString(uint32_t state)
{
    // The state number is the index, so the order of the names must follow the numeric states: 3
    // gives "Paused" and 5 gives "Running".
    static const char* const names[] = {"Disabled", "Initializing", "Starting", "Paused",
                                        "Stopping", "Running", "StartingAtTime"};
    // The limit must match the number of names; from 7 up the fallback text is returned instead of
    // reading past the array.
    return state < 7 ? names[state] : "<invalid>";
}
