// Text forms of the driver messages and records, and the small value printers.
#include <algorithm>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>

#include "kvx3publicinterface.h"
#include "kvx3registerexpert.h"
#include "orvuhextext.h"
#include "orvustringutils.h"

namespace {

// Writes value as eight upper-case hex digits, then puts the stream back to decimal, blank
// fill and lower-case digits.
struct Hex8
{
    uint32_t value;
};

std::ostream& operator<<(std::ostream& stream, Hex8 h)
{
    // The width lasts for one insertion, while base, case and fill stay on the stream, which is
    // why they are undone by hand. 0x1A comes out as 0000001A.
    stream << std::hex << std::uppercase << std::setfill('0') << std::setw(8) << h.value << std::dec
           << std::nouppercase << std::setfill(' ');
    return stream;
}

// Unpadded counterpart of Hex8, with no prefix: 255 prints as ff. It sets the base but not the
// case, so lower-case digits depend on the stream not being in upper-case mode.
struct HexLower
{
    uint64_t value;
};

std::ostream& operator<<(std::ostream& stream, HexLower h)
{
    return stream << std::hex << h.value << std::dec;
}

// The list decides whether KVX3_HEADER::Print shows a type as text or as a BAD- number, so a new
// message type has to be added here to print by name.
bool isKnownMessageType(uint32_t type)
{
    static constexpr uint32_t kTypes[] = {
        KVX3_TYPE_ACSTATUS,  KVX3_TYPE_ACXFER,    KVX3_TYPE_ACXFERSTATUS, KVX3_TYPE_ACTASK,
        KVX3_TYPE_GETREGS,   KVX3_TYPE_ACFRAMESTAMP, KVX3_TYPE_SDISTATS, KVX3_TYPE_SETREGS,
        KVX3_TYPE_BANKGETSET, KVX3_TYPE_VIRTUALDATA, KVX3_TYPE_DEBUGLOGGING, KVX3_TYPE_BUFFERLOCK,
        KVX3_TYPE_BITSTREAM};
    for (uint32_t known : kTypes)
        if (known == type)
            return true;
    return false;
}

std::string fourChars(uint32_t code)
{
    // Highest byte first: 0x41424344 gives "ABCD". Bytes are copied as they are, printable or not,
    // so the header printer calls this only for types it recognises; FourCCToString is the variant
    // for arbitrary codes.
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((code >> shift) & 0xFF);
    return out;
}

// Register display names until the register catalogue provides them: the enumerator spelling
// of a named register, else "Reg " and the number.
std::string registerDisplayName(uint32_t registerNumber)
{
    // Names are looked up below 512 only. Beyond that, 512 becomes "Reg 512", 513 becomes "Reg
    // 0x0201" and 0x10000 becomes "Reg 0x00010000". The space in these fallbacks matters:
    // PrintCode uses it to tell them from real identifiers.
    const char* spelling = registerNumber < 512 ? KVX3RegisterNameString(registerNumber) : "";
    if (spelling && *spelling)
        return spelling;
    std::ostringstream oss;
    if (registerNumber < 513)
        oss << "Reg " << registerNumber;
    else
        oss << "Reg 0x" << std::hex << std::uppercase << std::setfill('0')
            << std::setw(registerNumber < 0x10000 ? 4 : 8) << registerNumber;
    return oss.str();
}

// The first whole KVX3RegInfo of a buffer, if it holds one.
bool firstRegInfo(const KVX3Buffer& buffer, KVX3RegInfo& out)
{
    // The size test comes before the cast, so a short or empty buffer is not read past its end;
    // out is then left unchanged.
    if (buffer.IsNULL() || buffer.GetByteCount() < sizeof(KVX3RegInfo))
        return false;
    out = *static_cast<const KVX3RegInfo*>(buffer.GetHostPointer());
    return true;
}

// Writes the count, the label and the values in fixed-width upper-case hex, separated by blanks.
// Plain streams take a faster route through a local buffer; the others go through the ordinary
// manipulators. Both routes must keep giving the same text.
template <typename T>
std::ostream& printWordVector(std::ostream& stream, const std::vector<T>& values, const char* label, int digits)
{
    stream << values.size() << label;
    size_t i = 0;
    if (orvuhex::plainStream(stream))
    {
        // The words in chunks of text from the digit table, as long as the stream takes them
        // (a report slot that is full takes no more).
        char chunk[512];
        while (i < values.size() && stream)
        {
            size_t used = 0;
            // Room for a separator and the longest possible number is required before another
            // value is added, so the chunk cannot overflow. The index carries on into the next
            // chunk.
            for (; i < values.size() && used + 1 + orvuhex::kMaxDigits <= sizeof chunk; ++i)
            {
                // Tied to the position in the vector and not in the chunk, so a chunk after the
                // first starts with the blank that separates it from the previous one.
                if (i)
                    chunk[used++] = ' ';
                used += size_t(orvuhex::upper(chunk + used, uint64_t(values[i]), digits));
            }
            stream.write(chunk, std::streamsize(used));
        }
        return stream;
    }
    for (; i < values.size(); ++i)
    {
        if (i)
            stream << " ";
        // The formatting is set and undone around each value, so the next blank and whatever the
        // caller prints later see a decimal stream.
        stream << std::hex << std::uppercase << std::setfill('0') << std::setw(digits) << uint64_t(values[i])
               << std::dec << std::nouppercase << std::setfill(' ');
    }
    return stream;
}

// Timecode text of a register triple at 30 frames per second (two-digit fields).
std::string KVX3TimecodeText(const KVX3_RP188& tc)
{
    // Each field is binary-coded decimal: units in the low four bits of a 16-bit half, tens in the
    // low bits of the byte above. The masks drop the other bits sharing those bytes. For example
    // fLo 0x02050107 gives 25 seconds and 17 frames, and fHi 0x01000304 gives 10 hours and 34
    // minutes, printed as 10:34:25:17.
    const uint32_t frames = ((tc.fLo >> 8) & 0x3) * 10 + (tc.fLo & 0xF);
    const uint32_t seconds = ((tc.fLo >> 24) & 0x7) * 10 + ((tc.fLo >> 16) & 0xF);
    const uint32_t minutes = ((tc.fHi >> 8) & 0x7) * 10 + (tc.fHi & 0xF);
    const uint32_t hours = ((tc.fHi >> 24) & 0x3) * 10 + ((tc.fHi >> 16) & 0xF);
    std::ostringstream oss;
    oss << std::setfill('0') << std::setw(2) << hours << ":" << std::setw(2) << minutes << ":" << std::setw(2)
        << seconds << ":" << std::setw(2) << frames;
    return oss.str();
}

std::string KVX3AudioSystemShortName(uint32_t audioSystem)
{
    return KVX3AudioSystemToString(KVX3AudioSystem(audioSystem), true);
}

class ThousandsSeparator : public std::numpunct<char>
{
protected:
    char do_thousands_sep() const override { return ','; }
    // The string holds a character of value 3, not the digit '3': groups of three, with the last
    // size repeating for all higher digits.
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

// ---- header and trailer

std::ostream& KVX3_HEADER::Print(std::ostream& stream) const
{
    // A tag or type that is not recognised is printed in hex after "BAD-", so a damaged header
    // still yields a readable line instead of raw bytes.
    stream << "[";
    if (fHeaderTag == KVX3_HEADER_TAG)
        stream << "KVX3";
    else
        stream << "BAD-" << Hex8{fHeaderTag};
    if (isKnownMessageType(fType))
        stream << fourChars(fType);
    else
        stream << "|BAD-" << Hex8{fType};
    stream << " v" << fHeaderVersion << " vers=" << fVersion << " sz=" << fSizeInBytes << "]";
    return stream;
}

std::string KVX3_HEADER::FourCCToString(uint32_t code)
{
    std::string out("'");
    bool allPrintable = true;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const char c = char((code >> shift) & 0xFF);
        // Bytes from 0x80 up fail this test whether char is signed (they are negative) or unsigned
        // (they exceed 0x7E).
        const bool printable = c >= 0x20 && c <= 0x7E;
        allPrintable = allPrintable && printable;
        out += printable ? c : '.';
    }
    out += "'";
    // Dots hide which bytes were there, so the full number is added when any was replaced:
    // 0x41420043 gives 'AB.C' (0x41420043).
    if (!allPrintable)
    {
        std::ostringstream oss;
        oss << " (0x" << Hex8{code} << ")";
        out += oss.str();
    }
    return out;
}

std::ostream& operator<<(std::ostream& stream, const KVX3_HEADER& header)
{
    return header.Print(stream);
}

std::ostream& operator<<(std::ostream& stream, const KVX3_TRAILER& trailer)
{
    stream << "[";
    if (trailer.fTrailerTag == KVX3_TRAILER_TAG)
        stream << "kvx3";
    else
        stream << "BAD-" << Hex8{trailer.fTrailerTag};
    // The version packs four numbers: 7 bits from bit 22, 6 from bit 16, 6 from bit 10 and the low
    // 10 bits. 0x04020405 prints as 16.2.1.5.
    const uint32_t raw = trailer.fTrailerVersion;
    stream << " rawVers=0x" << Hex8{raw} << " clientSDK=" << ((raw >> 22) & 0x7F) << "." << ((raw >> 16) & 0x3F)
           << "." << ((raw >> 10) & 0x3F) << "." << (raw & 0x3FF) << "]";
    return stream;
}

// ---- register records

std::ostream& KVX3RegInfo::Print(std::ostream& stream, bool asCode) const
{
    // The code form uses hex and passes 0xFFFFFFFF as the device, since this call has no device ID
    // to decode the value with.
    if (asCode)
        return PrintCode(stream, 16, 0xFFFFFFFF);
    stream << "[" << registerDisplayName(registerNumber) << "|" << registerNumber << ": val=0x"
           << Hex8{registerValue};
    // A full mask and a zero shift are the neutral values, so they are left out to keep the record
    // short.
    if (registerMask != 0xFFFFFFFF)
        stream << " msk=0x" << Hex8{registerMask};
    if (registerShift)
        stream << " shf=" << registerShift;
    return stream << "]";
}

// Emits a line of source that would repeat this register write, followed by a trailing comment
// with the register's other name and its decoded value. The radix affects the value and the mask.
std::ostream& KVX3RegInfo::PrintCode(std::ostream& stream, int radix, uint32_t deviceID) const
{
    const std::string name = registerDisplayName(registerNumber);
    // A name containing a blank cannot stand as an identifier in code. The call then uses the
    // register number, and the name moves to the trailing comment; otherwise the two swap places.
    const bool descriptive = name.find(' ') != std::string::npos;
    // Formats in a stream of its own, so the chosen base does not linger on the caller's stream.
    // Any radix other than 2, 8 or 10 falls back to hex.
    auto number = [radix](uint32_t v) {
        std::ostringstream oss;
        switch (radix)
        {
        case 8: oss << std::oct << v; break;
        case 10: oss << std::dec << v; break;
        // Binary is written highest bit first with a dot between bytes: 5 becomes
        // 00000000.00000000.00000000.00000101.
        case 2:
            for (int byte = 3; byte >= 0; --byte)
            {
                for (int bit = 7; bit >= 0; --bit)
                    oss << (((v >> (byte * 8 + bit)) & 1) ? '1' : '0');
                if (byte)
                    oss << ".";
            }
            break;
        default: oss << "0x" << Hex8{v}; break;
        }
        return oss.str();
    };
    // A read-only register cannot be written back: its line is commented out.
    if (CKVX3RegisterExpert::IsRegisterInClass(registerNumber, "kRegClass_ReadOnly"))
        stream << "//\t";
    stream << "theDevice.WriteRegister (";
    if (descriptive)
        stream << registerNumber;
    else
        stream << name;
    stream << ", " << number(registerValue);
    if (registerMask != 0xFFFFFFFF)
        stream << ", " << number(registerMask);
    if (registerShift)
        stream << ", " << std::dec << registerShift;
    stream << ");\t// ";
    if (descriptive)
        stream << name;
    else
        stream << "Reg " << registerNumber;
    // The register's decoded value, one line after another.
    std::string value = CKVX3RegisterExpert::GetDisplayValue(registerNumber, registerValue,
                                                             KVX3DeviceID(deviceID));
    // The decoded text may span lines, and everything after the first line break would fall
    // outside the // comment, so breaks become commas.
    if (!value.empty())
        stream << "  // " << orvu::replace(value, "\n", ", ");
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const KVX3RegInfo& info)
{
    return info.Print(stream, false);
}

std::ostream& operator<<(std::ostream& stream, const KVX3RegisterWrites& infos)
{
    stream << infos.size() << " regs:" << std::endl;
    for (const KVX3RegInfo& info : infos)
        stream << info << std::endl;
    return stream;
}

// ---- messages

std::ostream& KVX3VirtualData::Print(std::ostream& stream) const
{
    return stream << mHeader << ", mTag=" << mTag << ", mIsWriting=" << mIsWriting;
}

std::ostream& KVX3SDIInStatistics::Print(std::ostream& stream) const
{
    return stream << mHeader << ", " << mInStatistics << ", " << mTrailer;
}

std::ostream& KVX3DebugLogging::Print(std::ostream& stream) const
{
    return stream << mHeader << " shMem=" << mSharedMemory << " " << mTrailer;
}

std::ostream& KVX3BufferLock::Print(std::ostream& stream) const
{
    return stream << mHeader << mBuffer << " flags=0x" << Hex8{mFlags} << " " << mTrailer;
}

std::ostream& KVX3Bitstream::Print(std::ostream& stream) const
{
    return stream << mHeader << mBuffer << " flags=0x" << Hex8{mFlags} << " " << mTrailer;
}

std::ostream& KVX3GetRegisters::Print(std::ostream& stream) const
{
    return stream << mHeader << ", numRegs=" << mInNumRegisters << ", inRegs=" << mInRegisters
                  << ", outNumGoodRegs=" << mOutNumRegisters << ", outGoodRegs=" << mOutGoodRegisters
                  << ", outValues=" << mOutValues << ", " << mTrailer;
}

std::ostream& KVX3SetRegisters::Print(std::ostream& stream) const
{
    stream << mHeader << ": numRegs=" << mInNumRegisters << " inRegInfos=" << mInRegInfos
           << " numFailures=" << mOutNumFailures << " outBadRegIndexes=" << mOutBadRegIndexes << ": " << mTrailer;
    // Both counts come from buffer sizes: the index buffer holds 16-bit entries, the request
    // buffer whole KVX3RegInfo records.
    const uint16_t numIndexes = uint16_t(mOutBadRegIndexes.GetByteCount() / 2);
    const uint16_t numRequested = uint16_t(mInRegInfos.GetByteCount() / sizeof(KVX3RegInfo));
    if (numIndexes && numRequested && mOutNumFailures && !mOutBadRegIndexes.IsNULL())
    {
        stream << std::endl;
        // The indexes refer to positions in the request, so a failure can be shown with the full
        // record that was asked for. An index outside the request is passed over, which keeps the
        // lookup within the buffer.
        const uint16_t* indexes = static_cast<const uint16_t*>(mOutBadRegIndexes.GetHostPointer());
        const KVX3RegInfo* requested = static_cast<const KVX3RegInfo*>(mInRegInfos.GetHostPointer());
        for (uint16_t i = 0; i < numIndexes; ++i)
            if (indexes[i] < numRequested)
                stream << "Failure " << i << ":\t" << requested[indexes[i]] << std::endl;
    }
    return stream;
}

std::ostream& KVX3BankSelGetSetRegs::Print(std::ostream& stream) const
{
    // Shows the bank-select record and the first of the register records; any further register
    // records are not listed. A dash stands for a buffer without one complete record.
    stream << mHeader << (mIsWriting ? " WRIT" : " READ") << " bankReg=";
    KVX3RegInfo info;
    // Only a whole 16-byte record is printed.
    if (firstRegInfo(mInBankInfos, info))
        stream << info;
    else
        stream << "-";
    stream << " regInfos=";
    if (firstRegInfo(mInRegInfos, info))
        stream << info;
    else
        stream << "-";
    return stream;
}

// Gives a message type a free stream operator that forwards to its Print method. A type with a
// Print of this form needs just one more line in the list below; the macro is removed after it.
#define KVX3_MESSAGE_STREAM(type)                                                                \
    std::ostream& operator<<(std::ostream& stream, const type& message) { return message.Print(stream); }
KVX3_MESSAGE_STREAM(KVX3GetRegisters)
KVX3_MESSAGE_STREAM(KVX3SetRegisters)
KVX3_MESSAGE_STREAM(KVX3BankSelGetSetRegs)
KVX3_MESSAGE_STREAM(KVX3VirtualData)
KVX3_MESSAGE_STREAM(KVX3DebugLogging)
KVX3_MESSAGE_STREAM(KVX3BufferLock)
KVX3_MESSAGE_STREAM(KVX3Bitstream)
KVX3_MESSAGE_STREAM(KVX3SDIInStatistics)
#undef KVX3_MESSAGE_STREAM

// ---- timecodes and auto-circulate

std::ostream& operator<<(std::ostream& stream, const KVX3_RP188& timecode)
{
    // Without this check an unset timecode would appear as three plausible hex words.
    if (!timecode.IsValid())
        return stream << "{invalid}";
    return stream << "{Dx" << Hex8{timecode.fDBB} << "|Lx" << Hex8{timecode.fLo} << "|Hx" << Hex8{timecode.fHi}
                  << "}";
}

std::ostream& operator<<(std::ostream& stream, const KVX3TimeCodeList& timecodes)
{
    stream << timecodes.size() << ":[";
    for (size_t i = 0; i < timecodes.size(); ++i)
        stream << (i ? ", " : "") << timecodes[i];
    return stream << "]";
}

std::ostream& operator<<(std::ostream& stream, const FRAME_STAMP& s)
{
    // Addresses and the user cookie are in hex without a prefix, while times, counts and frames
    // are decimal. HexLower returns the stream to decimal after each value, so the two can
    // alternate in one chain.
    return stream << s.acHeader << " frmTime=" << s.acFrameTime << " reqFrm=" << s.acRequestedFrame
                  << " audClkTS=" << s.acAudioClockTimeStamp << " audExpAdr=" << HexLower{s.acAudioExpectedAddress}
                  << " audInStrtAdr=" << HexLower{s.acAudioInStartAddress}
                  << " audInStopAdr=" << HexLower{s.acAudioInStopAddress}
                  << " audOutStrtAdr=" << HexLower{s.acAudioOutStartAddress}
                  << " audOutStopAdr=" << HexLower{s.acAudioOutStopAddress} << " totBytes=" << s.acTotalBytesTransferred
                  << " strtSamp=" << s.acStartSample << " curTime=" << s.acCurrentTime << " curFrm=" << s.acCurrentFrame
                  << " curFrmTime=" << s.acCurrentFrameTime << " audClkCurTime=" << s.acAudioClockCurrentTime
                  << " curAudExpAdr=" << HexLower{s.acCurrentAudioExpectedAddress}
                  << " curAudStrtAdr=" << HexLower{s.acCurrentAudioStartAddress} << " curFldCnt=" << s.acCurrentFieldCount
                  << " curLnCnt=" << s.acCurrentLineCount << " curReps=" << s.acCurrentReps
                  << " curUsrCookie=" << HexLower{s.acCurrentUserCookie} << " acFrame=" << s.acFrame
                  << " acRP188=" << s.acRP188 << " " << s.acTrailer;
}

std::ostream& operator<<(std::ostream& stream, const AUTOCIRCULATE_TRANSFER_STATUS& s)
{
    // The frame stamp is nested here with its own header and trailer, so one status prints several
    // bracketed groups on the same line.
    return stream << s.acHeader << " state=" << KVX3AutoCirculateStateToString(s.acState)
                  << " xferFrm=" << s.acTransferFrame << " bufLvl=" << s.acBufferLevel << " frms=" << s.acFramesProcessed
                  << " drops=" << s.acFramesDropped << " " << s.acFrameStamp << " audXfrSz=" << s.acAudioTransferSize
                  << " audStrtSamp=" << s.acAudioStartSample << " ancF1Siz=" << s.acAncTransferSize
                  << " ancF2Siz=" << s.acAncField2TransferSize << " " << s.acTrailer;
}

std::ostream& operator<<(std::ostream& stream, const KVX3SegmentedDMAInfo& info)
{
    // A transfer of zero or one segment is not segmented, so its pitches say nothing and are not
    // printed.
    if (info.acNumSegments < 2)
        return stream << "n/a";
    return stream << "segs=" << info.acNumSegments << " numActBPR=" << info.acNumActiveBytesPerRow
                  << " segHostPitc=" << info.acSegmentHostPitch << " segDevPitc=" << info.acSegmentDevicePitch;
}

// Serves a table with one status per column: the row number picks the field, from 0 to 21. A row
// past the end gives an empty string, and when the state is 0 each row but the state itself gives
// dashes, as the other fields then describe no active run.
std::string AUTOCIRCULATE_STATUS::operator[](unsigned row) const
{
    if (row > 21)
        return std::string();
    if (row > 0 && acState == 0)
        return "---";
    std::ostringstream oss;
    // Tests one option bit. Rows 13 to 21 use it in the same order as the option columns of the
    // stream operator further down, where 0x200 comes before 0x100.
    auto yesNo = [this](uint32_t bit) { return (acOptionFlags & bit) ? "Yes" : "No"; };
    switch (row)
    {
    case 0: return KVX3AutoCirculateStateToString(acState);
    // Keeps the low 16 bits, so a frame number of -1 shows as 65535 and not as a ten-digit number.
    // The row for the end frame does the same.
    case 1: oss << (uint32_t(acStartFrame) & 0xFFFF); break;
    case 2: oss << (uint32_t(acEndFrame) & 0xFFFF); break;
    // Both ends belong to the range, hence the added one: frames 10 to 16 are 7 frames.
    case 3: oss << uint32_t(uint32_t(acEndFrame) - uint32_t(acStartFrame) + 1); break;
    case 4: oss << acActiveFrame; break;
    case 5:
        oss << "0x" << std::hex << std::uppercase << std::setfill('0') << std::setw(16) << acRDTSCStartTime;
        break;
    case 6:
        oss << "0x" << std::hex << std::uppercase << std::setfill('0') << std::setw(16) << acAudioClockStartTime;
        break;
    case 7: oss << acRDTSCCurrentTime; break;
    case 8: oss << acAudioClockCurrentTime; break;
    // The two running totals can grow large, so they get thousands separators; the other numeric
    // rows are printed plainly.
    case 9: return CommaStr(acFramesProcessed);
    case 10: return CommaStr(acFramesDropped);
    case 11: oss << acBufferLevel; break;
    case 12: return KVX3AudioSystemShortName(acAudioSystem);
    case 13: return yesNo(0x1);
    case 14: return yesNo(0x2);
    case 15: return yesNo(0x4);
    case 16: return yesNo(0x8);
    case 17: return yesNo(0x10);
    case 18: return yesNo(0x20);
    case 19: return yesNo(0x40);
    case 20: return yesNo(0x200);
    // Row 21 is the one value that reaches this label, because larger rows have already returned.
    default: return yesNo(0x100);
    }
    return oss.str();
}

std::string FRAME_STAMP::operator[](unsigned row) const
{
    // The row is a timecode index. Dashes mean a valid index with no usable timecode, and an empty
    // string means the index is past the end, which lets a caller tell where the rows stop.
    KVX3_RP188 timecode;
    if (!GetInputTimeCode(timecode, row))
        return row < KVX3_MAX_NUM_TIMECODE_INDEXES ? "---" : std::string();
    if (!timecode.IsValid())
        return "---";
    return KVX3TimecodeText(timecode);
}

// ---- value printers

std::ostream& operator<<(std::ostream& stream, const std::vector<uint16_t>& values)
{
    // Four digits are enough for a 16-bit value; the 32-bit and 64-bit versions use 8 and 16, so a
    // column of words lines up.
    return printWordVector(stream, values, " UWords: ", 4);
}

std::ostream& operator<<(std::ostream& stream, const std::vector<uint32_t>& values)
{
    return printWordVector(stream, values, " ULWords: ", 8);
}

std::ostream& operator<<(std::ostream& stream, const std::vector<uint64_t>& values)
{
    return printWordVector(stream, values, " ULWord64s: ", 16);
}

std::ostream& KVX3PrintULWordVector(const std::vector<uint32_t>& values, std::ostream& stream)
{
    // Unlike the stream operator for the same vector type, this prints neither a count nor a label
    // and puts a blank before the first value too, so it can follow other text directly.
    for (uint32_t value : values)
        stream << " " << Hex8{value};
    return stream;
}

std::string CommaStr(const uint32_t& value)
{
    std::ostringstream oss;
    // The locale takes ownership of the facet and deletes it with its last copy, so the new needs
    // no matching delete. Imbuing a local stream keeps the commas out of the caller's output:
    // 1234567 gives "1,234,567" and 999 stays "999".
    oss.imbue(std::locale(oss.getloc(), new ThousandsSeparator));
    oss << value;
    return oss.str();
}

std::ostream& operator<<(std::ostream& stream, const KVX3RegisterValueMap& values)
{
    stream << "RegValues:" << values.size() << "[";
    // Map iterators offer no cheap index to test, so a flag keeps the comma away from the first
    // entry.
    bool first = true;
    for (const auto& entry : values)
    {
        if (!first)
            stream << ",";
        first = false;
        stream << KVX3RegisterNameString(entry.first) << "=0x" << HexLower{entry.second};
    }
    return stream << "]";
}

std::ostream& operator<<(std::ostream& stream, const AutoCircVidProcInfo& info)
{
    // The fields are stored as plain numbers and cast to their enumerations here so that the name
    // functions can be used; the transition values stay numeric.
    return stream << "{mode=" << AutoCircVidProcModeToString(AutoCircVidProcMode(info.mode), true)
                  << ", FGvid=" << KVX3CrosspointToString(KVX3Crosspoint(info.foregroundVideoCrosspoint))
                  << ", BGvid=" << KVX3CrosspointToString(KVX3Crosspoint(info.backgroundVideoCrosspoint))
                  << ", FGkey=" << KVX3CrosspointToString(KVX3Crosspoint(info.foregroundKeyCrosspoint))
                  << ", BGkey=" << KVX3CrosspointToString(KVX3Crosspoint(info.backgroundKeyCrosspoint))
                  << ", transCoeff=" << info.transitionCoefficient << ", transSoftn=" << info.transitionSoftness
                  << "}";
}

std::ostream& operator<<(std::ostream& stream, const KVX3ColorCorrectionData& data)
{
    return stream << "{ccMode=" << KVX3ColorCorrectionModeToString(KVX3ColorCorrectionMode(data.ccMode), false)
                  << ", ccSatVal=" << data.ccSaturationValue << ", ccTables=" << data.ccLookupTables << "}";
}

std::ostream& operator<<(std::ostream& stream, const AUTOCIRCULATE_TRANSFER& t)
{
    // Blanks separate the fields of this line, so those inside the format name are removed to keep
    // it a single word. remove shifts the kept characters forward and returns the new end, and
    // erase cuts off the rest.
    std::string format = KVX3FrameBufferFormatToString(KVX3FrameBufferFormat(t.acFrameBufferFormat), true);
    format.erase(std::remove(format.begin(), format.end(), ' '), format.end());
    return stream << t.acHeader << " vid=" << t.acVideoBuffer << " aud=" << t.acAudioBuffer
                  << " ancF1=" << t.acANCBuffer << " ancF2=" << t.acANCField2Buffer << " outTC("
                  << t.acOutputTimeCodes << ")" << " cookie=" << t.acInUserCookie
                  << " vidDMAoff=" << t.acInVideoDMAOffset << " segDMA=" << t.acInSegmentedDMAInfo
                  << " colcor=" << t.acColorCorrection << " fbf=" << format
                  << " fbo=" << (t.acFrameBufferOrientation == 1 ? "flip" : "norm") << " vidProc=" << t.acVidProcInfo
                  << " quartsz=" << t.acVideoQuarterSizeExpand << " p2p=" << t.acPeerToPeerFlags
                  << " repCnt=" << t.acFrameRepeatCount << " desFrm=" << t.acDesiredFrame << " rp188=" << t.acRP188
                  << " xpt=" << t.acCrosspoint << " status{" << t.acTransferStatus << "}" << " " << t.acTrailer;
}

std::ostream& operator<<(std::ostream& stream, const AUTOCIRCULATE_STATUS& s)
{
    // A channel in state 0 produces no text at all, not even a line break, so a caller listing
    // several channels has to allow for an empty result.
    if (s.acState == 0)
        return stream;
    const uint32_t x = s.acCrosspoint;
    // Crosspoint numbers alternate between output and input in blocks: 0-1, 6-7 and 10-13 are
    // outputs, 2-3, 8-9 and 14-17 inputs. Others, such as 4, 5 or 18, are marked *BAD*.
    const bool input = x == 2 || x == 3 || x == 8 || x == 9 || (x >= 14 && x <= 17);
    const bool output = x == 0 || x == 1 || x == 6 || x == 7 || (x >= 10 && x <= 13);
    // Sign and name are joined into one string because setw pads a single insertion. Streamed
    // separately, the padding would apply to the sign alone and the name would follow unpadded.
    auto option = [&s](uint32_t bit, const char* name) {
        return std::string((s.acOptionFlags & bit) ? "+" : "-") + name;
    };
    // Forms one row of a table with no line break at the end. The width must be given again for
    // each column since it is used up by one insertion; with the default alignment "+RP188" in a
    // width of 10 gets four leading blanks.
    stream << KVX3ChannelToString(s.GetChannel(), true) << ": " << (input ? "Input " : output ? "Output" : "*BAD* ")
           << std::setw(12) << KVX3AutoCirculateStateToString(s.acState) << "\t " << std::setw(5)
           << (uint32_t(s.acStartFrame) & 0xFFFF) << std::setw(6) << (uint32_t(s.acEndFrame) & 0xFFFF)
           << std::setw(6) << s.acActiveFrame << std::setw(8) << s.acFramesProcessed << std::setw(8)
           << s.acFramesDropped << std::setw(7) << s.acBufferLevel << std::setw(10)
           << KVX3AudioSystemToString(KVX3AudioSystem(s.acAudioSystem), true) << std::setw(10)
           << option(0x1, "RP188") << std::setw(10) << option(0x2, "LTC") << std::setw(10) << option(0x4, "FBFchg")
           << std::setw(10) << option(0x8, "FBOchg") << std::setw(10) << option(0x10, "ColCor") << std::setw(10)
           << option(0x20, "VidProc") << std::setw(10) << option(0x40, "AncData") << std::setw(10)
           << option(0x200, "HDMIAux") << std::setw(10) << option(0x100, "FldMode");
    return stream;
}

std::ostream& KVX3HDMIOutputStatus::Print(std::ostream& stream) const
{
    stream << "Enabled: " << (mEnabled ? "Y" : "N") << std::endl;
    // Sampling and colour space are shown for an enabled output only, and the range only for RGB.
    // The lines after this block are printed in either case, so the number of lines varies.
    if (mEnabled)
    {
        stream << "Is 4:2:0: " << (mPixel420 ? "Y" : "N") << std::endl;
        stream << "Color Space: " << KVX3HDMIColorSpaceToString(KVX3HDMIColorSpace(mColorSpace), true) << std::endl;
        if (mColorSpace == KVX3_HDMIColorSpaceRGB)
            stream << "RGB Range: " << KVX3HDMIRangeToString(KVX3HDMIRange(mRGBRange), true) << std::endl;
    }
    // Each item ends its line except the last, so the caller decides what follows the channel
    // count.
    stream << "Protocol: " << KVX3HDMIProtocolToString(KVX3HDMIProtocol(mProtocol), true) << std::endl
           << "Video Standard: " << KVX3StandardToString(KVX3Standard(mVideoStandard), true) << std::endl
           << "Frame Rate: " << KVX3FrameRateToString(KVX3FrameRate(mVideoRate), true) << std::endl
           << "Bit Depth: " << KVX3HDMIBitDepthToString(KVX3HDMIBitDepth(mVideoBitDepth), true) << std::endl
           << "Audio Format: " << KVX3AudioFormatToString(KVX3AudioFormat(mAudioFormat), true) << std::endl
           << "Audio Rate: " << KVX3AudioRateToString(KVX3AudioRate(mAudioRate), true) << std::endl
           << "Audio Channels: " << KVX3HDMIAudioChannelsToString(KVX3HDMIAudioChannels(mAudioChannels), true);
    return stream;
}
