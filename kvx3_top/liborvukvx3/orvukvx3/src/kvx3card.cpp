// Card object: construction, identity, versions and firmware state, and capability wrappers.
#include "kvx3card.h"

#include <cstring>
#include <iomanip>
#include <sstream>

#include "orvustringutils.h"

// Default-constructed with static storage, so code that runs during the static initialization of
// another source file must not count on it being constructed yet.
const KVX3Buffer CKVX3Card::NULL_POINTER;


// The view binds to *this while the card is still being built. That works because its constructor
// stores the reference and calls nothing on the card.
CKVX3Card::CKVX3Card() : mFeatures(*this)
{
    _isOpen = false;
}

// A host name that still has text after stripping wins and the index is ignored; a blank one opens
// by index. A constructor has no return value, so a failed open simply leaves early, and callers
// must ask the object whether it is open.
CKVX3Card::CKVX3Card(uint16_t deviceIndex, const std::string& hostName) : mFeatures(*this)
{
    std::string text = hostName;
    orvu::strip(text, orvu::WHITESPACE);
    _isOpen = false;
    // The qualified name runs the base's implementation directly, bypassing virtual dispatch.
    const bool opened = text.empty() ? CKVX3DriverInterface::Open(deviceIndex) : CKVX3DriverInterface::Open(text);
    if (!opened)
        return;
    // When software sets the buffer size, the size read from channel 1 is handed to the form of
    // the setter that takes no channel. If the read fails nothing is written. The early return
    // skips the table lookup below.
    if (IsBufferSizeSetBySW())
    {
        KVX3Framesize size = KVX3_FRAMESIZE_INVALID;
        if (GetFrameBufferSize(KVX3_CHANNEL1, size))
            SetFrameBufferSize(size);
        return;
    }
    // Otherwise size and count are looked up from the model plus channel 1's geometry and format.
    // They describe channel 1 at the moment of opening.
    KVX3FrameGeometry geometry = KVX3_FG_INVALID;
    KVX3FrameBufferFormat format = KVX3_FBF_INVALID;
    GetFrameGeometry(geometry, KVX3_CHANNEL1);
    GetFrameBufferFormat(KVX3_CHANNEL1, format);
    const KVX3DeviceID id = GetDeviceID();
    _frameBufferSize = KVX3DeviceGetFrameBufferSize(id, geometry, format);
    _numFrameBuffers = KVX3DeviceGetNumberFrameBuffers(id, geometry, format);
}

CKVX3Card::~CKVX3Card()
{
    // A card whose open failed must not be closed, hence the test.
    if (_isOpen)
        CKVX3DriverInterface::Close();
}

// ---- identity

std::string CKVX3Card::GetModelName()
{
    return KVX3DeviceIDToString(GetDeviceID(), false);
}

std::string CKVX3Card::GetDisplayName()
{
    std::ostringstream oss;
    oss << GetModelName() << " - " << GetIndexNumber();
    return oss.str();
}

uint32_t CKVX3Card::GetSerialNumberLow()
{
    uint32_t value = 0;
    // Zero stands for a failed read as well as for a register holding zero; GetSerialNumberHigh()
    // works the same way.
    return ReadRegister(kRegReserved54, value) ? value : 0;
}

uint32_t CKVX3Card::GetSerialNumberHigh()
{
    uint32_t value = 0;
    return ReadRegister(kRegReserved55, value) ? value : 0;
}

uint64_t CKVX3Card::GetSerialNumber()
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 0x1 and low 0x2 give 0x0000000100000002. A half that can't be read contributes zero.
    return (uint64_t(GetSerialNumberHigh()) << 32) | GetSerialNumberLow();
}

bool CKVX3Card::GetSerialNumberString(std::string& serialText)
{
    // An empty conversion result is the sign of an unusable number. The caller then gets false
    // together with a placeholder text, so the output is set on both paths.
    const std::string text = SerialNum64ToString(GetSerialNumber());
    if (text.empty())
    {
        serialText = "INVALID?";
        return false;
    }
    serialText = text;
    return true;
}

std::string CKVX3Card::SerialNum64ToString(uint64_t serialNumber)
{
    // The leading :: picks the free function. Without it the name would resolve to this member and
    // recurse without end.
    return ::SerialNum64ToString(serialNumber);
}

// ---- versions and firmware state

uint32_t CKVX3Card::GetDeviceVersion()
{
    uint32_t value = 0;
    // Only the low four bits are kept, so a real version is at most 15 and can't be confused with
    // the failure value 0xFFFFFFFF.
    return ReadRegister(kRegStatus, value) ? (value & 0xF) : 0xFFFFFFFF;
}

std::string CKVX3Card::GetDeviceVersionString()
{
    std::ostringstream oss;
    // The text is the model name; the number from GetDeviceVersion() plays no part in it.
    oss << KVX3DeviceIDToString(GetDeviceID(), false);
    return oss.str();
}

uint16_t CKVX3Card::GetPCIFPGAVersion()
{
    uint32_t value = 0;
    // The version sits in bits 8 to 15, so real values stop at 0xFF and 0xFFFF can mark a failed
    // read.
    return ReadRegister(kRegDMAControl, value) ? uint16_t((value >> 8) & 0xFF) : 0xFFFF;
}

std::string CKVX3Card::GetPCIFPGAVersionString()
{
    std::ostringstream oss;
    // Hex without prefix or padding: version 0x0A prints as "a", and a failed read prints as
    // "ffff".
    oss << std::hex << GetPCIFPGAVersion();
    return oss.str();
}

bool CKVX3Card::GetDriverVersionComponents(uint16_t& major, uint16_t& minor, uint16_t& point, uint16_t& build)
{
    major = minor = point = build = 0;
    uint32_t raw = 0;
    // A register holding zero counts as no version, just like a failed read; the outputs are then
    // all zero.
    if (!ReadRegister(kVRegDriverVersion, raw) || !raw)
        return false;
    // Layout from the top: major in bits 22-28, minor in 16-21, point in 10-15, build in 0-9. For
    // example 0x0445092C gives 17, 5, 2 and 300.
    major = uint16_t((raw >> 22) & 0x7F);
    minor = uint16_t((raw >> 16) & 0x3F);
    point = uint16_t((raw >> 10) & 0x3F);
    build = uint16_t(raw & 0x3FF);
    return true;
}

std::string CKVX3Card::GetDriverVersionString()
{
    // Indexed by the two top bits of the version register, so it needs exactly four entries.
    static const std::string kBuildTypes[4] = {"", "b", "a", "d"};
    uint16_t major = 0, minor = 0, point = 0, build = 0;
    if (!GetDriverVersionComponents(major, minor, point, build))
        return std::string();
    uint32_t raw = 0;
    if (!ReadRegister(kVRegDriverVersion, raw))
        return std::string();
    const std::string& type = kBuildTypes[(raw >> 30) & 0x3];
    std::ostringstream oss;
    oss << major << "." << minor << "." << point;
    if (type.empty())
        oss << "." << build;
    else
        oss << type << build;
    return oss.str();
}

bool CKVX3Card::GetInstalledBitfileInfo(uint32_t& numBytes, std::string& dateText, std::string& timeText)
{
    dateText.clear();
    timeText.clear();
    numBytes = 0;
    if (!_isOpen)
        return false;
    BITFILE_INFO_STRUCT info;
    // Zeroed first, so a text field the driver leaves alone reads as empty.
    std::memset(&info, 0, sizeof(info));
    if (!DriverGetBitFileInformation(info, KVX3BitFileType(0)))
        return false;
    // Each text ends at its first NUL or at the end of its 16-byte field.
    dateText.assign(info.dateStr, strnlen(info.dateStr, sizeof(info.dateStr)));
    timeText.assign(info.timeStr, strnlen(info.timeStr, sizeof(info.timeStr)));
    numBytes = info.numBytes;
    return true;
}

std::string CKVX3Card::GetFPGAVersionString(KVX3XilinxFPGA fpga)
{
    // Only this one FPGA has a text to report; any other, and a failed bitfile query, yields the
    // same word.
    if (fpga != eFPGAVideoProc)
        return "Unavailable";
    uint32_t numBytes = 0;
    std::string date, time;
    if (!GetInstalledBitfileInfo(numBytes, date, time))
        return "Unavailable";
    return date + " at " + time;
}

std::string CKVX3Card::GetBitfileInfoString(const BITFILE_INFO_STRUCT& info)
{
    const std::string date(info.dateStr, strnlen(info.dateStr, sizeof(info.dateStr)));
    const std::string time(info.timeStr, strnlen(info.timeStr, sizeof(info.timeStr)));
    return date + " " + time + " " + KVX3BitfileTypeToString(KVX3BitfileType(info.bitFileType), true);
}

// The return value tells whether the question could be answered, canWarmBoot holds the answer. A
// model without the feature returns false before any register is touched.
bool CKVX3Card::CanWarmBootFPGA(bool& canWarmBoot)
{
    canWarmBoot = false;
    if (!KVX3DeviceCanDoWarmBootFPGA(_boardID))
        return false;
    uint32_t value = 0;
    const bool ok = ReadRegister(kRegCPLDVersion, value, 0x3, 0);
    // The two low bits forbid a warm boot when both are set; 0, 1 and 2 allow it.
    if (ok && value != 3)
        canWarmBoot = true;
    return ok;
}

bool CKVX3Card::IsFailSafeBitfileLoaded(bool& isFailSafe)
{
    isFailSafe = false;
    if (!KVX3DeviceCanReportFailSafeLoaded(_boardID))
        return false;
    uint32_t value = 0;
    // Mask 0x10 with shift 4 brings bit 4 down to bit 0, which is why the test below compares with
    // 1.
    const bool ok = ReadRegister(kRegCPLDVersion, value, 0x10, 4);
    if (ok)
        isFailSafe = value == 1;
    return ok;
}

KVX3BreakoutType CKVX3Card::GetBreakoutHardware()
{
    uint32_t value = 0;
    if (!IsOpen() || !ReadRegister(kRegAud1Control, value))
        return KVX3_BreakoutNone;
    // Only these two models report a breakout, and bit 27 chooses between its two types. All other
    // models give none even if the register read succeeds.
    if (_boardID == DEVICE_ID_PEXA5_3DLUT || _boardID == DEVICE_ID_PEXA5_VE1)
        return (value & (1u << 27)) ? KVX3BreakoutType(8) : KVX3_BreakoutCableBNC;
    return KVX3_BreakoutNone;
}

// ---- capability wrappers

bool CKVX3Card::DeviceCanDoFormat(KVX3FrameRate rate, KVX3FrameGeometry geometry, KVX3Standard standard)
{
    // This wrapper and those below fetch the device ID on each call, so the answer follows
    // whatever ID the card reports at that moment.
    return KVX3DeviceCanDoFormat(GetDeviceID(), rate, geometry, standard);
}

bool CKVX3Card::DeviceCanDo3GOut(uint16_t index)
{
    return KVX3DeviceCanDo3GOut(GetDeviceID(), index);
}

bool CKVX3Card::DeviceCanDoLTCEmbeddedN(uint16_t index)
{
    return KVX3DeviceCanDoLTCEmbeddedN(GetDeviceID(), index);
}

uint32_t CKVX3Card::DeviceGetFrameBufferSize()
{
    return KVX3DeviceGetFrameBufferSize(GetDeviceID());
}

uint32_t CKVX3Card::DeviceGetNumberFrameBuffers()
{
    return KVX3DeviceGetNumberFrameBuffers(GetDeviceID());
}

uint32_t CKVX3Card::DeviceGetAudioFrameBuffer()
{
    return KVX3DeviceGetAudioFrameBuffer(GetDeviceID());
}

uint32_t CKVX3Card::DeviceGetAudioFrameBuffer2()
{
    return KVX3DeviceGetAudioFrameBuffer2(GetDeviceID());
}

uint32_t CKVX3Card::DeviceGetFrameBufferSize(KVX3FrameGeometry geometry, KVX3FrameBufferFormat format)
{
    return KVX3DeviceGetFrameBufferSize(GetDeviceID(), geometry, format);
}

uint32_t CKVX3Card::DeviceGetNumberFrameBuffers(KVX3FrameGeometry geometry, KVX3FrameBufferFormat format)
{
    return KVX3DeviceGetNumberFrameBuffers(GetDeviceID(), geometry, format);
}

uint32_t CKVX3Card::DeviceGetAudioFrameBuffer(KVX3FrameGeometry geometry, KVX3FrameBufferFormat format)
{
    return KVX3DeviceGetAudioFrameBuffer(GetDeviceID(), geometry, format);
}

uint32_t CKVX3Card::DeviceGetAudioFrameBuffer2(KVX3FrameGeometry geometry, KVX3FrameBufferFormat format)
{
    return KVX3DeviceGetAudioFrameBuffer2(GetDeviceID(), geometry, format);
}

bool CKVX3Card::DeviceCanDoVideoFormat(KVX3VideoFormat format)
{
    return KVX3DeviceCanDoVideoFormat(GetDeviceID(), format);
}

bool CKVX3Card::DeviceCanDoFrameBufferFormat(KVX3FrameBufferFormat format)
{
    return KVX3DeviceCanDoFrameBufferFormat(GetDeviceID(), format);
}

bool CKVX3Card::DeviceCanDoWidget(KVX3WidgetID widget)
{
    return KVX3DeviceCanDoWidget(GetDeviceID(), widget);
}

bool CKVX3Card::DeviceCanDoConversionMode(KVX3ConversionMode mode)
{
    return KVX3DeviceCanDoConversionMode(GetDeviceID(), mode);
}

bool CKVX3Card::DeviceCanDoDSKMode(KVX3DSKMode mode)
{
    return KVX3DeviceCanDoDSKMode(GetDeviceID(), mode);
}

bool CKVX3Card::DeviceCanDoInputSource(KVX3InputSource source)
{
    return KVX3DeviceCanDoInputSource(GetDeviceID(), source);
}

bool CKVX3Card::DeviceCanDoAudioMixer()
{
    return IsSupported(kDeviceCanDoAudioMixer);
}

bool CKVX3Card::DeviceCanDoHDMIQuadRasterConversion()
{
    // Needs at least one of the two counts to be nonzero, and then also a model without the audio
    // mixer.
    if (!GetNumSupported(KVX3NumericParamID(2029)) && !GetNumSupported(KVX3NumericParamID(2030)))
        return false;
    return !IsSupported(kDeviceCanDoAudioMixer);
}

bool CKVX3Card::DeviceIsPartnerEdition()
{
    return IsSupported(KVX3BoolParamID(104));
}

CKVX3CardFeatures& CKVX3Card::features()
{
    return mFeatures;
}

bool CKVX3Card::DeviceHasMicInput()
{
    return GetNumSupported(kDeviceGetNumMicInputs) != 0;
}

bool CKVX3Card::IS_CHANNEL_INVALID(KVX3Channel channel) const
{
    // The unsigned cast turns a negative value into a large one, so a single comparison rejects
    // both ends; 0 to 7 pass.
    return uint32_t(channel) > 7;
}

bool CKVX3Card::IS_CHANNEL_VALID(KVX3Channel channel) const
{
    return !IS_CHANNEL_INVALID(channel);
}

bool CKVX3Card::IS_INPUT_SPIGOT_INVALID(uint16_t spigot) const
{
    // Spigots count from 0, so a model with no video inputs rejects them all.
    return spigot >= uint16_t(KVX3DeviceGetNumVideoInputs(_boardID));
}

bool CKVX3Card::IS_OUTPUT_SPIGOT_INVALID(uint16_t spigot) const
{
    if (spigot < uint16_t(KVX3DeviceGetNumVideoOutputs(_boardID)))
        return false;
    // Spigot 4 is also accepted beyond the output count when the model has the monitor output
    // widget. With two outputs plus that widget, 0, 1 and 4 are valid while 2 and 3 are not.
    return !(spigot == 4 && KVX3DeviceCanDoWidget(_boardID, KVX3_WgtSDIMonOut1));
}
