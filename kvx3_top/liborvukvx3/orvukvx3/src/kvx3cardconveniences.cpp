// Card members that read or write one whole register, and the older spellings of operations
// that forward to their current form.
#include "kvx3card.h"

namespace {

// Channels and audio systems are numbered alike from 0.
inline KVX3AudioSystem AudioSystemOf(KVX3Channel channel)
{
    // The cast carries the number over unchanged, so channel 2 gives audio system 2. It checks no
    // range, so an out-of-range channel passes straight through to the audio call.
    return KVX3AudioSystem(uint32_t(channel));
}

} // namespace

// ---- Whole-register readers and writer --------------------------------------------------------

// One reader per register: a null result pointer gives false without touching the device.
#define KVX3_WHOLE_REGISTER_READER(member, reg)                                                    \
    bool CKVX3Card::member(uint32_t* result)                                                       \
    {                                                                                              \
        return result && ReadRegister(reg, *result, 0xFFFFFFFF, 0);                                \
    }
// Mask 0xFFFFFFFF with shift 0 delivers the raw 32-bit word, leaving the caller to pick out its
// fields.
KVX3_WHOLE_REGISTER_READER(ReadGlobalControl, 0)
KVX3_WHOLE_REGISTER_READER(ReadStatusRegister, 21)
KVX3_WHOLE_REGISTER_READER(ReadStatus2Register, 265)
KVX3_WHOLE_REGISTER_READER(ReadInputStatusRegister, 22)
KVX3_WHOLE_REGISTER_READER(ReadInputStatus2Register, 288)
KVX3_WHOLE_REGISTER_READER(ReadInput56StatusRegister, 458)
KVX3_WHOLE_REGISTER_READER(ReadInput78StatusRegister, 459)
KVX3_WHOLE_REGISTER_READER(Read3GInputStatusRegister, 232)
KVX3_WHOLE_REGISTER_READER(Read3GInputStatus2Register, 287)
KVX3_WHOLE_REGISTER_READER(Read3GInput5678StatusRegister, 457)
#undef KVX3_WHOLE_REGISTER_READER

bool CKVX3Card::WriteGlobalControl(uint32_t value)
{
    // The full mask replaces all 32 bits at once. To change one field, start from the word
    // ReadGlobalControl gives, or the other fields are overwritten too.
    return WriteRegister(0, value, 0xFFFFFFFF, 0);
}

// ---- Older-name forwarders --------------------------------------------------------------------

bool CKVX3Card::SetEnableVANCData(const KVX3ChannelSet& channels, bool vancEnable, bool tallerVanc)
{
    // vancEnable is tested first, so tallerVanc has no effect while it is false: (false, true)
    // gives OFF, (true, false) TALL and (true, true) TALLER.
    const KVX3VANCMode mode =
        !vancEnable ? KVX3_VANCMODE_OFF : tallerVanc ? KVX3_VANCMODE_TALLER : KVX3_VANCMODE_TALL;
    return SetVANCMode(channels, mode);
}

// The standard and geometry are unnamed because they are ignored; only the mode and channel reach
// the two-argument overload.
bool CKVX3Card::SetVANCMode(KVX3VANCMode mode, KVX3Standard, KVX3FrameGeometry, KVX3Channel channel)
{
    return SetVANCMode(mode, channel);
}

// Reset is the opposite of running: true stops the output, false starts it.
bool CKVX3Card::SetAudioOutputReset(KVX3AudioSystem audioSystem, bool reset)
{
    return reset ? StopAudioOutput(audioSystem) : StartAudioOutput(audioSystem, false);
}

bool CKVX3Card::GetAudioOutputReset(KVX3AudioSystem audioSystem, bool& reset)
{
    // The caller's variable first receives the running state, so it holds a valid reset answer
    // only when this member returns true.
    if (!IsAudioOutputRunning(audioSystem, reset))
        return false;
    // A running output reads back as not in reset, matching SetAudioOutputReset.
    reset = !reset;
    return true;
}

bool CKVX3Card::SetAudioInputReset(KVX3AudioSystem audioSystem, bool reset)
{
    return reset ? StopAudioInput(audioSystem) : StartAudioInput(audioSystem, false);
}

bool CKVX3Card::GetAudioInputReset(KVX3AudioSystem audioSystem, bool& reset)
{
    if (!IsAudioInputRunning(audioSystem, reset))
        return false;
    reset = !reset;
    return true;
}

bool CKVX3Card::ReadAudioLastOut(uint32_t& value, KVX3Channel channel)
{
    // Converting the argument selects the KVX3AudioSystem overload; passing the channel itself
    // would make this member call itself forever.
    return ReadAudioLastOut(value, AudioSystemOf(channel));
}

bool CKVX3Card::ReadAudioLastIn(uint32_t& value, KVX3Channel channel)
{
    return ReadAudioLastIn(value, AudioSystemOf(channel));
}

bool CKVX3Card::WriteAudioLastOut(uint32_t&, KVX3Channel)
{
    return false;
}

bool CKVX3Card::WriteAudioLastOut(uint32_t, KVX3AudioSystem)
{
    return false;
}

bool CKVX3Card::SetRegisterWritemode(KVX3RegisterWriteMode mode, KVX3Channel channel)
{
    return SetRegisterWriteMode(mode, channel);
}

bool CKVX3Card::GetRegisterWritemode(KVX3RegisterWriteMode& mode, KVX3Channel channel)
{
    return GetRegisterWriteMode(mode, channel);
}

bool CKVX3Card::SetLTCOnReference(bool enable)
{
    return SetLTCInputEnable(enable);
}

bool CKVX3Card::GetLTCOnReference(bool& enable)
{
    return GetLTCInputEnable(enable);
}

bool CKVX3Card::SetAudioOutputMonitorSource(KVX3AudioChannelPair pair, KVX3Channel channel)
{
    return SetAudioOutputMonitorSource(pair, AudioSystemOf(channel));
}

// The channel is both input and output: going in it names the audio system to query, and on
// success it returns the one the query left in audioSystem. On failure it keeps its value.
bool CKVX3Card::GetAudioOutputMonitorSource(KVX3AudioChannelPair& pair, KVX3Channel& channel)
{
    KVX3AudioSystem audioSystem = AudioSystemOf(channel);
    if (!GetAudioOutputMonitorSource(pair, audioSystem))
        return false;
    channel = KVX3Channel(uint32_t(audioSystem));
    return true;
}

bool CKVX3Card::DMABufferLock(const uint32_t* hostBuffer, uint32_t byteCount, bool mapIt, bool rdmaIt)
{
    // A borrowing buffer: it never frees the caller's memory.
    return DMABufferLock(KVX3Buffer(hostBuffer, byteCount), mapIt, rdmaIt);
}

bool CKVX3Card::DMABufferUnlock(const uint32_t* hostBuffer, uint32_t byteCount)
{
    // The temporary wrapper lives until the call returns. It describes the same address and byte
    // count that were given to DMABufferLock.
    return DMABufferUnlock(KVX3Buffer(hostBuffer, byteCount));
}
