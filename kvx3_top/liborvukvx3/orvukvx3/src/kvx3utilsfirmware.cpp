// Firmware file names, supported models, library version, serial and percent text.
#include "kvx3utilsfirmware.h"

#include "kvx3devicefeatures.h"
#include "kvx3utilsenumtext.h"
#include "kvx3utilsnames.h"

#include <map>
#include <ostream>

namespace {

// Returns a pointer to static text, never null, so callers may build a std::string from it
// directly.
const char* BitfileNameOf(KVX3DeviceID id)
{
    static const char* const kTavoVE[] = {"tavo_ve_cfg1.bit", "tavo_ve_cfg2.bit",
                                          "tavo_ve_cfg3.bit", "tavo_ve_cfg4.bit",
                                          "tavo_ve_cfg5.bit", "tavo_ve_cfg6.bit",
                                          "tavo_ve_cfg7.bit"};
    static const char* const kPexaVE[] = {
        "pexa5_ve_cfg1_tprom.bit", "pexa5_ve_cfg2_tprom.bit", "pexa5_ve_cfg3_tprom.bit",
        "pexa5_ve_cfg4_tprom.bit", "pexa5_ve_cfg5_tprom.bit", "pexa5_ve_cfg6_tprom.bit",
        "pexa5_ve_cfg7_tprom.bit"};
    if (id == DEVICE_ID_TAVO_3DLUT)
        return "tavo_3dlut.bit";
    if (id == DEVICE_ID_TAVO_DIAGS)
        return "tavo_diags.bit";
    if (id == DEVICE_ID_PEXA5_3DLUT)
        return "pexa5_3d_lut_tprom.bit";
    // The index is the distance from the first VE model, so the seven enumerators must stay
    // consecutive and in table order: DEVICE_ID_TAVO_VE3 gives index 2 and tavo_ve_cfg3.bit. The
    // same holds for the Pexa5 range below.
    if (id >= DEVICE_ID_TAVO_VE1 && id <= DEVICE_ID_TAVO_VE7)
        return kTavoVE[id - DEVICE_ID_TAVO_VE1];
    if (id >= DEVICE_ID_PEXA5_VE1 && id <= DEVICE_ID_PEXA5_VE7)
        return kPexaVE[id - DEVICE_ID_PEXA5_VE1];
    return "";
}

// The models the library supports, ending with the end marker, which is never reported.
const KVX3DeviceID kSupportedModels[] = {
    DEVICE_ID_TAVO_3DLUT, DEVICE_ID_TAVO_VE1,  DEVICE_ID_TAVO_VE2,  DEVICE_ID_TAVO_VE3,
    DEVICE_ID_TAVO_VE4,   DEVICE_ID_TAVO_VE5,  DEVICE_ID_TAVO_VE6,  DEVICE_ID_TAVO_VE7,
    DEVICE_ID_TAVO_DIAGS, DEVICE_ID_PEXA5_3DLUT, DEVICE_ID_PEXA5_VE1, DEVICE_ID_PEXA5_VE2,
    DEVICE_ID_PEXA5_VE3,  DEVICE_ID_PEXA5_VE4, DEVICE_ID_PEXA5_VE5, DEVICE_ID_PEXA5_VE6,
    DEVICE_ID_PEXA5_VE7,  DEVICE_ID_NOTFOUND};

// Whether a model has the capability that one kind bit asks for.
bool HasKind(KVX3DeviceID id, uint32_t bit)
{
    // Expects exactly one bit. A combined mask matches no case and gives false, which is why
    // KVX3GetSupportedDevices walks the mask bit by bit.
    switch (bit)
    {
    case KVX3_DEVICEKIND_INPUT: return KVX3DeviceCanDoCapture(id);
    case KVX3_DEVICEKIND_OUTPUT: return KVX3DeviceCanDoPlayback(id);
    case KVX3_DEVICEKIND_SDI:
        // A connector in either direction is enough; the HDMI and analog cases follow the same
        // rule.
        return uint32_t(KVX3DeviceGetNumVideoInputs(id)) + KVX3DeviceGetNumVideoOutputs(id) != 0;
    case KVX3_DEVICEKIND_HDMI:
        return uint32_t(KVX3DeviceGetNumHDMIVideoInputs(id)) +
                   KVX3DeviceGetNumHDMIVideoOutputs(id) != 0;
    case KVX3_DEVICEKIND_ANALOG:
        return uint32_t(KVX3DeviceGetNumAnalogVideoInputs(id)) +
                   KVX3DeviceGetNumAnalogVideoOutputs(id) != 0;
    case KVX3_DEVICEKIND_IP: return KVX3DeviceCanDoIP(id);
    case KVX3_DEVICEKIND_EXTERNAL: return KVX3DeviceIsExternalToHost(id);
    case KVX3_DEVICEKIND_4K: return KVX3DeviceCanDo4KVideo(id);
    // Two kind bits share one answer, so a request for either selects the same models.
    case KVX3_DEVICEKIND_12G:
    case KVX3_DEVICEKIND_12G_ALT: return KVX3DeviceCanDo12GSDI(id);
    case KVX3_DEVICEKIND_CUSTOM_ANC: return KVX3DeviceCanDoCustomAnc(id);
    case KVX3_DEVICEKIND_RELAYS: return KVX3DeviceHasSDIRelays(id);
    default: return false;
    }
}

// Rows are found by value, so their order does not matter. The macro also stores each enumerator's
// spelling, so renaming an enumerator changes the text that KVX3BitfileTypeToString returns.
const KVX3EnumText kBitfileTypeTexts[] = {
    KVX3_ENUM_TEXT(KVX3_BITFILE_TYPE_INVALID, "(Invalid)"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_PEXA5_3DLUT_MAIN, "Pexa5 3D LUT Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_PEXA5_VE1_MAIN, "Pexa5 VE1 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_PEXA5_VE2_MAIN, "Pexa5 VE2 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_PEXA5_VE3_MAIN, "Pexa5 VE3 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_PEXA5_VE4_MAIN, "Pexa5 VE4 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_PEXA5_VE5_MAIN, "Pexa5 VE5 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_PEXA5_VE6_MAIN, "Pexa5 VE6 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_PEXA5_VE7_MAIN, "Pexa5 VE7 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_TAVO_VE1_MAIN, "TAVO VE1 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_TAVO_VE2_MAIN, "TAVO VE2 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_TAVO_VE3_MAIN, "TAVO VE3 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_TAVO_VE4_MAIN, "TAVO VE4 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_TAVO_VE5_MAIN, "TAVO VE5 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_TAVO_VE6_MAIN, "TAVO VE6 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_TAVO_VE7_MAIN, "TAVO VE7 Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_TAVO_3DLUT_MAIN, "TAVO 3DLUT Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_TAVO_DIAGS_MAIN, "TAVO DIAGS Main"),
    KVX3_ENUM_TEXT(KVX3_BITFILE_NUMBITFILETYPES, "(Illegal)")};

// The separator is written before every item but the first, so an empty container prints nothing
// and no comma trails.
template <typename Container>
std::ostream& PrintModels(std::ostream& out, const Container& ids)
{
    bool first = true;
    for (KVX3DeviceID id : ids)
    {
        out << (first ? "" : ", ") << KVX3DeviceIDToString(id, false);
        first = false;
    }
    return out;
}

constexpr uint16_t kSdkVersion[4] = {17, 0, 0, 0};
constexpr const char* kBuildTime = "2024-05-07T22:25:51Z";

// Explicit ranges keep the test independent of the locale and reject zero and any byte above 0x7F.
// Both serial conversions use it, so they agree on what a serial may contain.
bool IsSerialChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == ' ' || c == '-';
}

// These are the characters that URI syntax leaves unescaped. Encoder and decoder share the test,
// so whatever one leaves plain the other copies through.
bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

// Takes both letter cases, although PercentEncode writes capitals only; -1 marks a character that
// is not a hex digit.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// The second argument is unnamed and has no effect on the result.
std::string KVX3GetBitfileName(KVX3DeviceID id, bool)
{
    return BitfileNameOf(id);
}

bool KVX3IsCompatibleBitfileName(const std::string& bitfileName, KVX3DeviceID id)
{
    // The comparison is exact, including case, so a name with a folder in front does not match;
    // strip the path first.
    return bitfileName == BitfileNameOf(id);
}

KVX3DeviceID KVX3GetDeviceIDFromBitfileName(const std::string& bitfileName)
{
    // Built once on first use (a function-local static is initialised exactly once). The
    // reverse table lists models of other product lines only; of this one it holds only the
    // end marker, whose name is the empty text.
    static const std::map<std::string, KVX3DeviceID> kByName = [] {
        std::map<std::string, KVX3DeviceID> m;
        static const KVX3DeviceID kReverseList[] = {DEVICE_ID_NOTFOUND};
        for (KVX3DeviceID id : kReverseList)
            m[BitfileNameOf(id)] = id;
        return m;
    }();
    const auto it = kByName.find(bitfileName);
    // A name that is not in the map gives the numeric ID 0, so callers must test for that value.
    return it == kByName.end() ? KVX3DeviceID(0) : it->second;
}

std::string KVX3GetFirmwareFolderPath()
{
    // There is no trailing slash, so callers add one before a file name.
    return "/opt/orvu/firmware";
}

// A model is included if it has at least one of the requested kinds, not all of them: asking for
// input and 4K also returns a model that can only capture.
KVX3DeviceIDSet KVX3GetSupportedDevices(KVX3DeviceKinds kinds)
{
    KVX3DeviceIDSet result;
    if (kinds == KVX3_DEVICEKIND_NONE)
        return result;
    for (KVX3DeviceID id : kSupportedModels)
    {
        // The loop ends at the marker, so a model added after it in the table would never be
        // considered; add new ones before it.
        if (id == DEVICE_ID_NOTFOUND)
            break;
        // Asking for all kinds skips the capability tests and takes the whole table.
        bool qualifies = kinds == KVX3_DEVICEKIND_ALL;
        // The walk stops at the first kind that matches. It runs up to the relays bit, so a new
        // kind with a higher bit needs this limit raised as well as a case in HasKind.
        for (uint32_t bit = 1; !qualifies && bit <= KVX3_DEVICEKIND_RELAYS; bit <<= 1)
            qualifies = (kinds & bit) && HasKind(id, bit);
        if (qualifies)
            result.insert(id);
    }
    return result;
}

std::ostream& operator<<(std::ostream& out, const KVX3DeviceIDList& ids)
{
    return PrintModels(out, ids);
}

std::ostream& operator<<(std::ostream& out, const KVX3DeviceIDSet& ids)
{
    return PrintModels(out, ids);
}

std::string KVX3BitfileTypeToString(KVX3BitfileType type, bool compact)
{
    // The flag selects the display text: true gives "TAVO VE1 Main", false gives
    // "KVX3_BITFILE_TAVO_VE1_MAIN".
    return KVX3EnumTextOf(kBitfileTypeTexts, type, compact, "(bad bitfile type)");
}

uint16_t KVX3GetSDKVersionComponent(int index)
{
    // An index outside 0 to 3 gives 0, which cannot be told from a component that is really 0.
    return index >= 0 && index < 4 ? kSdkVersion[index] : 0;
}

std::string KVX3GetVersionString(bool withBuildInfo)
{
    // The fourth component follows a "d" instead of a dot, so the present values give "17.0.0 d0".
    std::string v = std::to_string(kSdkVersion[0]) + "." + std::to_string(kSdkVersion[1]) + "." +
                    std::to_string(kSdkVersion[2]) + " d" + std::to_string(kSdkVersion[3]);
    if (withBuildInfo)
        v += std::string(" built on ") + kBuildTime;
    return v;
}

bool StringToSerialNum64(const std::string& text, uint64_t& serialNumber)
{
    serialNumber = 0;
    if (text.size() != 8 && text.size() != 9)
        return false;
    // In a nine-character text the first character is dropped without being checked, and it does
    // not come back from SerialNum64ToString.
    const std::string chars = text.size() == 9 ? text.substr(1) : text;
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(chars[i]);
        if (!IsSerialChar(c))
            return false;
        // The first character lands in the lowest byte: a serial starting with "AB" ends in
        // 0x4241. SerialNum64ToString reads the bytes in the same order, so change both together.
        value |= uint64_t(c) << (8 * i);
    }
    // Stored only once all eight characters have passed, so a failure partway leaves the caller
    // with 0 and no partial number.
    serialNumber = value;
    return true;
}

std::string SerialNum64ToString(const uint64_t& serialNumber)
{
    std::string text;
    for (int i = 0; i < 8; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(serialNumber >> (8 * i));
        // A zero byte ends the text and anything above it is ignored, so the number 0 gives an
        // empty text. An invalid byte before that point discards the whole text instead.
        if (c == 0)
            break;
        if (!IsSerialChar(c))
            return std::string();
        text += static_cast<char>(c);
    }
    return text;
}

std::string PercentEncode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text)
    {
        // The unsigned cast keeps the shift below within 0 to 15 for bytes above 0x7F. Each such
        // byte gets its own escape, so a multi-byte character becomes several.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c))
            out += ch;
        else
        {
            // A space becomes "%20", and the percent sign itself becomes "%25", so encoded text
            // decodes back unchanged.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string PercentDecode(const std::string& text)
{
    std::string out;
    bool escape = false;
    size_t i = 0;
    while (i < text.size())
    {
        // An escape takes two passes: the percent sign only sets the flag, and the next pass reads
        // both digits. For "%41" that is 4 * 16 + 1 = 65, the letter A.
        if (escape)
        {
            escape = false;
            if (i + 1 >= text.size())
                break; // an escape cut short at the end contributes nothing
            const int hi = HexDigitValue(text[i]);
            const int lo = HexDigitValue(text[i + 1]);
            // A malformed escape adds no byte rather than a made-up one.
            if (hi >= 0 && lo >= 0)
                out += static_cast<char>(hi * 16 + lo);
            // Both characters are consumed even when they are not hex digits, so "%zzA" gives "A".
            i += 2;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Characters that should have been escaped are dropped, not copied: "a+b" gives "ab".
        if (IsUnreserved(c))
            out += text[i];
        escape = c == '%';
        ++i;
    }
    return out;
}
