// Vertical events and field waits: a channel becomes an interrupt kind of the driver interface
// (or a field bit of a status register), and the driver does the waiting and counting.
#include "kvx3card.h"

#include "kvx3regfield.h"

namespace {

// Maps a zero-based channel to an interrupt kind, or to a register and bit that tell the current
// field, and hands the rest to the driver interface. Subscriptions, counts and waits share the two
// kind tables, which are indexed only after the channel has been checked. Waiting for a field
// builds on the vertical wait: it lets one interrupt pass, reads the field bit and waits once more
// if the field is not the wanted one.
constexpr uint32_t kSubsLastKind = 40;
// This limit applies to each single interrupt, so a wait for 3 verticals can last up to about 204
// ms.
constexpr uint32_t kSubsWaitMs = 68;

// Indexed by channel, so the order of the entries matters and the enum values need not be
// consecutive.
constexpr INTERRUPT_ENUMS kSubsOutputKinds[8] = {eOutput1, eOutput2, eOutput3, eOutput4,
                                                 eOutput5, eOutput6, eOutput7, eOutput8};
constexpr INTERRUPT_ENUMS kSubsInputKinds[8] = {eInput1, eInput2, eInput3, eInput4,
                                                eInput5, eInput6, eInput7, eInput8};

// Where one channel's field flag is found: a register number and a bit position in it.
struct SubsFieldBit
{
    uint32_t reg;
    uint32_t bit;
};
// Channel 4, for instance, uses bit 9 of register 265. The ninth entry serves channel values
// outside the eight real ones.
constexpr SubsFieldBit kSubsOutputFieldBits[9] = {{21, 23}, {21, 5}, {21, 3}, {21, 1}, {265, 9},
                                                  {265, 7}, {265, 5}, {265, 3}, {0, 0}};
constexpr SubsFieldBit kSubsInputFieldBits[9] = {{21, 21}, {21, 19}, {265, 21}, {265, 19}, {265, 17},
                                                 {265, 15}, {265, 13}, {265, 3}, {0, 0}};

// The unsigned conversion turns a negative value into a huge one, so one comparison covers both
// ends.
bool subsValid(KVX3Channel channel)
{
    return uint32_t(channel) <= 7;
}

bool subsReadField(CKVX3Card& card, const SubsFieldBit (&table)[9], KVX3Channel channel, KVX3FieldID& field)
{
    // Values above 8 are mapped to the last entry, which keeps the index inside the table.
    const SubsFieldBit& entry = table[uint32_t(channel) <= 8 ? uint32_t(channel) : 8];
    uint32_t value = 0;
    // A failed read counts as field 0 and is not reported: the helper returns true either way.
    if (!card.ReadRegister(entry.reg, value))
        value = 0;
    // With 0x00800000 in register 21, output channel 0 looks at bit 23 and gets field 1.
    field = KVX3FieldID((value >> entry.bit) & 1);
    return true;
}

// Callers must reject a repeat count of 0, because the decrement would wrap it to 65535.
bool subsWaitVertical(CKVX3Card& card, INTERRUPT_ENUMS kind, uint16_t repeatCount)
{
    while (true)
    {
        const bool seen = card.WaitForInterrupt(kind, kSubsWaitMs);
        // Ends at the first time-out, even if repeats remain. With a count of 3 and no time-out,
        // the third interrupt's result is returned.
        if (--repeatCount == 0 || !seen)
            return seen;
    }
}

}  // namespace

bool CKVX3Card::SubscribeEvent(INTERRUPT_ENUMS kind)
{
    if (uint32_t(kind) > kSubsLastKind)
        return false;
    // The handle is needed only as an argument; ConfigureSubscription looks it up again and
    // nothing is kept here.
    uint32_t* handle = GetInterruptEvent(kind);
    return ConfigureSubscription(true, kind, handle);
}

bool CKVX3Card::UnsubscribeEvent(INTERRUPT_ENUMS kind)
{
    if (uint32_t(kind) > kSubsLastKind)
        return false;
    uint32_t* handle = GetInterruptEvent(kind);
    return ConfigureSubscription(false, kind, handle);
}

bool CKVX3Card::SubscribeOutputVerticalEvent(KVX3Channel channel)
{
    // The channel check must stay on the left: the short circuit is what keeps a bad channel from
    // indexing the table. The methods below rely on the same order.
    return subsValid(channel) && SubscribeEvent(kSubsOutputKinds[channel]);
}

bool CKVX3Card::SubscribeInputVerticalEvent(KVX3Channel channel)
{
    return subsValid(channel) && SubscribeEvent(kSubsInputKinds[channel]);
}

bool CKVX3Card::UnsubscribeOutputVerticalEvent(KVX3Channel channel)
{
    return subsValid(channel) && UnsubscribeEvent(kSubsOutputKinds[channel]);
}

bool CKVX3Card::UnsubscribeInputVerticalEvent(KVX3Channel channel)
{
    return subsValid(channel) && UnsubscribeEvent(kSubsInputKinds[channel]);
}

bool CKVX3Card::SubscribeOutputVerticalEvent(const KVX3ChannelSet& channels)
{
    // Goes through the single-channel overload, so channels in the set get the same range check.
    return KVX3ForEachInSet(channels, [this](KVX3Channel ch) { return SubscribeOutputVerticalEvent(ch); });
}

bool CKVX3Card::SubscribeInputVerticalEvent(const KVX3ChannelSet& channels)
{
    return KVX3ForEachInSet(channels, [this](KVX3Channel ch) { return SubscribeInputVerticalEvent(ch); });
}

bool CKVX3Card::UnsubscribeOutputVerticalEvent(const KVX3ChannelSet& channels)
{
    return KVX3ForEachInSet(channels, [this](KVX3Channel ch) { return UnsubscribeOutputVerticalEvent(ch); });
}

bool CKVX3Card::UnsubscribeInputVerticalEvent(const KVX3ChannelSet& channels)
{
    return KVX3ForEachInSet(channels, [this](KVX3Channel ch) { return UnsubscribeInputVerticalEvent(ch); });
}

bool CKVX3Card::GetOutputVerticalInterruptCount(uint32_t& count, KVX3Channel channel)
{
    // Set first, so that a refused channel leaves 0 rather than the caller's old value.
    count = 0;
    return subsValid(channel) && GetInterruptCount(kSubsOutputKinds[channel], count);
}

bool CKVX3Card::GetInputVerticalInterruptCount(uint32_t& count, KVX3Channel channel)
{
    count = 0;
    return subsValid(channel) && GetInterruptCount(kSubsInputKinds[channel], count);
}

// Reads the counter held by the driver interface object, which subscribing resets to 0 and
// SetOutputVerticalEventCount can preset.
bool CKVX3Card::GetOutputVerticalEventCount(uint32_t& count, KVX3Channel channel)
{
    count = 0;
    return subsValid(channel) && GetInterruptEventCount(kSubsOutputKinds[channel], count);
}

bool CKVX3Card::GetInputVerticalEventCount(uint32_t& count, KVX3Channel channel)
{
    count = 0;
    return subsValid(channel) && GetInterruptEventCount(kSubsInputKinds[channel], count);
}

bool CKVX3Card::SetOutputVerticalEventCount(uint32_t count, KVX3Channel channel)
{
    // Later events count on from the value set here.
    return subsValid(channel) && SetInterruptEventCount(kSubsOutputKinds[channel], count);
}

bool CKVX3Card::SetInputVerticalEventCount(uint32_t count, KVX3Channel channel)
{
    return subsValid(channel) && SetInterruptEventCount(kSubsInputKinds[channel], count);
}

// Has no channel check of its own. Because the helper always returns true, the result does not
// show whether the register was read.
bool CKVX3Card::GetOutputFieldID(KVX3Channel channel, KVX3FieldID& field)
{
    return subsReadField(*this, kSubsOutputFieldBits, channel, field);
}

bool CKVX3Card::GetInputFieldID(KVX3Channel channel, KVX3FieldID& field)
{
    return subsReadField(*this, kSubsInputFieldBits, channel, field);
}

bool CKVX3Card::WaitForOutputVerticalInterrupt(KVX3Channel channel, uint16_t repeatCount)
{
    // Keeps a zero count away from the decrement in the wait loop.
    if (repeatCount == 0 || !subsValid(channel))
        return false;
    return subsWaitVertical(*this, kSubsOutputKinds[channel], repeatCount);
}

bool CKVX3Card::WaitForInputVerticalInterrupt(KVX3Channel channel, uint16_t repeatCount)
{
    if (repeatCount == 0 || !subsValid(channel))
        return false;
    return subsWaitVertical(*this, kSubsInputKinds[channel], repeatCount);
}

// Waits for one or two verticals. If field 1 is wanted and field 0 is current after the first, the
// second interrupt should bring field 1, since the fields of interlaced video alternate; the field
// is not read again.
bool CKVX3Card::WaitForOutputFieldID(KVX3FieldID field, KVX3Channel channel)
{
    if (!subsValid(channel))
        return false;
    const bool first = WaitForOutputVerticalInterrupt(channel, 1);
    KVX3FieldID now = KVX3_FIELD0;
    GetOutputFieldID(channel, now);
    // With the right field already there, success still depends on the first wait, so a time-out
    // gives false.
    if (now == field)
        return first;
    return WaitForOutputVerticalInterrupt(channel, 1);
}

bool CKVX3Card::WaitForInputFieldID(KVX3FieldID field, KVX3Channel channel)
{
    if (!subsValid(channel))
        return false;
    // Same sequence as for outputs: the field is read only after an interrupt, so that it belongs
    // to the field that has just begun.
    const bool first = WaitForInputVerticalInterrupt(channel, 1);
    KVX3FieldID now = KVX3_FIELD0;
    GetInputFieldID(channel, now);
    if (now == field)
        return first;
    return WaitForInputVerticalInterrupt(channel, 1);
}
