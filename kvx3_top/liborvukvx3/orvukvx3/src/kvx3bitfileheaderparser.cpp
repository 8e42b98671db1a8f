// Bitfile header parser: field-by-field checks of the ".bit" header, each failure one message.
#include "kvx3bitfileheaderparser.h"

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <vector>

#include "kvx3firmwaretext.h"
#include "orvudebug.h"
#include "orvustringutils.h"

namespace {

// Walks a bitfile header in memory from front to back and keeps what it finds in the parser's
// public fields. ParseHeader checks a fixed preamble, then the fields keyed 'a' to 'e', each found
// only through the length of the one before, and last a byte pattern near the start of the
// program. FieldReader does the bounds-checked reads, and the Set methods test and store the
// values that must have a certain form. Failures are written to one text stream, and an empty text
// means success. Values stored before a failure stay stored, so mValid tells whether the whole
// header passed.
const uint8_t gHead13[13] = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
const uint8_t gSignature[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};

// Caps the text kept from the design and part fields. The walk still advances by the full length
// read from the header, so a longer field is cut without shifting those after it.
constexpr size_t kMaxFieldChars = 128;
constexpr uint32_t kSyncSearchPositions = 1000;

// Folds the bytes first to last: {0x01, 0x02} gives 0x0102 = 258. The result has room for four
// bytes, and the callers pass segments of 2 or 4.
uint32_t bigEndian(const KVX3Buffer& segment)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(segment.GetHostPointer());
    uint32_t value = 0;
    for (uint32_t i = 0; i < segment.GetByteCount(); ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Checks of one keyed field at `key`: the key byte, its length word of `lengthBytes` bytes and,
// for a length-prefixed field (`withBody`), the body. Answers false with the message in `out`.
struct FieldReader
{
    const KVX3Buffer& header;
    std::ostream& out;
    uint32_t length() const { return header.GetByteCount(); }

    bool pastEnd(uint64_t offset)
    {
        if (offset < length())
            return false;
        out << "Failed, offset " << offset << " is past end, length=" << length();
        return true;
    }
    // Makes `segment` a view into the header's memory, not a copy. The offset is narrowed to 32
    // bits, so callers test it with pastEnd first. A count of 0 also gives a null segment, which
    // makes an empty field a failure.
    bool fetch(KVX3Buffer& segment, uint64_t offset, uint32_t count)
    {
        header.Segment(segment, uint32_t(offset), count);
        if (!segment.IsNULL())
            return true;
        out << "Failed fetching " << count << "-byte segment starting at offset " << offset << " from "
            << length() << "-byte header";
        return false;
    }
    bool key(uint64_t offset, uint8_t expected)
    {
        if (pastEnd(offset))
            return false;
        const uint8_t got = static_cast<const uint8_t*>(header.GetHostPointer())[offset];
        if (got == expected)
            return true;
        out << "Failed at byte offset " << offset << ", expected " << kvx3fw::hex(expected, 2)
            << ", instead got " << kvx3fw::hex(got, 2);
        return false;
    }
    // Reads the key and the 2-byte length at `offset`, then the body into `body`.
    bool field(uint64_t offset, uint8_t expected, KVX3Buffer& body, uint32_t& bodyLength)
    {
        KVX3Buffer lengthBytes;
        // The tests run left to right and stop at the first failure, so only one message is
        // written. For a key at 56 the length is at 57 and 58, and the body starts at 59.
        if (!key(offset, expected) || pastEnd(offset + 1) || !fetch(lengthBytes, offset + 1, 2) ||
            pastEnd(offset + 3))
            return false;
        bodyLength = bigEndian(lengthBytes);
        return fetch(body, offset + 3, bodyLength);
    }
};

// Cuts by byte count and does not stop at a NUL. That is how an 11-byte date field ending in NUL
// becomes the 10 characters SetDate needs.
std::string fieldText(const KVX3Buffer& body, size_t maxChars)
{
    const size_t n = std::min<size_t>(body.GetByteCount(), maxChars);
    return std::string(static_cast<const char*>(body.GetHostPointer()), n);
}

bool isDesignNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Checks a fixed-form text: digits everywhere except the separator positions.
bool checkPattern(const std::string& text, size_t expectedLength, const char* what, char separator,
                  std::initializer_list<size_t> separators, std::ostream& errors)
{
    if (text.size() != expectedLength)
    {
        errors << expectedLength << "-byte " << what << " expected, instead got " << text.size()
               << "-char '" << text << "'";
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i)
    {
        bool isSeparator = false;
        for (size_t s : separators)
            isSeparator = isSeparator || s == i;
        if (isSeparator && text[i] != separator)
        {
            errors << "Expected '" << separator << "' at " << i << " in '" << text << "'";
            return false;
        }
        if (!isSeparator && !(text[i] >= '0' && text[i] <= '9'))
        {
            errors << "Expected digit at " << i << " in '" << text << "'";
            return false;
        }
    }
    return true;
}

}  // namespace

KVX3BitfileHeaderParser::KVX3BitfileHeaderParser() { Clear(); }

const KVX3Buffer& KVX3BitfileHeaderParser::Header13()
{
    // Borrows the constant array, which lives as long as the program, so this buffer owns nothing.
    static const KVX3Buffer pattern(gHead13, sizeof(gHead13));
    return pattern;
}

const KVX3Buffer& KVX3BitfileHeaderParser::Signature()
{
    static const KVX3Buffer pattern(gSignature, sizeof(gSignature));
    return pattern;
}

void KVX3BitfileHeaderParser::Clear()
{
    mDate.clear();
    mTime.clear();
    mPartName.clear();
    mRawDesign.clear();
    mUserID = 0;
    mProgOffsetBytes = 0;
    mProgSizeBytes = 0;
    mDesignID = mDesignVersion = mBitfileID = mBitfileVersion = 0;
    mValid = false;
}

bool KVX3BitfileHeaderParser::ParseHeader(const KVX3Buffer& header, std::ostream& errors)
{
    // Clearing first keeps values of an earlier parse from mixing with this one when the object is
    // used again.
    Clear();
    std::ostringstream message;
    FieldReader reader{header, message};
    const uint32_t L = header.GetByteCount();
    // The lambda lets each check leave early while the code behind it still reports the message in
    // one place.
    [&]() {
        KVX3Buffer preamble;
        header.Segment(preamble, 0, 13);
        if (preamble.IsNULL() || !preamble.IsContentEqual(Header13()))
        {
            message << "Failed, byte mismatch in first 13 bytes";
            return;
        }
        KVX3Buffer body;
        uint32_t n = 0;
        if (!reader.field(13, 'a', body, n))
            return;
        const std::string design = fieldText(body, kMaxFieldChars);
        if (!SetRawDesign(design, message))
            return;
        if (DesignName().empty())
        {
            message << "Bad design name in '" << design << "', offset=" << 16 << ", headerLength=" << L;
            return;
        }
        // Each lettered field up to 'd' takes 3 bytes plus its body. A 40-byte design puts 'b' at
        // 16 + 40 = 56, a 12-byte part name puts 'c' at 56 + 3 + 12 = 71, an 11-byte date puts 'd'
        // at 85 and a 9-byte time puts 'e' at 97.
        uint64_t K = 16 + uint64_t(n);
        if (!reader.field(K, 'b', body, n))
            return;
        mPartName = fieldText(body, kMaxFieldChars);
        K += 3 + uint64_t(n);
        if (!reader.field(K, 'c', body, n) || !SetDate(fieldText(body, 10), message))
            return;
        K += 3 + uint64_t(n);
        if (!reader.field(K, 'd', body, n) || !SetTime(fieldText(body, 8), message))
            return;
        K += 3 + uint64_t(n);
        KVX3Buffer sizeBytes;
        // Field 'e' has no 2-byte length: the four bytes after the key are the program size. The
        // program therefore starts 5 bytes after the key, at 102 for a key at 97.
        if (!reader.key(K, 'e') || reader.pastEnd(K + 1) || !reader.fetch(sizeBytes, K + 1, 4) ||
            !SetProgramSizeBytes(bigEndian(sizeBytes), message))
            return;
        const uint64_t P = K + 5;
        if (reader.pastEnd(P) || !SetProgramOffsetBytes(uint32_t(P), message))
            return;
        // The pattern need not sit right at P, so up to 1000 start positions are tried, fewer if
        // the header ends sooner. The stored program offset stays P wherever the match is.
        uint64_t p = P;
        for (; p < P + kSyncSearchPositions && p < L; ++p)
        {
            KVX3Buffer candidate;
            header.Segment(candidate, uint32_t(p), 8);
            if (!candidate.IsNULL() && candidate.IsContentEqual(Signature()))
            {
                mValid = true;
                return;
            }
        }
        message << "Failed at byte offset " << p << ", missing signature";
    }();
    const std::string text = message.str();
    if (!text.empty())
        ORVUDebug::Report(ORVU_DebugUnit_Firmware, ORVU_DebugSeverity_Error, __FILE__, __LINE__,
                          std::string("ParseHeader: ") + text);
    errors << text;
    return text.empty();
}

// Finds the optional UserID among the ';' pieces and splits it into four one-byte numbers. Without
// one it succeeds and leaves the numbers as they were, which is 0 after Clear.
bool KVX3BitfileHeaderParser::SetRawDesign(const std::string& design, std::ostream& errors)
{
    mRawDesign = design;
    if (design.size() < 8)
    {
        errors << "Raw design '" << design << "' < 8 chars";
        return false;
    }
    // A trailing NUL would otherwise cling to the last piece and, if that is the UserID, fail the
    // hex digit test.
    if (mRawDesign.back() == '\0')
        mRawDesign.pop_back();
    // Matching uses a lower-case copy, so the key, the 0x prefix and the hex digits are accepted
    // in either case while mRawDesign keeps its spelling for DesignName.
    std::string lowered = mRawDesign;
    orvu::lower(lowered);
    std::vector<std::string> pieces;
    orvu::split(lowered, ';', pieces);
    std::string parameter;
    for (const std::string& piece : pieces)
    {
        if (piece.compare(0, 7, "userid=") != 0)
            continue;
        if (!parameter.empty())
        {
            errors << "Raw design '" << mRawDesign << "' has multiple 'UserID' params: '" << parameter
                   << "', '" << piece << "', ...";
            return false;
        }
        parameter = piece;
    }
    if (parameter.empty())
        return true;
    std::vector<std::string> halves;
    orvu::split(parameter, '=', halves);
    if (halves.size() > 2)
    {
        errors << "UserID '" << parameter << "' has " << std::count(parameter.begin(), parameter.end(), '=')
               << " '=' chars";
        return false;
    }
    std::string value = halves.size() > 1 ? halves[1] : std::string();
    // The length is tested before the prefix is removed: "0x1" passes with its one digit, while
    // "0x" and "12" are refused.
    if (value.size() < 3)
    {
        errors << "UserID '" << value << "' length=" << value.size() << " is too small";
        return false;
    }
    if (value.compare(0, 2, "0x") == 0)
        value.erase(0, 2);
    for (char c : value)
    {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
            continue;
        errors << "Bad hex digit '" << c << "' (" << kvx3fw::hex(uint8_t(c), 4) << ") in UserID '" << value
               << "'";
        return false;
    }
    mUserID = uint32_t(orvu::stoul(value, nullptr, 16));
    // A UserID of 0x03021105 gives design ID 3, design version 2, bitfile ID 0x11 = 17 and bitfile
    // version 5.
    mDesignID = (mUserID >> 24) & 0xFF;
    mDesignVersion = (mUserID >> 16) & 0xFF;
    mBitfileID = (mUserID >> 8) & 0xFF;
    mBitfileVersion = mUserID & 0xFF;
    return true;
}

bool KVX3BitfileHeaderParser::SetDate(const std::string& text, std::ostream& errors)
{
    if (!checkPattern(text, 10, "date", '/', {4, 7}, errors))
        return false;
    mDate = text;
    return true;
}

bool KVX3BitfileHeaderParser::SetTime(const std::string& text, std::ostream& errors)
{
    if (!checkPattern(text, 8, "time", ':', {2, 5}, errors))
        return false;
    mTime = text;
    return true;
}

bool KVX3BitfileHeaderParser::SetProgramOffsetBytes(uint32_t offset, std::ostream& errors)
{
    // Clear uses 0 for an offset not yet known, so 0 is refused as a real value.
    // SetProgramSizeBytes treats the size the same way.
    if (!offset)
    {
        errors << "Non-zero program offset expected";
        return false;
    }
    mProgOffsetBytes = offset;
    return true;
}

bool KVX3BitfileHeaderParser::SetProgramSizeBytes(uint32_t size, std::ostream& errors)
{
    if (!size)
    {
        errors << "Non-zero program size expected";
        return false;
    }
    mProgSizeBytes = size;
    return true;
}

// Stops at the first other character, so "tavo_ve_cfg1;UserID=0x1" gives "tavo_ve_cfg1". If the
// first character already fails, the result is empty and ParseHeader refuses the header.
std::string KVX3BitfileHeaderParser::DesignName() const
{
    size_t n = 0;
    while (n < mRawDesign.size() && isDesignNameChar(mRawDesign[n]))
        ++n;
    return mRawDesign.substr(0, n);
}
