#include "ancillarydata_cea608.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "ancreport.h"

namespace {

constexpr uint32_t kLine21Samples = 720;
constexpr uint8_t kLine21Low = 16;
constexpr uint8_t kLine21High = 126;
// A bit cell is a 24-sample plateau plus a 3-sample transition. The encoder's layout and the
// decoder's sampling steps both rest on this sum, so the three must change together.
constexpr uint32_t kSamplesPerBit = 27;
constexpr uint32_t kPlateau = 24;
constexpr uint8_t kClockThreshold = 70; // clock run-in and start bits: above is high
// The comparison is strict, so the middle transition sample of 71 still counts as low.
constexpr uint8_t kDataThreshold = 71;  // data bits: above is high

// One cycle of the clock run-in. Against the clock threshold of 70, entries 7 to 20 are high and
// the rest low, which is the pattern DecodeLine looks for.
constexpr uint8_t cc_clock[kSamplesPerBit] = {16,  17,  22,  29,  38,  49,  61, 74, 86, 98, 108, 116, 122, 125,
                                              125, 122, 116, 108, 98,  86,  74, 61, 49, 38, 29,  22,  17};
constexpr uint8_t cc_trans_lo_hi[3] = {36, 71, 106};
constexpr uint8_t cc_trans_hi_lo[3] = {106, 71, 36};
// Equal neighbouring bits still get three samples at their level, so that a bit cell stays 27
// samples long whatever the data.
constexpr uint8_t cc_trans_lo_lo[3] = {16, 16, 16};
constexpr uint8_t cc_trans_hi_hi[3] = {126, 126, 126};

constexpr uint8_t kVancDID = 0x61;
constexpr uint8_t kVancSID = 0x02;
constexpr uint8_t kVancDefaultLine = 12;
constexpr uint16_t kLine21 = 21;
constexpr uint16_t kLine284 = 284;

void printByte(std::ostream& stream, const char* label, uint8_t value)
{
    stream << label << orvuanc::hex(value, 2, false);
    // Adds the character only for printable ASCII. A byte with its top bit set, such as 0x94, is
    // shown as hex alone.
    if (value >= 0x20 && value <= 0x7E)
        stream << " ('" << char(value) << "')";
}

} // namespace

// ---- byte pair

ORVUAncillaryData_Cea608::ORVUAncillaryData_Cea608() { Init(); }
ORVUAncillaryData_Cea608::ORVUAncillaryData_Cea608(const ORVUAncillaryData_Cea608& other)
    : ORVUAncillaryData(other), mByte1(other.mByte1), mByte2(other.mByte2)
{
}
ORVUAncillaryData_Cea608::ORVUAncillaryData_Cea608(const ORVUAncillaryData_Cea608* other)
{
    Init();
    if (other)
        *this = *other;
}
// The generic packet's payload is copied but not decoded here, so the pair stays at its default
// until ParsePayloadData runs.
ORVUAncillaryData_Cea608::ORVUAncillaryData_Cea608(const ORVUAncillaryData* packet) : ORVUAncillaryData(packet)
{
    Init();
}

void ORVUAncillaryData_Cea608::Init()
{
    // 0x80 is character 0 with odd parity, the value AddOddParity(0) gives.
    mByte1 = 0x80;
    mByte2 = 0x80;
}

void ORVUAncillaryData_Cea608::Clear()
{
    // The base reset has to come before Init, as it also clears the receive flag and the payload.
    ORVUAncillaryData::Clear();
    Init();
}

ORVUAncillaryData* ORVUAncillaryData_Cea608::Clone() const
{
    return new (std::nothrow) ORVUAncillaryData_Cea608(*this);
}

ORVUAncillaryData_Cea608& ORVUAncillaryData_Cea608::operator=(const ORVUAncillaryData_Cea608& other)
{
    if (this != &other)
    {
        ORVUAncillaryData::operator=(other);
        mByte1 = other.mByte1;
        mByte2 = other.mByte2;
    }
    return *this;
}

// Stores the bytes as given, without checking parity, and leaves the payload alone until
// GeneratePayloadData.
ORVUStatus ORVUAncillaryData_Cea608::SetCEA608Bytes(uint8_t byte1, uint8_t byte2)
{
    mByte1 = byte1;
    mByte2 = byte2;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Cea608::GetCEA608Bytes(uint8_t& byte1, uint8_t& byte2, bool& isValid) const
{
    byte1 = mByte1;
    byte2 = mByte2;
    // Validity comes from the last parse, so a pair set by hand on a new packet is returned with
    // isValid false.
    isValid = GotValidReceiveData();
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Cea608::SetCEA608Characters(uint8_t char1, uint8_t char2)
{
    return SetCEA608Bytes(AddOddParity(char1), AddOddParity(char2));
}

// Strips the parity bit without checking it; a byte with wrong parity still yields a character.
ORVUStatus ORVUAncillaryData_Cea608::GetCEA608Characters(uint8_t& char1, uint8_t& char2, bool& isValid) const
{
    uint8_t b1 = 0, b2 = 0;
    GetCEA608Bytes(b1, b2, isValid);
    char1 = b1 & 0x7F;
    char2 = b2 & 0x7F;
    return ORVU_STATUS_SUCCESS;
}

// Only the low 7 bits of the input count. 0x14 has two ones and becomes 0x94; 0x2C has three and
// stays 0x2C.
uint8_t ORVUAncillaryData_Cea608::AddOddParity(uint8_t character)
{
    const uint8_t c = character & 0x7F;
    return (__builtin_popcount(c) & 1) ? c : uint8_t(c | 0x80);
}

std::ostream& ORVUAncillaryData_Cea608::PrintBytes(std::ostream& stream) const
{
    printByte(stream, "\nByte1=0x", mByte1);
    printByte(stream, " Byte2=0x", mByte2);
    return stream;
}

std::ostream& ORVUAncillaryData_Cea608::Print(std::ostream& stream, bool dumpPayload) const
{
    ORVUAncillaryData::Print(stream, dumpPayload);
    return PrintBytes(stream);
}

// ---- line 21

ORVUAncillaryData_Cea608_Line21::ORVUAncillaryData_Cea608_Line21() { Init(); }
ORVUAncillaryData_Cea608_Line21::ORVUAncillaryData_Cea608_Line21(const ORVUAncillaryData_Cea608_Line21& other)
    : ORVUAncillaryData_Cea608(other), mEncodeBufferReady(other.mEncodeBufferReady), mDataStart(other.mDataStart)
{
}
ORVUAncillaryData_Cea608_Line21::ORVUAncillaryData_Cea608_Line21(const ORVUAncillaryData_Cea608_Line21* other)
{
    Init();
    if (other)
        *this = *other;
}
ORVUAncillaryData_Cea608_Line21::ORVUAncillaryData_Cea608_Line21(const ORVUAncillaryData* packet)
    : ORVUAncillaryData_Cea608(packet)
{
    Init(packet == nullptr);
}

void ORVUAncillaryData_Cea608_Line21::Init(bool setLine)
{
    SetDID(0);
    SetSID(0);
    SetDataCoding(ORVUAncDataCoding_Raw);
    SetAncillaryDataType(ORVUAncDataType_Cea608_Line21);
    // Samples copied from another packet are not the encoder's own template, so the first
    // GeneratePayloadData must build a new one even if the length fits.
    mEncodeBufferReady = false;
    mDataStart = 0;
    if (setLine)
        SetLocationLineNumber(kLine21);
}

void ORVUAncillaryData_Cea608_Line21::Clear()
{
    ORVUAncillaryData_Cea608::Clear();
    Init();
}

ORVUAncillaryData* ORVUAncillaryData_Cea608_Line21::Clone() const
{
    return new (std::nothrow) ORVUAncillaryData_Cea608_Line21(*this);
}

ORVUAncillaryData_Cea608_Line21& ORVUAncillaryData_Cea608_Line21::operator=(const ORVUAncillaryData_Cea608_Line21& other)
{
    if (this != &other)
    {
        ORVUAncillaryData_Cea608::operator=(other);
        mEncodeBufferReady = other.mEncodeBufferReady;
        mDataStart = other.mDataStart;
    }
    return *this;
}

// Replaces the payload with the fixed part of the waveform. The line start offset of 7 makes
// mDataStart 277, and the ready flag is set only after both steps have worked.
ORVUStatus ORVUAncillaryData_Cea608_Line21::AllocEncodeBuffer()
{
    ORVUStatus status = AllocDataMemory(kLine21Samples);
    if (status < 0)
        return status;
    status = InitEncodeBuffer(7, mDataStart);
    if (status < 0)
        return status;
    mEncodeBufferReady = true;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Cea608_Line21::InitEncodeBuffer(uint32_t lineStartOffset, uint32_t& dataStart)
{
    uint8_t* samples = MutablePayload();
    // The fixed part ends 263 samples after the run-in start; the data follows it.
    const uint32_t c = lineStartOffset + 7;
    // With an offset of 7 the run-in starts at sample 14 and the fixed part ends before sample
    // 277, well inside the 720.
    if (!samples || GetDC() < kLine21Samples || c + 263 > GetDC())
        return ORVU_STATUS_FAIL;
    // Filling everything with the low level first provides the lead-in, the gap after the clock
    // and the tail, so only the raised parts are drawn below.
    std::fill_n(samples, GetDC(), kLine21Low);
    // Seven cycles of 27 samples cover 189 samples, 14 to 202 for an offset of 7. The line then
    // stays low up to sample 247, rises over 248 to 250 and holds high to 276 as the last start
    // bit.
    for (uint32_t cycle = 0; cycle < 7; ++cycle)
        std::copy_n(cc_clock, kSamplesPerBit, samples + c + cycle * kSamplesPerBit);
    std::copy_n(cc_trans_lo_hi, 3, samples + c + 234);
    std::fill_n(samples + c + 237, 26, kLine21High);
    dataStart = lineStartOffset + 270;
    return ORVU_STATUS_SUCCESS;
}

// Returns the position after the three samples, so the encoders can chain their pieces without
// counting.
uint8_t* ORVUAncillaryData_Cea608_Line21::EncodeTransition(uint8_t* samples, uint8_t fromBit, uint8_t toBit)
{
    const uint8_t* piece = fromBit ? (toBit ? cc_trans_hi_hi : cc_trans_hi_lo) : (toBit ? cc_trans_lo_hi : cc_trans_lo_lo);
    return std::copy_n(piece, 3, samples);
}

// Sends the lowest bit first and writes 213 samples: eight plateaus of 24 and seven transitions of
// 3. No transition follows the last bit, because it depends on the next byte, which EncodeLine
// knows.
uint8_t* ORVUAncillaryData_Cea608_Line21::EncodeCharacter(uint8_t* samples, uint8_t byte)
{
    for (int bit = 0; bit < 8; ++bit)
    {
        const uint8_t value = (byte >> bit) & 1;
        samples = std::fill_n(samples, kPlateau, value ? kLine21High : kLine21Low);
        if (bit < 7)
            samples = EncodeTransition(samples, value, (byte >> (bit + 1)) & 1);
    }
    return samples;
}

ORVUStatus ORVUAncillaryData_Cea608_Line21::EncodeLine(uint8_t byte1, uint8_t byte2, uint32_t dataStart)
{
    uint8_t* samples = MutablePayload();
    // Start-bit transition, two characters with a transition between, final transition.
    if (!samples || dataStart == 0 || dataStart - 1 + 2 * 213 + 9 > GetDC())
        return ORVU_STATUS_FAIL;
    // Starts one sample before the data and so overwrites the last sample of the high start bit.
    // With a data start of 277, the first byte fills samples 279 to 491 and the second 495 to 707.
    // The final transition ends at 710, inside the 711 samples that the check above asks for.
    uint8_t* at = EncodeTransition(samples + dataStart - 1, 1, byte1 & 1);
    at = EncodeCharacter(at, byte1);
    at = EncodeTransition(at, (byte1 >> 7) & 1, byte2 & 1);
    at = EncodeCharacter(at, byte2);
    // Leads back to the low level, which the template already holds from there to the end of the
    // line.
    EncodeTransition(at, (byte2 >> 7) & 1, 0);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Cea608_Line21::GeneratePayloadData()
{
    SetDID(0);
    SetSID(0);
    // The template is reused only if it is marked ready and the payload still has its full length.
    // Reuse works because EncodeLine rewrites the whole stretch that depends on the data, so
    // nothing of the previous pair remains.
    if (!(mEncodeBufferReady && GetDC() == kLine21Samples && mDataStart != 0))
    {
        const ORVUStatus status = AllocEncodeBuffer();
        if (status < 0)
            return status;
    }
    uint8_t b1 = 0, b2 = 0;
    bool valid = false;
    GetCEA608Bytes(b1, b2, valid);
    return EncodeLine(b1, b2, mDataStart);
}

// Separates two outcomes: a missing or short payload is a failure, while a full line without a
// caption signal is a success with found left false and both bytes at 255.
ORVUStatus ORVUAncillaryData_Cea608_Line21::DecodeLine(uint8_t& byte1, uint8_t& byte2, bool& found) const
{
    byte1 = 255;
    byte2 = 255;
    found = false;
    const uint8_t* s = GetPayloadData();
    if (!s || GetDC() < kLine21Samples)
        return ORVU_STATUS_FAIL;
    auto high = [s](uint32_t i) { return s[i] > kClockThreshold; };
    // Looks for the first step from low to high between samples 10 and 29. In a line from the
    // encoder above, sample 20 is 61 and sample 21 is 74, so p becomes 20.
    uint32_t p = 10;
    while (p <= 29 && !(!high(p) && high(p + 1)))
        ++p;
    if (p > 29)
        return ORVU_STATUS_SUCCESS;
    // Checks that each of the seven cycles is high near its peak and low near its end. For p = 20
    // the first cycle is tested at samples 27 and 40, which hold 125 and 17.
    for (uint32_t k = 0; k < 7; ++k)
        if (!high(p + 7 + k * kSamplesPerBit) || high(p + 20 + k * kSamplesPerBit))
            return ORVU_STATUS_SUCCESS;
    // Times the data from the rise of the last clock cycle, closer to the bits than the first
    // edge. With p = 20 the search covers samples 176 to 188 and finds 183. If none is high, the
    // sample just after the range is used.
    uint32_t r = p + 169;
    for (uint32_t i = p + 156; i <= p + 168; ++i)
        if (high(i))
        {
            r = i;
            break;
        }
    // The three start bits must read low, low, high. For r = 183 that means samples 210, 237 and
    // 264.
    if (high(r + 27) || high(r + 54) || !high(r + 81))
        return ORVU_STATUS_SUCCESS;
    // The bits are OR-ed in below, so the 255 placeholders must be cleared first.
    byte1 = 0;
    byte2 = 0;
    for (uint32_t k = 0; k < 8; ++k)
    {
        // Samples fall near the middle of each plateau: for r = 183 the first byte starts at 291
        // and the second at 507. Even with the largest p of 29 and the fallback r of 198, the last
        // index is 711, so the 720-sample minimum covers the reads.
        byte1 |= uint8_t((s[r + 108 + 27 * k] > kDataThreshold) << k);
        byte2 |= uint8_t((s[r + 324 + 27 * k] > kDataThreshold) << k);
    }
    found = true;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Cea608_Line21::ParsePayloadData()
{
    if (IsEmpty())
    {
        Init();
        SetReceiveDataValid(false);
        return ORVU_STATUS_FAIL;
    }
    // Cleared before decoding, so a line without a caption cannot keep the valid flag of an
    // earlier one. The stored pair is not changed in that case; callers must look at the flag.
    SetReceiveDataValid(false);
    uint8_t b1 = 0, b2 = 0;
    bool found = false;
    const ORVUStatus status = DecodeLine(b1, b2, found);
    if (status >= 0 && found)
    {
        SetCEA608Bytes(b1, b2);
        SetReceiveDataValid(true);
    }
    return status;
}

std::ostream& ORVUAncillaryData_Cea608_Line21::Print(std::ostream& stream, bool dumpPayload) const
{
    stream << IDAsString() << "(" << ORVUAncDataCodingToString(GetDataCoding()) << ")\n";
    return ORVUAncillaryData_Cea608::Print(stream, dumpPayload);
}

// Judges by coding and line number only and does not look at the samples. Whether there is a
// caption on the line shows after ParsePayloadData.
ORVUAncDataType ORVUAncillaryData_Cea608_Line21::RecognizeThisAncillaryData(const ORVUAncillaryData* packet)
{
    if (packet && packet->IsRaw() &&
        (packet->GetLocationLineNumber() == kLine21 || packet->GetLocationLineNumber() == kLine284))
        return ORVUAncDataType_Cea608_Line21;
    return ORVUAncDataType_Unknown;
}

// ---- VANC

ORVUAncillaryData_Cea608_Vanc::ORVUAncillaryData_Cea608_Vanc() { Init(); }
ORVUAncillaryData_Cea608_Vanc::ORVUAncillaryData_Cea608_Vanc(const ORVUAncillaryData_Cea608_Vanc& other)
    : ORVUAncillaryData_Cea608(other), mIsF2(other.mIsF2), mLine(other.mLine)
{
}
ORVUAncillaryData_Cea608_Vanc::ORVUAncillaryData_Cea608_Vanc(const ORVUAncillaryData_Cea608_Vanc* other)
{
    Init();
    if (other)
        *this = *other;
}
ORVUAncillaryData_Cea608_Vanc::ORVUAncillaryData_Cea608_Vanc(const ORVUAncillaryData* packet)
    : ORVUAncillaryData_Cea608(packet)
{
    // Field and line number start from their defaults even when the packet has a payload; parsing
    // fills them in.
    Init();
}

void ORVUAncillaryData_Cea608_Vanc::Init()
{
    SetDID(kVancDID);
    SetSID(kVancSID);
    SetDataCoding(ORVUAncDataCoding_Digital);
    SetAncillaryDataType(ORVUAncDataType_Cea608_Vanc);
    mIsF2 = false;
    // This is the line number carried inside the payload, separate from the packet's own location.
    mLine = kVancDefaultLine;
}

void ORVUAncillaryData_Cea608_Vanc::Clear()
{
    ORVUAncillaryData_Cea608::Clear();
    Init();
}

ORVUAncillaryData* ORVUAncillaryData_Cea608_Vanc::Clone() const
{
    return new (std::nothrow) ORVUAncillaryData_Cea608_Vanc(*this);
}

ORVUAncillaryData_Cea608_Vanc& ORVUAncillaryData_Cea608_Vanc::operator=(const ORVUAncillaryData_Cea608_Vanc& other)
{
    if (this != &other)
    {
        ORVUAncillaryData_Cea608::operator=(other);
        mIsF2 = other.mIsF2;
        mLine = other.mLine;
    }
    return *this;
}

ORVUStatus ORVUAncillaryData_Cea608_Vanc::SetLine(bool isField2, uint8_t line)
{
    mIsF2 = isField2;
    // The payload has 5 bits for the line, so larger values wrap: 35 is stored as 3.
    mLine = line & 0x1F;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Cea608_Vanc::GetLine(bool& isField2, uint8_t& line) const
{
    isField2 = IsField2();
    line = GetLineNumber();
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Cea608_Vanc::GeneratePayloadData()
{
    SetDID(kVancDID);
    SetSID(kVancSID);
    const ORVUStatus status = AllocDataMemory(3);
    if (status >= 0)
    {
        uint8_t b1 = 0, b2 = 0;
        bool valid = false;
        GetCEA608Bytes(b1, b2, valid);
        uint8_t* payload = MutablePayload();
        payload[0] = uint8_t((IsField2() ? 0 : 0x80) | (GetLineNumber() & 0x1F));
        payload[1] = b1;
        payload[2] = b2;
    }
    // Has to come last, since the sum covers the IDs, the count and the bytes just written.
    SetChecksum(Calculate8BitChecksum());
    return status;
}

ORVUStatus ORVUAncillaryData_Cea608_Vanc::ParsePayloadData()
{
    // Three bytes are the minimum; longer payloads are accepted and the extra bytes ignored.
    if (GetDC() < 3)
    {
        Init();
        SetReceiveDataValid(false);
        return ORVU_STATUS_FAIL;
    }
    const uint8_t first = GetPayloadByteAtIndex(0);
    SetLine((first & 0x80) == 0, first & 0x1F);
    SetCEA608Bytes(GetPayloadByteAtIndex(1), GetPayloadByteAtIndex(2));
    SetReceiveDataValid(true);
    return ORVU_STATUS_SUCCESS;
}

std::ostream& ORVUAncillaryData_Cea608_Vanc::Print(std::ostream& stream, bool dumpPayload) const
{
    stream << IDAsString() << "(" << ORVUAncDataCodingToString(GetDataCoding()) << ")\n";
    ORVUAncillaryData_Cea608::Print(stream, dumpPayload);
    return stream << "\nField: " << (IsField2() ? "F2" : "F1") << "\nLine: " << unsigned(GetLineNumber());
}

ORVUAncDataType ORVUAncillaryData_Cea608_Vanc::RecognizeThisAncillaryData(const ORVUAncillaryData* packet)
{
    // Asks for exactly three payload bytes, which is stricter than ParsePayloadData, so a longer
    // packet with the same IDs is not recognised as this type.
    if (packet && packet->IsDigital() && packet->GetDID() == kVancDID && packet->GetSID() == kVancSID &&
        packet->GetDC() == 3)
        return ORVUAncDataType_Cea608_Vanc;
    return ORVUAncDataType_Unknown;
}
