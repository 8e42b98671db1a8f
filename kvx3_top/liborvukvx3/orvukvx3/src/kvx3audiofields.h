// Register map of the card's audio systems and the one checked read/write pair that every
// single-field audio accessor (system control, mixer, outputs) goes through.
#pragma once

#include <cstdint>
#include <string>

#include "kvx3enums.h"
#include "kvx3regfield.h"

class CKVX3Card;

// The registers of one audio system, and where its per-system fields sit in shared registers.
struct KVX3AudioSystemRegs
{
    uint32_t control;
    uint32_t sourceSelect;
    uint32_t outputLastAddress;
    uint32_t inputLastAddress;
    uint32_t delay;
    uint32_t detect;       // detect register ...
    uint32_t detectByte;   // ... and the byte of it that holds this system's pairs
    uint32_t pcmControl;   // per-pair non-PCM register ...
    uint32_t pcmFirstBit;  // ... and the bit of pair 0
};

constexpr KVX3AudioSystemRegs kKVX3AudioSystemRegs[KVX3_MAX_NUM_AUDIO_SYSTEMS] = {
    {24, 25, 26, 27, 19, 23, 0, 496, 0},
    {240, 241, 242, 243, 87, 23, 1, 496, 8},
    {278, 280, 283, 284, 304, 282, 0, 496, 16},
    {279, 281, 285, 286, 305, 282, 1, 496, 24},
    {440, 441, 442, 443, 492, 456, 0, 497, 0},
    {444, 445, 446, 447, 493, 456, 1, 497, 8},
    {448, 449, 450, 451, 494, 456, 2, 497, 16},
    {452, 453, 454, 455, 495, 456, 3, 497, 24},
};

inline bool KVX3AudioSystemIsValid(KVX3AudioSystem system)
{
    return uint32_t(system) < KVX3_MAX_NUM_AUDIO_SYSTEMS;
}

// A field mask from its first bit and width.
constexpr uint32_t KVX3BitsMask(uint32_t first, uint32_t width)
{
    return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u) << first;
}

constexpr KVX3RegField KVX3Bits(uint32_t reg, uint32_t first, uint32_t width = 1)
{
    return {reg, KVX3BitsMask(first, width), first};
}

// The checked accessors: nothing is touched unless `allowed`; a setter also refuses a value
// wider than its field (it would otherwise land in a neighbouring field or be cut to another
// code); a getter stores its output only after a successful read.
bool KVX3CheckedWrite(CKVX3Card& card, bool allowed, const KVX3RegField& field, uint32_t value);
bool KVX3CheckedRead(CKVX3Card& card, bool allowed, const KVX3RegField& field, uint32_t& value);

template <typename T>
bool KVX3CheckedReadAs(CKVX3Card& card, bool allowed, const KVX3RegField& field, T& out)
{
    uint32_t value = 0;
    if (!KVX3CheckedRead(card, allowed, field, value))
        return false;
    out = static_cast<T>(value);
    return true;
}

inline bool KVX3CheckedReadFlag(CKVX3Card& card, bool allowed, const KVX3RegField& field, bool& out)
{
    uint32_t value = 0;
    if (!KVX3CheckedRead(card, allowed, field, value))
        return false;
    out = value != 0;
    return true;
}

// The overlap warning of the audio start operations: " <address>::<operation>: Aud<n> memory
// overlap/interference: 8MB Frm  <first>: <tags>" (several blocks: "8MB Frms <first>-<last>").
std::string KVX3AudioOverlapWarning(const void* card, const char* operation, KVX3AudioSystem system,
                                    uint32_t firstBlock, uint32_t blockCount, const std::string& tags);
