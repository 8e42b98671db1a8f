// The remote wire form of the driver records: each record's field list, the parts that hang
// behind pointers of the older records, and the RPCEncode / RPCDecode members built on them.
#include "kvx3publicinterface.h"

#include <algorithm>
#include <cstring>

#include "kvx3wirecodec.h"
#include "orvudebug.h"
#include "system/orvumemory.h"

namespace kvx3nub {

// Appends four bytes to the end of out and leaves what is already there. With networkOrder the
// most significant byte goes first, so 0x01020304 is added as 01 02 03 04; without it the bytes go
// as this machine holds them, which on a little-endian host is 04 03 02 01.
void PUSHU32(uint32_t value, std::vector<uint8_t>& out, bool networkOrder)
{
    if (networkOrder)
        kvx3wire::PutBE(value, 4, out);
    else
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&value), reinterpret_cast<const uint8_t*>(&value) + 4);
}

// Eight-byte counterpart of PUSHU32. Without networkOrder the result depends on the host, so both
// ends must agree on the byte order before that form is used.
void PUSHU64(uint64_t value, std::vector<uint8_t>& out, bool networkOrder)
{
    if (networkOrder)
        kvx3wire::PutBE(value, 8, out);
    else
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&value), reinterpret_cast<const uint8_t*>(&value) + 8);
}

// Takes no order flag and reads network order, so it pairs with PUSHU32 called with networkOrder
// true. The position is passed by reference and moves past the word, which lets calls be chained
// over one message.
void POPU32(uint32_t& out, const std::vector<uint8_t>& data, size_t& position)
{
    out = uint32_t(kvx3wire::GetBE(4, data, position));
}

// The flag has the opposite sense to the one of PUSHU64: hostOrder true here matches networkOrder
// false there. Passing the same value to both ends gives a byte-swapped number on a little-endian
// host.
void POPU64(uint64_t& out, const std::vector<uint8_t>& data, size_t& position, bool hostOrder)
{
    if (!hostOrder)
    {
        out = kvx3wire::GetBE(8, data, position);
        return;
    }
    // Gathering the bytes with at() makes short data throw std::out_of_range instead of reading
    // past the vector. The output is written after the whole loop, so it keeps its old value in
    // that case, although position has already moved over the bytes that were there.
    uint8_t bytes[8];
    for (uint8_t& b : bytes)
        b = data.at(position++);
    std::memcpy(&out, bytes, 8);
}

}  // namespace kvx3nub

namespace {

using kvx3wire::Bytes;
using kvx3wire::Field;
using kvx3wire::RecordDesc;

// This is the stride of the task array in memory, whatever the type of a task. On the wire an
// entry is cut down to its type word and the body words taskBodyWords gives, so the two sizes must
// not be mixed up.
constexpr size_t kTaskEntryWords = 55;  // task type and 54 body words: 220 bytes
constexpr size_t kTaskEntryBytes = kTaskEntryWords * 4;

// Encoding, decoding and measuring all take the body length from here, so a changed count alters
// the wire form and both ends must change together. A type that is not listed has no body and
// travels as its type word alone. No count may exceed 54, since an entry has room for one type
// word and 54 others.
size_t taskBodyWords(uint32_t type)
{
    if (type == 1 || type == 2)
        return 4;
    if (type == 3 || type == 4)
        return 54;
    return 0;
}

// Nothing is checked here: the offset must be that of a real member of type T, suitably aligned,
// inside the record the pointer stands for.
template <typename T> T& memberAt(uint8_t* record, size_t offset)
{
    return *reinterpret_cast<T*>(record + offset);
}
template <typename T> const T& memberAt(const uint8_t* record, size_t offset)
{
    return *reinterpret_cast<const T*>(record + offset);
}

// ---- Plain records --------------------------------------------------------------------

constexpr Field kHeaderFields[] = {KVX3W_RUN(KVX3_HEADER, fHeaderTag, 4, 8)};
// The run covers eight consecutive 4-byte members starting at fHeaderTag, so it relies on the
// declaration order in the structure. Inserting or moving a member there changes what is sent
// without any change here. A descriptor also has to be defined before the lists that nest it,
// which is why header and trailer come first.
KVX3W_DESC(kHeader, kHeaderFields);
constexpr Field kTrailerFields[] = {KVX3W_RUN(KVX3_TRAILER, fTrailerVersion, 4, 2)};
KVX3W_DESC(kTrailer, kTrailerFields);
constexpr Field kBufferFields[] = {kvx3wire::Buffer(0)};
KVX3W_DESC(kBuffer, kBufferFields);
constexpr Field kTimecodeFields[] = {KVX3W_RUN(KVX3_RP188, fDBB, 4, 3)};
KVX3W_DESC(kTimecode, kTimecodeFields);
constexpr Field kLegacyTimecodeFields[] = {KVX3W_RUN(RP188_STRUCT, DBB, 4, 3)};
KVX3W_DESC(kLegacyTimecode, kLegacyTimecodeFields);
constexpr Field kSegmentedFields[] = {KVX3W_RUN(KVX3SegmentedDMAInfo, acNumSegments, 4, 4)};
KVX3W_DESC(kSegmented, kSegmentedFields);
constexpr Field kColorCorrectionFields[] = {
    KVX3W_INT(KVX3ColorCorrectionData, ccMode, 2),
    KVX3W_INT(KVX3ColorCorrectionData, ccSaturationValue, 4),
    KVX3W_BUFFER(KVX3ColorCorrectionData, ccLookupTables, 0),
};
KVX3W_DESC(kColorCorrection, kColorCorrectionFields);
constexpr Field kVidProcFields[] = {
    KVX3W_INT(AutoCircVidProcInfo, mode, 2),
    KVX3W_RUN(AutoCircVidProcInfo, foregroundVideoCrosspoint, 2, 4),
    KVX3W_RUN(AutoCircVidProcInfo, transitionCoefficient, 4, 2),
};
// Shared by the tagged transfer record and the older untagged one, so a change to this list alters
// both messages.
KVX3W_DESC(kVidProc, kVidProcFields);

// ---- Register messages: their word lists travel in network order ----------------------

constexpr Field kGetRegistersFields[] = {
    KVX3W_RECORD(KVX3GetRegisters, mHeader, kHeader),
    KVX3W_INT(KVX3GetRegisters, mInNumRegisters, 4),
    KVX3W_BUFFER(KVX3GetRegisters, mInRegisters, 4),
    KVX3W_INT(KVX3GetRegisters, mOutNumRegisters, 4),
    KVX3W_BUFFER(KVX3GetRegisters, mOutGoodRegisters, 4),
    KVX3W_BUFFER(KVX3GetRegisters, mOutValues, 4),
    KVX3W_RECORD(KVX3GetRegisters, mTrailer, kTrailer),
};
// The last argument of KVX3W_BUFFER goes with the element size of the list behind the buffer. It
// has to match the element type, because swapping bytes in groups of the wrong size would scramble
// the values.
KVX3W_DESC(kGetRegisters, kGetRegistersFields);
constexpr Field kSetRegistersFields[] = {
    KVX3W_RECORD(KVX3SetRegisters, mHeader, kHeader),
    KVX3W_INT(KVX3SetRegisters, mInNumRegisters, 4),
    KVX3W_BUFFER(KVX3SetRegisters, mInRegInfos, 4),
    KVX3W_INT(KVX3SetRegisters, mOutNumFailures, 4),
    KVX3W_BUFFER(KVX3SetRegisters, mOutBadRegIndexes, 2),
    KVX3W_RECORD(KVX3SetRegisters, mTrailer, kTrailer),
};
// The list of failed indexes is declared with width 2, unlike the 4-byte register infos in the
// same message.
KVX3W_DESC(kSetRegisters, kSetRegistersFields);
constexpr Field kBankFields[] = {
    KVX3W_RECORD(KVX3BankSelGetSetRegs, mHeader, kHeader),
    KVX3W_INT(KVX3BankSelGetSetRegs, mIsWriting, 4),
    KVX3W_BUFFER(KVX3BankSelGetSetRegs, mInBankInfos, 4),
    KVX3W_BUFFER(KVX3BankSelGetSetRegs, mInRegInfos, 4),
    KVX3W_RECORD(KVX3BankSelGetSetRegs, mTrailer, kTrailer),
};
KVX3W_DESC(kBank, kBankFields);
// The 32 status registers as the record holds them; the reserved words stay home.
constexpr Field kBitstreamFields[] = {
    KVX3W_RECORD(KVX3Bitstream, mHeader, kHeader),
    KVX3W_BUFFER(KVX3Bitstream, mBuffer, 0),
    KVX3W_RUN(KVX3Bitstream, mFlags, 4, 2),
    KVX3W_ARRAY(KVX3Bitstream, mRegisters, 4, 32),
    KVX3W_RECORD(KVX3Bitstream, mTrailer, kTrailer),
};
KVX3W_DESC(kBitstream, kBitstreamFields);

// ---- Auto-circulate messages ------------------------------------------------------------

constexpr Field kStatusFields[] = {
    KVX3W_RECORD(AUTOCIRCULATE_STATUS, acHeader, kHeader),
    KVX3W_RUN(AUTOCIRCULATE_STATUS, acCrosspoint, 2, 2),
    KVX3W_RUN(AUTOCIRCULATE_STATUS, acStartFrame, 4, 3),
    KVX3W_RUN(AUTOCIRCULATE_STATUS, acRDTSCStartTime, 8, 4),
    KVX3W_RUN(AUTOCIRCULATE_STATUS, acFramesProcessed, 4, 4),
    KVX3W_INT(AUTOCIRCULATE_STATUS, acAudioSystem, 2),
    KVX3W_RECORD(AUTOCIRCULATE_STATUS, acTrailer, kTrailer),
};
// A run holds members of one width, so the list starts a new entry wherever the width changes,
// here from 2 to 4 to 8 and back to 4 and 2.
KVX3W_DESC(kStatus, kStatusFields);
// The audio-output words go in memory order (start, then stop).
constexpr Field kFrameStampFields[] = {
    KVX3W_RECORD(FRAME_STAMP, acHeader, kHeader),
    KVX3W_INT(FRAME_STAMP, acFrameTime, 8),
    KVX3W_INT(FRAME_STAMP, acRequestedFrame, 4),
    KVX3W_INT(FRAME_STAMP, acAudioClockTimeStamp, 8),
    KVX3W_RUN(FRAME_STAMP, acAudioExpectedAddress, 4, 7),
    KVX3W_BUFFER(FRAME_STAMP, acTimeCodes, 0),
    KVX3W_INT(FRAME_STAMP, acCurrentTime, 8),
    KVX3W_INT(FRAME_STAMP, acCurrentFrame, 4),
    KVX3W_RUN(FRAME_STAMP, acCurrentFrameTime, 8, 2),
    KVX3W_RUN(FRAME_STAMP, acCurrentAudioExpectedAddress, 4, 5),
    KVX3W_INT(FRAME_STAMP, acCurrentUserCookie, 8),
    KVX3W_INT(FRAME_STAMP, acFrame, 4),
    KVX3W_RECORD(FRAME_STAMP, acRP188, kTimecode),
    KVX3W_RECORD(FRAME_STAMP, acTrailer, kTrailer),
};
// This descriptor is nested in the transfer status, which is itself nested in the transfer record.
// A field added here therefore shifts everything behind it in three messages, not just one.
KVX3W_DESC(kFrameStamp, kFrameStampFields);
constexpr Field kTransferStatusFields[] = {
    KVX3W_RECORD(AUTOCIRCULATE_TRANSFER_STATUS, acHeader, kHeader),
    KVX3W_INT(AUTOCIRCULATE_TRANSFER_STATUS, acState, 2),
    KVX3W_RUN(AUTOCIRCULATE_TRANSFER_STATUS, acTransferFrame, 4, 4),
    KVX3W_RECORD(AUTOCIRCULATE_TRANSFER_STATUS, acFrameStamp, kFrameStamp),
    KVX3W_RUN(AUTOCIRCULATE_TRANSFER_STATUS, acAudioTransferSize, 4, 4),
    KVX3W_RECORD(AUTOCIRCULATE_TRANSFER_STATUS, acTrailer, kTrailer),
};
KVX3W_DESC(kTransferStatus, kTransferStatusFields);
constexpr Field kTransferFields[] = {
    KVX3W_RECORD(AUTOCIRCULATE_TRANSFER, acHeader, kHeader),
    KVX3W_BUFFER(AUTOCIRCULATE_TRANSFER, acVideoBuffer, 0),
    KVX3W_BUFFER(AUTOCIRCULATE_TRANSFER, acAudioBuffer, 0),
    KVX3W_BUFFER(AUTOCIRCULATE_TRANSFER, acANCBuffer, 0),
    KVX3W_BUFFER(AUTOCIRCULATE_TRANSFER, acANCField2Buffer, 0),
    KVX3W_BUFFER(AUTOCIRCULATE_TRANSFER, acOutputTimeCodes, 0),
    KVX3W_RECORD(AUTOCIRCULATE_TRANSFER, acTransferStatus, kTransferStatus),
    KVX3W_INT(AUTOCIRCULATE_TRANSFER, acInUserCookie, 8),
    KVX3W_INT(AUTOCIRCULATE_TRANSFER, acInVideoDMAOffset, 4),
    KVX3W_RECORD(AUTOCIRCULATE_TRANSFER, acInSegmentedDMAInfo, kSegmented),
    KVX3W_RECORD(AUTOCIRCULATE_TRANSFER, acColorCorrection, kColorCorrection),
    KVX3W_RUN(AUTOCIRCULATE_TRANSFER, acFrameBufferFormat, 2, 2),
    KVX3W_RECORD(AUTOCIRCULATE_TRANSFER, acVidProcInfo, kVidProc),
    KVX3W_INT(AUTOCIRCULATE_TRANSFER, acVideoQuarterSizeExpand, 2),
    KVX3W_BUFFER(AUTOCIRCULATE_TRANSFER, acHDMIAuxData, 0),
    KVX3W_RUN(AUTOCIRCULATE_TRANSFER, acPeerToPeerFlags, 4, 3),
    KVX3W_RECORD(AUTOCIRCULATE_TRANSFER, acRP188, kTimecode),
    KVX3W_INT(AUTOCIRCULATE_TRANSFER, acCrosspoint, 2),
    KVX3W_RECORD(AUTOCIRCULATE_TRANSFER, acTrailer, kTrailer),
};
// The transfer record is not in the macro list at the end; its two members are written out by hand
// so that they can be timed.
KVX3W_DESC(kTransfer, kTransferFields);

// ---- Older untagged records ---------------------------------------------------------------

constexpr Field kLegacyStatusFields[] = {
    KVX3W_RUN(AUTOCIRCULATE_STATUS_STRUCT, channelSpec, 2, 2),
    KVX3W_RUN(AUTOCIRCULATE_STATUS_STRUCT, startFrame, 4, 3),
    KVX3W_RUN(AUTOCIRCULATE_STATUS_STRUCT, rdtscStartTime, 8, 4),
    KVX3W_RUN(AUTOCIRCULATE_STATUS_STRUCT, framesProcessed, 4, 3),
    KVX3W_RUN(AUTOCIRCULATE_STATUS_STRUCT, bWithAudio, 1, 7),
};
// There is no header or trailer, so nothing in these bytes says which record they are. A receiver
// has to know that beforehand, as the command record does from its command number.
KVX3W_DESC(kLegacyStatus, kLegacyStatusFields);
constexpr Field kLegacyFrameStampFields[] = {
    KVX3W_INT(FRAME_STAMP_STRUCT, channelSpec, 2),
    KVX3W_INT(FRAME_STAMP_STRUCT, frameTime, 8),
    KVX3W_INT(FRAME_STAMP_STRUCT, frame, 4),
    KVX3W_INT(FRAME_STAMP_STRUCT, audioClockTimeStamp, 8),
    KVX3W_RUN(FRAME_STAMP_STRUCT, audioExpectedAddress, 4, 7),
    KVX3W_INT(FRAME_STAMP_STRUCT, currentTime, 8),
    KVX3W_INT(FRAME_STAMP_STRUCT, currentFrame, 4),
    KVX3W_RECORD(FRAME_STAMP_STRUCT, currentRP188, kLegacyTimecode),
    KVX3W_RUN(FRAME_STAMP_STRUCT, currentFrameTime, 8, 2),
    KVX3W_RUN(FRAME_STAMP_STRUCT, currentAudioExpectedAddress, 4, 6),
};
KVX3W_DESC(kLegacyFrameStamp, kLegacyFrameStampFields);

// Task list: its four words, the array address as a marker, then each task's type and the
// body words its type carries. Entries land in the receiver's own array, up to its capacity.
bool encodeTasks(const Field&, const uint8_t* record, Bytes& out)
{
    // The custom field of this record sits at offset 0, so the record pointer is the task list
    // itself and the Field argument is not needed.
    const auto& list = *reinterpret_cast<const AUTOCIRCULATE_TASK_STRUCT*>(record);
    for (uint32_t word : {list.taskVersion, list.taskSize, list.numTasks, list.maxTasks})
        kvx3wire::PutBE(word, 4, out);
    kvx3wire::PutBE(list.taskArray, 8, out);
    if (!list.taskArray || !list.numTasks)
        return true;
    const uint32_t* entries = reinterpret_cast<const uint32_t*>(list.taskArray);
    for (uint32_t t = 0; t < list.numTasks; ++t)
    {
        // Steps through memory by the full 55 words but sends just the used ones: a task of type 1
        // occupies 220 bytes in the array and 20 on the wire, one of type 3 takes 220 in both.
        const uint32_t* entry = entries + t * kTaskEntryWords;
        const size_t words = 1 + taskBodyWords(entry[0]);
        for (size_t w = 0; w < words; ++w)
            kvx3wire::PutBE(entry[w], 4, out);
    }
    return true;
}

// The receiver's taskArray pointer is left as it is; the address that arrives is used solely to
// tell whether entries follow. A list with more tasks than the array can take is still read to its
// end, and the result is false.
bool decodeTasks(const Field&, uint8_t* record, const Bytes& data, size_t& position)
{
    auto& list = *reinterpret_cast<AUTOCIRCULATE_TASK_STRUCT*>(record);
    // Has to be read before the loop below, which overwrites maxTasks with the sender's number.
    // Without an array the capacity is 0, so no entry is written through the null pointer.
    const uint32_t capacity = list.taskArray ? list.maxTasks : 0;
    uint32_t* entries = reinterpret_cast<uint32_t*>(list.taskArray);
    for (uint32_t* word : {&list.taskVersion, &list.taskSize, &list.numTasks, &list.maxTasks})
        *word = uint32_t(kvx3wire::GetBE(4, data, position));
    const uint64_t marker = kvx3wire::GetBE(8, data, position);
    if (!marker || !list.numTasks)
        return true;
    bool ok = true;
    for (uint32_t t = 0; t < list.numTasks; ++t)
    {
        // Entries beyond the capacity are read into this throwaway buffer so that position still
        // ends up behind the list, where the next record begins. With a capacity of 2 and three
        // tasks sent, the first two are stored, the third is dropped and ok becomes false.
        uint32_t scratch[kTaskEntryWords] = {};
        uint32_t* entry = t < capacity ? entries + t * kTaskEntryWords : scratch;
        ok = ok && t < capacity;
        entry[0] = uint32_t(kvx3wire::GetBE(4, data, position));
        // The type word just read decides how many words follow, so it must be read first. Body
        // words beyond that count keep what the receiver's entry held before.
        const size_t words = taskBodyWords(entry[0]);
        for (size_t w = 1; w <= words; ++w)
            entry[w] = uint32_t(kvx3wire::GetBE(4, data, position));
    }
    return ok;
}

// Must count exactly what encodeTasks writes. The fixed 24 bytes are four 4-byte words and the
// 8-byte address; one task of type 1 and one of type 3 add 20 and 220, which gives 264.
size_t measureTasks(const Field&, const uint8_t* record)
{
    const auto& list = *reinterpret_cast<const AUTOCIRCULATE_TASK_STRUCT*>(record);
    size_t bytes = 24;
    if (!list.taskArray)
        return bytes;
    const uint32_t* entries = reinterpret_cast<const uint32_t*>(list.taskArray);
    for (uint32_t t = 0; t < list.numTasks; ++t)
        bytes += 4 * (1 + taskBodyWords(entries[t * kTaskEntryWords]));
    return bytes;
}

constexpr kvx3wire::CustomPart kTaskPart{encodeTasks, decodeTasks, measureTasks};
constexpr Field kTaskFields[] = {kvx3wire::Custom(0, kTaskPart)};
KVX3W_DESC(kTasks, kTaskFields);

// Video or audio of the older transfer record: the size word (at the field's offset, the
// block's address 8 bytes before it), then the block's bytes when there is a block.
bool encodeSizedBlock(const Field& field, const uint8_t* record, Bytes& out)
{
    // The field offset names the size word, and the address is found 8 bytes before it. That
    // layout is a precondition of all three sized-block functions, and the assertions below hold
    // both users of them to it.
    const uint32_t size = memberAt<uint32_t>(record, field.offset);
    const uint64_t address = memberAt<uint64_t>(record, field.offset - 8u);
    kvx3wire::PutBE(size, 4, out);
    if (address && size)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(address);
        out.insert(out.end(), bytes, bytes + size);
    }
    return true;
}

// The bytes are checked to be there before anything is allocated. An existing block takes as
// many bytes as it held before; the rest is passed over.
bool decodeSizedBlock(const Field& field, uint8_t* record, const Bytes& data, size_t& position)
{
    // Both are references into the record, so assigning to them updates it directly. On entry the
    // address must be either zero or a real block of at least the stated size, which means a fresh
    // record has to be zeroed before it is decoded.
    uint32_t& size = memberAt<uint32_t>(record, field.offset);
    uint64_t& address = memberAt<uint64_t>(record, field.offset - 8u);
    // Kept before the next line replaces the size with the one from the wire, because it is the
    // limit for copying into an existing block.
    const uint32_t held = size;
    size = uint32_t(kvx3wire::GetBE(4, data, position));
    if (!size)
        return true;
    if (data.size() - position <= size)
        return false;
    uint32_t copied = size;
    if (!address)
    {
        // A block allocated here is handed over to the record through its address member. Whoever
        // holds the record afterwards has to release it with ORVUMemory::FreeAligned, as
        // decodeCommandTail does for a record it throws away.
        void* block = ORVUMemory::AllocateAligned(size, size_t(KVX3Buffer::DefaultPageSize()));
        if (!block)
            return false;
        address = reinterpret_cast<uint64_t>(block);
    }
    else
        copied = std::min(size, held);
    std::memcpy(reinterpret_cast<void*>(address), data.data() + position, copied);
    // Moves by the size sent, not by the number of bytes copied. If the block held 100 bytes and
    // 150 arrive, 100 are copied and position still advances by 150, so the next field is read
    // from the right place.
    position += size;
    return true;
}

// Agrees with encodeSizedBlock: 4 bytes for the size word, plus the block when there is an
// address. A 1000-byte block measures 1004.
size_t measureSizedBlock(const Field& field, const uint8_t* record)
{
    const uint32_t size = memberAt<uint32_t>(record, field.offset);
    return 4 + (memberAt<uint64_t>(record, field.offset - 8u) ? size : 0);
}

constexpr kvx3wire::CustomPart kSizedBlockPart{encodeSizedBlock, decodeSizedBlock, measureSizedBlock};
static_assert(offsetof(AUTOCIRCULATE_TRANSFER_STRUCT, videoBufferSize) ==
                  offsetof(AUTOCIRCULATE_TRANSFER_STRUCT, videoBuffer) + 8, "video address before its size");
static_assert(offsetof(AUTOCIRCULATE_TRANSFER_STRUCT, audioBufferSize) ==
                  offsetof(AUTOCIRCULATE_TRANSFER_STRUCT, audioBuffer) + 8, "audio address before its size");

// The block addresses are not sent. Each sized block puts its size and bytes in the middle of the
// message, so the fields after it have no fixed position on the wire and can be reached only by
// decoding in order.
constexpr Field kLegacyTransferFields[] = {
    KVX3W_INT(AUTOCIRCULATE_TRANSFER_STRUCT, channelSpec, 2),
    kvx3wire::Custom(offsetof(AUTOCIRCULATE_TRANSFER_STRUCT, videoBufferSize), kSizedBlockPart, true),
    KVX3W_INT(AUTOCIRCULATE_TRANSFER_STRUCT, videoDmaOffset, 4),
    kvx3wire::Custom(offsetof(AUTOCIRCULATE_TRANSFER_STRUCT, audioBufferSize), kSizedBlockPart, true),
    KVX3W_RUN(AUTOCIRCULATE_TRANSFER_STRUCT, audioStartSample, 4, 3),
    KVX3W_RECORD(AUTOCIRCULATE_TRANSFER_STRUCT, rp188, kLegacyTimecode),
    KVX3W_RUN(AUTOCIRCULATE_TRANSFER_STRUCT, desiredFrame, 4, 3),
    KVX3W_INT(AUTOCIRCULATE_TRANSFER_STRUCT, bDisableExtraAudioInfo, 1),
    KVX3W_RUN(AUTOCIRCULATE_TRANSFER_STRUCT, frameBufferFormat, 2, 2),
    KVX3W_RECORD(AUTOCIRCULATE_TRANSFER_STRUCT, vidProcInfo, kVidProc),
    KVX3W_ARRAY(AUTOCIRCULATE_TRANSFER_STRUCT, customAncInfo, 4, 7),
    KVX3W_INT(AUTOCIRCULATE_TRANSFER_STRUCT, videoNumSegments, 2),
};
KVX3W_DESC(kLegacyTransfer, kLegacyTransferFields);

// The command record's four pointer slots travel as numbers and only tell which nested
// records follow; those are decoded into the records the receiver's own slots point to.
struct NestedPart
{
    // Index into the values pvVal1 to pvVal4, counted from 0.
    size_t slot;  // 0-3
    const RecordDesc* desc;
    // Size of the structure that desc describes, needed to make a temporary record when the
    // receiver has none. It must belong to the same type as desc, or decoding would write past the
    // buffer.
    size_t scratchBytes;
};

// The nested records a command carries, in wire order.
size_t nestedParts(uint32_t command, NestedPart (&parts)[2])
{
    // Sender and receiver both use this table, so they agree on what follows the slots without any
    // tag on the wire. For command 13 a frame stamp from slot 0 comes first and a task list from
    // slot 1 second. A command without nested records returns 0 and leaves parts unset, so callers
    // must not look beyond the returned count. At most two parts fit the array.
    switch (command)
    {
    case 4: parts[0] = {0, &kLegacyStatus, sizeof(AUTOCIRCULATE_STATUS_STRUCT)}; return 1;
    case 5: parts[0] = {0, &kLegacyFrameStamp, sizeof(FRAME_STAMP_STRUCT)}; return 1;
    case 13:
        parts[0] = {0, &kLegacyFrameStamp, sizeof(FRAME_STAMP_STRUCT)};
        parts[1] = {1, &kTasks, sizeof(AUTOCIRCULATE_TASK_STRUCT)};
        return 2;
    case 8: parts[0] = {0, &kLegacyTransfer, sizeof(AUTOCIRCULATE_TRANSFER_STRUCT)}; return 1;
    default: return 0;
    }
}

bool encodeCommandTail(const Field&, const uint8_t* record, Bytes& out)
{
    const auto& command = *reinterpret_cast<const AUTOCIRCULATE_DATA*>(record);
    const uint64_t slots[4] = {command.pvVal1, command.pvVal2, command.pvVal3, command.pvVal4};
    for (uint64_t slot : slots)
        kvx3wire::PutBE(slot, 8, out);
    NestedPart parts[2];
    bool ok = true;
    // Encode stands before "&& ok" so that a failed first part does not keep the second from being
    // written. A zero slot adds nothing, and the receiver sees that zero and skips the part as
    // well.
    for (size_t i = 0, n = nestedParts(command.eCommand, parts); i < n; ++i)
        if (slots[parts[i].slot])
            ok = kvx3wire::Encode(*parts[i].desc, reinterpret_cast<const void*>(slots[parts[i].slot]), out) && ok;
    return ok;
}

bool decodeCommandTail(const Field&, uint8_t* record, const Bytes& data, size_t& position)
{
    // The command number read here is already the sender's, because eCommand comes before this
    // part in the field list. The four slots still hold the receiver's own pointers, and this
    // function does not overwrite them.
    const auto& command = *reinterpret_cast<const AUTOCIRCULATE_DATA*>(record);
    uint64_t sent[4];
    for (uint64_t& slot : sent)
        slot = kvx3wire::GetBE(8, data, position);
    const uint64_t own[4] = {command.pvVal1, command.pvVal2, command.pvVal3, command.pvVal4};
    NestedPart parts[2];
    bool ok = true;
    for (size_t i = 0, n = nestedParts(command.eCommand, parts); i < n; ++i)
    {
        // Presence is decided by the sender's slot and the destination by the receiver's. Using
        // the receiver's slot for both would leave the bytes of a nested record unread and
        // misplace everything after them.
        if (!sent[parts[i].slot])
            continue;
        if (own[parts[i].slot])
        {
            ok = kvx3wire::Decode(*parts[i].desc, reinterpret_cast<void*>(own[parts[i].slot]), data, position) && ok;
            continue;
        }
        // Nowhere to put it: read it past and report the loss.
        std::vector<uint8_t> scratch(parts[i].scratchBytes, 0);
        // The zeroed buffer matters here: null block addresses make a transfer allocate its own
        // blocks, and a null task array gives a capacity of 0, so tasks are read past. The return
        // value is not needed, since the part counts as lost either way.
        kvx3wire::Decode(*parts[i].desc, scratch.data(), data, position);
        // Of the nested records, the older transfer is the one whose decoding allocates memory.
        // The scratch vector frees just the structure, so the video and audio blocks have to be
        // released separately.
        if (parts[i].desc == &kLegacyTransfer)
        {
            const auto& transfer = *reinterpret_cast<const AUTOCIRCULATE_TRANSFER_STRUCT*>(scratch.data());
            ORVUMemory::FreeAligned(reinterpret_cast<void*>(transfer.videoBuffer));
            ORVUMemory::FreeAligned(reinterpret_cast<void*>(transfer.audioBuffer));
        }
        ok = false;
    }
    return ok;
}

size_t measureCommandTail(const Field&, const uint8_t* record)
{
    const auto& command = *reinterpret_cast<const AUTOCIRCULATE_DATA*>(record);
    const uint64_t slots[4] = {command.pvVal1, command.pvVal2, command.pvVal3, command.pvVal4};
    NestedPart parts[2];
    // The four 8-byte slots are sent for each command, even when they are zero. For command 4 with
    // a status record in slot 0, the measured size of that record is added to these 32 bytes.
    size_t bytes = 32;
    for (size_t i = 0, n = nestedParts(command.eCommand, parts); i < n; ++i)
        if (slots[parts[i].slot])
            bytes += kvx3wire::Measure(*parts[i].desc, reinterpret_cast<const void*>(slots[parts[i].slot]));
    return bytes;
}

constexpr kvx3wire::CustomPart kCommandTailPart{encodeCommandTail, decodeCommandTail, measureCommandTail};
// The tail has to stay behind eCommand, since decodeCommandTail picks the nested records by the
// command number already stored in the record.
constexpr Field kCommandFields[] = {
    KVX3W_RUN(AUTOCIRCULATE_DATA, eCommand, 2, 2),
    KVX3W_RUN(AUTOCIRCULATE_DATA, lVal1, 4, 6),
    KVX3W_RUN(AUTOCIRCULATE_DATA, bVal1, 1, 8),
    kvx3wire::Custom(offsetof(AUTOCIRCULATE_DATA, pvVal1), kCommandTailPart),
};
KVX3W_DESC(kCommand, kCommandFields);

// Debug statistics keys of transfer encoding and decoding.
constexpr uint32_t kStatKeyTransferEncode = 24;
constexpr uint32_t kStatKeyTransferDecode = 25;

}  // namespace

// Both members are built from one descriptor, so the two directions follow the same field order.
// Decoding can fail in two ways, by returning false or by an exception on short data, and a caller
// has to be ready for both. The record may be partly filled by then.
#define KVX3_WIRE_RECORD(Type, desc)                                                             \
    bool Type::RPCEncode(std::vector<uint8_t>& out) const                                       \
    {                                                                                            \
        return kvx3wire::EncodeMessage(desc, this, out);                                        \
    }                                                                                            \
    bool Type::RPCDecode(const std::vector<uint8_t>& data, size_t& position)                    \
    {                                                                                            \
        return kvx3wire::Decode(desc, this, data, position);                                    \
    }

KVX3_WIRE_RECORD(KVX3_HEADER, kHeader)
KVX3_WIRE_RECORD(KVX3_TRAILER, kTrailer)
KVX3_WIRE_RECORD(KVX3Buffer, kBuffer)
KVX3_WIRE_RECORD(KVX3_RP188, kTimecode)
KVX3_WIRE_RECORD(RP188_STRUCT, kLegacyTimecode)
KVX3_WIRE_RECORD(KVX3SegmentedDMAInfo, kSegmented)
KVX3_WIRE_RECORD(KVX3ColorCorrectionData, kColorCorrection)
KVX3_WIRE_RECORD(AutoCircVidProcInfo, kVidProc)
KVX3_WIRE_RECORD(KVX3GetRegisters, kGetRegisters)
KVX3_WIRE_RECORD(KVX3SetRegisters, kSetRegisters)
KVX3_WIRE_RECORD(KVX3BankSelGetSetRegs, kBank)
KVX3_WIRE_RECORD(KVX3Bitstream, kBitstream)
KVX3_WIRE_RECORD(AUTOCIRCULATE_STATUS, kStatus)
KVX3_WIRE_RECORD(FRAME_STAMP, kFrameStamp)
KVX3_WIRE_RECORD(AUTOCIRCULATE_TRANSFER_STATUS, kTransferStatus)
KVX3_WIRE_RECORD(AUTOCIRCULATE_STATUS_STRUCT, kLegacyStatus)
KVX3_WIRE_RECORD(FRAME_STAMP_STRUCT, kLegacyFrameStamp)
KVX3_WIRE_RECORD(AUTOCIRCULATE_TASK_STRUCT, kTasks)
KVX3_WIRE_RECORD(AUTOCIRCULATE_TRANSFER_STRUCT, kLegacyTransfer)
KVX3_WIRE_RECORD(AUTOCIRCULATE_DATA, kCommand)

bool AUTOCIRCULATE_TRANSFER::RPCEncode(std::vector<uint8_t>& out) const
{
    // Timing covers the whole message, nested records and buffers included. Start and stop must
    // use the same key.
    ORVUDebug::StatTimerStart(kStatKeyTransferEncode);
    const bool ok = kvx3wire::EncodeMessage(kTransfer, this, out);
    ORVUDebug::StatTimerStop(kStatKeyTransferEncode);
    return ok;
}

bool AUTOCIRCULATE_TRANSFER::RPCDecode(const std::vector<uint8_t>& data, size_t& position)
{
    ORVUDebug::StatTimerStart(kStatKeyTransferDecode);
    // The timer stops also when short data ends decoding with an exception.
    struct StopTimer
    {
        // A destructor does the stopping because the return expression below runs the decoder
        // while this object is alive. The timer therefore ends after decoding, on a normal return
        // as well as when the stack unwinds.
        ~StopTimer() { ORVUDebug::StatTimerStop(kStatKeyTransferDecode); }
    } stop;
    return kvx3wire::Decode(kTransfer, this, data, position);
}

#undef KVX3_WIRE_RECORD
