// Auto-circulate records: the tagged status, frame-stamp, transfer-status and transfer
// messages, and the older untagged command record with the records it points to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "kvx3messages.h"
#include "kvx3driverenums.h"

// Run state of a ring, as the driver keeps it.
enum KVX3AutoCirculateState : uint32_t
{
    // The numbers are fixed because the state travels as a plain 32-bit word in the status
    // records. DISABLED is zero, so a zeroed state word reads as disabled, and AutoCirculateStop
    // takes every other value as a ring that has not stopped yet.
    KVX3_AUTOCIRCULATE_DISABLED = 0,
    KVX3_AUTOCIRCULATE_INIT = 1,
    KVX3_AUTOCIRCULATE_STARTING = 2,
    KVX3_AUTOCIRCULATE_PAUSED = 3,
    KVX3_AUTOCIRCULATE_STOPPING = 4,
    KVX3_AUTOCIRCULATE_RUNNING = 5,
    KVX3_AUTOCIRCULATE_STARTING_AT_TIME = 6,
    KVX3_AUTOCIRCULATE_INVALID = 7
};

// Option flags of a ring's init (the status record's option word uses the same bits).
constexpr uint32_t AUTOCIRCULATE_WITH_RP188 = 0x1;
// Each option is a separate bit, so options combine with OR. The ring init does not hand this word
// to the driver as it stands: initRing spreads it over the flag bytes, the audio-system word and
// value 6 of the command record, so a new bit needs a row in one of those tables to have an effect
// there.
constexpr uint32_t AUTOCIRCULATE_WITH_LTC = 0x2;
constexpr uint32_t AUTOCIRCULATE_WITH_FBFCHG = 0x4;
constexpr uint32_t AUTOCIRCULATE_WITH_FBOCHG = 0x8;
constexpr uint32_t AUTOCIRCULATE_WITH_COLCOR = 0x10;
constexpr uint32_t AUTOCIRCULATE_WITH_VIDPROC = 0x20;
constexpr uint32_t AUTOCIRCULATE_WITH_ANC = 0x40;
// This bit has the opposite sense to its neighbours: leaving it clear asks for audio. It therefore
// has no row in the option tables and is tested on its own when the init command's audio flag is
// worked out.
constexpr uint32_t AUTOCIRCULATE_WITHOUT_AUDIO = 0x80;
constexpr uint32_t AUTOCIRCULATE_WITH_FLDMODE = 0x100;
constexpr uint32_t AUTOCIRCULATE_WITH_HDMIAUX = 0x200;
// The three multi-link bits travel in the audio-system word of the init command, six places
// higher: 0x400 becomes 0x10000, 0x800 becomes 0x20000 and 0x1000 becomes 0x40000. Code that reads
// an audio system back must mask them off first.
constexpr uint32_t AUTOCIRCULATE_WITH_MULTILINK_AUDIO1 = 0x400;
constexpr uint32_t AUTOCIRCULATE_WITH_MULTILINK_AUDIO2 = 0x800;
constexpr uint32_t AUTOCIRCULATE_WITH_MULTILINK_AUDIO3 = 0x1000;

// A timecode in register form: DBB, low and high words; all ones is the invalid timecode.
struct KVX3_RP188
{
    KVX3_WIRE_CODEC
    uint32_t fDBB;
    uint32_t fLo;
    uint32_t fHi;

    // With no arguments this builds the invalid timecode. Words left out stay all ones, so
    // KVX3_RP188(0) has a zero DBB and all-ones low and high words, and counts as valid.
    KVX3_RP188(uint32_t dbb = 0xFFFFFFFF, uint32_t lo = 0xFFFFFFFF, uint32_t hi = 0xFFFFFFFF)
        : fDBB(dbb), fLo(lo), fHi(hi)
    {
    }
    // One word that differs from all ones is enough to make the timecode valid; a DBB of
    // 0xFFFFFFFF with zero low and high words still passes. The test uses literals and not
    // INVALID_TIMECODE_VALUE, so it does not depend on the order in which globals are initialised.
    bool IsValid() const { return !(fDBB == 0xFFFFFFFF && fLo == 0xFFFFFFFF && fHi == 0xFFFFFFFF); }
    bool operator==(const KVX3_RP188& o) const { return fDBB == o.fDBB && fLo == o.fLo && fHi == o.fHi; }
    bool operator!=(const KVX3_RP188& o) const { return !(*this == o); }
};
// The three words fill the 12 bytes exactly, so the codec macro adds no storage to the record. A
// new data member or a virtual function would break this.
static_assert(sizeof(KVX3_RP188) == 12, "timecode record is 12 bytes");
extern const KVX3_RP188 INVALID_TIMECODE_VALUE;

typedef std::vector<KVX3_RP188> KVX3TimeCodeList;
// The map holds at most one timecode for an index and iterates in index order, whereas the list
// above identifies an entry only by its position.
typedef std::map<KVX3TCIndex, KVX3_RP188> KVX3TimeCodes;
std::ostream& operator<<(std::ostream& stream, const KVX3_RP188& timecode);
std::ostream& operator<<(std::ostream& stream, const KVX3TimeCodeList& timecodes);
KVX3TimeCodeList& operator<<(KVX3TimeCodeList& list, const KVX3_RP188& timecode);


// Older record forms.
struct RP188_STRUCT
{
    KVX3_WIRE_CODEC
    uint32_t DBB;
    uint32_t Low;
    uint32_t High;
};
// The same three words in the same order as KVX3_RP188, but with no constructor: a local one
// starts with indeterminate words and not as the invalid timecode.
static_assert(sizeof(RP188_STRUCT) == 12, "RP188_STRUCT is 12 bytes");

struct AUTOCIRCULATE_STATUS_STRUCT
{
    KVX3_WIRE_CODEC
    uint32_t channelSpec;
    uint32_t state;
    int32_t startFrame;
    int32_t endFrame;
    int32_t activeFrame;
    // The five words before this field end at byte 20, so four bytes of padding put it at byte 24.
    // Reordering or resizing the fields above moves all the 64-bit values that follow.
    uint64_t rdtscStartTime;
    uint64_t audioClockStartTime;
    uint64_t rdtscCurrentTime;
    uint64_t audioClockCurrentTime;
    uint32_t framesProcessed;
    uint32_t framesDropped;
    uint32_t bufferLevel;
    // The seven flags are single bytes at 68 to 74, and tail padding then brings the record to 80.
    // They are bytes and not bool so that their size is fixed.
    uint8_t bWithAudio;
    uint8_t bWithRP188;
    uint8_t bFbfChange;
    uint8_t bFboChange;
    uint8_t bWithColorCorrection;
    uint8_t bWithVidProc;
    uint8_t bWithCustomAncData;
};
static_assert(sizeof(AUTOCIRCULATE_STATUS_STRUCT) == 80, "legacy status is 80 bytes");

struct FRAME_STAMP_STRUCT
{
    KVX3_WIRE_CODEC
    uint32_t channelSpec;
    // Padding after channelSpec puts this at byte 8. The same happens before audioClockTimeStamp
    // (byte 24) and currentTime (byte 64), so the record holds three gaps of four bytes that
    // belong to no field.
    int64_t frameTime;
    uint32_t frame;
    uint64_t audioClockTimeStamp;
    uint32_t audioExpectedAddress;
    uint32_t audioInStartAddress;
    uint32_t audioInStopAddress;
    uint32_t audioOutStartAddress;
    uint32_t audioOutStopAddress;
    uint32_t bytesRead;
    uint32_t startSample;
    int64_t currentTime;
    uint32_t currentFrame;
    RP188_STRUCT currentRP188;
    int64_t currentFrameTime;
    uint64_t audioClockCurrentTime;
    uint32_t currentAudioExpectedAddress;
    uint32_t currentAudioStartAddress;
    uint32_t currentFieldCount;
    uint32_t currentLineCount;
    uint32_t currentReps;
    uint32_t currenthUser;
};
static_assert(sizeof(FRAME_STAMP_STRUCT) == 128, "legacy frame stamp is 128 bytes");

// The task list of a frame-stamp or transfer command: its fields, then 16 zero bytes, so that
// the 40 bytes the driver binding copies in and back all belong to the record.
struct AUTOCIRCULATE_TASK_STRUCT
{
    KVX3_WIRE_CODEC
    uint32_t taskVersion;
    uint32_t taskSize;
    uint32_t numTasks;
    uint32_t maxTasks;
    // The array address is kept as a 64-bit integer and not as a pointer, which gives the record
    // one size in 32-bit and 64-bit builds.
    uint64_t taskArray;
    uint32_t reserved[4];
};
static_assert(sizeof(AUTOCIRCULATE_TASK_STRUCT) == 40, "task list is 40 bytes in memory");

struct AUTOCIRCULATE_TRANSFER_STRUCT
{
    KVX3_WIRE_CODEC
    uint32_t channelSpec;
    uint64_t videoBuffer;
    uint32_t videoBufferSize;
    uint32_t videoDmaOffset;
    uint64_t audioBuffer;
    uint32_t audioBufferSize;
    uint32_t audioStartSample;
    uint32_t audioNumChannels;
    uint32_t frameRepeatCount;
    RP188_STRUCT rp188;
    int32_t desiredFrame;
    uint32_t hUser;
    uint32_t transferFlags;
    uint8_t bDisableExtraAudioInfo;
    // Three bytes of padding follow the one-byte flag at 72, so this word starts at 76 and the
    // orientation at 80, which leads to the colour-correction bytes at 84.
    uint32_t frameBufferFormat;
    uint32_t frameBufferOrientation;
    uint8_t colorCorrectionInfo[20];
    uint32_t vidProcInfo[7];
    uint32_t customAncInfo[7];
    uint32_t videoNumSegments;
};
// 164 bytes of record, padded to a multiple of 8 in memory.
constexpr size_t KVX3_AC_TRANSFER_STRUCT_BYTES = 164;
static_assert(offsetof(AUTOCIRCULATE_TRANSFER_STRUCT, audioBufferSize) == 32, "audio size at 32");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER_STRUCT, rp188) == 48, "rp188 at 48");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER_STRUCT, bDisableExtraAudioInfo) == 72, "flag at 72");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER_STRUCT, colorCorrectionInfo) == 84, "cc at 84");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER_STRUCT, vidProcInfo) == 104, "vidproc at 104");
// This last word ends at 160 + 4 = 164, the record size given above. sizeof gives 168 because the
// 64-bit members force 8-byte alignment, so the two must not be exchanged when a byte count is
// needed.
static_assert(offsetof(AUTOCIRCULATE_TRANSFER_STRUCT, videoNumSegments) == 160, "last word at 160");

// Peer-to-peer target description: size word (32) at byte 0, the target at bytes 8-31.
struct AUTOCIRCULATE_P2P_STRUCT
{
    uint32_t p2pSize;
    uint32_t p2pflags;
    uint64_t videoBusAddress;
    uint64_t messageBusAddress;
    uint32_t videoBusSize;
    uint32_t messageData;
};
static_assert(sizeof(AUTOCIRCULATE_P2P_STRUCT) == 32, "peer-to-peer record is 32 bytes");
typedef AUTOCIRCULATE_P2P_STRUCT CHANNEL_P2P_STRUCT;

// The older command record (72 bytes).
struct AUTOCIRCULATE_DATA
{
    KVX3_WIRE_CODEC
    uint32_t eCommand;
    uint32_t channelSpec;
    // The meaning of the numbered values depends on eCommand. For a ring init, values 1 and 2 are
    // the first and last frame, 3 the audio system with its multi-link bits, 4 the number of
    // channels and 6 the field-mode and HDMI bits; for a timed start, 1 and 2 are the high and low
    // halves of the time.
    int32_t lVal1, lVal2, lVal3, lVal4, lVal5, lVal6;
    uint8_t bVal1, bVal2, bVal3, bVal4, bVal5, bVal6, bVal7, bVal8;
    // Addresses are carried as 64-bit integers. The older status and frame-stamp commands put the
    // address of the caller's record in pvVal1, so that record must stay alive until the command
    // returns.
    uint64_t pvVal1, pvVal2, pvVal3, pvVal4;

    // The crosspoint may be left out when it is not known yet; the run-state commands do so and
    // fill in channelSpec just before sending. Being explicit, the constructor keeps a bare number
    // from turning into a command.
    explicit AUTOCIRCULATE_DATA(uint32_t command = 0, uint32_t crosspoint = KVX3CROSSPOINT_INVALID);
};
static_assert(sizeof(AUTOCIRCULATE_DATA) == 72, "command record is 72 bytes");

// "stat".
struct AUTOCIRCULATE_STATUS
{
    KVX3_WIRE_CODEC
    KVX3_HEADER acHeader;
    uint32_t acCrosspoint;
    uint32_t acState;
    // Start and end are both part of the ring, so it holds acEndFrame - acStartFrame + 1 frames: 0
    // to 6 is seven frames.
    int32_t acStartFrame;
    int32_t acEndFrame;
    int32_t acActiveFrame;
    uint64_t acRDTSCStartTime;
    uint64_t acAudioClockStartTime;
    uint64_t acRDTSCCurrentTime;
    uint64_t acAudioClockCurrentTime;
    uint32_t acFramesProcessed;
    uint32_t acFramesDropped;
    uint32_t acBufferLevel;
    uint32_t acOptionFlags;
    // Besides the zero-based audio system this word can carry the multi-link bits 0x10000 to
    // 0x40000. Mask them off before using it as an index.
    uint32_t acAudioSystem;
    KVX3_TRAILER acTrailer;

    explicit AUTOCIRCULATE_STATUS(uint32_t crosspoint = KVX3CROSSPOINT_INVALID);
    void Clear();
    KVX3Channel GetChannel() const;
    bool CopyTo(AUTOCIRCULATE_STATUS_STRUCT& legacy) const;
    bool CopyFrom(const AUTOCIRCULATE_STATUS_STRUCT& legacy);
    std::string operator[](unsigned row) const;
};
static_assert(sizeof(AUTOCIRCULATE_STATUS) == 120, "stat is 120 bytes");

// "stmp".
struct FRAME_STAMP
{
    KVX3_WIRE_CODEC
    KVX3_HEADER acHeader;
    // This field has a second use in a request: AutoCirculateGetFrameStamp stores the channel
    // number here before it sends the message, and the wanted frame in acRequestedFrame.
    int64_t acFrameTime;
    uint32_t acRequestedFrame;
    uint64_t acAudioClockTimeStamp;
    uint32_t acAudioExpectedAddress;
    uint32_t acAudioInStartAddress;
    uint32_t acAudioInStopAddress;
    uint32_t acAudioOutStartAddress;
    uint32_t acAudioOutStopAddress;
    uint32_t acTotalBytesTransferred;
    uint32_t acStartSample;
    KVX3Buffer acTimeCodes;
    int64_t acCurrentTime;
    uint32_t acCurrentFrame;
    int64_t acCurrentFrameTime;
    uint64_t acAudioClockCurrentTime;
    uint32_t acCurrentAudioExpectedAddress;
    uint32_t acCurrentAudioStartAddress;
    uint32_t acCurrentFieldCount;
    uint32_t acCurrentLineCount;
    uint32_t acCurrentReps;
    uint64_t acCurrentUserCookie;
    uint32_t acFrame;
    KVX3_RP188 acRP188;
    KVX3_TRAILER acTrailer;

    FRAME_STAMP();
    FRAME_STAMP(const FRAME_STAMP& other);
    FRAME_STAMP& operator=(const FRAME_STAMP& other);
    bool GetInputTimeCode(KVX3_RP188& out, uint32_t index) const;
    bool SetInputTimecode(uint32_t index, const KVX3_RP188& timecode);
    bool GetInputTimeCodes(KVX3TimeCodeList& out) const;
    bool GetInputTimeCodes(KVX3TimeCodes& out, KVX3Channel sdiInput, bool validOnly = true) const;
    bool SetFrom(const FRAME_STAMP_STRUCT& legacy);
    bool CopyTo(FRAME_STAMP_STRUCT& legacy) const;
    // A frame stamp carries no SDI input status: answers false and leaves out alone.
    bool GetSDIInputStatus(KVX3SDIInputStatus& out, uint16_t index = 0) const;
    std::string operator[](unsigned row) const;
};
static_assert(sizeof(FRAME_STAMP) == 200, "stmp is 200 bytes");

// "xfst".
struct AUTOCIRCULATE_TRANSFER_STATUS
{
    KVX3_WIRE_CODEC
    KVX3_HEADER acHeader;
    uint32_t acState;
    int32_t acTransferFrame;
    uint32_t acBufferLevel;
    uint32_t acFramesProcessed;
    uint32_t acFramesDropped;
    FRAME_STAMP acFrameStamp;
    uint32_t acAudioTransferSize;
    uint32_t acAudioStartSample;
    uint32_t acAncTransferSize;
    uint32_t acAncField2TransferSize;
    KVX3_TRAILER acTrailer;

    AUTOCIRCULATE_TRANSFER_STATUS();
};
static_assert(sizeof(AUTOCIRCULATE_TRANSFER_STATUS) == 280, "xfst is 280 bytes");

struct KVX3SegmentedDMAInfo
{
    KVX3_WIRE_CODEC
    uint32_t acNumSegments;
    uint32_t acNumActiveBytesPerRow;
    uint32_t acSegmentHostPitch;
    uint32_t acSegmentDevicePitch;

    // A default object is all zeros, which SegmentedDMAsEnabled in the transfer record reads as an
    // ordinary, unsegmented transfer.
    KVX3SegmentedDMAInfo() { Reset(); }
    KVX3SegmentedDMAInfo(uint32_t segments, uint32_t activeBytesPerRow, uint32_t hostPitch,
                         uint32_t devicePitch)
    {
        Set(segments, activeBytesPerRow, hostPitch, devicePitch);
    }
    void Reset() { acNumSegments = acNumActiveBytesPerRow = acSegmentHostPitch = acSegmentDevicePitch = 0; }
    void Set(uint32_t segments, uint32_t activeBytesPerRow, uint32_t hostPitch, uint32_t devicePitch);
};
static_assert(sizeof(KVX3SegmentedDMAInfo) == 16, "segmented DMA info is 16 bytes");

struct KVX3ColorCorrectionData
{
    KVX3_WIRE_CODEC
    uint32_t ccMode;
    uint32_t ccSaturationValue;
    KVX3Buffer ccLookupTables;

    KVX3ColorCorrectionData();
    ~KVX3ColorCorrectionData();
    void Clear();
    bool Set(uint32_t mode, uint32_t saturation, const void* tables);
};
static_assert(sizeof(KVX3ColorCorrectionData) == 32, "colour-correction data is 32 bytes");

struct AutoCircVidProcInfo
{
    KVX3_WIRE_CODEC
    uint32_t mode;
    uint32_t foregroundVideoCrosspoint;
    uint32_t backgroundVideoCrosspoint;
    uint32_t foregroundKeyCrosspoint;
    uint32_t backgroundKeyCrosspoint;
    int32_t transitionCoefficient;
    int32_t transitionSoftness;

    AutoCircVidProcInfo();
};
static_assert(sizeof(AutoCircVidProcInfo) == 28, "video-processing info is 28 bytes");

// "xfer".
struct AUTOCIRCULATE_TRANSFER
{
    KVX3_WIRE_CODEC
    KVX3_HEADER acHeader;
    KVX3Buffer acVideoBuffer;
    KVX3Buffer acAudioBuffer;
    KVX3Buffer acANCBuffer;
    KVX3Buffer acANCField2Buffer;
    KVX3Buffer acOutputTimeCodes;
    AUTOCIRCULATE_TRANSFER_STATUS acTransferStatus;
    uint64_t acInUserCookie;
    uint32_t acInVideoDMAOffset;
    KVX3SegmentedDMAInfo acInSegmentedDMAInfo;
    KVX3ColorCorrectionData acColorCorrection;
    uint32_t acFrameBufferFormat;
    uint32_t acFrameBufferOrientation;
    AutoCircVidProcInfo acVidProcInfo;
    int32_t acVideoQuarterSizeExpand;
    KVX3Buffer acHDMIAuxData;
    uint32_t acPeerToPeerFlags;
    uint32_t acFrameRepeatCount;
    int32_t acDesiredFrame;
    KVX3_RP188 acRP188;
    int32_t acCrosspoint;
    KVX3_TRAILER acTrailer;

    AUTOCIRCULATE_TRANSFER();
    AUTOCIRCULATE_TRANSFER(void* video, uint32_t videoBytes, void* audio = nullptr,
                           uint32_t audioBytes = 0, void* ancF1 = nullptr, uint32_t ancF1Bytes = 0,
                           void* ancF2 = nullptr, uint32_t ancF2Bytes = 0);
    ~AUTOCIRCULATE_TRANSFER();
    // Copying is deleted, and since that also suppresses moving, a transfer has to be passed by
    // reference or pointer and cannot be stored by value in a container that relocates its
    // elements.
    AUTOCIRCULATE_TRANSFER(const AUTOCIRCULATE_TRANSFER&) = delete;
    AUTOCIRCULATE_TRANSFER& operator=(const AUTOCIRCULATE_TRANSFER&) = delete;

    void Clear();
    bool SetVideoBuffer(void* address, uint32_t byteCount);
    bool SetAudioBuffer(void* address, uint32_t byteCount);
    bool SetAncBuffers(void* f1, uint32_t f1Bytes, void* f2, uint32_t f2Bytes);
    bool SetBuffers(void* video, uint32_t videoBytes, void* audio, uint32_t audioBytes, void* ancF1,
                    uint32_t ancF1Bytes, void* ancF2, uint32_t ancF2Bytes);
    bool SetOutputTimeCode(const KVX3_RP188& timecode, uint32_t index);
    bool SetOutputTimeCodes(const KVX3TimeCodes& timecodes);
    bool SetAllOutputTimeCodes(const KVX3_RP188& timecode, bool includeF2 = true);
    bool SetFrameBufferFormat(uint32_t format);
    bool EnableSegmentedDMAs(uint32_t segmentCount, uint32_t activeBytesPerRow, uint32_t hostPitch,
                             uint32_t devicePitch);
    bool DisableSegmentedDMAs();
    // A count of 0 or 1 describes a single block, so only 2 or more segments count as segmented.
    bool SegmentedDMAsEnabled() const { return acInSegmentedDMAInfo.acNumSegments > 1; }
    bool GetInputTimeCode(KVX3_RP188& out, uint32_t index) const;
    bool GetInputTimeCodes(KVX3TimeCodeList& out) const;
    bool GetInputTimeCodes(KVX3TimeCodes& out, KVX3Channel sdiInput, bool validOnly = true) const;
};
static_assert(sizeof(AUTOCIRCULATE_TRANSFER) == 600, "xfer is 600 bytes");

std::ostream& operator<<(std::ostream& stream, const AUTOCIRCULATE_STATUS& status);
std::ostream& operator<<(std::ostream& stream, const FRAME_STAMP& stamp);
std::ostream& operator<<(std::ostream& stream, const AUTOCIRCULATE_TRANSFER_STATUS& status);
std::ostream& operator<<(std::ostream& stream, const AUTOCIRCULATE_TRANSFER& transfer);
std::ostream& operator<<(std::ostream& stream, const KVX3SegmentedDMAInfo& info);
std::ostream& operator<<(std::ostream& stream, const KVX3ColorCorrectionData& data);
std::ostream& operator<<(std::ostream& stream, const AutoCircVidProcInfo& info);

// Takes the plain word and not the enum, so the state field of a status record can be passed
// without a cast, including values outside the enum.
std::string KVX3AutoCirculateStateToString(uint32_t state);
