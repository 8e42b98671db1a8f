/*
 * Keeps a board's dynamic-design state in one file and acts on it for two callers, bitstream
 * writes and HEVC register messages. Each operation loads the whole struct, changes its own copy
 * and saves it back, so one lock must cover the span from load to save or another update is lost.
 * HevcMessage takes that lock itself. A clear write arms the state, and a later partial write
 * whose checksum is in the image table then changes the board ID register.
 */
#include "dynamicdesign.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "fullio.h"
#include "hostmemory.h"
#include "records.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kFlagsClearWrite = 7;
constexpr uint32_t kFlagsPartialWrite = 5;
constexpr uint32_t kHevcPrefixBytes = 24;
constexpr uint32_t kHevcMaxBytes = 4096;
constexpr uint32_t kHevcRegisterType = 2;

std::string DynamicPath(BoardFiles& board) { return board.folder() + "/dynamic"; }

}  // namespace

// The xor comes before the multiplication and the product wraps modulo 2^32; checksums stored in
// the table have to be made the same way. Zero bytes give the start value 2166136261.
uint32_t ImageChecksum(const uint8_t* bytes, uint64_t size) {
    uint32_t hash = 2166136261u;
    for (uint64_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

DynamicDesign LoadDynamicDesign(BoardFiles& board) {
    DynamicDesign design;
    std::memset(&design, 0, sizeof design);
    std::vector<uint8_t> bytes;
    // The length must match exactly, so a file written with another struct layout reads as no
    // dynamic design.
    if (ReadWholeFile(DynamicPath(board), bytes, sizeof design) == 0 && bytes.size() == sizeof design)
        std::memcpy(&design, bytes.data(), sizeof design);
    return design;
}

int SaveDynamicDesign(BoardFiles& board, const DynamicDesign& design) {
    return WriteFileAtomically(DynamicPath(board), &design, sizeof design);
}

uint32_t DynamicStatusWord(HookContext& ctx) { return LoadDynamicDesign(ctx.board).designWord; }

void DynamicBitstreamWritten(HookContext& ctx, uint32_t flags, const uint8_t* bytes, uint64_t size) {
    DynamicDesign design = LoadDynamicDesign(ctx.board);
    if (!design.designWord)
        return;
    if (flags == kFlagsClearWrite) {
        design.clearLoaded = 1;
    } else if (flags == kFlagsPartialWrite && design.clearLoaded) {
        const uint32_t checksum = ImageChecksum(bytes, size);
        for (uint32_t i = 0; i < design.numImages && i < kMaxPartialImages; ++i)
            if (design.images[i].checksum == checksum) {
                StoreRegister(ctx, kRegBoardID, design.images[i].deviceID, 0xFFFFFFFF, 0);
                // Each switch uses up the clear. A partial image that is not in the table leaves
                // it armed for the next one.
                design.clearLoaded = 0;
            }
    }
    SaveDynamicDesign(ctx.board, design);
}

int HevcMessage(HookContext& ctx, uint64_t address) {
    uint8_t prefix[kHevcPrefixBytes];
    if (const int rc = ReadHost(address, prefix, sizeof prefix))
        return rc;
    const uint32_t type = U32At(prefix, 0), size = U32At(prefix, 4);
    BoardLock lock(ctx.board);
    DynamicDesign design = LoadDynamicDesign(ctx.board);
    if (!design.hevcAccepts)
        return EOPNOTSUPP;
    if (size < kHevcPrefixBytes || size > kHevcMaxBytes)
        return EINVAL;
    // Nothing has been written to the host buffer at this point.
    if (type != kHevcRegisterType)
        return 0;  // the payload comes back as it went
    std::vector<uint8_t> message(size);
    if (size != 48)
        return EINVAL;
    if (const int rc = ReadHost(address, message.data(), size))
        return rc;
    // Register record @24: address, value to write, value read, mask, shift, write, read.
    uint8_t* r = message.data() + kHevcPrefixBytes;
    const uint32_t reg = U32At(r, 0), mask = U32At(r, 12), shift = U32At(r, 16);
    // Shifting a 32-bit value by 32 or more is undefined.
    if (shift > 31)
        return EINVAL;
    HevcRegister* slot = nullptr;
    for (uint32_t i = 0; i < design.numHevcRegisters; ++i)
        if (design.hevcRegisters[i].address == reg)
            slot = &design.hevcRegisters[i];
    // The write goes first, so a message asking for both reads back the merged value.
    if (r[20]) {
        if (!slot) {
            if (design.numHevcRegisters >= kMaxHevcRegisters)
                return ENOSPC;
            slot = &design.hevcRegisters[design.numHevcRegisters++];
            slot->address = reg;
            slot->value = 0;
        }
        slot->value = MaskedMerge(slot->value, U32At(r, 4), mask, shift);
        if (const int rc = SaveDynamicDesign(ctx.board, design))
            return rc;
    }
    if (r[21]) {
        // An address never written reads as 0 and takes no table entry.
        PutU32(r, 8, MaskedRead(slot ? slot->value : 0, mask, shift));
        return WriteHost(address, message.data(), size);
    }
    return 0;
}

}  // namespace kvx3sim
