// Device specification parser: a local device by model, serial number, device ID or index
// (optionally after "kvx3local://"), or a remote device as scheme://host[:port][/path][?query].
#include <iomanip>
#include <ostream>
#include <sstream>

#include "kvx3nubaccess.h"
#include "kvx3utilsfirmware.h"
#include "kvx3utilsnames.h"
#include "orvustringutils.h"

namespace {

// Turns a device specification string into a dictionary of connection parameters, a dictionary of
// query pairs, a list of errors and one position in the text. Reset clears that state and runs
// Parse, which tries several small readers on the stored text and then picks a result by a fixed
// priority. The readers are const: they take a position by reference and hand text back through an
// argument, leaving the caller to decide whether the new position is kept. The accessors and
// printers work from the stored state, so they reflect the last Reset.
const char kSchemeSeparator[] = "://";
// Nine characters of scheme plus three of separator; Parse puts the error position here when no
// usable device follows the local scheme.
constexpr size_t kLocalSchemeEnd = 12;  // just after "kvx3local://"

std::string hexDeviceID(uint32_t id)
{
    // 0x1A becomes 0X0000001A, the upper-case, ten-character form that ParseHexNumber also yields,
    // so ParseDeviceID can compare text with text.
    std::ostringstream oss;
    oss << "0X" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << id;
    return oss.str();
}

const std::set<std::string>& supportedDeviceIDTexts()
{
    // Built on the first call and shared afterwards; the language runs the initialiser of a local
    // static once, even with several threads calling.
    static const std::set<std::string> kTexts = [] {
        std::set<std::string> texts;
        for (KVX3DeviceID id : KVX3GetSupportedDevices(KVX3DeviceKinds(0xFFFF)))
            texts.insert(hexDeviceID(id));
        return texts;
    }();
    return kTexts;
}

const std::set<std::string>& supportedModelNames()
{
    static const std::set<std::string> kNames = [] {
        std::set<std::string> names;
        for (KVX3DeviceID id : KVX3GetSupportedDevices(KVX3DeviceKinds(0xFFFF)))
        {
            // Stored in lower case because ParseModelName lowers the word before the lookup; a
            // mixed-case entry would never match.
            std::string name = KVX3DeviceIDToString(id, false);
            names.insert(orvu::lower(name));
        }
        return names;
    }();
    return kNames;
}

bool isSerialRunChar(char c)
{
    // Used both to gather a serial number in ParseSerialNum and to check one decoded from hex in
    // Parse, so a change here alters both.
    return KVX3DeviceSpecParser::IsLegalSerialNumChar(c) || c == '-' || c == ' ';
}

}  // namespace

KVX3DeviceSpecParser::KVX3DeviceSpecParser(const std::string& specification) : mPos(0)
{
    Reset(specification);
}

void KVX3DeviceSpecParser::Reset(const std::string& specification)
{
    // Parse only adds to these containers, so they must be emptied first. An empty specification
    // leaves neither results nor errors.
    mErrors.clear();
    mResults.clear();
    mQueryParams.clear();
    mPos = 0;
    mSpec = specification;
    if (!mSpec.empty())
        Parse();
}

bool KVX3DeviceSpecParser::IsSupportedScheme(const std::string& scheme)
{
    // A prefix test: a longer scheme that begins with the legal one passes too.
    return scheme.compare(0, kLegalSchemeKVX3.size(), kLegalSchemeKVX3) == 0;
}

bool KVX3DeviceSpecParser::IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool KVX3DeviceSpecParser::IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool KVX3DeviceSpecParser::IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool KVX3DeviceSpecParser::IsLetter(char c, bool includeUnderscore)
{
    return IsUpperLetter(c) || IsLowerLetter(c) || (includeUnderscore && c == '_');
}

bool KVX3DeviceSpecParser::IsHexDigit(char c)
{
    return IsDecimalDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool KVX3DeviceSpecParser::IsLegalSerialNumChar(char c)
{
    return IsLetter(c) || IsDecimalDigit(c);
}

std::string KVX3DeviceSpecParser::wordRun(size_t& pos, const std::string& extraChars) const
{
    // The result may be empty, in which case pos has not moved; callers decide how short a run
    // they accept.
    const size_t start = pos;
    while (pos < mSpec.size() &&
           (IsLetter(mSpec[pos]) || IsDecimalDigit(mSpec[pos]) ||
            extraChars.find(mSpec[pos]) != std::string::npos))
        ++pos;
    return mSpec.substr(start, pos - start);
}

bool KVX3DeviceSpecParser::ParseAlphaNumeric(size_t& pos, std::string& word, const std::string& extraChars) const
{
    word = wordRun(pos, extraChars);
    // A single character is refused, yet pos has already moved past it, so a caller that needs the
    // old position must pass a copy.
    if (word.size() < 2)
        word.clear();
    return !word.empty();
}

bool KVX3DeviceSpecParser::ParseDecNumber(size_t& pos, std::string& digits) const
{
    digits.clear();
    bool any = false;
    // There is no bounds check here, so the loop relies on at() giving a non-digit past the end of
    // the text.
    for (; IsDecimalDigit(at(pos)); ++pos)
    {
        any = true;
        // Shrinks a run of leading zeros to one: 000 gives 0, and 007 gives 07.
        if (at(pos) == '0' && digits == "0")
            continue;
        digits += at(pos);
    }
    return any;
}

bool KVX3DeviceSpecParser::ParseHexNumber(size_t& pos, std::string& text) const
{
    text.clear();
    if (at(pos) != '0')
        return false;
    text += mSpec[pos++];
    if (at(pos) == 'x' || at(pos) == 'X')
    {
        text += mSpec[pos++];
        while (IsHexDigit(at(pos)))
            text += mSpec[pos++];
    }
    // Refuses a lone 0 and a bare 0x, which have no digits after the prefix. As pos has moved by
    // then, callers work on a copy.
    if (text.size() <= 2)
    {
        text.clear();
        return false;
    }
    orvu::upper(text);
    return true;
}

bool KVX3DeviceSpecParser::ParseScheme(size_t& pos, std::string& scheme) const
{
    scheme.clear();
    std::string word;
    if (!ParseAlphaNumeric(pos, word) || at(pos) != ':')
        return false;
    ++pos;
    if (at(pos) != '/')
        return false;
    ++pos;
    if (at(pos) != '/')
        return false;
    ++pos;
    // Lower-cased so that the later comparisons with the legal schemes ignore the case the user
    // typed.
    scheme = orvu::lower(word);
    return true;
}

template <typename ReadPart>
bool KVX3DeviceSpecParser::parseDotted(size_t& pos, std::string& out, ReadPart readPart) const
{
    out.clear();
    // Reads on a copy, so pos stays put when not even the first part can be read. A trailing dot
    // is consumed but not kept: "ab.cd." gives "ab.cd" with pos after the last dot.
    size_t p = pos;
    std::string part;
    while (readPart(p, part))
    {
        if (!out.empty())
            out += '.';
        out += part;
        if (at(p) != '.')
            break;
        ++p;
    }
    if (out.empty())
        return false;
    pos = p;
    return true;
}

// A label may have a single character, so that the whole host name is kept (ab.c, a.example);
// a name ends at the first missing label.
bool KVX3DeviceSpecParser::ParseDNSName(size_t& pos, std::string& name) const
{
    return parseDotted(pos, name, [this](size_t& p, std::string& label) {
        label = wordRun(p, "_-");
        return !label.empty();
    });
}

bool KVX3DeviceSpecParser::ParseIPv4Address(size_t& pos, std::string& address) const
{
    return parseDotted(pos, address,
                       [this](size_t& p, std::string& number) { return ParseDecNumber(p, number); });
}

bool KVX3DeviceSpecParser::ParseHostAddressAndPortNumber(size_t& pos, std::string& host, std::string& port) const
{
    host.clear();
    port.clear();
    size_t namePos = pos, addressPos = pos;
    std::string name, address;
    const bool isName = ParseDNSName(namePos, name);
    const bool isAddress = ParseIPv4Address(addressPos, address);
    if (!isName && !isAddress)
        return false;
    if (isAddress)
    {
        host = address;
        pos = addressPos;
    }
    else
    {
        host = name;
        pos = namePos;
    }
    if (at(pos) != ':')
        return true;
    // The port is optional, but a colon commits to one: "host:" fails, with pos left after the
    // colon, where Parse then places the error.
    ++pos;
    return ParseDecNumber(pos, port);
}

bool KVX3DeviceSpecParser::ParseResourcePath(size_t& pos, std::string& path) const
{
    path.clear();
    if (at(pos) != '/')
        return false;
    size_t p = pos;
    std::string word;
    for (;;)
    {
        // The slash is added before the word is tried, so "/" alone is a valid path and "/ab/cd/"
        // keeps its final slash.
        path += '/';
        ++p;
        if (!ParseAlphaNumeric(p, word))
            break;
        path += word;
        if (at(p) != '/')
            break;
    }
    pos = p;
    return true;
}

bool KVX3DeviceSpecParser::ParseParamAssignment(size_t& pos, std::string& key, std::string& value) const
{
    key.clear();
    value.clear();
    size_t p = pos;
    if (at(p) == '&')
        ++p;
    if (!ParseAlphaNumeric(p, key))
        return false;
    // The value is optional: "key" and "key=" both give an empty value. It runs to the next '&'
    // and may hold characters that a key may not.
    if (at(p) == '=')
    {
        ++p;
        while (p < mSpec.size() && mSpec[p] != '&' && mSpec[p] != '\0')
            value += mSpec[p++];
    }
    pos = p;
    return true;
}

bool KVX3DeviceSpecParser::ParseQuery(size_t& pos, KVX3Dictionary& params) const
{
    params.clear();
    if (at(pos) != '?')
        return false;
    size_t p = pos + 1;
    std::string key, value;
    while (ParseParamAssignment(p, key, value))
    {
        // A repeated key keeps its last value: "?ab=1&cd&ab=2" gives ab=2 and an empty cd. A
        // trailing '&' is left unread, and Parse then reports it as extra.
        params[key] = value;
        if (at(p) != '&')
            break;
    }
    if (!params.empty())
        pos = p;
    return !params.empty();
}

bool KVX3DeviceSpecParser::ParseSerialNum(size_t& pos, std::string& serial) const
{
    serial.clear();
    size_t end = pos;
    while (end < mSpec.size() && isSerialRunChar(mSpec[end]))
        ++end;
    // The whole run must fit, so a longer run is not cut down to its first eight or nine
    // characters.
    const size_t length = end - pos;
    if (length == 8 || length == 9)
    {
        serial = mSpec.substr(pos, length);
        pos = end;
        return true;
    }
    size_t p = pos;
    std::string hex;
    // 18 characters are 0X and sixteen digits, that is eight characters of two digits each, which
    // Parse decodes.
    if (ParseHexNumber(p, hex) && hex.size() == 18)
    {
        serial = hex;
        pos = p;
        return true;
    }
    return false;
}

bool KVX3DeviceSpecParser::ParseDeviceID(size_t& pos, std::string& id) const
{
    id.clear();
    size_t p = pos;
    std::string hex;
    // 0X and eight digits make ten characters. Only IDs in the supported set pass, so pos moves
    // for a known device alone.
    if (!ParseHexNumber(p, hex) || hex.size() != 10 || !supportedDeviceIDTexts().count(hex))
        return false;
    id = hex;
    pos = p;
    return true;
}

bool KVX3DeviceSpecParser::ParseModelName(size_t& pos, std::string& model) const
{
    model.clear();
    size_t p = pos;
    std::string word;
    if (!ParseAlphaNumeric(p, word))
        return false;
    orvu::lower(word);
    if (!supportedModelNames().count(word))
        return false;
    model = word;
    pos = p;
    return true;
}

bool KVX3DeviceSpecParser::Parse()
{
    // Each attempt reads from a position of its own.
    struct Attempt
    {
        size_t pos = 0;
        std::string text;
        bool ok = false;
    };
    Attempt serial, scheme, index, deviceID, model;
    auto runLocalAttempts = [&](size_t from) {
        serial.pos = index.pos = deviceID.pos = model.pos = from;
        serial.ok = ParseSerialNum(serial.pos, serial.text);
        index.ok = ParseDecNumber(index.pos, index.text);
        deviceID.ok = ParseDeviceID(deviceID.pos, deviceID.text);
        model.ok = ParseModelName(model.pos, model.text);
    };
    runLocalAttempts(0);
    scheme.ok = ParseScheme(scheme.pos, scheme.text);
    // The second run must replace the first: "kvx3local" is itself nine letters, so read from
    // position 0 it passes as a serial number.
    if (scheme.ok && scheme.text == kLegalSchemeKVX3Local)
        runLocalAttempts(scheme.pos);

    // The order of these choices matters because the readers overlap. An eight-letter model name
    // is also a serial run, 12345678 is both a serial number and an index, and the index reader
    // accepts the leading 0 of a device ID such as 0X0000001A.
    if (model.ok)
    {
        mPos = model.pos;
        mResults[kConnectParamScheme] = kLegalSchemeKVX3Local;
        mResults[kConnectParamDevModel] = model.text;
        return true;
    }
    if (serial.ok)
    {
        mPos = serial.pos;
        const bool hexForm = serial.text.size() == 18;
        std::string text = serial.text;
        if (hexForm)
        {
            // Unpacks the number from its highest byte down, so 0X3132333435363738 becomes
            // "12345678".
            const uint64_t number = orvu::stoull(text.substr(2), nullptr, 16);
            text.clear();
            for (int shift = 56; shift >= 0; shift -= 8)
                text += char((number >> shift) & 0xFF);
        }
        for (size_t i = 0; i < text.size(); ++i)
        {
            // Only the hex form can fail here, since a plain serial number was gathered with this
            // same test.
            if (isSerialRunChar(text[i]))
                continue;
            std::ostringstream oss;
            // A zero byte is shown as '?'. The cast through uint8_t stops a byte such as 0xE9 from
            // being sign-extended to FFFFFFE9.
            oss << "Illegal serial number character '" << (text[i] ? text[i] : '?') << "' (0x"
                << std::hex << std::uppercase << std::setw(2) << std::setfill('0')
                << unsigned(uint8_t(text[i])) << ")";
            mErrors.push_back(oss.str());
            // The sixteen digits begin at serial.pos - 16, so this is the second digit of the bad
            // pair: with serial.pos 18 and i 2 it is 7.
            mPos = hexForm ? serial.pos - 15 + 2 * i : serial.pos - 8 + i;
            break;
        }
        // Stored even after an illegal character, so results can be present although Parse returns
        // false.
        mResults[kConnectParamDevSerial] = text;
        mResults[kConnectParamScheme] = kLegalSchemeKVX3Local;
        return mErrors.empty();
    }
    if (deviceID.ok)
    {
        mPos = deviceID.pos;
        mResults[kConnectParamDevID] = deviceID.text;
        mResults[kConnectParamScheme] = kLegalSchemeKVX3Local;
        return true;
    }
    if (index.ok)
    {
        mPos = index.pos;
        mResults[kConnectParamDevIndex] = index.text;
        mResults[kConnectParamScheme] = kLegalSchemeKVX3Local;
        return true;
    }

    if (!scheme.ok || scheme.text == kLegalSchemeKVX3Local)
    {
        mErrors.push_back("Invalid local device specification");
        mPos = scheme.ok ? kLocalSchemeEnd : 0;
        return false;
    }
    mPos = scheme.pos;
    if (!IsSupportedScheme(scheme.text))
    {
        mErrors.push_back("Unsupported scheme '" + scheme.text + "'");
        mPos -= sizeof(kSchemeSeparator) - 1;
        return false;
    }
    std::string host, port;
    size_t p = mPos;
    if (!ParseHostAddressAndPortNumber(p, host, port))
    {
        mPos = p;
        mErrors.push_back("Bad host address or port number");
        return false;
    }
    mPos = p;
    mResults[kConnectParamScheme] = scheme.text;
    mResults[kConnectParamHost] = host;
    if (!port.empty())
        mResults[kConnectParamPort] = port;
    std::string path;
    if (ParseResourcePath(mPos, path))
        mResults[kConnectParamResource] = path;
    KVX3Dictionary query;
    // A separate end position lets the raw query, with its '?', be cut from the text before mPos
    // moves on.
    size_t queryEnd = mPos;
    if (ParseQuery(queryEnd, query))
    {
        mResults[kConnectParamQuery] = mSpec.substr(mPos, queryEnd - mPos);
        mQueryParams = query;
        mPos = queryEnd;
    }
    // The host, path and query read so far stay in the results even though leftover text makes the
    // parse fail.
    if (mPos < mSpec.size())
        mErrors.push_back("Extra character(s) at " + std::to_string(mPos));
    return mErrors.empty();
}

std::string KVX3DeviceSpecParser::Resource(bool stripLeadingSlash) const
{
    std::string path = mResults.valueForKey(kConnectParamResource);
    if (stripLeadingSlash && !path.empty() && path[0] == '/')
        path.erase(0, 1);
    return path;
}

uint64_t KVX3DeviceSpecParser::DeviceSerial() const
{
    uint64_t serial = 0;
    // Zero stands for both a missing serial number and one that cannot be converted.
    if (!StringToSerialNum64(mResults.valueForKey(kConnectParamDevSerial), serial))
        return 0;
    return serial;
}

KVX3DeviceID KVX3DeviceSpecParser::DeviceID() const
{
    std::string text = mResults.valueForKey(kConnectParamDevID);
    // Drops the two-character prefix, so 0X0000001A is converted from 0000001A.
    if (text.find("0X") != std::string::npos)
        text.erase(0, 2);
    return KVX3DeviceID(orvu::stoull(text, nullptr, 16));
}

uint16_t KVX3DeviceSpecParser::DeviceIndex() const
{
    return uint16_t(orvu::stoul(mResults.valueForKey(kConnectParamDevIndex)));
}

std::string KVX3DeviceSpecParser::InfoString() const
{
    std::ostringstream oss;
    Print(oss, false);
    return oss.str();
}

std::ostream& KVX3DeviceSpecParser::Print(std::ostream& stream, bool dump) const
{
    const std::string scheme = mResults.valueForKey(kConnectParamScheme);
    if (scheme == kLegalSchemeKVX3Local || scheme == kLegalSchemeKVX3)
        stream << "local ";
    stream << "device";
    // Parse stores one kind of device key per specification, so the chain prints at most one. The
    // serial number appears as its 64-bit value, not as the text typed.
    if (mResults.count(kConnectParamDevSerial))
        stream << " serial '" << DeviceSerial() << "'";
    else if (mResults.count(kConnectParamDevModel))
        stream << " model '" << mResults.valueForKey(kConnectParamDevModel) << "'";
    else if (mResults.count(kConnectParamDevID))
        stream << " ID '" << uint32_t(DeviceID()) << "'";
    else if (mResults.count(kConnectParamDevIndex))
        stream << " " << DeviceIndex();
    if (mResults.count(kConnectParamHost))
        stream << " host '" << mResults.valueForKey(kConnectParamHost) << "'";
    if (mResults.count(kConnectParamPort))
        stream << " port " << mResults.valueForKey(kConnectParamPort);
    if (mResults.count(kConnectParamResource))
        stream << " resource '" << mResults.valueForKey(kConnectParamResource) << "'";
    if (mResults.count(kConnectParamQuery))
        stream << " query '" << mResults.valueForKey(kConnectParamQuery) << "'";
    if (dump)
    {
        stream << std::endl;
        mResults.Print(stream, false);
    }
    return stream;
}

std::ostream& KVX3DeviceSpecParser::PrintErrors(std::ostream& stream) const
{
    stream << mErrors.size() << (mErrors.size() == 1 ? " error" : " errors");
    if (mErrors.empty())
        return stream;
    // mPos spaces put the caret under the character at that index of the line above. There is one
    // caret, however many errors follow.
    stream << ":" << std::endl << mSpec << std::endl << std::string(mPos, ' ') << "^" << std::endl;
    for (size_t i = 0; i < mErrors.size(); ++i)
    {
        if (i)
            stream << std::endl;
        stream << mErrors[i];
    }
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const KVX3DeviceSpecParser& parser)
{
    return parser.Print(stream, false);
}
