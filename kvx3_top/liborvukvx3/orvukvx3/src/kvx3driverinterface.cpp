// Device object base: open, close and identity; registers, recording, driver messages,
// remote forwarding and bitstream requests.
#include "kvx3driverinterface.h"

#include <iomanip>
#include <sstream>

#include "kvx3capabilityparams.h"
#include "kvx3card.h"
#include "kvx3devicescanner.h"
#include "orvudebug.h"
#include "system/orvutime.h"

namespace {

// Inclusive upper bound for Open(index): 31 is accepted and 32 is refused. The error text prints
// this value plus one, so it names 32 as the limit.
constexpr uint32_t kLastDeviceIndex = 31;
// Sizes both _interruptEvents and _eventCounts in the constructor, so the two vectors start out
// with the same length.
constexpr uint32_t kNumInterruptKinds = 41;

bool gShareMode = false;
bool gOverlappedMode = false;

std::string versionText(uint32_t raw)
{
    std::ostringstream oss;
    oss << ((raw >> 22) & 0x7F) << "." << ((raw >> 16) & 0x3F) << "." << ((raw >> 10) & 0x3F) << "."
        << (raw & 0x3FF);
    return oss.str();
}

// Pads to eight digits and adds no "0x", so callers write the prefix themselves; 0x1A becomes
// "0000001A".
std::string hex8(uint32_t value)
{
    std::ostringstream oss;
    oss << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << value;
    return oss.str();
}

}  // namespace

// Usable only inside non-static members, because it calls reportPrefix on the current object. The
// text is appended to a std::string, so literals and strings both work.
#define DIREPORT(severity, operation, text)                                                      \
    ORVUDebug::Report(ORVU_DebugUnit_DriverInterface, severity, __FILE__, __LINE__,               \
                      reportPrefix(operation) + (text))

// Starts closed, with no client and no known board. Zero frame buffers and a zero frame size stand
// until FinishOpen computes them.
CKVX3DriverInterface::CKVX3DriverInterface()
    : _indexNumber(0),
      _boardID(DEVICE_ID_NOTFOUND),
      _isOpen(false),
      _recordingWrites(false),
      _recordOnly(false),
      _remoteClient(nullptr),
      _interruptEvents(kNumInterruptKinds, nullptr),
      _eventCounts(kNumInterruptKinds, 0),
      _recordLock(),
      _frameBufferWindow(nullptr),
      _registerWindow(nullptr),
      _flashWindow(nullptr),
      _ch1FrameWindow(nullptr),
      _numFrameBuffers(0),
      _frameBufferSize(0),
      _pciSlotNumber(0)
{
}

// A copy is a closed device object: the device itself is not copied.
CKVX3DriverInterface::CKVX3DriverInterface(const CKVX3DriverInterface&) : CKVX3DriverInterface()
{
}

// Deletes the client directly instead of going through CloseRemote, so no disconnect is requested
// or reported from here. For a device that was never remote the pointer is null and the delete
// does nothing.
CKVX3DriverInterface::~CKVX3DriverInterface()
{
    delete _remoteClient;
    _remoteClient = nullptr;
}

// The target keeps its own client, open state and recording. Copying the _remoteClient pointer
// would leave two objects deleting the same client.
CKVX3DriverInterface& CKVX3DriverInterface::operator=(const CKVX3DriverInterface&)
{
    return *this;
}

// The object's address tells apart the reports of several device objects in one process.
std::string CKVX3DriverInterface::reportPrefix(const char* operation) const
{
    std::ostringstream oss;
    oss << "0x" << std::hex << std::uppercase << std::setw(16) << std::setfill('0')
        << reinterpret_cast<uintptr_t>(this) << "::" << operation << ": ";
    return oss.str();
}

// Reads the ID from the device on each call instead of returning the cached _boardID. A closed
// device or a failed read gives DEVICE_ID_NOTFOUND.
KVX3DeviceID CKVX3DriverInterface::GetDeviceID()
{
    uint32_t value = 0;
    if (!IsOpen() || !ReadRegister(kRegBoardID, value))
        return DEVICE_ID_NOTFOUND;
    // A mismatch is only reported: the register's value is returned and _boardID stays as it was,
    // so the warning comes again on the next call while the two differ.
    if (value != _boardID)
    {
        std::ostringstream oss;
        oss << "0x" << static_cast<const void*>(this) << ":  KVX3DeviceID 0x" << hex8(value) << " ("
            << KVX3DeviceIDToString(KVX3DeviceID(value), false) << ") read from register "
            << kRegBoardID << " doesn't match _boardID 0x" << hex8(_boardID) << " ("
            << KVX3DeviceIDToString(_boardID, false) << ")";
        DIREPORT(ORVU_DebugSeverity_Warning, "GetDeviceID", oss.str());
    }
    return KVX3DeviceID(value);
}

// Both conditions must hold: register 0x40005 reads exactly 1, and register 0x40004 reads more
// than 1. A device without IP gives false here, whereas IsMBSystemValid gives true for it.
bool CKVX3DriverInterface::IsMBSystemReady()
{
    if (!IsIPDevice())
        return false;
    uint32_t value = 0;
    if (!ReadRegister(0x40005, value) || value != 1)
        return false;
    if (!ReadRegister(0x40004, value))
        return false;
    return value > 1;
}

// On an IP device register 0x4000C must read exactly 4; a failed read counts as not valid.
bool CKVX3DriverInterface::IsMBSystemValid()
{
    if (!IsIPDevice())
        return true;
    uint32_t value = 0;
    return ReadRegister(0x4000C, value) && value == 4;
}

// The non-IP case has to leave first, because IsMBSystemReady returns false for such devices.
// Validity is looked at only on request, and only once the system is ready.
bool CKVX3DriverInterface::IsDeviceReady(bool checkValid)
{
    if (!IsIPDevice())
        return true;
    if (!IsMBSystemReady())
        return false;
    return checkValid ? IsMBSystemValid() : true;
}

// Rests on a live read of the board ID, so the readiness checks built on it also touch the device
// each time they run.
bool CKVX3DriverInterface::IsIPDevice()
{
    return KVX3DeviceCanDoIP(GetDeviceID());
}

// Opens a local device through OpenLocalPhysical, which fails in this base class, so success needs
// an override. Asking again for the index that is already open returns true without reopening.
bool CKVX3DriverInterface::Open(uint16_t index)
{
    if (IsOpen() && index == _indexNumber)
        return true;
    // Closing comes before the range check, so a request with a bad index still leaves the
    // previous device closed.
    Close();
    if (index > kLastDeviceIndex)
    {
        DIREPORT(ORVU_DebugSeverity_Error, "Open",
                 "Requested device index '" + std::to_string(index) + "' at/past limit of '" +
                     std::to_string(kLastDeviceIndex + 1) + "'");
        return false;
    }
    if (!OpenLocalPhysical(index))
        return false;

    uint32_t raw = 0;
    if (!IsRemote())
    {
        // The version read doubles as a test that the device answers; if it fails, the device just
        // opened is closed again before Open reports failure.
        if (!ReadRegister(kVRegDriverVersion, raw))
        {
            DIREPORT(ORVU_DebugSeverity_Error, "Open", "ReadRegister(kVRegDriverVersion) failed");
            Close();
            return false;
        }
    }
    // Only the major number is compared, and a mismatch warns without failing the open. Driver
    // 16.1 with SDK 16.2 takes the debug branch; driver 15 with SDK 16 takes the warning.
    const uint32_t major = (raw >> 22) & 0x7F;
    if (major == KVX3_SDK_VERSION_MAJOR)
        DIREPORT(ORVU_DebugSeverity_Debug, "Open",
                 "Driver v" + versionText(raw) + " == client SDK v" + versionText(KVX3_SDK_VERSION_RAW));
    else
        DIREPORT(ORVU_DebugSeverity_Warning, "Open",
                 "Driver v" + versionText(raw) + " != client SDK v" +
                     versionText(KVX3_SDK_VERSION_RAW) + ", driverVersionRaw=0x" + hex8(raw));
    // The result is ignored because FinishOpen returns false on its only path.
    FinishOpen();
    return true;
}

// Derives the frame size and frame count from the geometry and channel 1 format that the device
// holds now. It needs _boardID already set and registers readable, so both Open overloads call it
// last.
bool CKVX3DriverInterface::FinishOpen()
{
    // Mask 0x78 with shift 3 selects the four bits 3 to 6. A failed read falls back to geometry 0
    // instead of failing the open.
    uint32_t geometry = 0;
    if (!ReadRegister(kRegGlobalControl, geometry, 0x78, 3))
        geometry = 0;
    // The format is split in the register: four low bits sit at bits 1 to 4, and the fifth sits
    // apart at bit 6.
    uint32_t low = 0, high = 0;
    if (!ReadRegister(kRegCh1Control, low, 0x1E, 1))
        low = 0;
    if (!ReadRegister(kRegCh1Control, high, 0x40, 6))
        high = 0;
    // Puts the fifth bit above the other four: low 5 with high 1 gives 0x15, which is 21.
    const uint32_t format = low | (high << 4);
    _frameBufferSize = KVX3DeviceGetFrameBufferSize(_boardID, KVX3FrameGeometry(geometry),
                                                    KVX3FrameBufferFormat(format));
    _numFrameBuffers = KVX3DeviceGetNumberFrameBuffers(_boardID, KVX3FrameGeometry(geometry),
                                                       KVX3FrameBufferFormat(format));
    // Only the pointers are cleared, nothing is unmapped, so windows have to be mapped after this
    // point.
    _frameBufferWindow = nullptr;
    _registerWindow = nullptr;
    _flashWindow = nullptr;
    _ch1FrameWindow = nullptr;
    return false;
}

// Closes whatever was open first, even if the specification names the same device. For a local
// scheme FinishOpen has already run inside Open(index), and running it again just recomputes the
// geometry.
bool CKVX3DriverInterface::Open(const std::string& deviceSpec)
{
    Close();
    const bool opened = OpenRemote(deviceSpec);
    if (opened)
        FinishOpen();
    return opened;
}

// Local schemes are resolved to a device index and opened through Open(index); other schemes get
// an RPC client. On the remote path this method sets _boardID and _isOpen itself.
bool CKVX3DriverInterface::OpenRemote(const std::string& deviceSpec)
{
    const KVX3DeviceSpecParser parser(deviceSpec);
    if (parser.HasErrors())
    {
        // Only the first parse error reaches the report.
        DIREPORT(ORVU_DebugSeverity_Error, "OpenRemote",
                 "Bad device specification '" + deviceSpec + "': " + parser.Errors().front());
        return false;
    }
    const KVX3Dictionary& results = parser.Results();
    const std::string scheme = results.valueForKey(kConnectParamScheme);
    if (scheme == kLegalSchemeKVX3Local || scheme == kLegalSchemeKVX3)
    {
        // The temporary card only finds the index. The first key present wins, in the order
        // serial, model, ID, index, so an index given beside a serial is ignored. With none of the
        // four the card stays closed and the open fails.
        CKVX3Card card;
        if (results.count(kConnectParamDevSerial))
            CKVX3DeviceScanner::GetDeviceWithSerial(parser.DeviceSerial(), card);
        else if (results.count(kConnectParamDevModel))
            CKVX3DeviceScanner::GetFirstDeviceWithName(results.valueForKey(kConnectParamDevModel), card);
        else if (results.count(kConnectParamDevID))
            CKVX3DeviceScanner::GetFirstDeviceWithID(parser.DeviceID(), card);
        else if (results.count(kConnectParamDevIndex))
            CKVX3DeviceScanner::GetDeviceAtIndex(parser.DeviceIndex(), card);
        if (!card.IsOpen())
        {
            DIREPORT(ORVU_DebugSeverity_Error, "OpenRemote", "Failed to open " + parser.InfoString());
            return false;
        }
        // This object then opens the device for itself; the temporary card is destroyed when the
        // method returns.
        return Open(card.GetIndexNumber());
    }

    DIREPORT(ORVU_DebugSeverity_Debug, "OpenRemote", "Opening " + parser.InfoString() + "...");
    // This object owns the client from here on. As soon as the pointer is set IsRemote is true,
    // which is what sends the ReadRegister below to the client.
    _remoteClient = KVX3RPCClientAPI::CreateClient(results);
    if (!_remoteClient)
        return false;
    // The outcome of the connect is not examined here; the board ID read that follows decides
    // whether the device is usable.
    if (!_remoteClient->IsConnected())
        _remoteClient->KVX3Connect();
    uint32_t boardID = 0;
    // Reads the register directly because GetDeviceID returns DEVICE_ID_NOTFOUND until _isOpen is
    // set.
    if (ReadRegister(kRegBoardID, boardID))
    {
        _boardID = KVX3DeviceID(boardID);
        // An ID of zero or of all ones is taken to mean that no device answered.
        _isOpen = boardID != 0 && boardID != 0xFFFFFFFF;
    }
    else
        _isOpen = false;
    if (!_isOpen)
    {
        DIREPORT(ORVU_DebugSeverity_Error, "OpenRemote", "Failed to open '" + deviceSpec + "'");
        // Dropping the client makes IsRemote false again, so a failed attempt does not divert
        // later register calls to it.
        delete _remoteClient;
        _remoteClient = nullptr;
    }
    return _isOpen;
}

// Closing a device that is not open counts as success. The cached ID is reset even when the close
// itself reports failure.
bool CKVX3DriverInterface::Close()
{
    if (!IsOpen())
        return true;
    // CloseRemote clears _isOpen. Neither this method nor the base CloseLocalPhysical does so for
    // a local device, so that falls to the override.
    const bool closed = IsRemote() ? CloseRemote() : CloseLocalPhysical();
    _boardID = DEVICE_ID_NOTFOUND;
    return closed;
}

// Returns true even when the disconnect fails, because the client is deleted and the device marked
// closed either way. False means there was no client.
bool CKVX3DriverInterface::CloseRemote()
{
    if (!_remoteClient)
    {
        _isOpen = false;
        return false;
    }
    std::ostringstream description;
    // The description is taken before disconnecting, so both later messages show the client as it
    // was while connected.
    _remoteClient->Print(description);
    DIREPORT(ORVU_DebugSeverity_Debug, "CloseRemote", "Closing remote: " + description.str());
    if (_remoteClient->KVX3Disconnect())
        DIREPORT(ORVU_DebugSeverity_Info, "CloseRemote", "Remote closed: " + description.str());
    else
        DIREPORT(ORVU_DebugSeverity_Error, "CloseRemote",
                 "Remote close (KVX3Disconnect) failed: " + description.str());
    delete _remoteClient;
    _remoteClient = nullptr;
    _isOpen = false;
    return true;
}

std::string CKVX3DriverInterface::GetHostName() const
{
    return _remoteClient ? _remoteClient->Name() : std::string();
}

// The base handles only remote devices and adds nothing to _recordedWrites; an override has to
// serve local devices.
bool CKVX3DriverInterface::WriteRegister(uint32_t registerNumber, uint32_t value, uint32_t mask,
                                         uint32_t shift)
{
    if (IsRemote())
        return _remoteClient->KVX3WriteRegisterRemote(registerNumber, value, mask, shift);
    return false;
}

// Without a client the value is left untouched, which is why callers in this file initialise it
// beforehand.
bool CKVX3DriverInterface::ReadRegister(uint32_t registerNumber, uint32_t& value, uint32_t mask,
                                        uint32_t shift)
{
    if (IsRemote())
        return _remoteClient->KVX3ReadRegisterRemote(registerNumber, value, mask, shift);
    return false;
}

// Tries to fetch the whole batch in one message and falls back to single reads if the message is
// refused. An empty batch succeeds without touching the device.
bool CKVX3DriverInterface::ReadRegisters(KVX3RegisterReads& inOutValues)
{
    if (!IsOpen())
        return false;
    if (inOutValues.empty())
        return true;
    KVX3GetRegisters message(inOutValues);
    if (KVX3Message(&message.mHeader))
        return message.GetRegisterValues(inOutValues);
    // Stops at the first failing read: earlier entries then hold new values and later ones keep
    // what the caller passed in.
    for (KVX3RegInfo& entry : inOutValues)
    {
        // This register is not read in the fallback loop; its entry keeps the incoming value and
        // does not make the batch fail.
        if (entry.registerNumber == kRegQuiroxFlashDOUT)
            continue;
        if (!ReadRegister(entry.registerNumber, entry.registerValue))
            return false;
    }
    return true;
}

bool CKVX3DriverInterface::ReadRegisterMulti(uint32_t numRegs, uint32_t* failedRegNum, KVX3RegInfo regs[])
{
    // The output pointer is required even though the other arguments are checked later. It is
    // preset to 0xFFFFFFFF, the value that names no register.
    if (!failedRegNum)
        return false;
    *failedRegNum = 0xFFFFFFFF;
    if (!numRegs || !regs)
        return false;
    // ReadRegisters works in place on its argument, so the request is kept apart for the size
    // comparison below.
    const KVX3RegisterReads requested(regs, regs + numRegs);
    KVX3RegisterReads values(requested);
    const bool result = ReadRegisters(values);
    if (values.size() < requested.size())
        *failedRegNum = values.empty() ? requested.front().registerNumber : values.back().registerNumber;
    // The values read reach the caller's array.
    for (size_t i = 0; i < values.size() && i < numRegs; ++i)
        regs[i].registerValue = values[i].registerValue;
    return result;
}

// Refuses while a recording is running, so the list being built is not wiped. A successful start
// discards the previous list.
bool CKVX3DriverInterface::StartRecordRegisterWrites(bool recordOnly)
{
    ORVUAutoLock guard(&_recordLock);
    if (_recordingWrites)
        return false;
    _recordedWrites.clear();
    _recordingWrites = true;
    _recordOnly = recordOnly;
    return true;
}

// Keeps both the list and _recordOnly, so recording continues after a pause in the mode it was
// started with.
bool CKVX3DriverInterface::ResumeRecordRegisterWrites()
{
    ORVUAutoLock guard(&_recordLock);
    if (_recordingWrites)
        return false;
    _recordingWrites = true;
    return true;
}

// Returns whether recording was on before the call; a second pause in a row returns false.
bool CKVX3DriverInterface::PauseRecordRegisterWrites()
{
    ORVUAutoLock guard(&_recordLock);
    const bool was = _recordingWrites;
    _recordingWrites = false;
    return was;
}

// The recorded list survives the stop and can still be fetched until the next start clears it.
bool CKVX3DriverInterface::StopRecordRegisterWrites()
{
    ORVUAutoLock guard(&_recordLock);
    _recordingWrites = false;
    _recordOnly = false;
    return true;
}

bool CKVX3DriverInterface::IsRecordingRegisterWrites() const
{
    ORVUAutoLock guard(&_recordLock);
    return _recordingWrites;
}

uint32_t CKVX3DriverInterface::GetNumRecordedRegisterWrites() const
{
    ORVUAutoLock guard(&_recordLock);
    return uint32_t(_recordedWrites.size());
}

// Copies the list under the lock, so writes recorded later do not alter the caller's copy.
bool CKVX3DriverInterface::GetRecordedRegisterWrites(KVX3RegisterWrites& out) const
{
    ORVUAutoLock guard(&_recordLock);
    out = _recordedWrites;
    return true;
}

// Lists the boolean parameters that are answered by a device register. False means that the
// parameter has no register, and the info is then filled with all ones.
bool CKVX3DriverInterface::GetRegInfoForBoolParam(uint32_t paramID, KVX3RegInfo& info)
{
    // 0x40000 is bit 18, matching the shift. Parameter 88 below uses a three-bit field, which
    // GetBoolParam reduces to 0 or 1.
    if (paramID == 84)
        info = KVX3RegInfo(267, 0, 0x40000, 18);
    else if (paramID == 88)
        info = KVX3RegInfo(5959, 0, 7, 0);
    else
    {
        info = KVX3RegInfo(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        return false;
    }
    return true;
}

// Only 2044, kDeviceGetNumMicInputs, has a register: bit 19 of register 267, so its count is 0 or
// 1.
bool CKVX3DriverInterface::GetRegInfoForNumericParam(uint32_t paramID, KVX3RegInfo& info)
{
    if (paramID == 2044)
    {
        info = KVX3RegInfo(267, 0, 0x80000, 19);
        return true;
    }
    info = KVX3RegInfo(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    return false;
}

// Sources are tried in order: register, remote device, then the model tables by device ID. The
// caller's value is not preset here, so initialise it before calling.
bool CKVX3DriverInterface::GetBoolParam(uint32_t paramID, uint32_t& value)
{
    KVX3RegInfo info;
    if (GetRegInfoForBoolParam(paramID, info))
    {
        uint32_t read = 0;
        // A parameter that has a register does not fall back to the model when the read fails.
        if (!ReadRegister(info.registerNumber, read, info.registerMask, info.registerShift))
            return false;
        value = read ? 1 : 0;
        return true;
    }
    if (IsRemote() && _remoteClient->KVX3GetBoolParamRemote(paramID, value))
        return true;
    return KVX3BoolParamFromModel(*this, paramID, GetDeviceID(), value);
}

// Follows the same order of sources as GetBoolParam, but zeroes the value first.
bool CKVX3DriverInterface::GetNumericParam(uint32_t paramID, uint32_t& value)
{
    value = 0;
    KVX3RegInfo info;
    if (GetRegInfoForNumericParam(paramID, info))
        return ReadRegister(info.registerNumber, value, info.registerMask, info.registerShift);
    if (IsRemote() && _remoteClient->KVX3GetNumericParamRemote(paramID, value))
        return true;
    return KVX3NumericParamFromModel(*this, paramID, GetDeviceID(), value);
}

// A failed lookup is indistinguishable from "not supported", because the value starts at 0 and the
// result is ignored.
bool CKVX3DriverInterface::IsSupported(KVX3BoolParamID id)
{
    uint32_t value = 0;
    GetBoolParam(id, value);
    return value != 0;
}

uint32_t CKVX3DriverInterface::GetNumSupported(KVX3NumericParamID id)
{
    uint32_t value = 0;
    GetNumericParam(id, value);
    return value;
}

KVX3ULWordSet CKVX3DriverInterface::GetSupportedItems(KVX3EnumsID id)
{
    KVX3ULWordSet items;
    if (IsRemote() && _remoteClient->KVX3GetSupportedRemote(id, items))
        return items;
    // Discards whatever a failed remote call may have added, so the model's items are not mixed
    // with it.
    items.clear();
    KVX3SupportedItemsFromModel(*this, id, GetDeviceID(), items);
    return items;
}

// The base can carry messages only to a remote device. For local devices the batch register read
// and the bitstream requests depend on an override.
bool CKVX3DriverInterface::KVX3Message(KVX3_HEADER* message)
{
    return _remoteClient ? _remoteClient->KVX3MessageRemote(message) : false;
}

bool CKVX3DriverInterface::HevcSendMessage(hevcMessageHeader*)
{
    return false;
}

bool CKVX3DriverInterface::WaitForInterrupt(INTERRUPT_ENUMS kind, uint32_t timeoutMs)
{
    return _remoteClient ? _remoteClient->KVX3WaitForInterruptRemote(kind, timeoutMs) : false;
}

bool CKVX3DriverInterface::AutoCirculate(AUTOCIRCULATE_DATA& data)
{
    if (!IsRemote())
        return false;
    // Only the listed commands are forwarded; others, such as 5 and 7, are refused without
    // contacting the remote side.
    switch (data.eCommand)
    {
    case 0: case 1: case 2: case 3: case 4: case 6: case 9:
    case 8:  // the legacy transfer, with its record
        return _remoteClient->KVX3AutoCirculateRemote(data);
    default:
        return false;
    }
}

bool CKVX3DriverInterface::DmaTransfer(KVX3DMAEngine engine, bool isRead, uint32_t frameNumber,
                                       uint32_t* hostBuffer, uint32_t cardOffsetBytes,
                                       uint32_t numBytes, bool synchronous)
{
    // An unsegmented transfer is the same remote call as the segmented overload, with zero for the
    // segment count and both pitches.
    if (!_remoteClient)
        return false;
    KVX3Buffer buffer(hostBuffer, numBytes);
    return _remoteClient->KVX3DMATransferRemote(engine, isRead, frameNumber, buffer, cardOffsetBytes,
                                                0, 0, 0, synchronous);
}

bool CKVX3DriverInterface::DmaTransfer(KVX3DMAEngine engine, bool isRead, uint32_t frameNumber,
                                       uint32_t* hostBuffer, uint32_t cardOffsetBytes,
                                       uint32_t numBytes, uint32_t numSegments,
                                       uint32_t segmentHostPitch, uint32_t segmentCardPitch,
                                       bool synchronous)
{
    // This overload is pure virtual in the header but still has a body: a binding must override it
    // and can reach this remote path with a qualified call.
    if (!_remoteClient)
        return false;
    KVX3Buffer buffer(hostBuffer, numBytes);
    return _remoteClient->KVX3DMATransferRemote(engine, isRead, frameNumber, buffer, cardOffsetBytes,
                                                numSegments, segmentHostPitch, segmentCardPitch,
                                                synchronous);
}

bool CKVX3DriverInterface::DmaTransfer(KVX3DMAEngine, KVX3Channel, bool, uint32_t, uint32_t, uint32_t,
                                       uint32_t, uint32_t, uint32_t, AUTOCIRCULATE_P2P_STRUCT*&)
{
    return false;
}

bool CKVX3DriverInterface::ConfigureInterrupt(bool, INTERRUPT_ENUMS)
{
    return false;
}

bool CKVX3DriverInterface::GetInterruptCount(INTERRUPT_ENUMS, uint32_t& count)
{
    count = 0;
    return false;
}

// After the null check it dispatches virtually to the reference overload, so a binding's own
// implementation is the one that answers.
bool CKVX3DriverInterface::GetInterruptCount(INTERRUPT_ENUMS kind, uint32_t* count)
{
    if (!count)
        return false;
    return GetInterruptCount(kind, *count);
}

bool CKVX3DriverInterface::SleepMs(int32_t milliseconds)
{
    ORVUTime::Sleep(milliseconds);
    return false;
}

// Builds the flags from 1 for a write, 2 for the first fragment and 4 for the last. A bitstream
// sent whole uses 7; a closing fragment that is not the first uses 5.
bool CKVX3DriverInterface::BitstreamWrite(const KVX3Buffer& bitstream, bool fragmentFirst, bool fragmentLast)
{
    uint32_t flags = 1;
    if (fragmentFirst)
        flags |= 2;
    if (fragmentLast)
        flags |= 4;
    KVX3Bitstream message(bitstream, flags);
    // An unreadable counter is treated as zero, so counting restarts instead of blocking the
    // write.
    uint32_t old = 0;
    if (!ReadRegister(kVRegDynFirmwareUpdateCounts, old))
        old = 0;
    const bool sent = KVX3Message(&message.mHeader);
    // Upper half counts attempts, lower half successes; each half wraps on its own.
    const uint32_t attempts = ((old >> 16) + 1) & 0xFFFF;
    // With an old value of 0x00020001, a successful write stores 0x00030002 and a failed one
    // 0x00030001. The masks keep a wrapping lower half from carrying into the attempts.
    const uint32_t successes = ((old & 0xFFFF) + (sent ? 1 : 0)) & 0xFFFF;
    WriteRegister(kVRegDynFirmwareUpdateCounts, (attempts << 16) | successes);
    return sent;
}

// Sends no data, only flags: 8 for the configuration, 16 for the interface, 24 for both.
bool CKVX3DriverInterface::BitstreamReset(bool configuration, bool interface)
{
    KVX3Bitstream message(KVX3Buffer(), (configuration ? 8 : 0) | (interface ? 16 : 0));
    return KVX3Message(&message.mHeader);
}

// Carries 64 for suspend and 128 for resume, 192 for both, again with an empty buffer.
bool CKVX3DriverInterface::BitstreamLoad(bool suspend, bool resume)
{
    KVX3Bitstream message(KVX3Buffer(), (suspend ? 64 : 0) | (resume ? 128 : 0));
    return KVX3Message(&message.mHeader);
}

// The output is emptied first, so it holds six words after success and none after failure.
bool CKVX3DriverInterface::BitstreamStatus(KVX3ULWordVector& registers)
{
    registers.clear();
    registers.reserve(6);
    KVX3Bitstream message(KVX3Buffer(), 32);
    if (!KVX3Message(&message.mHeader))
        return false;
    registers.assign(message.mRegisters, message.mRegisters + 6);
    return true;
}

// OpenRemote resolves the last two to a local device; "kvx3nub" takes its RPC client path.
std::vector<std::string> CKVX3DriverInterface::GetLegalSchemeNames()
{
    return {"kvx3nub", kLegalSchemeKVX3, kLegalSchemeKVX3Local};
}

// The setting is static, so it applies to the whole process and not to one device.
void CKVX3DriverInterface::SetShareMode(bool on)
{
    gShareMode = on;
}

bool CKVX3DriverInterface::GetShareMode()
{
    return gShareMode;
}

void CKVX3DriverInterface::SetOverlappedMode(bool on)
{
    gOverlappedMode = on;
}

bool CKVX3DriverInterface::GetOverlappedMode()
{
    return gOverlappedMode;
}

#undef DIREPORT
