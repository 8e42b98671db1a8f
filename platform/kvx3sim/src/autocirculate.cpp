#include "autocirculate.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "clock.h"
#include "dma.h"
#include "framecapture.h"
#include "fullio.h"
#include "hostmemory.h"
#include "memorystamps.h"
#include "inputtimecodes.h"
#include "records.h"

namespace kvx3sim {

namespace {

enum : uint32_t {
    kDisabled = 0,
    kInit = 1,
    kStarting = 2,
    kPaused = 3,
    kStopping = 4,
    kRunning = 5,
    kStartingAtTime = 6,
};

enum : uint32_t {
    kCmdInit = 0,
    kCmdStart = 1,
    kCmdStop = 2,
    kCmdPauseResume = 3,
    kCmdFlush = 6,
    kCmdPreRoll = 7,
    kCmdAbort = 9,
    kCmdStartAtTime = 10,
    kCmdSetActiveFrame = 15,
};

constexpr int32_t kMaxFrame = 511;
constexpr uint32_t kNoAudioSystem = 8;
constexpr uint32_t kAncField1OffsetRegister = 10392;
constexpr uint32_t kAncField2OffsetRegister = 10393;
constexpr uint32_t kQuadControlRegister = 267;
// Each audio system owns an 8 MiB block counted down from the top of card memory: playout
// audio in its first 4 MiB, captured audio in the 4 MiB after.
constexpr uint64_t kAudioBlockBytes = 0x800000;
constexpr uint32_t kAudioPartBytes = 0x400000;

bool IsOutputCrosspoint(uint32_t x) {
    return x == 0 || x == 1 || x == 6 || x == 7 || (x >= 10 && x <= 13);
}

// The channel (0-7) of a ring crosspoint.
uint32_t ChannelOf(uint32_t x) {
    static constexpr uint8_t kChannels[kNumRingCrosspoints] = {0, 1, 0, 1, 8, 8, 2, 3, 2, 3,
                                                                4, 5, 6, 7, 4, 5, 6, 7};
    return kChannels[x];
}

std::string RingsPath(BoardFiles& board) { return board.folder() + "/autocirc"; }

AutoCirculateRings Load(BoardFiles& board) {
    AutoCirculateRings rings;
    std::memset(&rings, 0, sizeof rings);
    for (Ring& r : rings.rings)
        r.audioSystem = kNoAudioSystem;
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(RingsPath(board), bytes, sizeof rings) == 0 && bytes.size() == sizeof rings)
        std::memcpy(&rings, bytes.data(), sizeof rings);
    return rings;
}

int Save(BoardFiles& board, const AutoCirculateRings& rings) {
    return WriteFileAtomically(RingsPath(board), &rings, sizeof rings);
}

uint32_t FrameCount(const Ring& r) { return static_cast<uint32_t>(r.endFrame - r.startFrame + 1); }

bool Armed(const Ring& r) { return r.state != kDisabled && r.state != kStopping; }

// One frame time of the ring: output rings play the next waiting frame (or repeat the one on
// air, counted as a drop); input rings capture into the next free frame (or drop when full).
void AdvanceOneFrame(Ring& r, bool output, int64_t now) {
    const uint32_t count = FrameCount(r);
    r.frameNs = now;
    if (output) {
        if (r.level == 0) {
            ++r.framesDropped;
            return;
        }
        r.activeFrame = r.startFrame + static_cast<int32_t>((r.head + count - r.level) % count);
        --r.level;
        ++r.framesProcessed;
        return;
    }
    if (r.level + 1 >= count) {
        ++r.framesDropped;
        return;
    }
    r.activeFrame = r.startFrame + static_cast<int32_t>((r.head + r.level) % count);
    ++r.level;
    ++r.framesProcessed;
}

// Brings a ring up to the clock: one step per field-0 tick passed since it last looked.
void Advance(BoardFiles& board, AutoCirculateRings& rings, uint32_t crosspoint, int64_t now) {
    Ring& r = rings.rings[crosspoint];
    const SharedState& s = board.state();
    const uint64_t ticks = TotalTicks(s, now);
    const uint32_t fields = RateFromFormatRegister(board.regs()[kRegGlobalControl]).fieldsPerFrame == 2 ? 2 : 1;
    uint64_t frames = ticks > r.lastTick ? ticks / fields - r.lastTick / fields : 0;
    r.lastTick = ticks;
    while (frames > 0) {
        switch (r.state) {
        case kStarting:
            r.state = kRunning;
            r.startNs = now;
            --frames;
            continue;
        case kStartingAtTime:
            if (static_cast<uint64_t>(now) < r.startAt)
                return;
            r.state = kRunning;
            r.startNs = now;
            --frames;
            continue;
        case kStopping:
            r.state = kDisabled;
            return;
        case kRunning: {
            // Beyond two trips round the ring only the counters move.
            const uint64_t limit = 2ull * FrameCount(r);
            if (frames > limit) {
                const uint64_t skipped = frames - limit;
                if (IsOutputCrosspoint(crosspoint))
                    r.framesDropped += static_cast<uint32_t>(skipped > r.level ? skipped - r.level : 0);
                else
                    r.framesDropped += static_cast<uint32_t>(skipped);
                frames = limit;
            }
            AdvanceOneFrame(r, IsOutputCrosspoint(crosspoint), now);
            --frames;
            continue;
        }
        default:
            return;
        }
    }
}

// Loads the rings, brings them all up to the clock and gives them to `work`; saved afterwards
// when `work` answers 0.
template <typename Work> int WithRings(BoardFiles& board, Work work) {
    AutoCirculateRings rings = Load(board);
    const int64_t now = NowNs();
    for (uint32_t x = 0; x < kNumRingCrosspoints; ++x)
        if (IsRingCrosspoint(x))
            Advance(board, rings, x, now);
    const int rc = work(rings, now);
    if (rc != 0)
        return rc;
    return Save(board, rings);
}

int InitRing(Ring& r, const uint8_t* record, uint32_t crosspoint, BoardFiles& board, uint64_t ticks) {
    if (r.state != kDisabled)
        return EBUSY;
    const int32_t start = static_cast<int32_t>(U32At(record, 8));
    const int32_t end = static_cast<int32_t>(U32At(record, 12));
    if (start < 0 || end <= start || end > kMaxFrame)
        return EINVAL;
    if (static_cast<uint64_t>(end + 1) * RingFrameBytes(board, crosspoint) > kMemoryBytes)
        return EINVAL;
    std::memset(&r, 0, sizeof r);
    r.state = kInit;
    r.startFrame = start;
    r.endFrame = end;
    r.activeFrame = start;
    r.audioSystem = U32At(record, 16);
    r.numChannels = U32At(record, 20);
    r.value6 = U32At(record, 28);
    std::memcpy(r.flags, record + 32, 8);
    r.lastTick = ticks;
    return 0;
}

uint32_t AudioSystemOf(const Ring& r) { return r.audioSystem & 0xFFFF; }

int64_t Ticks100ns(int64_t ns) { return ns / 100; }

// Flag byte 2 of the init: RP188 time codes with each frame.
constexpr uint32_t kFlagRP188 = 1;

// An input ring's frame stamp carries the inputs' time codes when its init asked for them, and
// none otherwise; `buffer` is the stamp's time code buffer.
int PutRingTimecodes(BoardFiles& board, const Ring& r, const HostBuffer& buffer) {
    return PutInputTimecodes(r.flags[kFlagRP188] ? ReadInputTimecodes(board) : NoInputTimecodes(), buffer);
}

}  // namespace

// The squares bit of the channel's half (register 267 bit 3 or 12) or the TSI bit of its pair
// (bits 20-23) puts the frame store in quad mode.
uint64_t RingFrameBytes(BoardFiles& board, uint32_t crosspoint) {
    const uint32_t channel = IsRingCrosspoint(crosspoint) ? ChannelOf(crosspoint) : 0;
    const uint32_t control = board.regs()[kQuadControlRegister];
    const uint32_t squaresBit = channel < 4 ? 3 : 12;
    const bool quad = ((control >> squaresBit) & 1) || ((control >> (20 + channel / 2)) & 1);
    return FrameBytes(board) * (quad ? 4 : 1);
}

bool IsRingCrosspoint(uint32_t crosspoint) {
    return crosspoint <= 3 || (crosspoint >= 6 && crosspoint <= 17);
}

int AutoCirculateControl(HookContext& ctx, const uint8_t* record) {
    const uint32_t command = U32At(record, 0);
    const uint32_t crosspoint = U32At(record, 4);
    if (!IsRingCrosspoint(crosspoint))
        return EINVAL;
    BoardLock lock(ctx.board);
    const uint64_t ticks = TotalTicks(ctx.board.state(), NowNs());
    return WithRings(ctx.board, [&](AutoCirculateRings& rings, int64_t now) -> int {
        Ring& r = rings.rings[crosspoint];
        const bool output = IsOutputCrosspoint(crosspoint);
        switch (command) {
        case kCmdInit:
            return InitRing(r, record, crosspoint, ctx.board, ticks);
        case kCmdStart:
            if (r.state != kInit)
                return EINVAL;
            r.state = kStarting;
            return 0;
        case kCmdStartAtTime:
            if (r.state != kInit)
                return EINVAL;
            r.state = kStartingAtTime;
            r.startAt = (static_cast<uint64_t>(U32At(record, 8)) << 32) | U32At(record, 12);
            return 0;
        case kCmdStop:
            if (r.state == kDisabled || r.state == kStopping)
                return 0;
            if (rings.stopIgnored && r.state == kRunning)
                return 0;
            // A ring that never ran has nothing on air to finish.
            r.state = r.state == kInit ? kDisabled : kStopping;
            return 0;
        case kCmdAbort:
            std::memset(&r, 0, sizeof r);
            r.audioSystem = kNoAudioSystem;
            return 0;
        case kCmdPauseResume:
            if (record[32] == 0) {
                if (r.state != kRunning && r.state != kStarting)
                    return EINVAL;
                r.state = kPaused;
            } else {
                if (r.state != kPaused)
                    return EINVAL;
                r.state = kRunning;
                if (record[33])
                    r.framesDropped = 0;
            }
            return 0;
        case kCmdFlush:
            if (!Armed(r))
                return EINVAL;
            // Output: the frames queued before the head go; input: those waiting from the head.
            r.head = (output ? r.head + FrameCount(r) - r.level : r.head + r.level) % FrameCount(r);
            r.level = 0;
            if (record[32])
                r.framesDropped = 0;
            return 0;
        case kCmdPreRoll: {
            // Plays up to that many waiting frames at once.
            if (!Armed(r) || !output)
                return EINVAL;
            const uint32_t frames = U32At(record, 8);
            for (uint32_t i = 0; i < frames && r.level > 0; ++i)
                AdvanceOneFrame(r, true, now);
            return 0;
        }
        case kCmdSetActiveFrame: {
            const int32_t frame = static_cast<int32_t>(U32At(record, 8));
            if (!Armed(r) || frame < r.startFrame || frame > r.endFrame)
                return EINVAL;
            r.activeFrame = frame;
            r.head = static_cast<uint32_t>(frame - r.startFrame + 1) % FrameCount(r);
            r.level = 0;
            r.frameNs = now;
            return 0;
        }
        default:
            return EINVAL;
        }
    });
}

namespace {

// The status fields shared by "stat" (at 36) and the legacy status record (at 4).
void PutStatus(const Ring& r, uint8_t* p, size_t state, size_t times, size_t counters, int64_t now) {
    PutU32(p, state, r.state);
    PutU32(p, state + 4, static_cast<uint32_t>(r.startFrame));
    PutU32(p, state + 8, static_cast<uint32_t>(r.endFrame));
    PutU32(p, state + 12, static_cast<uint32_t>(r.activeFrame));
    PutU64(p, times, static_cast<uint64_t>(Ticks100ns(r.startNs)));
    PutU64(p, times + 8, 0);
    PutU64(p, times + 16, static_cast<uint64_t>(Ticks100ns(now)));
    PutU64(p, times + 24, 0);
    PutU32(p, counters, r.framesProcessed);
    PutU32(p, counters + 4, r.framesDropped);
    PutU32(p, counters + 8, r.level);
}

}  // namespace

// "stat": crosspoint @32 (4 and 5 carry no ring and read disabled); state @36, frames @40-48,
// times @56-80, counters @88-96, options @100, audio system @104.
int AutoCirculateStatusMessage(HookContext& ctx, uint8_t* m) {
    const uint32_t crosspoint = U32At(m, 32);
    if (crosspoint >= kNumRingCrosspoints)
        return EINVAL;
    BoardLock lock(ctx.board);
    return WithRings(ctx.board, [&](AutoCirculateRings& rings, int64_t now) -> int {
        const Ring& r = rings.rings[crosspoint];
        PutStatus(r, m, 36, 56, 88, now);
        static constexpr uint32_t kFlagOptions[8] = {0, 0x1, 0x4, 0x8, 0x10, 0x20, 0x40, 0x2};
        uint32_t options = r.value6 & 0x300;
        for (uint32_t i = 1; i < 8; ++i)
            if (r.flags[i])
                options |= kFlagOptions[i];
        if (r.state != kDisabled && !r.flags[0] && (r.audioSystem & ~0x70007u) == 0)
            options |= 0x80;  // an audio system without audio
        PutU32(m, 100, options);
        PutU32(m, 104, r.state == kDisabled ? kNoAudioSystem : r.audioSystem);
        return 0;
    });
}

// Legacy status record (80 bytes): crosspoint @0, state @4, frames @8-16, times @24-48,
// counters @56-64, flag bytes @68 (audio, RP188, format change, orientation change, colour
// correction, video processing, anc).
int AutoCirculateLegacyStatus(HookContext& ctx, uint8_t* record) {
    const uint32_t crosspoint = U32At(record, 0);
    if (crosspoint >= kNumRingCrosspoints)
        return EINVAL;
    BoardLock lock(ctx.board);
    return WithRings(ctx.board, [&](AutoCirculateRings& rings, int64_t now) -> int {
        const Ring& r = rings.rings[crosspoint];
        std::memset(record + 4, 0, 76);
        PutStatus(r, record, 4, 24, 56, now);
        std::memcpy(record + 68, r.flags, 7);
        return 0;
    });
}

namespace {

// The ring that a frame stamp of a channel describes: its running output ring, else its
// input ring.
int StampRing(const AutoCirculateRings& rings, uint32_t channel, uint32_t& crosspoint) {
    static constexpr uint8_t kOutputs[8] = {0, 1, 6, 7, 10, 11, 12, 13};
    static constexpr uint8_t kInputs[8] = {2, 3, 8, 9, 14, 15, 16, 17};
    if (channel > 7)
        return EINVAL;
    crosspoint = rings.rings[kOutputs[channel]].state != kDisabled ? kOutputs[channel] : kInputs[channel];
    return rings.rings[crosspoint].state == kDisabled ? EINVAL : 0;
}

}  // namespace

// "stmp": the channel @32 (frame time field) and requested frame @40 in; frame time @32,
// current time @112, current frame @120, current frame time @128, field @152, frame @176 out,
// and for an input ring the input time codes into the buffer @88.
int AutoCirculateFrameStampMessage(HookContext& ctx, uint8_t* m) {
    const uint64_t channel = U64At(m, 32);
    const uint32_t requested = U32At(m, 40);
    BoardLock lock(ctx.board);
    const uint64_t ticks = TotalTicks(ctx.board.state(), NowNs());
    return WithRings(ctx.board, [&](AutoCirculateRings& rings, int64_t now) -> int {
        uint32_t crosspoint = 0;
        if (channel > 7)
            return EINVAL;
        if (const int rc = StampRing(rings, static_cast<uint32_t>(channel), crosspoint))
            return rc;
        const Ring& r = rings.rings[crosspoint];
        if (!IsOutputCrosspoint(crosspoint))
            if (const int rc = PutRingTimecodes(ctx.board, r, BufferAt(m, 88)))
                return rc;
        PutU64(m, 32, static_cast<uint64_t>(Ticks100ns(r.frameNs)));
        PutU64(m, 112, static_cast<uint64_t>(Ticks100ns(now)));
        PutU32(m, 120, static_cast<uint32_t>(r.activeFrame));
        PutU64(m, 128, static_cast<uint64_t>(Ticks100ns(r.frameNs)));
        PutU32(m, 152, static_cast<uint32_t>(ticks & 1));
        PutU32(m, 176, requested);
        return 0;
    });
}

// Legacy frame stamp (168 bytes): crosspoint @0, frame @16 in; frame time @8, current time
// @64, current frame @72, current frame time @88, field @112 out.
int AutoCirculateLegacyFrameStamp(HookContext& ctx, uint8_t* record) {
    const uint32_t crosspoint = U32At(record, 0);
    if (!IsRingCrosspoint(crosspoint))
        return EINVAL;
    BoardLock lock(ctx.board);
    const uint64_t ticks = TotalTicks(ctx.board.state(), NowNs());
    return WithRings(ctx.board, [&](AutoCirculateRings& rings, int64_t now) -> int {
        const Ring& r = rings.rings[crosspoint];
        if (r.state == kDisabled)
            return EINVAL;
        PutU64(record, 8, static_cast<uint64_t>(Ticks100ns(r.frameNs)));
        PutU64(record, 64, static_cast<uint64_t>(Ticks100ns(now)));
        PutU32(record, 72, static_cast<uint32_t>(r.activeFrame));
        PutU64(record, 88, static_cast<uint64_t>(Ticks100ns(r.frameNs)));
        PutU32(record, 112, static_cast<uint32_t>(ticks & 1));
        return 0;
    });
}

namespace {

// Moves `bytes` between host memory and card memory at `card`; the card range was checked.
int MoveBytes(BoardFiles& board, bool toCard, uint64_t host, uint64_t card, uint64_t bytes) {
    if (bytes == 0)
        return 0;
    uint8_t* local = board.memory() + card;
    if (!toCard)
        return WriteHost(host, local, bytes);
    const int rc = ReadHost(host, local, bytes);
    NoteMemoryWritten(board, card, card + bytes);
    return rc;
}

// Video of the transfer: whole buffer at the DMA offset @440, or the segments @444 (count,
// bytes per row, host pitch, card pitch). The video must lie within the ring frame.
int MoveVideo(BoardFiles& board, const uint8_t* m, bool toCard, uint64_t frameStart, uint64_t frameBytes) {
    const HostBuffer video = BufferAt(m, 32);
    if (video.bytes == 0)
        return 0;
    if (video.address == 0)
        return EINVAL;
    const uint64_t offset = U32At(m, 440);
    const uint32_t segments = U32At(m, 444);
    if (segments > 1) {
        const uint64_t row = U32At(m, 448), hostPitch = U32At(m, 452), cardPitch = U32At(m, 456);
        if (row == 0 || (segments - 1) * hostPitch + row > video.bytes ||
            offset + (segments - 1) * cardPitch + row > frameBytes)
            return EINVAL;
        const StridedCopy copy{board.memory() + frameStart + offset, video.address, cardPitch, hostPitch,
                               segments, row};
        if (!toCard)
            return WriteHostStrided(copy);
        const int rc = ReadHostStrided(copy);
        NoteMemoryWritten(board, frameStart + offset, frameStart + offset + (segments - 1) * cardPitch + row);
        return rc;
    }
    if (offset + video.bytes > frameBytes)
        return EINVAL;
    return MoveBytes(board, toCard, video.address, frameStart + offset, video.bytes);
}

// Anc of the transfer: field 1 @80 and field 2 @104 to or from the frame's anc regions (their
// starts held as distances from the frame's end in 10392 and 10393), clipped at the region.
int MoveAnc(BoardFiles& board, uint8_t* m, bool toCard, uint64_t frameStart, uint64_t frameBytes) {
    const uint32_t f1 = board.vregs()[kAncField1OffsetRegister - kFirstVirtualRegister];
    const uint32_t f2 = board.vregs()[kAncField2OffsetRegister - kFirstVirtualRegister];
    const uint64_t frameEnd = frameStart + frameBytes;
    struct Field {
        size_t buffer;
        size_t sizeOut;
        uint64_t start;
        uint64_t size;
    };
    const Field fields[2] = {
        {80, 416, frameEnd - f1, f1 > f2 && f1 <= frameBytes ? uint64_t{f1} - f2 : 0},
        {104, 420, frameEnd - f2, f2 <= frameBytes ? uint64_t{f2} : 0},
    };
    for (const Field& field : fields) {
        const HostBuffer buffer = BufferAt(m, field.buffer);
        const uint64_t bytes = buffer.address ? (buffer.bytes < field.size ? buffer.bytes : field.size) : 0;
        if (const int rc = MoveBytes(board, toCard, buffer.address, field.start, bytes))
            return rc;
        PutU32(m, field.sizeOut, static_cast<uint32_t>(bytes));
    }
    return 0;
}

// Audio of the transfer (@56): to the playout part of the ring's audio system block, or from its
// capture part, continuing where the last transfer ended.
int MoveAudio(BoardFiles& board, uint8_t* m, bool toCard, Ring& r) {
    const HostBuffer audio = BufferAt(m, 56);
    PutU32(m, 408, 0);
    PutU32(m, 412, 0);
    const uint32_t system = AudioSystemOf(r);
    if (audio.bytes == 0 || audio.address == 0 || system >= kNoAudioSystem)
        return 0;
    if (audio.bytes % 4 || audio.bytes > kAudioPartBytes)
        return EINVAL;
    const uint64_t block = kMemoryBytes - (system + 1) * kAudioBlockBytes + (toCard ? 0 : kAudioPartBytes);
    const uint32_t offset = r.audioOffset % kAudioPartBytes;
    const uint32_t first = kAudioPartBytes - offset < audio.bytes ? kAudioPartBytes - offset : audio.bytes;
    if (const int rc = MoveBytes(board, toCard, audio.address, block + offset, first))
        return rc;
    if (const int rc = MoveBytes(board, toCard, audio.address + first, block, audio.bytes - first))
        return rc;
    const uint32_t bytesPerSample = 4 * (r.numChannels ? r.numChannels : 1);
    PutU32(m, 408, audio.bytes);
    PutU32(m, 412, offset / bytesPerSample);
    r.audioOffset = (offset + audio.bytes) % kAudioPartBytes;
    return 0;
}

}  // namespace

// "xfer": crosspoint @584. Output rings take the frame after the last one queued; input rings
// give the oldest frame captured, with the input time codes in the buffer of the status's frame
// stamp (@296). The transfer status @152 reports the ring afterwards.
int AutoCirculateTransferMessage(HookContext& ctx, uint8_t* m) {
    const uint32_t crosspoint = U32At(m, 584);
    if (!IsRingCrosspoint(crosspoint))
        return EINVAL;
    // An input ring's frame read: the frame buffer 1 captures noted so far are written first.
    if (!IsOutputCrosspoint(crosspoint))
        CompleteFrameCaptures(ctx.board, 0, kMemoryBytes);
    BoardLock lock(ctx.board);
    return WithRings(ctx.board, [&](AutoCirculateRings& rings, int64_t now) -> int {
        Ring& r = rings.rings[crosspoint];
        if (!Armed(r))
            return EINVAL;
        const bool output = IsOutputCrosspoint(crosspoint);
        const uint32_t count = FrameCount(r);
        if (output ? r.level + 1 >= count : r.level == 0)
            return EAGAIN;  // no free frame to fill / nothing captured yet
        const int32_t frame = r.startFrame + static_cast<int32_t>(r.head);
        const uint64_t frameBytes = RingFrameBytes(ctx.board, crosspoint);
        const uint64_t frameStart = static_cast<uint64_t>(frame) * frameBytes;
        if (const int rc = MoveVideo(ctx.board, m, output, frameStart, frameBytes))
            return rc;
        if (const int rc = MoveAnc(ctx.board, m, output, frameStart, frameBytes))
            return rc;
        if (const int rc = MoveAudio(ctx.board, m, output, r))
            return rc;
        if (!output)
            if (const int rc = PutRingTimecodes(ctx.board, r, BufferAt(m, 296)))
                return rc;
        r.head = (r.head + 1) % count;
        if (output)
            ++r.level;
        else
            --r.level;
        PutU32(m, 184, r.state);
        PutU32(m, 188, static_cast<uint32_t>(frame));
        PutU32(m, 192, r.level);
        PutU32(m, 196, r.framesProcessed);
        PutU32(m, 200, r.framesDropped);
        // The frame stamp of the status (@208): frame time, current time and frame, the frame.
        PutU64(m, 240, static_cast<uint64_t>(Ticks100ns(r.frameNs)));
        PutU64(m, 320, static_cast<uint64_t>(Ticks100ns(now)));
        PutU32(m, 328, static_cast<uint32_t>(r.activeFrame));
        PutU32(m, 384, static_cast<uint32_t>(frame));
        return 0;
    });
}

int SetStopIgnored(BoardFiles& board, bool ignored) {
    BoardLock lock(board);
    return WithRings(board, [&](AutoCirculateRings& rings, int64_t) -> int {
        rings.stopIgnored = ignored ? 1 : 0;
        return 0;
    });
}

Ring RingNow(BoardFiles& board, uint32_t crosspoint) {
    Ring out;
    std::memset(&out, 0, sizeof out);
    out.audioSystem = kNoAudioSystem;
    if (!IsRingCrosspoint(crosspoint))
        return out;
    BoardLock lock(board);
    WithRings(board, [&](AutoCirculateRings& rings, int64_t) -> int {
        out = rings.rings[crosspoint];
        return 0;
    });
    return out;
}

}  // namespace kvx3sim
