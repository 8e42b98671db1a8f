// VPID values a frame store's output is tagged with, held by the driver per channel.
#include "kvx3card.h"

#include "kvx3regfield.h"

namespace {

constexpr uint32_t kVpidFirstReg = 10530;  // transfer, colorimetry, luminance; three per channel

bool vpidWrite(CKVX3Card& card, KVX3Channel channel, uint32_t which, uint32_t value)
{
    return !card.IS_CHANNEL_INVALID(channel) &&
           card.WriteRegister(kVpidFirstReg + 3 * uint32_t(channel) + which, value);
}

}  // namespace

bool CKVX3Card::SetVPIDTransferCharacteristics(KVX3VPIDTransferCharacteristics value, KVX3Channel channel)
{
    return vpidWrite(*this, channel, 0, uint32_t(value));
}

bool CKVX3Card::SetVPIDColorimetry(KVX3VPIDColorimetry value, KVX3Channel channel)
{
    return vpidWrite(*this, channel, 1, uint32_t(value));
}

bool CKVX3Card::SetVPIDLuminance(KVX3VPIDLuminance value, KVX3Channel channel)
{
    return vpidWrite(*this, channel, 2, uint32_t(value));
}
