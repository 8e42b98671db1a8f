// Register fields of the card operations: a register (or a per-channel table of nine entries)
// with a mask and a shift, and the one read and one write helper that every one-field accessor
// goes through.
#pragma once

#include <cstdint>
#include <string>

#include "kvx3enums.h"

class CKVX3Card;

struct KVX3RegField
{
    uint32_t reg;
    uint32_t mask;
    uint32_t shift;
};

constexpr uint32_t kKVX3WholeMask = 0xFFFFFFFF;

// Per-channel register tables: eight channels, then a terminating 0.
using KVX3ChannelRegTable = uint32_t[9];

// Format registers of the eight frame stores (channel 1's is the global control register).
constexpr KVX3ChannelRegTable kKVX3ChannelFormatRegs = {0, 377, 378, 379, 380, 381, 382, 383, 0};

// Virtual registers held by the driver that the card operations use.
constexpr uint32_t kKVX3VRegProgressivePicture = 10260;
constexpr uint32_t kKVX3VRegEveryFrameTaskFilter = 10270;
constexpr uint32_t kKVX3VRegDefaultVideoOutMode = 10272;
constexpr uint32_t kKVX3VRegVideoFormatCh1 = 10401;

inline bool KVX3ChannelIsValid(KVX3Channel channel)
{
    return uint32_t(channel) <= uint32_t(KVX3_CHANNEL8);
}

bool KVX3ReadField(CKVX3Card& card, const KVX3RegField& field, uint32_t& value);
bool KVX3WriteField(CKVX3Card& card, const KVX3RegField& field, uint32_t value);

// Reads a field into an enumeration or bool out value, written only on success.
template <typename T>
bool KVX3ReadFieldAs(CKVX3Card& card, const KVX3RegField& field, T& out)
{
    uint32_t value = 0;
    if (!KVX3ReadField(card, field, value))
        return false;
    out = static_cast<T>(value);
    return true;
}

// A log line of a card operation: "0x<address>::<operation>: <text>" (16 lower-case hex
// digits) to the video settings unit.
void KVX3CardReport(const CKVX3Card& card, int32_t severity, const char* operation, const std::string& text);

// A set form: the single-channel operation for every member, ascending; every member is tried
// and the result is true only when none failed (an empty set gives true).
template <typename Set, typename Op>
bool KVX3ForEachInSet(const Set& members, Op op)
{
    bool ok = true;
    for (auto member : members)
        ok = op(member) && ok;
    return ok;
}
