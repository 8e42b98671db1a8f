// Interrupt enables of the device object: per type, per input or output channel, and the two
// interrupt-control registers.
#include "kvx3card.h"

namespace {

// Indexed by channel 1-8 and the invalid channel (41 names no interrupt).
constexpr INTERRUPT_ENUMS gChannelToInputInterrupt[] = {
    eInput1, eInput2, eInput3, eInput4, eInput5, eInput6, eInput7, eInput8, INTERRUPT_ENUMS(41)};
constexpr INTERRUPT_ENUMS gChannelToOutputInterrupt[] = {
    eOutput1, eOutput2, eOutput3, eOutput4, eOutput5, eOutput6, eOutput7, eOutput8, INTERRUPT_ENUMS(41)};
constexpr size_t kNumChannelEntries = sizeof(gChannelToInputInterrupt) / sizeof(gChannelToInputInterrupt[0]);
static_assert(sizeof(gChannelToOutputInterrupt) == sizeof(gChannelToInputInterrupt), "nine entries each");

// The vertical interrupts of the eight inputs and outputs stay enabled.
constexpr INTERRUPT_ENUMS kAlwaysEnabled[] = {eOutput1, eInput1,  eInput2,  eInput3,  eInput4,  eInput5,
                                              eInput6,  eInput7,  eInput8,  eOutput2, eOutput3, eOutput4,
                                              eOutput5, eOutput6, eOutput7, eOutput8};

bool staysEnabled(INTERRUPT_ENUMS type)
{
    for (INTERRUPT_ENUMS kind : kAlwaysEnabled)
        if (kind == type)
            return true;
    return false;
}


}  // namespace

bool CKVX3Card::EnableInterrupt(INTERRUPT_ENUMS type)
{
    return ConfigureInterrupt(true, type);
}

bool CKVX3Card::DisableInterrupt(INTERRUPT_ENUMS type)
{
    return staysEnabled(type) || ConfigureInterrupt(false, type);
}

// A channel past the tables is refused before anything is asked of the driver.
bool CKVX3Card::EnableInputInterrupt(KVX3Channel channel)
{
    return size_t(channel) < kNumChannelEntries && EnableInterrupt(gChannelToInputInterrupt[channel]);
}

bool CKVX3Card::EnableOutputInterrupt(KVX3Channel channel)
{
    return size_t(channel) < kNumChannelEntries && EnableInterrupt(gChannelToOutputInterrupt[channel]);
}

bool CKVX3Card::DisableInputInterrupt(KVX3Channel channel)
{
    return size_t(channel) < kNumChannelEntries && DisableInterrupt(gChannelToInputInterrupt[channel]);
}

bool CKVX3Card::DisableOutputInterrupt(KVX3Channel channel)
{
    return size_t(channel) < kNumChannelEntries && DisableInterrupt(gChannelToOutputInterrupt[channel]);
}

bool CKVX3Card::EnableInputInterrupt(const KVX3ChannelSet& channels)
{
    bool ok = true;
    for (KVX3Channel channel : channels)
        ok = EnableInputInterrupt(channel) && ok;
    return ok;
}

bool CKVX3Card::DisableInputInterrupt(const KVX3ChannelSet& channels)
{
    bool ok = true;
    for (KVX3Channel channel : channels)
        ok = DisableInputInterrupt(channel) && ok;
    return ok;
}

bool CKVX3Card::GetCurrentInterruptMasks(uint32_t& mask, uint32_t& mask2)
{
    uint32_t first = 0, second = 0;
    if (!ReadRegister(kRegVidIntControl, first))
        return false;
    mask = first;
    if (!ReadRegister(kRegVidIntControl2, second))
        return false;
    mask2 = second;
    return true;
}
