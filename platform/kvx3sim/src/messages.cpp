/*
 * Answers driver messages from one table that gives each type its exact size, trailer position and
 * handler. CheckedMessageSize judges the header alone; HandleMessage then checks type, size and
 * trailer tag of the whole message and runs the handler. Handlers take arguments from fixed
 * offsets, and small answers go back into the message itself. Those defined here copy the caller's
 * buffers outside the board lock and hold it just while they use registers or shared state.
 */
#include "messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "autocirculate.h"
#include "clock.h"
#include "dynamicdesign.h"
#include "fullio.h"
#include "hostmemory.h"
#include "records.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kHeaderTag = FourCC("KVX3");
constexpr uint32_t kTrailerTag = FourCC("kvx3");
// Both limits bound memory taken on a caller's word: a full register list is 4 MiB, a blob or
// bitstream 64 MiB.
constexpr uint32_t kMaxListEntries = 1u << 20;
constexpr uint32_t kMaxBlobBytes = 64u << 20;

using Handler = int (*)(HookContext& ctx, uint8_t* m);

int RegisterList(HookContext& ctx, uint8_t* m);
int RegisterWrites(HookContext& ctx, uint8_t* m);
int BankSelect(HookContext& ctx, uint8_t* m);
int VirtualData(HookContext& ctx, uint8_t* m);
int Recorded(HookContext&, uint8_t*) { return 0; }
int Bitstream(HookContext& ctx, uint8_t* m);
int SdiStatistics(HookContext& ctx, uint8_t* m);

struct MessageType {
    uint32_t type;
    uint32_t size;
    uint32_t trailerFromEnd;  // 12 where 4 bytes of padding follow the trailer
    bool touchesRegisters;
    Handler handler;
};

const MessageType kMessageTypes[] = {
    {FourCC("regR"), 128, 8, true, RegisterList},
    {FourCC("regW"), 104, 8, true, RegisterWrites},
    {FourCC("bnkS"), 96, 8, true, BankSelect},
    {FourCC("vdat"), 72, 8, false, VirtualData},
    {FourCC("dblg"), 192, 8, false, Recorded},
    {FourCC("bflk"), 200, 8, false, Recorded},
    {FourCC("btst"), 264, 8, false, Bitstream},
    {FourCC("sdiS"), 64, 8, false, SdiStatistics},
    // auto-circulate rings
    {FourCC("stat"), 120, 12, false, AutoCirculateStatusMessage},
    {FourCC("xfer"), 600, 12, false, AutoCirculateTransferMessage},
    {FourCC("stmp"), 200, 8, false, AutoCirculateFrameStampMessage},
};

const MessageType* FindType(uint32_t type) {
    for (const MessageType& t : kMessageTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

// A buffer that holds at least `bytes`; an empty one is enough for 0 bytes.
bool BigEnough(const HostBuffer& b, uint64_t bytes) {
    return bytes == 0 || (b.address != 0 && b.bytes >= bytes);
}

// regR: numRegs @32, requested numbers @40; the board fills the good count @64, the good
// numbers @72 and their values @96.
int RegisterList(HookContext& ctx, uint8_t* m) {
    const uint32_t count = U32At(m, 32);
    const HostBuffer in = BufferAt(m, 40);
    const HostBuffer good = BufferAt(m, 72);
    const HostBuffer values = BufferAt(m, 96);
    const uint64_t bytes = uint64_t{count} * 4;
    if (count > kMaxListEntries || !BigEnough(in, bytes) || !BigEnough(good, bytes) ||
        !BigEnough(values, bytes))
        return EINVAL;
    std::vector<uint32_t> numbers(count);
    if (const int rc = ReadHost(in.address, numbers.data(), bytes))
        return rc;
    std::vector<uint32_t> goodNumbers;
    std::vector<uint32_t> goodValues;
    {
        // One lock hold covers the whole list, so other lock holders cannot change registers
        // between two of its reads.
        BoardLock lock(ctx.board);
        for (uint32_t reg : numbers) {
            uint32_t value = 0;
            // A register that cannot be read is left out rather than failing the message, and both
            // lists grow together so entry i of one belongs to entry i of the other: three asked
            // with the second refused gives two entries and a count of 2.
            if (ReadRegister(ctx, reg, 0xFFFFFFFF, 0, value) == 0) {
                goodNumbers.push_back(reg);
                goodValues.push_back(value);
            }
        }
    }
    if (const int rc = WriteHost(good.address, goodNumbers.data(), goodNumbers.size() * 4))
        return rc;
    if (const int rc = WriteHost(values.address, goodValues.data(), goodValues.size() * 4))
        return rc;
    PutU32(m, 64, static_cast<uint32_t>(goodNumbers.size()));
    return 0;
}

// regW: numRegs @32, register records @40 (16 bytes each), written in order; the failure
// count @64 and the failed records' indexes (u16) @72.
int RegisterWrites(HookContext& ctx, uint8_t* m) {
    const uint32_t count = U32At(m, 32);
    const HostBuffer in = BufferAt(m, 40);
    const HostBuffer bad = BufferAt(m, 72);
    // The cap of 0x10000 records keeps the highest index, 65535, within the 16 bits of a failure
    // entry.
    if (count > 0x10000 || !BigEnough(in, uint64_t{count} * 16) ||
        !BigEnough(bad, uint64_t{count} * 2))
        return EINVAL;
    std::vector<uint8_t> infos(size_t{count} * 16);
    if (const int rc = ReadHost(in.address, infos.data(), infos.size()))
        return rc;
    std::vector<uint16_t> failed;
    {
        BoardLock lock(ctx.board);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* r = infos.data() + size_t{i} * 16;
            // A refused write does not stop the later ones, and the message can still return 0;
            // the caller learns of it from the count and the indexes.
            if (WriteRegister(ctx, U32At(r, 0), U32At(r, 4), U32At(r, 8), U32At(r, 12)) != 0)
                failed.push_back(static_cast<uint16_t>(i));
        }
    }
    if (const int rc = WriteHost(bad.address, failed.data(), failed.size() * 2))
        return rc;
    PutU32(m, 64, static_cast<uint32_t>(failed.size()));
    return 0;
}

// bnkS: is-write @32, the bank-select record @40, the target record @64. The bank-select
// register is written, then the target is read or written in that bank.
int BankSelect(HookContext& ctx, uint8_t* m) {
    const bool writing = U32At(m, 32) != 0;
    const HostBuffer bankBuffer = BufferAt(m, 40);
    const HostBuffer targetBuffer = BufferAt(m, 64);
    if (!BigEnough(bankBuffer, 16) || !BigEnough(targetBuffer, 16))
        return EINVAL;
    uint8_t bank[16];
    uint8_t target[16];
    if (const int rc = ReadHost(bankBuffer.address, bank, 16))
        return rc;
    if (const int rc = ReadHost(targetBuffer.address, target, 16))
        return rc;
    const uint32_t reg = U32At(target, 0);
    const uint32_t mask = U32At(target, 8);
    const uint32_t shift = U32At(target, 12);
    // Checked before the bank register is written, so a refused shift changes nothing; shifting a
    // 32-bit value by 32 or more is undefined in C++.
    if (shift > 31)
        return EINVAL;
    {
        // Selecting the bank and using the target share one lock hold, so no other lock holder can
        // select another bank between them.
        BoardLock lock(ctx.board);
        if (const int rc = WriteRegister(ctx, U32At(bank, 0), U32At(bank, 4), U32At(bank, 8),
                                         U32At(bank, 12)))
            return rc;
        SharedState& s = ctx.board.state();
        BankEntry* entry = nullptr;
        // Banked values live in a table keyed by bank register, bank value and target register. A
        // write remembers a free entry but keeps scanning, because a match may sit further on and
        // must win, or the same key would be stored twice.
        for (BankEntry& e : s.banks) {
            if (e.used && e.bankRegister == U32At(bank, 0) && e.bank == U32At(bank, 4) &&
                e.reg == reg) {
                entry = &e;
                break;
            }
            if (!entry && !e.used && writing)
                entry = &e;
        }
        if (writing) {
            if (!entry)
                return ENOSPC;
            if (!entry->used)
                *entry = BankEntry{1, U32At(bank, 0), U32At(bank, 4), reg, 0, {}};
            entry->value = MaskedMerge(entry->value, U32At(target, 4), mask, shift);
            return 0;
        }
        // A bank and register not written before reads as 0, and the read claims no entry.
        const uint32_t stored = entry && entry->used && entry->reg == reg ? entry->value : 0;
        PutU32(target, 4, MaskedRead(stored, mask, shift));
    }
    return WriteHost(targetBuffer.address, target, 16);
}

std::string BlobPath(const BoardFiles& board, uint32_t tag) {
    char name[32];
    std::snprintf(name, sizeof name, "/vdata-%08x", tag);
    return board.folder() + name;
}

// vdat: tag @32, is-writing @36, data @40. Blobs are kept per tag in files of their own.
int VirtualData(HookContext& ctx, uint8_t* m) {
    const uint32_t tag = U32At(m, 32);
    const bool writing = U32At(m, 36) != 0;
    const HostBuffer data = BufferAt(m, 40);
    if (data.bytes > kMaxBlobBytes || (data.bytes && !data.address))
        return EINVAL;
    const std::string path = BlobPath(ctx.board, tag);
    std::vector<uint8_t> bytes(data.bytes);
    if (writing) {
        if (const int rc = ReadHost(data.address, bytes.data(), bytes.size()))
            return rc;
        return WriteFileAtomically(path, bytes.data(), bytes.size());
    }
    std::vector<uint8_t> blob;
    if (const int rc = ReadWholeFile(path, blob, kMaxBlobBytes))
        return rc;
    // A longer blob is cut to the caller's buffer; a shorter one leaves the buffer's tail as it
    // was, and the message carries no length back.
    return WriteHost(data.address, blob.data(), std::min<size_t>(blob.size(), data.bytes));
}

enum : uint32_t {
    kBitstreamWrite = 1,
    kBitstreamFresh = 2,
    // Two bits share this mask, and either or both count as one reset: flags 8, 16 and 24 each add
    // 1.
    kBitstreamReset = 8 | 16,
    kBitstreamStatus = 32,
    kBitstreamSuspend = 64,
    kBitstreamResume = 128,
    kBitstreamKnown = 1 | 2 | 4 | 8 | 16 | 32 | 64 | 128,
};

// btst: bitstream @32, flags @56, status registers @64 (32 words; six are answered).
int Bitstream(HookContext& ctx, uint8_t* m) {
    const HostBuffer data = BufferAt(m, 32);
    const uint32_t flags = U32At(m, 56);
    if (flags == 0 || (flags & ~kBitstreamKnown) || data.bytes > kMaxBlobBytes)
        return EINVAL;
    std::vector<uint8_t> bytes;
    if (flags & kBitstreamWrite) {
        if (!data.address || !data.bytes)
            return EINVAL;
        bytes.resize(data.bytes);
        if (const int rc = ReadHost(data.address, bytes.data(), bytes.size()))
            return rc;
        // The bytes reach the file before the shared state is touched, so a failed read or append
        // leaves counters and flags as they were.
        const std::string path = ctx.board.folder() + "/bitstream";
        if (const int rc = AppendFile(path, bytes.data(), bytes.size(), flags & kBitstreamFresh))
            return rc;
    }
    BoardLock lock(ctx.board);
    BitstreamState& b = ctx.board.state().bitstream;
    b.lastFlags = flags;
    if (flags & kBitstreamWrite) {
        DynamicBitstreamWritten(ctx, flags, bytes.data(), bytes.size());
        ++b.writes;
        // A fresh write restarts the total: 1000 bytes with flags 3, then 500 with flags 1, give
        // 1000 and then 1500.
        b.bytesStored = (flags & kBitstreamFresh ? 0 : b.bytesStored) + bytes.size();
    }
    if (flags & kBitstreamReset)
        ++b.resets;
    if (flags & (kBitstreamSuspend | kBitstreamResume))
        ++b.loads;
    if (flags & kBitstreamSuspend)
        b.suspended = 1;
    // Tested after suspend, so a message with both bits ends resumed, having counted one load.
    if (flags & kBitstreamResume)
        b.suspended = 0;
    if (flags & kBitstreamStatus) {
        ++b.statusQueries;
        // Built last, so the answer includes what this message itself changed; the byte total is
        // cut to its low 32 bits.
        const uint32_t words[6] = {b.lastFlags, static_cast<uint32_t>(b.bytesStored), b.writes,
                                   DynamicStatusWord(ctx), b.suspended, b.resets};
        for (uint32_t i = 0; i < 6; ++i)
            PutU32(m, 64 + 4 * i, words[i]);
    }
    return 0;
}

// sdiS: eight 32-byte input records @32, from the board's input signals.
int SdiStatistics(HookContext& ctx, uint8_t* m) {
    const HostBuffer out = BufferAt(m, 32);
    if (!BigEnough(out, 256))
        return EINVAL;
    uint8_t records[256] = {};
    {
        BoardLock lock(ctx.board);
        const SharedState& s = ctx.board.state();
        const uint64_t ticks = TotalTicks(s, NowNs());
        for (uint32_t i = 0; i < kNumInputs; ++i) {
            const InputSignal& in = s.inputs[i];
            uint8_t* r = records + 32 * i;
            // An absent input keeps zero ticks, and any lock or VPID state still stored for it is
            // not reported.
            if (in.present) {
                PutU64(r, 8, ticks);
                PutU64(r, 16, ticks);
            }
            r[24] = in.present ? 1 : 0;
            r[25] = in.present && in.locked ? 1 : 0;
            r[26] = in.present && in.vpidA ? 1 : 0;
            r[27] = in.present && in.vpidB ? 1 : 0;
        }
    }
    return WriteHost(out.address, records, sizeof records);
}

}  // namespace

uint32_t CheckedMessageSize(const uint8_t* header) {
    if (U32At(header, 0) != kHeaderTag)
        return 0;
    // Nothing past byte 19 of the header is read, so the size can be known before the rest of the
    // message is fetched.
    const MessageType* type = FindType(U32At(header, 4));
    if (!type || U32At(header, 16) != type->size)
        return 0;
    return type->size;
}

bool IsRegisterMessage(const uint8_t* header) {
    const MessageType* type = FindType(U32At(header, 4));
    return type && type->touchesRegisters;
}

int HandleMessage(HookContext& ctx, uint8_t* message, uint32_t size) {
    const MessageType* type = FindType(U32At(message, 4));
    // The exact size is what keeps the handlers' fixed offsets inside the message.
    if (!type || type->size != size)
        return EINVAL;
    // The tag is the trailer's second word: a 128-byte regR message has it at 128 - 8 + 4 = 124, a
    // 600-byte xfer at 600 - 12 + 4 = 592, with padding at 596.
    if (U32At(message, size - type->trailerFromEnd + 4) != kTrailerTag)
        return EINVAL;
    return type->handler(ctx, message);
}

}  // namespace kvx3sim
