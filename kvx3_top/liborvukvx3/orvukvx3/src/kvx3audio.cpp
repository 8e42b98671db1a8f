// Audio system control of the card: channel count, rate, buffer size and geometry, modes,
// delays, input source and embedded input, the SDI outputs' audio systems, start and stop,
// and where each audio system's buffer lies in device memory. The single-field accessors are
// rows of one table and share the checked helpers of kvx3audiofields.
#include "kvx3card.h"

#include "kvx3audiofields.h"
#include "kvx3devicefeatures.h"
#include "kvx3sdramauditor.h"
#include "orvudebug.h"
#include "orvustringutils.h"

namespace {

// Which register of the audio system a field lives in.
enum class AudioReg : uint8_t
{
    Control,
    SourceSelect,
    Delay,
    OutputLast,
    InputLast,
    Counter,      // 28: one raw audio timer for every audio system
    PlayCapture,  // 267: one bit per audio system from bit 4
};

// What the model must have for an access, beyond a valid audio system.
enum class AudioNeed : uint8_t
{
    Nothing,
    IP,
    MultiLink,
    Delay,
    BelowBufferCount,  // below numeric capability 2047 (audio systems plus mixer)
};

// One row describes one accessor: which register of the audio system, the lowest bit, the number
// of bits, and what the model must support. AudioAllowed reads the last part and AudioRegField the
// rest, so a new single-field accessor needs only a row and a one-line method.
struct AudioField
{
    AudioReg where;
    uint32_t first;
    uint32_t width;
    AudioNeed need;
};

constexpr uint32_t kAudRegCanDoStatus = 67;
constexpr uint32_t kAudReg192kHz = 115;
constexpr uint32_t kAudRegGlobalControl2 = 267;
constexpr uint32_t kAudRegAudioCounter = 28;
constexpr uint32_t kAudVRegSuspendSystemAudio = 10374;
// Capability numbers for GetNumSupported. The first limits the systems that can take an input
// source or feed an SDI output; the second is larger by the mixer and limits who owns a buffer in
// memory.
constexpr KVX3NumericParamID kAudioSystemsPlusTwo = KVX3NumericParamID(2046);
constexpr KVX3NumericParamID kAudioBuffers = KVX3NumericParamID(2047);

// The wrap address is where a buffer's usable part ends, and the read offset is the distance from
// the playback part to the capture part. The wrap lies 0x4000 bytes below the read offset for big
// buffers.
constexpr uint32_t kBigWrapAddress = 0x3FC000, kBigReadOffset = 0x400000;
// Same pair for standard buffers, where the gap between wrap address and read offset is 0x1000
// bytes.
constexpr uint32_t kStandardWrapAddress = 0xFF000, kStandardReadOffset = 0x100000;
// 8 MiB, twice the big read offset, so a block holds the playback part and the capture part of one
// audio system.
constexpr uint64_t kStackedBlockBytes = 0x800000;

constexpr AudioField kCaptureEnable = {AudioReg::Control, 0, 1, AudioNeed::Nothing};
constexpr AudioField k20BitMode = {AudioReg::Control, 2, 1, AudioNeed::IP};
constexpr AudioField kLoopBack = {AudioReg::Control, 3, 1, AudioNeed::Nothing};
// The reset bits work inversely: 1 stops a direction and 0 lets it run. The Stop methods write 1,
// StartAudio writes 0, and AudioGetRunning inverts what it reads.
constexpr AudioField kInputReset = {AudioReg::Control, 8, 1, AudioNeed::Nothing};
constexpr AudioField kOutputReset = {AudioReg::Control, 9, 1, AudioNeed::Nothing};
constexpr AudioField kOutputPause = {AudioReg::Control, 11, 1, AudioNeed::Nothing};
constexpr AudioField kStartOnVBI = {AudioReg::Control, 14, 1, AudioNeed::Nothing};
// Counts only while the sixteen-channel bit is 0: then 1 means 8 channels and 0 means 6.
constexpr AudioField kEightChannels = {AudioReg::Control, 16, 1, AudioNeed::Nothing};
// Half of the rate encoding. The 192 kHz flag is kept apart, in register 115 with one bit per
// audio system.
constexpr AudioField k96kHz = {AudioReg::Control, 18, 1, AudioNeed::Nothing};
constexpr AudioField kEncodedMode = {AudioReg::Control, 19, 1, AudioNeed::Nothing};
constexpr AudioField kSixteenChannels = {AudioReg::Control, 20, 1, AudioNeed::Nothing};
constexpr AudioField kMultiLink = {AudioReg::Control, 23, 1, AudioNeed::MultiLink};
constexpr AudioField kAnalogLevel = {AudioReg::Control, 29, 2, AudioNeed::Nothing};
constexpr AudioField kBigBuffer = {AudioReg::Control, 31, 1, AudioNeed::Nothing};
// Sixteen bits are written, but GetAudioSystemInputSource interprets only the low four when it
// reads the code back.
constexpr AudioField kSourceCode = {AudioReg::SourceSelect, 0, 16, AudioNeed::Nothing};
// The embedded input number is split: its low bit is here at bit 16 and the next one at bit 23 of
// the same register.
constexpr AudioField kEmbeddedInputBit0 = {AudioReg::SourceSelect, 16, 1, AudioNeed::Nothing};
constexpr AudioField kPCMDisabled = {AudioReg::SourceSelect, 17, 1, AudioNeed::Nothing};
constexpr AudioField kAESSyncMode = {AudioReg::SourceSelect, 18, 1, AudioNeed::BelowBufferCount};
constexpr AudioField kEraseMode = {AudioReg::SourceSelect, 19, 1, AudioNeed::BelowBufferCount};
constexpr AudioField kEmbeddedClock = {AudioReg::SourceSelect, 22, 1, AudioNeed::Nothing};
constexpr AudioField kEmbeddedInputBit1 = {AudioReg::SourceSelect, 23, 1, AudioNeed::Nothing};
// The whole source-select register. A write through this row replaces the source code, embedded
// input, PCM, sync, erase and clock bits together, since they all share this register.
constexpr AudioField kSourceWord = {AudioReg::SourceSelect, 0, 32, AudioNeed::Nothing};
// Thirteen bits, so delays run from 0 to 8191. The output delay sits in the same register from bit
// 16.
constexpr AudioField kInputDelay = {AudioReg::Delay, 0, 13, AudioNeed::Delay};
constexpr AudioField kOutputDelay = {AudioReg::Delay, 16, 13, AudioNeed::Delay};
constexpr AudioField kLastIn = {AudioReg::InputLast, 0, 32, AudioNeed::Nothing};
constexpr AudioField kLastOut = {AudioReg::OutputLast, 0, 32, AudioNeed::Nothing};
constexpr AudioField kRawTimer = {AudioReg::Counter, 0, 32, AudioNeed::Nothing};
// The audio system number is added to the first bit, so system index 0 uses bit 4 and index 3 uses
// bit 7.
constexpr AudioField kPlayCapture = {AudioReg::PlayCapture, 4, 1, AudioNeed::Nothing};

// The answer comes from the model's capabilities, apart from BelowBufferCount, which depends on
// the system number as well.
bool AudioModelHas(CKVX3Card& card, AudioNeed need, KVX3AudioSystem system)
{
    switch (need)
    {
    case AudioNeed::Nothing: return true;
    case AudioNeed::IP: return KVX3DeviceCanDoIP(card.GetDeviceID());
    case AudioNeed::MultiLink: return KVX3DeviceCanDoMultiLinkAudio(card.GetDeviceID());
    case AudioNeed::Delay: return KVX3DeviceCanDoAudioDelay(card.GetDeviceID());
    case AudioNeed::BelowBufferCount: return uint32_t(system) < card.GetNumSupported(kAudioBuffers);
    }
    // Reached only by a value outside the enumeration, which is treated as not supported.
    return false;
}

bool AudioAllowed(CKVX3Card& card, const AudioField& f, KVX3AudioSystem system)
{
    // The validity test comes first because AudioRegField uses the system number as an index
    // without checking it. Callers must go through this before they ask for a register field.
    return KVX3AudioSystemIsValid(system) && AudioModelHas(card, f.need, system);
}

// The register field of a row for a valid audio system.
KVX3RegField AudioRegField(const AudioField& f, KVX3AudioSystem system)
{
    // One entry holds the register numbers of one audio system, so a row applies to each system
    // without naming registers.
    const KVX3AudioSystemRegs& regs = kKVX3AudioSystemRegs[system];
    switch (f.where)
    {
    case AudioReg::Control: return KVX3Bits(regs.control, f.first, f.width);
    case AudioReg::SourceSelect: return KVX3Bits(regs.sourceSelect, f.first, f.width);
    case AudioReg::Delay: return KVX3Bits(regs.delay, f.first, f.width);
    case AudioReg::OutputLast: return KVX3Bits(regs.outputLastAddress, f.first, f.width);
    case AudioReg::InputLast: return KVX3Bits(regs.inputLastAddress, f.first, f.width);
    // The counter ignores the system number: each valid system reads the same register.
    case AudioReg::Counter: return KVX3Bits(kAudRegAudioCounter, f.first, f.width);
    case AudioReg::PlayCapture: return KVX3Bits(kAudRegGlobalControl2, f.first + system, f.width);
    }
    return {};
}

// Common path of the setters: check system and model, find the register field, write. A refused
// access returns false before any register is touched.
bool AudioSet(CKVX3Card& card, const AudioField& f, KVX3AudioSystem system, uint32_t value)
{
    if (!AudioAllowed(card, f, system))
        return false;
    return KVX3CheckedWrite(card, true, AudioRegField(f, system), value);
}

bool AudioSetFlag(CKVX3Card& card, const AudioField& f, KVX3AudioSystem system, bool on)
{
    return AudioSet(card, f, system, on ? 1 : 0);
}

// Reads into whatever type the caller uses, an enum or an integer. When the access is refused, out
// keeps its old value, which is why some getters preset it.
template <typename T>
bool AudioGet(CKVX3Card& card, const AudioField& f, KVX3AudioSystem system, T& out)
{
    if (!AudioAllowed(card, f, system))
        return false;
    return KVX3CheckedReadAs(card, true, AudioRegField(f, system), out);
}

bool AudioGetFlag(CKVX3Card& card, const AudioField& f, KVX3AudioSystem system, bool& out)
{
    if (!AudioAllowed(card, f, system))
        return false;
    return KVX3CheckedReadFlag(card, true, AudioRegField(f, system), out);
}

// A direction runs while its reset field is 0.
bool AudioGetRunning(CKVX3Card& card, const AudioField& reset, KVX3AudioSystem system, bool& running)
{
    bool stopped = true;
    if (!AudioGetFlag(card, reset, system, stopped))
        return false;
    running = !stopped;
    return true;
}

// Input source codes of the source-select register, by KVX3AudioSource.
constexpr uint32_t kAudioSourceCodes[] = {1, 0, 9, 10, 11};

// SDI output control registers and the bits that hold an audio system number (bit 2, bit 1,
// bit 0) for data stream 1 and 2.
constexpr KVX3ChannelRegTable kSDIOutControlRegs = {129, 130, 169, 170, 337, 475, 476, 477, 0};
// Listed from the most to the least significant bit of the number, because the bits are not
// adjacent in the register. System index 5, binary 101, on data stream 1 sets bit 18, clears bit
// 28 and sets bit 30.
constexpr uint32_t kDS1AudioSystemBits[3] = {18, 28, 30};
constexpr uint32_t kDS2AudioSystemBits[3] = {19, 29, 31};

// The model's output count is tested in addition to the channel range, since the register table
// has entries for more outputs than a small model has.
bool SDIOutputChannelOK(CKVX3Card& card, KVX3Channel channel)
{
    return KVX3ChannelIsValid(channel) &&
           uint32_t(channel) < KVX3DeviceGetNumVideoOutputs(card.GetDeviceID());
}

bool SDIOutputSystemOK(CKVX3Card& card, KVX3AudioSystem system)
{
    // Three bits carry the number: systems beyond 8 would be written as another system.
    return KVX3AudioSystemIsValid(system) && uint32_t(system) < card.GetNumSupported(kAudioSystemsPlusTwo);
}

// Writes the number as three single-bit updates. It stops at the first failure, and the bits
// written before that keep their new values.
bool SetSDIOutputSystemBits(CKVX3Card& card, KVX3Channel channel, KVX3AudioSystem system,
                            const uint32_t (&bits)[3])
{
    if (!SDIOutputChannelOK(card, channel) || !SDIOutputSystemOK(card, system))
        return false;
    bool ok = false;
    for (uint32_t i = 0; i < 3; ++i)
    {
        // The first pass takes bit 2 of the number and the last pass bit 0, in step with the order
        // of the bits table.
        const uint32_t value = (uint32_t(system) >> (2 - i)) & 1;
        ok = KVX3WriteField(card, KVX3Bits(kSDIOutControlRegs[channel], bits[i]), value);
        if (!ok)
            return false;
    }
    return ok;
}

bool GetSDIOutputSystemBits(CKVX3Card& card, KVX3Channel channel, KVX3AudioSystem& system,
                            const uint32_t (&bits)[3])
{
    // Preset so that a refused channel or a failed read leaves the invalid value; the real number
    // is assigned only once all three bits have been read.
    system = KVX3_AUDIOSYSTEM_INVALID;
    if (!SDIOutputChannelOK(card, channel))
        return false;
    uint32_t number = 0;
    for (uint32_t i = 0; i < 3; ++i)
    {
        uint32_t bit = 0;
        if (!KVX3ReadField(card, KVX3Bits(kSDIOutControlRegs[channel], bits[i]), bit))
            return false;
        // Mirrors the setter: bits read as 1, 0, 1 give 4 + 0 + 1, system index 5.
        number |= bit << (2 - i);
    }
    system = KVX3AudioSystem(number);
    return true;
}

}  // namespace

// ---- Single fields ----------------------------------------------------------------------------

bool CKVX3Card::SetAudioCaptureEnable(KVX3AudioSystem s, bool on) { return AudioSetFlag(*this, kCaptureEnable, s, on); }
bool CKVX3Card::GetAudioCaptureEnable(KVX3AudioSystem s, bool& on) { return AudioGetFlag(*this, kCaptureEnable, s, on); }
bool CKVX3Card::SetAudio20BitMode(KVX3AudioSystem s, bool on) { return AudioSetFlag(*this, k20BitMode, s, on); }
bool CKVX3Card::GetAudio20BitMode(KVX3AudioSystem s, bool& on) { return AudioGetFlag(*this, k20BitMode, s, on); }
bool CKVX3Card::SetAudioOutputPause(KVX3AudioSystem s, bool on) { return AudioSetFlag(*this, kOutputPause, s, on); }
bool CKVX3Card::GetAudioOutputPause(KVX3AudioSystem s, bool& on) { return AudioGetFlag(*this, kOutputPause, s, on); }
bool CKVX3Card::SetEncodedAudioMode(KVX3EncodedAudioMode m, KVX3AudioSystem s) { return AudioSet(*this, kEncodedMode, s, m); }
bool CKVX3Card::GetEncodedAudioMode(KVX3EncodedAudioMode& m, KVX3AudioSystem s) { return AudioGet(*this, kEncodedMode, s, m); }
bool CKVX3Card::SetAudioAnalogLevel(KVX3AudioLevel l, KVX3AudioSystem s) { return AudioSet(*this, kAnalogLevel, s, l); }
bool CKVX3Card::GetAudioAnalogLevel(KVX3AudioLevel& l, KVX3AudioSystem s) { return AudioGet(*this, kAnalogLevel, s, l); }
// Stopping means holding the direction in reset. StartAudioInput and StartAudioOutput clear the
// same fields again.
bool CKVX3Card::StopAudioInput(KVX3AudioSystem s) { return AudioSet(*this, kInputReset, s, 1); }
bool CKVX3Card::StopAudioOutput(KVX3AudioSystem s) { return AudioSet(*this, kOutputReset, s, 1); }
bool CKVX3Card::SetEmbeddedAudioClock(KVX3EmbeddedAudioClock c, KVX3AudioSystem s) { return AudioSet(*this, kEmbeddedClock, s, c); }
bool CKVX3Card::GetEmbeddedAudioClock(KVX3EmbeddedAudioClock& c, KVX3AudioSystem s) { return AudioGet(*this, kEmbeddedClock, s, c); }
// The register bit means that PCM is disabled, so true marks the audio as non-PCM and false
// restores PCM.
bool CKVX3Card::SetAudioPCMControl(KVX3AudioSystem s, bool nonPCM) { return AudioSetFlag(*this, kPCMDisabled, s, nonPCM); }
bool CKVX3Card::GetAudioPCMControl(KVX3AudioSystem s, bool& nonPCM) { return AudioGetFlag(*this, kPCMDisabled, s, nonPCM); }
bool CKVX3Card::SetAudioOutputEraseMode(KVX3AudioSystem s, const bool& on) { return AudioSetFlag(*this, kEraseMode, s, on); }
bool CKVX3Card::SetAudioOutputAESSyncModeBit(KVX3AudioSystem s, const bool& on) { return AudioSetFlag(*this, kAESSyncMode, s, on); }
bool CKVX3Card::GetAudioOutputAESSyncModeBit(KVX3AudioSystem s, bool& on) { return AudioGetFlag(*this, kAESSyncMode, s, on); }
bool CKVX3Card::SetAudioPlayCaptureModeEnable(KVX3AudioSystem s, bool on) { return AudioSetFlag(*this, kPlayCapture, s, on); }
bool CKVX3Card::SetMultiLinkAudioMode(KVX3AudioSystem s, bool on) { return AudioSetFlag(*this, kMultiLink, s, on); }
// The delay methods fail on models without audio delay, and the value must fit the 13-bit field.
bool CKVX3Card::SetAudioInputDelay(KVX3AudioSystem s, uint32_t d) { return AudioSet(*this, kInputDelay, s, d); }
bool CKVX3Card::GetAudioInputDelay(KVX3AudioSystem s, uint32_t& d) { return AudioGet(*this, kInputDelay, s, d); }
bool CKVX3Card::SetAudioOutputDelay(KVX3AudioSystem s, uint32_t d) { return AudioSet(*this, kOutputDelay, s, d); }
bool CKVX3Card::GetAudioOutputDelay(KVX3AudioSystem s, uint32_t& d) { return AudioGet(*this, kOutputDelay, s, d); }
bool CKVX3Card::ReadAudioLastIn(uint32_t& v, KVX3AudioSystem s) { return AudioGet(*this, kLastIn, s, v); }
bool CKVX3Card::ReadAudioLastOut(uint32_t& v, KVX3AudioSystem s) { return AudioGet(*this, kLastOut, s, v); }
// The timer is shared by all audio systems; the argument is only checked for validity and does not
// change which register is read.
bool CKVX3Card::GetRawAudioTimer(uint32_t& v, KVX3AudioSystem s) { return AudioGet(*this, kRawTimer, s, v); }
// The channel number is used directly as the audio system number, so the first channel addresses
// the first audio system. The raw value covers the whole register, including the fields that the
// methods above set one by one.
bool CKVX3Card::WriteAudioSource(uint32_t v, KVX3Channel c) { return AudioSet(*this, kSourceWord, KVX3AudioSystem(c), v); }
bool CKVX3Card::ReadAudioSource(uint32_t& v, KVX3Channel c) { return AudioGet(*this, kSourceWord, KVX3AudioSystem(c), v); }

bool CKVX3Card::GetAudioOutputEraseMode(KVX3AudioSystem s, bool& on)
{
    // Preset to off, so a caller that ignores the result sees the mode as off where the model
    // lacks it or the read fails. The next two getters do the same.
    on = false;
    return AudioGetFlag(*this, kEraseMode, s, on);
}

bool CKVX3Card::GetAudioPlayCaptureModeEnable(KVX3AudioSystem s, bool& on)
{
    on = false;
    return AudioGetFlag(*this, kPlayCapture, s, on);
}

bool CKVX3Card::GetMultiLinkAudioMode(KVX3AudioSystem s, bool& on)
{
    on = false;
    return AudioGetFlag(*this, kMultiLink, s, on);
}

bool CKVX3Card::GetAudioLoopBack(KVX3AudioLoopBack& value, KVX3AudioSystem s)
{
    // A failed read leaves the invalid value, which cannot be mistaken for loopback being off.
    value = KVX3_AUDIO_LOOPBACK_INVALID;
    return AudioGet(*this, kLoopBack, s, value);
}

bool CKVX3Card::IsAudioInputRunning(KVX3AudioSystem s, bool& running) { return AudioGetRunning(*this, kInputReset, s, running); }
bool CKVX3Card::IsAudioOutputRunning(KVX3AudioSystem s, bool& running) { return AudioGetRunning(*this, kOutputReset, s, running); }

bool CKVX3Card::SetSuspendHostAudio(bool suspend)
{
    // The setting lives in a virtual register, independent of any audio system, so there is no
    // system to check.
    return WriteRegister(kAudVRegSuspendSystemAudio, suspend ? 1 : 0, kKVX3WholeMask, 0);
}

bool CKVX3Card::GetSuspendHostAudio(bool& suspended)
{
    return KVX3CheckedReadFlag(*this, true, KVX3Bits(kAudVRegSuspendSystemAudio, 0, 32), suspended);
}

bool CKVX3Card::CanDoAudioWaitForVBI()
{
    bool can = false;
    // A failed read counts as not supported, which makes StartAudio refuse to wait for the
    // vertical blank.
    return KVX3CheckedReadFlag(*this, true, KVX3Bits(kAudRegCanDoStatus, 1), can) && can;
}

// ---- Channel count, rate, buffer -------------------------------------------------------------

bool CKVX3Card::SetNumberAudioChannels(uint32_t count, KVX3AudioSystem s)
{
    // An entry whose control register is 0 has no audio control register, so there is nothing to
    // write to.
    if (!KVX3AudioSystemIsValid(s) || kKVX3AudioSystemRegs[s].control == 0)
        return false;
    // The eight-channel bit is left as it is, because GetNumberAudioChannels looks at the
    // sixteen-channel bit first and ignores the other one when it is set.
    if (count == 16)
        return AudioSet(*this, kSixteenChannels, s, 1);
    if (count != 6 && count != 8)
        return false;
    // The sixteen-channel bit has to be cleared for 6 or 8 to take effect. A count of 8 ends with
    // bit 20 at 0 and bit 16 at 1; a count of 6 ends with both at 0.
    AudioSet(*this, kSixteenChannels, s, 0);
    return AudioSet(*this, kEightChannels, s, count == 8 ? 1 : 0);
}

bool CKVX3Card::SetNumberAudioChannels(uint32_t count, const KVX3AudioSystemSet& systems)
{
    return KVX3ForEachInSet(systems, [&](KVX3AudioSystem s) { return SetNumberAudioChannels(count, s); });
}

bool CKVX3Card::GetNumberAudioChannels(uint32_t& count, KVX3AudioSystem s)
{
    bool sixteen = false, eight = false;
    if (!AudioGetFlag(*this, kSixteenChannels, s, sixteen))
        return false;
    // Sixteen takes precedence over the eight-channel bit, so the second field is read only when
    // this one is 0. On failure count keeps its old value.
    if (sixteen)
    {
        count = 16;
        return true;
    }
    if (!AudioGetFlag(*this, kEightChannels, s, eight))
        return false;
    count = eight ? 8 : 6;
    return true;
}

bool CKVX3Card::SetAudioRate(KVX3AudioRate rate, KVX3AudioSystem s)
{
    // Rates beyond 192 kHz have no encoding; 192 kHz is not available on the first system.
    if (!KVX3AudioSystemIsValid(s) || uint32_t(rate) > 2 || (rate == 2 && s == KVX3_AUDIOSYSTEM_1))
        return false;
    // Both flags are written for each rate so that the previous one is taken back: rate 0 writes 0
    // and 0, rate 1 writes 1 and 0, rate 2 writes 0 and 1. The second write is tried even if the
    // first fails, and success needs both.
    const bool ok96 = AudioSet(*this, k96kHz, s, rate == 1 ? 1 : 0);
    const bool ok192 = KVX3WriteField(*this, KVX3Bits(kAudReg192kHz, s), rate == 2 ? 1 : 0);
    return ok96 && ok192;
}

bool CKVX3Card::GetAudioRate(KVX3AudioRate& rate, KVX3AudioSystem s)
{
    bool is96 = false;
    uint32_t is192 = 0;
    if (!AudioGetFlag(*this, k96kHz, s, is96) || !KVX3ReadField(*this, KVX3Bits(kAudReg192kHz, s), is192))
        return false;
    // Both flags at once stand for no rate the setter can produce, so the read fails rather than
    // choosing one of them.
    if (is96 && is192)
        return false;
    rate = KVX3AudioRate(is96 ? 1 : is192 ? 2 : 0);
    return true;
}

bool CKVX3Card::SetAudioBufferSize(KVX3AudioBufferSize size, KVX3AudioSystem s)
{
    // Models with stacked audio have a fixed 8 MiB block for each system, laid out for big
    // buffers, so another size is refused rather than ignored.
    if (KVX3DeviceCanDoStackedAudio(GetDeviceID()) && size != KVX3_AUDIO_BUFFER_BIG)
        return false;
    return AudioSet(*this, kBigBuffer, s, size);
}

bool CKVX3Card::SetAudioBufferSize(KVX3AudioBufferSize size, const KVX3AudioSystemSet& systems)
{
    return KVX3ForEachInSet(systems, [&](KVX3AudioSystem s) { return SetAudioBufferSize(size, s); });
}

bool CKVX3Card::GetAudioBufferSize(KVX3AudioBufferSize& size, KVX3AudioSystem s)
{
    if (!KVX3AudioSystemIsValid(s))
        return false;
    // On stacked-audio models big is the answer without reading the register, in line with the
    // setter, which accepts nothing else there.
    size = KVX3_AUDIO_BUFFER_BIG;
    if (KVX3DeviceCanDoStackedAudio(GetDeviceID()))
        return true;
    return AudioGet(*this, kBigBuffer, s, size);
}

namespace {

// A geometry value of the buffer: one for big buffers, another for standard ones.
bool BufferGeometry(CKVX3Card& card, KVX3AudioSystem s, uint32_t big, uint32_t standard, uint32_t& out)
{
    // Starts as a value that is neither size. After a successful read, whatever is not the big
    // size counts as standard.
    KVX3AudioBufferSize size = KVX3AudioBufferSize(2);
    if (!card.GetAudioBufferSize(size, s))
        return false;
    out = size == KVX3_AUDIO_BUFFER_BIG ? big : standard;
    return true;
}

}  // namespace

bool CKVX3Card::GetAudioWrapAddress(uint32_t& address, KVX3AudioSystem s)
{
    return BufferGeometry(*this, s, kBigWrapAddress, kStandardWrapAddress, address);
}

// The distance from the playback part to the capture part, 0x400000 or 0x100000 bytes.
// GetAudioMemoryOffset adds it for capture addresses.
bool CKVX3Card::GetAudioReadOffset(uint32_t& offset, KVX3AudioSystem s)
{
    return BufferGeometry(*this, s, kBigReadOffset, kStandardReadOffset, offset);
}

bool CKVX3Card::SetAudioLoopBack(KVX3AudioLoopBack value, KVX3AudioSystem s)
{
    if (uint32_t(value) > 1 || !KVX3AudioSystemIsValid(s))
        return false;
    // Loopback takes its clock from the reference, so the clock is switched before loopback comes
    // on. Turning loopback off does not bring the earlier clock back.
    if (value == KVX3_AUDIO_LOOPBACK_ON)
        SetEmbeddedAudioClock(KVX3_EMBEDDED_AUDIO_CLOCK_REFERENCE, s);
    return AudioSet(*this, kLoopBack, s, value);
}

bool CKVX3Card::SetAudioLoopBack(KVX3AudioLoopBack value, const KVX3AudioSystemSet& systems)
{
    return KVX3ForEachInSet(systems, [&](KVX3AudioSystem s) { return SetAudioLoopBack(value, s); });
}

// ---- Inputs -----------------------------------------------------------------------------------

bool CKVX3Card::SetEmbeddedAudioInput(KVX3EmbeddedAudioInput input, KVX3AudioSystem s)
{
    if (!KVX3AudioSystemIsValid(s) || uint32_t(input) > 7)
        return false;
    // Only the two low bits of the input number are stored. The part worth 4 has no bit of its
    // own; GetEmbeddedAudioInput derives it from the audio system.
    const bool first = AudioSet(*this, kEmbeddedInputBit0, s, input & 1);
    const KVX3DeviceID id = GetDeviceID();
    // The second bit is written only where it can matter: on models with more than two SDI inputs
    // or more than one HDMI input, or for inputs above 3. Elsewhere the result of the first write
    // is the result of the call.
    if (KVX3DeviceGetNumVideoInputs(id) > 2 || KVX3DeviceGetNumHDMIVideoInputs(id) > 1 || input > 3)
        return AudioSet(*this, kEmbeddedInputBit1, s, (input >> 1) & 1);
    return first;
}

bool CKVX3Card::GetEmbeddedAudioInput(KVX3EmbeddedAudioInput& input, KVX3AudioSystem s)
{
    uint32_t bit0 = 0, bit1 = 0;
    if (!AudioGet(*this, kEmbeddedInputBit0, s, bit0))
        return false;
    // With at most two SDI inputs a single bit identifies the input, so the second bit is not
    // consulted.
    if (KVX3DeviceGetNumVideoInputs(GetDeviceID()) <= 2)
    {
        input = KVX3EmbeddedAudioInput(bit0);
        return true;
    }
    if (!AudioGet(*this, kEmbeddedInputBit1, s, bit1))
        return false;
    // Audio systems from the fifth on belong to the upper four inputs. On the seventh system, bit
    // 0 at 0 and bit 1 at 1 read as 0 + 2 + 4 = input index 6.
    input = KVX3EmbeddedAudioInput(bit0 + 2 * bit1 + (s >= KVX3_AUDIOSYSTEM_5 ? 4 : 0));
    return true;
}

bool CKVX3Card::SetAudioSystemInputSource(KVX3AudioSystem s, KVX3AudioSource source, KVX3EmbeddedAudioInput input)
{
    // The bound of 4 protects the lookup in kAudioSourceCodes, which has five entries.
    if (!KVX3AudioSystemIsValid(s) || uint32_t(s) >= GetNumSupported(kAudioSystemsPlusTwo) || uint32_t(source) > 4)
        return false;
    if (!AudioSet(*this, kSourceCode, s, kAudioSourceCodes[source]))
        return false;
    // The other sources have no embedded input, so the input argument is ignored for them and the
    // embedded clock stays as it was.
    if (source != KVX3_AUDIO_EMBEDDED && source != KVX3_AUDIO_HDMI)
        return true;
    // The source is set but the input is not: report the failure rather than success.
    if (!SetEmbeddedAudioInput(input, s))
        return false;
    // The clock follows the video input that carries the audio. It comes last, after the source
    // and input have been selected.
    return SetEmbeddedAudioClock(KVX3_EMBEDDED_AUDIO_CLOCK_VIDEO_INPUT, s);
}

bool CKVX3Card::GetAudioSystemInputSource(KVX3AudioSystem s, KVX3AudioSource& source, KVX3EmbeddedAudioInput& input)
{
    // Both outputs start as invalid. The input is filled in only for the embedded source, and an
    // unknown code fails with the source still invalid.
    source = KVX3_AUDIO_SOURCE_INVALID;
    input = KVX3_EMBEDDED_AUDIO_INPUT_INVALID;
    if (!KVX3AudioSystemIsValid(s) || uint32_t(s) >= GetNumSupported(kAudioSystemsPlusTwo))
        return false;
    uint32_t code = 0;
    if (!AudioGet(*this, kSourceCode, s, code))
        return false;
    switch (code & 0xF)
    {
    case 0: source = KVX3_AUDIO_AES; return true;
    case 1:
        source = KVX3_AUDIO_EMBEDDED;
        GetEmbeddedAudioInput(input, s);
        return true;
    case 9: source = KVX3_AUDIO_ANALOG; return true;
    case 10: source = KVX3_AUDIO_HDMI; return true;
    case 11: source = KVX3_AUDIO_MIC; return true;
    default: return false;
    }
}

// ---- SDI output audio systems -----------------------------------------------------------------

bool CKVX3Card::SetSDIOutputAudioSystem(KVX3Channel c, KVX3AudioSystem s) { return SetSDIOutputSystemBits(*this, c, s, kDS1AudioSystemBits); }
bool CKVX3Card::GetSDIOutputAudioSystem(KVX3Channel c, KVX3AudioSystem& s) { return GetSDIOutputSystemBits(*this, c, s, kDS1AudioSystemBits); }
bool CKVX3Card::SetSDIOutputDS2AudioSystem(KVX3Channel c, KVX3AudioSystem s) { return SetSDIOutputSystemBits(*this, c, s, kDS2AudioSystemBits); }
bool CKVX3Card::GetSDIOutputDS2AudioSystem(KVX3Channel c, KVX3AudioSystem& s) { return GetSDIOutputSystemBits(*this, c, s, kDS2AudioSystemBits); }

// The flag selects which of the two sets of bits in each output's control register is changed; the
// other data stream keeps its audio system.
bool CKVX3Card::SetSDIOutputAudioSystem(const KVX3ChannelSet& channels, KVX3AudioSystem s, bool dataStream2)
{
    return KVX3ForEachInSet(channels, [&](KVX3Channel c) {
        return dataStream2 ? SetSDIOutputDS2AudioSystem(c, s) : SetSDIOutputAudioSystem(c, s);
    });
}

// ---- Start ------------------------------------------------------------------------------------

namespace {

// Starts playback or capture (the reset field cleared) and warns when the audio system's
// buffer shares device memory with another user. The audit never changes the result.
bool StartAudio(CKVX3Card& card, KVX3AudioSystem s, bool waitForVBI, const AudioField& reset,
                const char* operation)
{
    if (!KVX3AudioSystemIsValid(s))
        return false;
    // The wait bit must be set before the reset is cleared below, or the audio would start at
    // once. A model that cannot wait makes the call fail with the audio still stopped.
    if (waitForVBI && (!card.CanDoAudioWaitForVBI() || !AudioSet(card, kStartOnVBI, s, 1)))
        return false;
    if (!AudioSet(card, reset, s, 0))
        return false;

    // The direction is already running here, so the rest can only produce warnings. The audit
    // looks for frames of device memory claimed by more than one user.
    SDRAMAuditor auditor;
    auditor.AssessDevice(card, true);
    SDRAMAuditor::Regions freeRegions, usedRegions, conflicts;
    auditor.GetRegions(freeRegions, usedRegions, conflicts);
    // Audio systems appear in the auditor's tags by their number counted from 1, so system index 0
    // looks for "Aud1".
    const std::string mine = "Aud" + std::to_string(uint32_t(s) + 1);
    for (uint32_t region : conflicts)
    {
        // A region packs its first frame into the upper 16 bits and its length into the lower 16:
        // 0x00100004 is four frames starting at frame 16.
        const uint32_t first = region >> 16, count = region & 0xFFFF;
        SDRAMAuditor::Tags tags;
        // The tags of the first frame stand for the whole region. The warning is given only if
        // this audio system is among them, so conflicts between other users stay silent.
        auditor.GetTagsForFrameIndex(uint16_t(first), tags);
        const std::string joined = orvu::join(tags, ", ");
        if (joined.find(mine) != std::string::npos)
            ORVUDebug::Report(ORVU_DebugUnit_AudioGeneric, ORVU_DebugSeverity_Warning, "kvx3audio", __LINE__,
                              KVX3AudioOverlapWarning(&card, operation, s, first, count, joined));
    }
    return true;
}

}  // namespace

bool CKVX3Card::StartAudioOutput(KVX3AudioSystem s, bool waitForVBI)
{
    return StartAudio(*this, s, waitForVBI, kOutputReset, "StartAudioOutput");
}

bool CKVX3Card::StartAudioInput(KVX3AudioSystem s, bool waitForVBI)
{
    return StartAudio(*this, s, waitForVBI, kInputReset, "StartAudioInput");
}

// ---- Buffers in device memory -----------------------------------------------------------------

bool CKVX3Card::GetAudioMemoryOffset(uint32_t offset, uint32_t& address, KVX3AudioSystem s, bool capture)
{
    // Zero is what the caller finds after a failure. It could also be a real address, so the
    // return value has to be tested.
    address = 0;
    const KVX3DeviceID id = GetDeviceID();
    // The limit is the number of buffers, which includes the mixer, so this accepts one more
    // number than the audio systems proper.
    if (uint32_t(s) >= GetNumSupported(kAudioBuffers))
        return false;
    // Sums are kept in 64 bits so that an address beyond 4 GiB is noticed at the end instead of
    // wrapping around.
    uint64_t where = offset;
    if (KVX3DeviceCanDoStackedAudio(id))
    {
        // Each audio system owns an 8 MiB block counted down from the top of active memory.
        const uint64_t below = (uint64_t(s) + 1) * kStackedBlockBytes;
        const uint64_t active = KVX3DeviceGetActiveMemorySize(id);
        // Guards the unsigned subtraction that follows. With 0x80000000 bytes of active memory,
        // system index 1 needs 0x1000000 bytes from the top, so its block starts at 0x7F000000.
        if (active < below)
            return false;
        where += active - below;
    }
    else
    {
        // The audio lives in the last frame buffer.
        KVX3FrameGeometry geometry;
        KVX3FrameBufferFormat format;
        // Geometry and format come from the channel with the same number as the audio system, and
        // together they determine the size and count of the frame buffers.
        if (!GetFrameGeometry(geometry, KVX3Channel(s)) || !GetFrameBufferFormat(KVX3Channel(s), format))
            return false;
        const uint64_t count = KVX3DeviceGetNumberFrameBuffers(id, geometry, format);
        // A count of 0 would make count - 1 wrap to a huge number. With 8 buffers of 0x800000
        // bytes the last one starts at 7 * 0x800000 = 0x3800000.
        if (count == 0)
            return false;
        where += (count - 1) * KVX3DeviceGetFrameBufferSize(id, geometry, format);
    }
    if (capture)
    {
        // The preset keeps a usable offset for a number that GetAudioReadOffset refuses, such as
        // one that has a buffer but is not a valid audio system.
        uint32_t readOffset = kBigReadOffset;
        GetAudioReadOffset(readOffset, s);
        where += readOffset;
    }
    // The address is returned in 32 bits, so a position that does not fit is reported as a failure
    // rather than cut off.
    if (where > 0xFFFFFFFFu)
        return false;
    address = uint32_t(where);
    return true;
}

bool CKVX3Card::DMAReadAudio(KVX3AudioSystem s, uint32_t* host, uint32_t offset, uint32_t count)
{
    uint32_t address = 0;
    // The offset counts from the start of the playback part, as capture is passed as false. To
    // reach captured audio the caller has to include the read offset from GetAudioReadOffset in
    // it.
    if (!host || count == 0 || !GetAudioMemoryOffset(offset, address, s, false))
        return false;
    return DmaTransfer(KVX3DMAEngine(7), true, 0, host, address, count, true);
}

bool CKVX3Card::DMAWriteAudio(KVX3AudioSystem s, const uint32_t* host, uint32_t offset, uint32_t count)
{
    uint32_t address = 0;
    if (!host || count == 0 || !GetAudioMemoryOffset(offset, address, s, false))
        return false;
    // The cast is needed because the same DmaTransfer call serves both directions and takes a
    // writable pointer; the second argument, false here and true in DMAReadAudio, selects the
    // direction.
    return DmaTransfer(KVX3DMAEngine(7), false, 0, const_cast<uint32_t*>(host), address, count, true);
}
