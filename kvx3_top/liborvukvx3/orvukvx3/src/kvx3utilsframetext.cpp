// Text forms of auto-circulate frame ranges and SMPTE line numbering.
#include "kvx3acframerange.h"
#include "kvx3formatdescriptor.h"
#include "kvx3utilsnames.h"

#include "orvustringutils.h"

#include <ostream>
#include <sstream>
#include <vector>

// For frames 10 to 16 the compact form is "10-16" and the full one "Frames 10-16 (7@10)". A count
// of 7 gives "7" or "7 frames (auto-allocated)". The compact forms follow the syntax that
// setFromString reads; an invalid range is empty in compact form.
std::string KVX3ACFrameRange::toString(bool compact) const
{
    std::ostringstream out;
    if (!valid())
        return compact ? std::string() : std::string("<invalid>");
    if (isCountOnly)
    {
        out << frameCount;
        if (!compact)
            out << " frames (auto-allocated)";
    }
    else if (compact)
        out << firstFrame << "-" << lastFrame;
    else
        out << "Frames " << firstFrame << "-" << lastFrame << " (" << (lastFrame - firstFrame + 1)
            << "@" << firstFrame << ")";
    return out.str();
}

// Accepts "7" (a count), "10-16" (first and last) or "7@10" (count at first). Returns an empty
// string on success and the error text otherwise. The old range is discarded before parsing, so a
// failed call does not preserve it.
std::string KVX3ACFrameRange::setFromString(const std::string& text)
{
    *this = KVX3ACFrameRange();
    if (text.empty())
        return "Frame count/range not specified";
    const bool hasAt = text.find('@') != std::string::npos;
    const bool hasDash = text.find('-') != std::string::npos;
    if (hasAt && hasDash)
        return "'@' and '-' cannot both be specified";
    std::vector<std::string> pieces;
    if (hasAt || hasDash)
        pieces = orvu::split(text, hasAt ? '@' : '-');
    else
        pieces.push_back(text);
    if (pieces.size() > 2)
        return "More than 2 frame count/range values parsed";

    std::vector<uint16_t> numbers;
    for (std::string& piece : pieces)
    {
        // Blanks around a number are allowed, so "10 - 16" parses like "10-16".
        orvu::strip(piece, orvu::WHITESPACE);
        if (piece.empty())
            return "Expected unsigned decimal integer value";
        if (piece.find_first_not_of("0123456789") != std::string::npos)
            return "Non-digit character encountered in '" + piece + "'";
        // Digits only: a long text is out of range, not wrapped.
        if (piece.size() > 5 || orvu::stoul(piece) > 65535)
            return "Value out of range in '" + piece + "'";
        // The cast loses nothing, as larger values were refused above. Five characters is the
        // limit even with leading zeros: "00007" passes and "000007" does not.
        numbers.push_back(uint16_t(orvu::stoul(piece)));
    }

    // isCountOnly is not written on this path and keeps the value from the reset at the top.
    if (numbers.size() == 1)
    {
        frameCount = numbers[0];
        if (frameCount == 0)
            return "First frame past last frame";
        return std::string();
    }
    isCountOnly = false;
    if (hasDash)
    {
        firstFrame = numbers[0];
        lastFrame = numbers[1];
    }
    else
    {
        // For "7@10" the last frame is 10 + 7 - 1 = 16. A sum beyond 65535 wraps to less than the
        // first frame, as "7@65535" does by giving 5, and the order check below refuses it.
        firstFrame = numbers[1];
        lastFrame = uint16_t(firstFrame + numbers[0] - 1);
    }
    // Equal ends are accepted and mean a single frame.
    if (lastFrame < firstFrame)
        return "First frame past last frame";
    return std::string();
}

// ---- SMPTE line numbering -----------------------------------------------------------------------

namespace {

bool IsProgressiveLineStandard(KVX3Standard standard)
{
    switch (standard)
    {
    case KVX3_STANDARD_720:
    case KVX3_STANDARD_1080p:
    case KVX3_STANDARD_2Kx1080p:
    case KVX3_STANDARD_3840x2160p:
    case KVX3_STANDARD_4096x2160p:
    case KVX3_STANDARD_3840HFR:
    case KVX3_STANDARD_4096HFR:
    case KVX3_STANDARD_7680:
    case KVX3_STANDARD_8192: return true;
    default: return false;
    }
}

} // namespace

std::ostream& KVX3SmpteLineNumber::Print(std::ostream& out) const
{
    // Standards are numbered 0 to 15, and a first active line of 0 marks an object without line
    // data.
    if (mStandard > 15 || mFirstActiveLine == 0)
        return out << "INVALID " << "SMPTELineNumber(" << "INVALID)";
    out << "SMPTELineNumber(" << "1st=" << mFirstActiveLine << (mFirstFieldTop ? "(top)" : "")
        << ", 2nd=" << mSecondActiveLine << (mFirstFieldTop ? "" : "(top)")
        << ", std=" << KVX3StandardToString(mStandard, false) << ")";
    return out;
}

// The offset counts from the field's first active line: with that line at 21, offset 3 prints
// "L24". The field prefix is left out for progressive standards, and it counts from one, so
// KVX3_FIELD0 prints as "F1".
std::string KVX3SmpteLineNumber::PrintLineNumber(uint32_t lineOffset, KVX3FieldID field) const
{
    std::ostringstream out;
    if (field <= KVX3_FIELD1 && !IsProgressiveLineStandard(mStandard))
        out << (field == KVX3_FIELD0 ? "F1 " : "F2 ");
    out << "L" << (lineOffset + GetFirstActiveLine(field));
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const KVX3SmpteLineNumber& lineNumber)
{
    return lineNumber.Print(out);
}
