// Output timing: the horizontal and vertical output positions of an output spigot, held in
// its output timing word (H in bits 0-15, V in bits 16-31).
#include "kvx3card.h"

#include <chrono>

#include "kvx3devicefeatures.h"
#include "kvx3regfield.h"
#include "kvx3utils.h"

namespace {

// Indexed by output spigot. Register 14, entry 0, also serves all spigots while multi-format mode
// is off. Spigots above 7 are refused by the accessors, so the closing 0 is not used as a
// register.
constexpr KVX3ChannelRegTable kTimingControlRegs = {14, 478, 479, 480, 481, 482, 483, 484, 0};
constexpr uint32_t kTimingLineCount = 18;
// Caps the polling in SetVideoHOffset by count, in addition to its time limit.
constexpr uint32_t kTimingMaxLineReads = 1000002;

// Position from an offset, and back; the sign follows the device's routing convention.
int timingPosition(bool routingSetup, int nominal, int offset)
{
    // With nominal 4096 and offset 10 the position is 4106 on devices with routing setup and 4086
    // on the others. The getters must invert the same convention.
    return routingSetup ? nominal + offset : nominal - offset;
}

int timingClamp(int value, int low, int high)
{
    return value > high ? high : (value < low ? low : value);
}

}  // namespace

bool CKVX3Card::GetNominalMinMaxHV(int& nominalH, int& minH, int& maxH, int& nominalV, int& minV, int& maxV)
{
    KVX3VideoFormat format = KVX3_FORMAT_UNKNOWN;
    // The format only decides success: the numbers below are the same for every format. On failure
    // the six outputs are left unset.
    if (!GetVideoFormat(format, KVX3_CHANNEL1))
        return false;
    nominalH = 4096;
    minH = 2048;
    maxH = 6144;
    nominalV = 2048;
    minV = 1024;
    maxV = 3072;
    return true;
}

bool CKVX3Card::SetVideoHOffset(int hOffset, uint16_t outputSpigot)
{
    int nominalH, minH, maxH, nominalV, minV, maxV;
    if (!GetNominalMinMaxHV(nominalH, minH, maxH, nominalV, minV, maxV))
        return false;
    // An offset out of range is clamped silently, not refused: 3000 with routing setup gives 7096,
    // which becomes 6144.
    const int newH = timingClamp(timingPosition(KVX3DeviceNeedsRoutingSetup(GetDeviceID()), nominalH, hOffset),
                                 minH, maxH);
    uint32_t word = 0;
    if (!ReadOutputTimingControl(word, outputSpigot))
        return false;
    const int currentH = int(word & 0xFFFF);
    // The vertical position shares the word, so it is carried unchanged into each write below.
    const uint32_t upper = word & 0xFFFF0000;
    if (newH == currentH)
        return true;
    // Larger moves are written straight away; only a change of exactly one pixel needs the detour.
    if (newH != currentH + 1 && newH != currentH - 1)
        return WriteOutputTimingControl(upper | (uint32_t(newH) & 0xFFFF), outputSpigot);

    // A one-pixel step goes through an overshoot of two more pixels for one line, so that the
    // output's phase really moves; then it settles on the target.
    const int overshoot = newH > currentH ? currentH + 3 : currentH - 3;
    if (!WriteOutputTimingControl(upper | (uint32_t(overshoot) & 0xFFFF), outputSpigot))
        return false;
    KVX3FrameRate rate = KVX3_FRAMERATE_UNKNOWN;
    GetFrameRate(rate, KVX3_CHANNEL1);
    const double fps = GetFramesPerSecond(rate);
    // The wait lasts at most about one frame, 16.7 ms at 60 frames per second. An unknown rate
    // falls back to 0.1 s, which also avoids a division by zero.
    const auto framePeriod = std::chrono::duration<double>(fps > 0 ? 1.0 / fps : 0.1);
    const auto start = std::chrono::steady_clock::now();
    uint32_t reference = 0, line = 0;
    bool changed = false;
    // If the reference line can't be read, `changed` stays false and the original timing is
    // restored below.
    if (ReadRegister(kTimingLineCount, reference))
    {
        for (uint32_t reads = 0; reads < kTimingMaxLineReads; ++reads)
        {
            // A failed read does not count as a line change; polling simply goes on until a limit
            // is reached.
            if (ReadRegister(kTimingLineCount, line) && line != reference)
            {
                changed = true;
                break;
            }
            if (std::chrono::steady_clock::now() - start > framePeriod)
                break;
        }
    }
    if (!changed)
    {
        // The line counter stood still: put the original timing back rather than leave the
        // overshoot in place.
        WriteOutputTimingControl(word, outputSpigot);
        return false;
    }
    return WriteOutputTimingControl(upper | (uint32_t(newH) & 0xFFFF), outputSpigot);
}

bool CKVX3Card::SetVideoVOffset(int vOffset, uint16_t outputSpigot)
{
    int nominalH, minH, maxH, nominalV, minV, maxV;
    if (!GetNominalMinMaxHV(nominalH, minH, maxH, nominalV, minV, maxV))
        return false;
    const int newV = timingClamp(timingPosition(KVX3DeviceNeedsRoutingSetup(GetDeviceID()), nominalV, vOffset),
                                 minV, maxV);
    uint32_t word = 0;
    if (!ReadOutputTimingControl(word, outputSpigot))
        return false;
    // Replaces the upper half and keeps the horizontal position in the lower one. Vertical changes
    // are written directly, without the overshoot that SetVideoHOffset uses.
    return WriteOutputTimingControl((uint32_t(newV) << 16) | (word & 0xFFFF), outputSpigot);
}

bool CKVX3Card::GetVideoHOffset(int& hOffset, uint16_t outputSpigot)
{
    uint32_t word = 0;
    if (!ReadOutputTimingControl(word, outputSpigot))
        return false;
    const int position = int(word & 0xFFFF);
    // The 4096 must equal the nominal H of GetNominalMinMaxHV, or a value set would not read back.
    // Without routing setup, position 4086 gives offset 10. After clamping, the offset read back
    // is the clamped one.
    hOffset = KVX3DeviceNeedsRoutingSetup(GetDeviceID()) ? position - 4096 : 4096 - position;
    return true;
}

bool CKVX3Card::GetVideoVOffset(int& vOffset, uint16_t outputSpigot)
{
    uint32_t word = 0;
    if (!ReadOutputTimingControl(word, outputSpigot))
        return false;
    const int position = int(word >> 16);
    // Same inversion as for H, around the nominal V of 2048.
    vOffset = KVX3DeviceNeedsRoutingSetup(GetDeviceID()) ? position - 2048 : 2048 - position;
    return true;
}

bool CKVX3Card::ReadOutputTimingControl(uint32_t& value, uint16_t outputSpigot)
{
    if (IS_OUTPUT_SPIGOT_INVALID(outputSpigot) || outputSpigot > 7)
        return false;
    // While multi-format mode is off, every valid spigot reads the one shared word.
    const uint32_t reg = IsMultiFormatActive() ? kTimingControlRegs[outputSpigot] : kTimingControlRegs[0];
    return ReadRegister(reg, value);
}

bool CKVX3Card::WriteOutputTimingControl(uint32_t value, uint16_t outputSpigot)
{
    if (IS_OUTPUT_SPIGOT_INVALID(outputSpigot) || outputSpigot > 7)
        return false;
    if (IsMultiFormatActive())
        return WriteRegister(kTimingControlRegs[outputSpigot], value);
    if (KVX3DeviceCanDoMultiFormat(_boardID))
    {
        // Keep the per-channel timing registers in step with channel 1's.
        const uint32_t channels = KVX3DeviceGetNumVideoChannels(_boardID);
        // Counts the registers besides entry 0: eight channels need 7 copies, four need 3, two
        // need 1. Other counts get none.
        const uint32_t copies = channels == 8 ? 7 : (channels == 4 ? 3 : (channels == 2 ? 1 : 0));
        // Runs down to entry 1 and is skipped when `copies` is 0. The results of these copies are
        // not checked; the caller gets the result of the final write to entry 0.
        for (uint32_t i = copies; i >= 1; --i)
            WriteRegister(kTimingControlRegs[i], value);
    }
    return WriteRegister(kTimingControlRegs[0], value);
}
