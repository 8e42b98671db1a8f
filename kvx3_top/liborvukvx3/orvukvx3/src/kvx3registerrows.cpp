// Texts of the interned register classes.
#include "kvx3registerrows.h"

#include <cstring>

namespace {

// Indexed by class id; entry 0 is no class.
const char* const kRegClassNames[kRegClassCount + 1] = {
    "",
    "kRegClass_AES",
    "kRegClass_Anc",
    "kRegClass_Audio",
    "kRegClass_CSC",
    "kRegClass_Channel1",
    "kRegClass_Channel2",
    "kRegClass_Channel3",
    "kRegClass_Channel4",
    "kRegClass_Channel5",
    "kRegClass_Channel6",
    "kRegClass_Channel7",
    "kRegClass_Channel8",
    "kRegClass_DMA",
    "kRegClass_HDMI",
    "kRegClass_HDR",
    "kRegClass_IP",
    "kRegClass_Info",
    "kRegClass_Input",
    "kRegClass_Interrupt",
    "kRegClass_LUT",
    "kRegClass_Mixer",
    "kRegClass_Output",
    "kRegClass_ReadOnly",
    "kRegClass_Routing",
    "kRegClass_SDIError",
    "kRegClass_Timecode",
    "kRegClass_VPID",
    "kRegClass_Virtual",
    "kRegClass_WriteOnly",
    "kRegClass_XptROM",
};

} // namespace

const char* KVX3RegClassName(uint32_t id)
{
    // The table has one entry more than the class count, so the highest id is still in range. The
    // series placeholder 0xFE falls outside and gives an empty text.
    return id <= kRegClassCount ? kRegClassNames[id] : "";
}

KVX3RegClassID KVX3RegClassFromName(const char* name, size_t length)
{
    for (uint32_t id = 1; id <= kRegClassCount; ++id) {
        const char* candidate = kRegClassNames[id];
        // The text need not end in a null, since its length is compared first; that also keeps
        // memcmp within both strings.
        if (std::strlen(candidate) == length && std::memcmp(candidate, name, length) == 0)
            return KVX3RegClassID(id);
    }
    return kRegClassNone;
}

uint32_t KVX3RegChannelClassMask(uint32_t channelCount)
{
    constexpr uint32_t kChannels = 8;
    uint32_t mask = 0;
    // Relies on the eight channel classes having consecutive ids from 5, which become bits 4 to
    // 11. A count of 2 gives 0x30, and 8 or more gives 0xFF0.
    for (uint32_t c = 0; c < channelCount && c < kChannels; ++c)
        mask |= 1u << (KVX3RegChannelClass(c) - 1);
    return mask;
}
