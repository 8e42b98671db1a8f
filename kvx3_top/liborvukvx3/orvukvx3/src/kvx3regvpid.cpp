// The SDI payload identifier registers: the words each input receives on its links A and B
// with their valid bits, the words each output inserts, and the HDR values the driver keeps
// per channel for the next outgoing word.
#include "kvx3card.h"

#include "kvx3regfield.h"

namespace {

// Per channel (or, for the outputs, per output spigot), then a terminating 0.
constexpr KVX3ChannelRegTable gChannelToSDIInput3GStatusRegNum = {232, 232, 287, 287, 457, 457, 457, 457, 0};
// Status registers are shared between channels, so a mask is valid only with the register at the
// same index. Indexes 0 and 1 share register 232 and use bits 4 and 12; index 6 uses register 457
// with bit 20.
constexpr KVX3ChannelRegTable gChannelToSDIInVPIDLinkAValidMask = {0x00000010, 0x00001000, 0x00000010, 0x00001000,
                                                                  0x00000010, 0x00001000, 0x00100000, 0x10000000, 0};
// Link B's valid bit sits directly above link A's in the same register, for example 0x20 beside
// 0x10.
constexpr KVX3ChannelRegTable gChannelToSDIInVPIDLinkBValidMask = {0x00000020, 0x00002000, 0x00000020, 0x00002000,
                                                                  0x00000020, 0x00002000, 0x00200000, 0x20000000, 0};
// The link B word is in the register after the link A word, as in 188 and 189, though the pairs
// themselves are not evenly spaced and have to be looked up.
constexpr KVX3ChannelRegTable gChannelToSDIInVPIDARegNum = {188, 238, 306, 308, 410, 412, 421, 430, 0};
constexpr KVX3ChannelRegTable gChannelToSDIInVPIDBRegNum = {189, 239, 307, 309, 411, 413, 422, 431, 0};
// The three output tables are indexed by output spigot, not by input channel.
constexpr KVX3ChannelRegTable gChannelToSDIOutVPIDARegNum = {234, 236, 271, 276, 338, 414, 423, 432, 0};
constexpr KVX3ChannelRegTable gChannelToSDIOutVPIDBRegNum = {235, 237, 272, 277, 339, 415, 424, 433, 0};
constexpr KVX3ChannelRegTable gChannelToSDIOutControlRegNum = {129, 130, 169, 170, 337, 475, 476, 477, 0};
// This table and the next two interleave in steps of three: index n uses 10530 + 3n, 10531 + 3n
// and 10532 + 3n, so index 2 has 10536, 10537 and 10538. The RGB range values form a separate run
// from 10593.
constexpr KVX3ChannelRegTable gChannelToVPIDTransferCharacteristics = {10530, 10533, 10536, 10539, 10542,
                                                                      10545, 10548, 10551, 0};
constexpr KVX3ChannelRegTable gChannelToVPIDColorimetry = {10531, 10534, 10537, 10540, 10543, 10546, 10549, 10552, 0};
constexpr KVX3ChannelRegTable gChannelToVPIDLuminance = {10532, 10535, 10538, 10541, 10544, 10547, 10550, 10553, 0};
constexpr KVX3ChannelRegTable gChannelToVPIDRGBRange = {10593, 10594, 10595, 10596, 10597, 10598, 10599, 10600, 0};

// Output control bits of VPID insertion.
constexpr KVX3RegField vpidInsertEnable(uint32_t reg) { return {reg, 0x04000000, 26}; }
// The members are register, mask and shift, and the two must agree: 0x08000000 is 1 shifted by 27.
constexpr KVX3RegField vpidOverwriteEnable(uint32_t reg) { return {reg, 0x08000000, 27}; }

// The one device whose input VPID registers hold the word in its own byte order.
constexpr uint32_t kUnreversedInputVpidDevice = 0x10266400;

// Swaps the outer and the inner bytes, so 0x11223344 becomes 0x44332211. Applying it twice gives
// the original word back.
uint32_t vpidByteReversed(uint32_t w)
{
    return (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
}

// Serves both directions, from register to caller and back, because the reversal is its own
// inverse. Output words do not pass through here.
uint32_t vpidInputWord(CKVX3Card& card, uint32_t word)
{
    return uint32_t(card.GetDeviceID()) == kUnreversedInputVpidDevice ? word : vpidByteReversed(word);
}

bool vpidValid(CKVX3Card& card, KVX3Channel channel, const KVX3ChannelRegTable& masks)
{
    uint32_t value = 0;
    // The channel test comes first because it protects the two table look-ups. The field is read
    // with shift 0, so a set bit arrives as the mask value and is compared with 0, not with 1. A
    // failed read also counts as not valid.
    return !card.IS_CHANNEL_INVALID(channel) &&
           KVX3ReadField(card, {gChannelToSDIInput3GStatusRegNum[channel], masks[channel], 0}, value) && value != 0;
}

bool vpidOutputSpigotInvalid(CKVX3Card& card, uint16_t spigot)
{
    // The second test keeps the index within the eight real entries, whatever number of spigots
    // the card reports; index 8 would pick up the terminating 0 as a register number.
    return card.IS_OUTPUT_SPIGOT_INVALID(spigot) || spigot > 7;
}

template <typename T>
bool vpidVirtualWrite(CKVX3Card& card, const KVX3ChannelRegTable& regs, KVX3Channel channel, T value)
{
    // The value takes up a whole register of its own, so no other setting has to be preserved.
    return !card.IS_CHANNEL_INVALID(channel) &&
           KVX3WriteField(card, {regs[channel], kKVX3WholeMask, 0}, uint32_t(value));
}

template <typename T>
bool vpidVirtualRead(CKVX3Card& card, const KVX3ChannelRegTable& regs, KVX3Channel channel, T& value)
{
    return !card.IS_CHANNEL_INVALID(channel) && KVX3ReadFieldAs(card, {regs[channel], kKVX3WholeMask, 0}, value);
}

}  // namespace

// Link A decides what happens: a non-zero word starts insertion, while 0 stops it and clears both
// words, whatever linkB holds.
bool CKVX3Card::SetSDIOutVPID(uint32_t linkA, uint32_t linkB, uint16_t outputSpigot)
{
    if (vpidOutputSpigotInvalid(*this, outputSpigot))
        return false;
    const uint32_t control = gChannelToSDIOutControlRegNum[outputSpigot];
    const uint32_t regA = gChannelToSDIOutVPIDARegNum[outputSpigot], regB = gChannelToSDIOutVPIDBRegNum[outputSpigot];
    // Words before the enable bits, so the output never inserts a half-written pair; when
    // stopping, the bits go first.
    if (linkA != 0)
        return WriteRegister(regA, linkA) && WriteRegister(regB, linkB) &&
               KVX3WriteField(*this, vpidOverwriteEnable(control), 1) &&
               KVX3WriteField(*this, vpidInsertEnable(control), 1);
    // The chain ends at the first failure, so the words are not cleared unless both enable bits
    // were switched off.
    return KVX3WriteField(*this, vpidOverwriteEnable(control), 0) && KVX3WriteField(*this, vpidInsertEnable(control), 0) &&
           WriteRegister(regA, 0) && WriteRegister(regB, 0);
}

// Returns the words as they stand in the registers without looking at the enable bits, so a result
// does not prove that the output is inserting them.
bool CKVX3Card::GetSDIOutVPID(uint32_t& linkA, uint32_t& linkB, uint16_t outputSpigot)
{
    if (vpidOutputSpigotInvalid(*this, outputSpigot))
        return false;
    return ReadRegister(gChannelToSDIOutVPIDARegNum[outputSpigot], linkA) &&
           ReadRegister(gChannelToSDIOutVPIDBRegNum[outputSpigot], linkB);
}

bool CKVX3Card::ReadSDIInVPID(KVX3Channel channel, uint32_t& linkA, uint32_t& linkB)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    const uint32_t statusReg = gChannelToSDIInput3GStatusRegNum[channel];
    uint32_t status = 0;
    if (!ReadRegister(statusReg, status))
        return false;
    // Link A is required. Without it both results become 0 and the call fails, even if link B's
    // bit is set.
    if (!(status & gChannelToSDIInVPIDLinkAValidMask[channel]))
    {
        linkA = linkB = 0;
        return false;
    }
    uint32_t wordA = 0, wordB = 0;
    // The status is read again after word A, so the decision about link B rests on fresher bits
    // than those that admitted link A.
    if (!ReadRegister(gChannelToSDIInVPIDARegNum[channel], wordA) || !ReadRegister(statusReg, status))
        return false;
    // A missing link B is no error: wordB stays 0, which reads the same in either byte order, and
    // the call still succeeds.
    if ((status & gChannelToSDIInVPIDLinkBValidMask[channel]) && !ReadRegister(gChannelToSDIInVPIDBRegNum[channel], wordB))
        return false;
    // Assigned after the last read, so a register failure leaves the caller's variables as they
    // were.
    linkA = vpidInputWord(*this, wordA);
    linkB = vpidInputWord(*this, wordB);
    return true;
}

bool CKVX3Card::GetVPIDValidA(KVX3Channel channel)
{
    return vpidValid(*this, channel, gChannelToSDIInVPIDLinkAValidMask);
}

// Looks at link B's bit alone, while ReadSDIInVPID also demands link A.
bool CKVX3Card::GetVPIDValidB(KVX3Channel channel)
{
    return vpidValid(*this, channel, gChannelToSDIInVPIDLinkBValidMask);
}

// Stores the value for the channel and leaves the output's VPID words alone; the other HDR setters
// work the same way.
bool CKVX3Card::SetVPIDTransferCharacteristics(KVX3VPIDTransferCharacteristics value, KVX3Channel channel)
{
    return vpidVirtualWrite(*this, gChannelToVPIDTransferCharacteristics, channel, value);
}

bool CKVX3Card::GetVPIDTransferCharacteristics(KVX3VPIDTransferCharacteristics& value, KVX3Channel channel)
{
    return vpidVirtualRead(*this, gChannelToVPIDTransferCharacteristics, channel, value);
}

bool CKVX3Card::SetVPIDColorimetry(KVX3VPIDColorimetry value, KVX3Channel channel)
{
    return vpidVirtualWrite(*this, gChannelToVPIDColorimetry, channel, value);
}

bool CKVX3Card::GetVPIDColorimetry(KVX3VPIDColorimetry& value, KVX3Channel channel)
{
    return vpidVirtualRead(*this, gChannelToVPIDColorimetry, channel, value);
}

bool CKVX3Card::SetVPIDLuminance(KVX3VPIDLuminance value, KVX3Channel channel)
{
    return vpidVirtualWrite(*this, gChannelToVPIDLuminance, channel, value);
}

bool CKVX3Card::GetVPIDLuminance(KVX3VPIDLuminance& value, KVX3Channel channel)
{
    return vpidVirtualRead(*this, gChannelToVPIDLuminance, channel, value);
}

bool CKVX3Card::SetVPIDRGBRange(KVX3VPIDRGBRange value, KVX3Channel channel)
{
    return vpidVirtualWrite(*this, gChannelToVPIDRGBRange, channel, value);
}

bool CKVX3Card::GetVPIDRGBRange(KVX3VPIDRGBRange& value, KVX3Channel channel)
{
    return vpidVirtualRead(*this, gChannelToVPIDRGBRange, channel, value);
}

// Takes words in the order that ReadSDIInVPID returns them and converts them back for the
// registers. The valid bits are not touched, so reading the words back still depends on the status
// register.
bool CKVX3Card::WriteSDIInVPID(KVX3Channel channel, uint32_t linkA, uint32_t linkB)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    return WriteRegister(gChannelToSDIInVPIDARegNum[channel], vpidInputWord(*this, linkA)) &&
           WriteRegister(gChannelToSDIInVPIDBRegNum[channel], vpidInputWord(*this, linkB));
}
