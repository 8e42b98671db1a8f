// Vertical interval time code as 720 raw 8-bit luma samples: nine groups of two sync bits and
// eight data bits at 7.5 samples a bit, the last group carrying the CRC.
#include <algorithm>
#include <new>
#include <ostream>
#include <vector>

#include "ancillarydata_timecode.h"

namespace {

constexpr uint32_t kVitcSamples = 720;
constexpr uint16_t kVitcLine = 14;
constexpr uint16_t kVitcField2Line = 277;
constexpr uint8_t kVitcLow = 16;
constexpr uint8_t kVitcHigh = 192;
// The full swing from 16 to 192 has its middle at 104, so the middle sample of a four-sample edge
// (104) counts as high and the 60 of a three-sample edge as low.
constexpr uint8_t kDecodeThreshold = 102; // above is high
// The 90 bits take 45 pairs of 15 samples, so they fill samples 26 to 700, and the three-sample
// tail still fits within 720.
constexpr uint32_t kLeadIn = 26;

// Transition samples [from][to] for the first (4 samples) and second (3 samples) bit of a pair.
constexpr uint8_t kFirstSlot[2][2][4] = {{{16, 16, 16, 16}, {42, 104, 166, 192}},
                                         {{166, 104, 42, 16}, {192, 192, 192, 192}}};
// Each slot adds four flat samples to its edge, giving 8 samples for the first bit and 7 for the
// second, hence 7.5 on average.
constexpr uint8_t kSecondSlot[2][2][3] = {{{16, 16, 16}, {60, 148, 192}}, {{148, 60, 16}, {192, 192, 192}}};
// Brings the level back down to black when the last bit sent is high.
constexpr uint8_t kTailOne[3] = {166, 104, 42};
// Sample offsets of the eight data bits from the start of a group's sync 0 bit.
constexpr uint32_t kBitOffsets[8] = {11, 18, 26, 33, 41, 48, 56, 63};

// One step of a CRC with polynomial x^8 + 1: the top bit is XORed with the input and fed back into
// bit 0. Feeding the register its own value, top bit first, therefore leaves zero, which is what
// makes the remainder test in DecodeLine work.
uint8_t crcStep(uint8_t reg, uint8_t bit) { return uint8_t((reg << 1) | (bit ^ ((reg >> 7) & 1))); }

} // namespace

ORVUAncillaryData_Timecode_VITC::ORVUAncillaryData_Timecode_VITC() { Init(); }
ORVUAncillaryData_Timecode_VITC::ORVUAncillaryData_Timecode_VITC(const ORVUAncillaryData_Timecode_VITC& other)
    : ORVUAncillaryData_Timecode(other), mVITCType(other.mVITCType)
{
}
ORVUAncillaryData_Timecode_VITC::ORVUAncillaryData_Timecode_VITC(const ORVUAncillaryData_Timecode_VITC* other)
{
    Init();
    if (other)
        *this = *other;
}
ORVUAncillaryData_Timecode_VITC::ORVUAncillaryData_Timecode_VITC(const ORVUAncillaryData* packet)
    : ORVUAncillaryData_Timecode(packet)
{
    Init(packet == nullptr);
}

void ORVUAncillaryData_Timecode_VITC::Init(bool setLine)
{
    SetDID(0);
    SetSID(0);
    SetDataCoding(ORVUAncDataCoding_Raw);
    SetAncillaryDataType(ORVUAncDataType_Timecode_VITC);
    mVITCType = ORVUAncillaryData_Timecode_VITC_Type_Unknown;
    // Recognition depends on the line number, so a packet made from nothing needs a line that
    // RecognizeThisAncillaryData accepts.
    if (setLine)
        SetLocationLineNumber(kVitcLine);
}

void ORVUAncillaryData_Timecode_VITC::Clear()
{
    ORVUAncillaryData_Timecode::Clear();
    Init();
}

ORVUAncillaryData* ORVUAncillaryData_Timecode_VITC::Clone() const
{
    return new (std::nothrow) ORVUAncillaryData_Timecode_VITC(*this);
}

ORVUAncillaryData_Timecode_VITC& ORVUAncillaryData_Timecode_VITC::operator=(const ORVUAncillaryData_Timecode_VITC& other)
{
    if (this != &other)
    {
        ORVUAncillaryData_Timecode::operator=(other);
        mVITCType = other.mVITCType;
    }
    return *this;
}

ORVUStatus ORVUAncillaryData_Timecode_VITC::SetVITCDataType(ORVUAncillaryData_Timecode_VITC_Type type)
{
    if (type < ORVUAncillaryData_Timecode_VITC_Type_Timecode || type > ORVUAncillaryData_Timecode_VITC_Type_ProdData)
        return ORVU_STATUS_RANGE;
    mVITCType = type;
    return ORVU_STATUS_SUCCESS;
}

std::string ORVUAncillaryData_Timecode_VITC::VITCTypeToString(ORVUAncillaryData_Timecode_VITC_Type type)
{
    switch (type)
    {
    // The CRC named in each string is the remainder DecodeLine finds for that type, not the check
    // byte on the line.
    case ORVUAncillaryData_Timecode_VITC_Type_Timecode: return "timecode (CRC=0x00)";
    case ORVUAncillaryData_Timecode_VITC_Type_FilmData: return "RP-201 Film Data (CRC=0xFF)";
    case ORVUAncillaryData_Timecode_VITC_Type_ProdData: return "RP-201 Prod Data (CRC=0x0F)";
    default: return "??";
    }
}

ORVUStatus ORVUAncillaryData_Timecode_VITC::EncodeLine(uint8_t* samples) const
{
    // The 90 bits in the order sent.
    std::vector<uint8_t> bits;
    bits.reserve(90);
    uint8_t crc = 0;
    // Appends a bit and runs it through the CRC together, so the sync bits are covered as well as
    // the data.
    auto send = [&](uint8_t bit) {
        bits.push_back(bit);
        crc = crcStep(crc, bit);
    };
    for (uint8_t i = 0; i < 8; ++i)
    {
        uint8_t digit = 0, group = 0;
        GetTimeHexValue(i, digit);
        GetBinaryGroupHexValue(i, group);
        // Digit 9 with group 2 gives 0x29, sent low bit first as 1 0 0 1 0 1 0 0.
        const uint8_t byte = uint8_t(digit | group << 4);
        send(1);
        send(0);
        for (int b = 0; b < 8; ++b)
            send((byte >> b) & 1);
    }
    // The ninth group's sync bits must go through the CRC before the check byte is taken, as the
    // decoder counts them too.
    send(1);
    send(0);
    // Inverting the check byte leaves a remainder of 0xFF at the decoder, and XOR with 0x0F leaves
    // 0x0F; that is how the type is carried.
    uint8_t check = crc;
    if (GetVITCDataType() == ORVUAncillaryData_Timecode_VITC_Type_FilmData)
        check = uint8_t(~crc);
    else if (GetVITCDataType() == ORVUAncillaryData_Timecode_VITC_Type_ProdData)
        check = crc ^ 0x0F;
    // The check byte goes out high bit first, unlike the data bytes, and straight into the list so
    // that the CRC is not run over itself.
    for (int b = 7; b >= 0; --b)
        bits.push_back((check >> b) & 1);

    std::fill_n(samples, kVitcSamples, kVitcLow);
    uint8_t* at = samples + kLeadIn;
    // The lead-in is black, so the first sync bit starts with a rising edge.
    uint8_t previous = 0;
    for (size_t k = 0; k < bits.size(); ++k)
    {
        const uint8_t bit = bits[k];
        // The edge depends on the previous bit as well as this one: 0 to 1 on an even bit gives
        // 42, 104, 166, 192, while equal bits stay flat.
        if (k % 2 == 0)
            at = std::copy_n(kFirstSlot[previous][bit], 4, at);
        else
            at = std::copy_n(kSecondSlot[previous][bit], 3, at);
        at = std::fill_n(at, 4, bit ? kVitcHigh : kVitcLow);
        previous = bit;
    }
    if (previous)
        std::copy_n(kTailOne, 3, at);
    return ORVU_STATUS_SUCCESS;
}

bool ORVUAncillaryData_Timecode_VITC::DecodeLine(const uint8_t* samples)
{
    auto high = [samples](uint32_t i) { return samples[i] > kDecodeThreshold; };
    mVITCType = ORVUAncillaryData_Timecode_VITC_Type_Unknown;
    // The line must still be black at sample 10; a high level there means the search below could
    // not find a true first edge.
    if (high(10))
        return false;
    uint32_t first = 11;
    // Looks for the first high sample from 11 to 29, then wants three more high ones, so a lone
    // spike is rejected. On a line from EncodeLine the edge is found at 27, which puts point at
    // 30.
    while (first <= 29 && !high(first))
        ++first;
    if (first > 29 || !high(first + 1) || !high(first + 2) || !high(first + 3))
        return false;
    uint32_t point = first + 3;
    uint8_t bytes[9] = {};
    uint8_t crc = 0;
    for (int group = 0; group < 9; ++group)
    {
        // Finds the falling edge from sync 1 to sync 0 afresh in each group, so a small error in
        // the bit rate does not add up over the line. From point 30 the first low sample is 35.
        uint32_t s = point + 1;
        while (s <= point + 7 && s < kVitcSamples && high(s))
            ++s;
        // Fails if sync 1 does not fall within seven samples, or if the group's last data bit
        // would lie past the end of the line.
        if (s > point + 7 || s + kBitOffsets[7] >= kVitcSamples)
            return false;
        // The sync bits enter the CRC as the fixed values 1 and 0, since the edge search has
        // already located them.
        crc = crcStep(crcStep(crc, 1), 0);
        uint8_t byte = 0;
        for (int b = 0; b < 8; ++b)
        {
            // The offsets land in the flat part of each bit: with s at 35, bit 0 is read at sample
            // 46, inside its flat run from 45 to 48.
            const uint8_t bit = high(s + kBitOffsets[b]) ? 1 : 0;
            crc = crcStep(crc, bit);
            byte = uint8_t(byte | bit << b);
        }
        bytes[group] = byte;
        // Lands in the flat part of the next sync 1: 35 + 71 = 106, where that run covers 105 to
        // 108.
        point = s + 71;
    }
    switch (crc)
    {
    case 0x00: mVITCType = ORVUAncillaryData_Timecode_VITC_Type_Timecode; break;
    case 0xFF: mVITCType = ORVUAncillaryData_Timecode_VITC_Type_FilmData; break;
    case 0x0F: mVITCType = ORVUAncillaryData_Timecode_VITC_Type_ProdData; break;
    default: return false;
    }
    // Reached only after the CRC has matched, so a damaged line leaves the earlier digits and
    // groups in place. The ninth byte is the check byte and is not stored.
    for (uint8_t i = 0; i < 8; ++i)
    {
        SetTimeHexValue(i, bytes[i] & 0x0F);
        SetBinaryGroupHexValue(i, bytes[i] >> 4);
    }
    return true;
}

ORVUStatus ORVUAncillaryData_Timecode_VITC::GeneratePayloadData()
{
    SetDID(0);
    SetSID(0);
    const ORVUStatus status = AllocDataMemory(kVitcSamples);
    if (status < 0)
        return status;
    EncodeLine(MutablePayload());
    SetChecksum(Calculate8BitChecksum());
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Timecode_VITC::ParsePayloadData()
{
    if (GetDC() < kVitcSamples)
    {
        // Also sets the line back to 14, so a short packet loses the line it came with.
        Init();
        SetReceiveDataValid(false);
        return ORVU_STATUS_FAIL;
    }
    // A full-length line that cannot be decoded still returns success; callers must look at the
    // receive-valid flag to know whether the time code is usable.
    SetReceiveDataValid(DecodeLine(GetPayloadData()));
    return ORVU_STATUS_SUCCESS;
}

std::ostream& ORVUAncillaryData_Timecode_VITC::Print(std::ostream& stream, bool dumpPayload) const
{
    ORVUAncillaryData_Timecode::Print(stream, dumpPayload);
    return stream << "\nVITC Type: " << VITCTypeToString(GetVITCDataType());
}

ORVUAncDataType ORVUAncillaryData_Timecode_VITC::RecognizeThisAncillaryData(const ORVUAncillaryData* packet)
{
    if (packet && packet->IsRaw() &&
        (packet->GetLocationLineNumber() == kVitcLine || packet->GetLocationLineNumber() == kVitcField2Line))
        return ORVUAncDataType_Timecode_VITC;
    return ORVUAncDataType_Unknown;
}
