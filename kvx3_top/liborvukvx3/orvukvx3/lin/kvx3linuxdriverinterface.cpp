// Linux binding: device node, memory windows and register access.
#include "kvx3linuxdriverinterface.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <iomanip>
#include <sstream>

#include "kvx3failedaccess.h"
#include "kvx3driverrequests.h"
#include "kvx3linuxrecords.h"
#include "kvx3spiinterface.h"
#include "kvx3syscallport.h"
#include "orvudebug.h"

namespace {

// These offsets go to mmap() and tell the driver which window is wanted. mmap() rejects an offset
// that is not a multiple of the page size; with 4 KiB pages the five values are pages 0, 1, 2, 4
// and 8.
constexpr off_t kFrameWindowOffset = 0;
constexpr off_t kRegisterWindowOffset = 0x1000;
constexpr off_t kDriverBufferWindowOffset = 0x2000;
constexpr off_t kFlashWindowOffset = 0x4000;
constexpr off_t kBar2WindowOffset = 0x8000;

// Pads to eight lower-case digits, so 0x1A2B becomes "0x00001a2b". The width applies only to the
// next item inserted, which is why it comes after the "0x" literal.
std::string deviceIDText(uint32_t id)
{
    std::ostringstream oss;
    oss << "0x" << std::hex << std::setw(8) << std::setfill('0') << id;
    return oss.str();
}

// MAP_SHARED makes stores through the window reach the device instead of a private copy.
// MAP_FAILED is not a null pointer, so it is turned into one here; callers can then use null both
// for "not mapped" and for "mapping failed".
void* mapWindow(int64_t handle, uint32_t length, off_t offset)
{
    void* address = KVX3CurrentSyscallPort().mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED,
                                                  int(handle), offset);
    return address == MAP_FAILED ? nullptr : address;
}

}  // namespace

// A macro rather than a function, so that __FILE__ and __LINE__ name the reporting line. It calls
// linuxPrefix() and therefore works only inside non-static members of this class.
#define LDREPORT(severity, operation, text)                                                      \
    ORVUDebug::Report(ORVU_DebugUnit_DriverInterface, severity, __FILE__, __LINE__,               \
                      linuxPrefix(operation) + (text))

// Handle -1 means no device node is held, and a null address means that window is not mapped. The
// Map and Unmap methods rely on these starting values.
CKVX3LinuxDriverInterface::CKVX3LinuxDriverInterface()
    : _hDevice(-1),
      _pDMADriverBufferAddress(nullptr),
      _BA0MemorySize(0),
      _pDNXRegisterBaseAddress(nullptr),
      _BA2MemorySize(0),
      _BA4MemorySize(0)
{
}

// The close has to run here: once this destructor has finished, virtual calls made from the base
// class no longer reach the overrides of this class, CloseLocalPhysical() among them.
CKVX3LinuxDriverInterface::~CKVX3LinuxDriverInterface()
{
    if (IsOpen())
        CKVX3DriverInterface::Close();
}

// The object's address tells apart the reports of several devices open at once. An object at
// 0x7f12a4c03e10 reading a register gives "0x00007f12a4c03e10::ReadRegister: ".
std::string CKVX3LinuxDriverInterface::linuxPrefix(const char* operation) const
{
    std::ostringstream oss;
    oss << "0x" << std::hex << std::nouppercase << std::setw(16) << std::setfill('0')
        << reinterpret_cast<uintptr_t>(this) << "::" << operation << ": ";
    return oss.str();
}

// The record serves for both directions: ReadRegister() fills in the register number, mask and
// shift, and takes the value out of the same record afterwards.
bool CKVX3LinuxDriverInterface::request(unsigned long code, void* record) const
{
    return KVX3CurrentSyscallPort().ioctl(int(_hDevice), code, record) == 0;
}

// Opens the node, reads the board ID through it and accepts the device only if that ID is
// supported. Every failure leaves _hDevice at -1, and a node that was opened is closed again
// before returning false.
bool CKVX3LinuxDriverInterface::OpenLocalPhysical(uint16_t index)
{
    const std::string path = KVX3DeviceNodePath(index);
    const int handle = KVX3CurrentSyscallPort().open(path.c_str(), O_RDWR);
    _hDevice = handle;
    if (handle == -1)
    {
        LDREPORT(ORVU_DebugSeverity_Error, "OpenLocalPhysical", "Failed to open '" + path + "'");
        return false;
    }
    _indexNumber = index;
    const KVX3DeviceIDSet supported = KVX3GetSupportedDevices(KVX3_DEVICEKIND_ALL);
    // The lambda captures this, so each call formats the members as they are at that moment. In
    // the failure reports below, _boardID is still the value from before this open.
    auto ids = [this, index]() {
        return "ndx=" + std::to_string(index) + " hDev=" + std::to_string(_hDevice) +
               " id=" + deviceIDText(_boardID);
    };
    uint32_t value = 0;
    if (ReadRegister(kRegBoardID, value))
        _boardID = KVX3DeviceID(value);
    else
    {
        LDREPORT(ORVU_DebugSeverity_Error, "OpenLocalPhysical", "ReadRegister failed for 'kRegBoardID': " + ids());
        // The ID read gets exactly one more try. A second failure gives the node back, since
        // without an ID the model can't be checked against the supported list.
        if (!ReadRegister(kRegBoardID, value))
        {
            LDREPORT(ORVU_DebugSeverity_Error, "OpenLocalPhysical",
                     "ReadReg retry failed for 'kRegBoardID': " + ids());
            KVX3CurrentSyscallPort().close(int(_hDevice));
            _hDevice = -1;
            return false;
        }
        _boardID = KVX3DeviceID(value);
        LDREPORT(ORVU_DebugSeverity_Debug, "OpenLocalPhysical",
                 "Retry succeeded: ndx=" + std::to_string(index) + " hDev=" + std::to_string(_hDevice) +
                     " id=" + KVX3DeviceIDToString(_boardID, false));
    }
    // The models with the AXI SPI flash core open too, so that the flash users reach that flash;
    // every capability of theirs answers as for any model outside the supported list.
    if (supported.count(_boardID) || CKVX3AxiSpiFlash::DeviceSupported(_boardID))
    {
        // Set only once the ID is accepted. The ID reads above work without it because a local
        // register access needs just the handle.
        _isOpen = true;
        LDREPORT(ORVU_DebugSeverity_Info, "OpenLocalPhysical",
                 "Opened '" + path + "' devID=" + deviceIDText(_boardID) + " ndx=" + std::to_string(index));
        return true;
    }
    // The report comes before the cleanup because it prints the handle and board ID that the next
    // lines reset.
    LDREPORT(ORVU_DebugSeverity_Error, "OpenLocalPhysical",
             "Unsupported boardID=" + deviceIDText(_boardID) + " ndx=" + std::to_string(index) +
                 " hDev=" + std::to_string(_hDevice));
    KVX3CurrentSyscallPort().close(int(_hDevice));
    _hDevice = -1;
    _boardID = DEVICE_ID_NOTFOUND;
    return false;
}

// Windows are released before the node is closed: UnmapQuiro2Flash() requires an open device, and
// UnmapDMADriverBuffer() reads a register through the handle. Neither result stops the close,
// which returns true in every case.
bool CKVX3LinuxDriverInterface::CloseLocalPhysical()
{
    UnmapQuiro2Flash();
    UnmapDMADriverBuffer();
    LDREPORT(ORVU_DebugSeverity_Info, "CloseLocalPhysical",
             "Closed deviceID=" + deviceIDText(_boardID) + " ndx=" + std::to_string(_indexNumber) +
                 " hDev=" + std::to_string(_hDevice));
    if (_hDevice != -1)
        KVX3CurrentSyscallPort().close(int(_hDevice));
    _isOpen = false;
    _hDevice = -1;
    return true;
}

// Mask and shift travel in the record to the driver and are not applied here. Each path that
// returns false also adds to the failed-access count. When a local read fails, the caller's value
// is left as it was.
bool CKVX3LinuxDriverInterface::ReadRegister(uint32_t registerNumber, uint32_t& value, uint32_t mask,
                                             uint32_t shift)
{
    // A register has 32 bits, so 31 is the largest usable shift. The check comes first, so a bad
    // shift reaches neither the remote path nor the driver.
    if (shift > 31)
    {
        std::ostringstream oss;
        // Shift and register number are inserted before std::hex and so print in decimal; only the
        // mask is hexadecimal, for example "msk=0x000000FF" for 0xFF.
        oss << "Shift " << shift << " > 31, reg=" << registerNumber << " msk=0x" << std::hex
            << std::uppercase << std::setw(8) << std::setfill('0') << mask;
        LDREPORT(ORVU_DebugSeverity_Error, "ReadRegister", oss.str());
        KVX3CountFailedRegisterAccess();
        return false;
    }
    if (IsRemote())
    {
        const bool remoteOk = CKVX3DriverInterface::ReadRegister(registerNumber, value, mask, shift);
        if (!remoteOk)
            KVX3CountFailedRegisterAccess();
        return remoteOk;
    }
    // The preset value is a filler that is copied to the caller only after the request has
    // succeeded.
    KVX3RegisterRecord record = {registerNumber, 0xDEADBEEF, mask, shift};
    // Slot 0 times reads and slot 1 times writes. The timer encloses just the request, so
    // reporting and counting don't distort the figure.
    ORVUDebug::StatTimerStart(0);
    const bool ok = request(KVX3Request(kReqReadRegister).code, &record);
    ORVUDebug::StatTimerStop(0);
    if (!ok)
    {
        LDREPORT(ORVU_DebugSeverity_Error, "ReadRegister", KVX3Request(kReqReadRegister).failureText);
        KVX3CountFailedRegisterAccess();
        return false;
    }
    value = record.value;
    return true;
}

// Checks the shift, then records the write if recording is on, then sends it to the remote device
// or the local driver. Recording comes before the remote test, so writes to both kinds of device
// are captured.
bool CKVX3LinuxDriverInterface::WriteRegister(uint32_t registerNumber, uint32_t value, uint32_t mask,
                                              uint32_t shift)
{
    if (shift > 31)
    {
        std::ostringstream oss;
        oss << "Shift " << shift << " > 31, reg=" << registerNumber << " msk=0x" << std::hex
            << std::uppercase << std::setw(8) << std::setfill('0') << mask;
        LDREPORT(ORVU_DebugSeverity_Error, "WriteRegister", oss.str());
        KVX3CountFailedRegisterAccess();
        return false;
    }
    // The first test spares ordinary writes the lock. The flag is tested again under the lock
    // because recording may have ended while this thread waited for it.
    if (_recordingWrites)
    {
        ORVUAutoLock guard(&_recordLock);
        if (_recordingWrites)
        {
            _recordedWrites.push_back(KVX3RegInfo(registerNumber, value, mask, shift));
            // In record-only mode the write counts as done once it is queued, and the hardware is
            // not touched. Otherwise the guard's scope ends first, so the lock is not held during
            // the device request.
            if (_recordOnly)
                return true;
        }
    }
    if (IsRemote())
    {
        const bool remoteOk = CKVX3DriverInterface::WriteRegister(registerNumber, value, mask, shift);
        if (!remoteOk)
            KVX3CountFailedRegisterAccess();
        return remoteOk;
    }
    KVX3RegisterRecord record = {registerNumber, value, mask, shift};
    ORVUDebug::StatTimerStart(1);
    const bool ok = request(KVX3Request(kReqWriteRegister).code, &record);
    ORVUDebug::StatTimerStop(1);
    if (!ok)
    {
        LDREPORT(ORVU_DebugSeverity_Error, "WriteRegister", KVX3Request(kReqWriteRegister).failureText);
        KVX3CountFailedRegisterAccess();
        return false;
    }
    return true;
}

// Window sizes are read through ReadRegister() like any register, with the default full mask. A
// null pointer gives false without a device access. The other size and count getters below follow
// the same pattern.
bool CKVX3LinuxDriverInterface::GetBA0MemorySize(uint32_t* size)
{
    if (!size)
        return false;
    return ReadRegister(kVRegBA0MemorySize, *size);
}

bool CKVX3LinuxDriverInterface::GetBA1MemorySize(uint32_t* size)
{
    if (!size)
        return false;
    return ReadRegister(kVRegBA1MemorySize, *size);
}

bool CKVX3LinuxDriverInterface::GetBA2MemorySize(uint32_t* size)
{
    if (!size)
        return false;
    return ReadRegister(kVRegBA2MemorySize, *size);
}

bool CKVX3LinuxDriverInterface::GetBA4MemorySize(uint32_t* size)
{
    if (!size)
        return false;
    return ReadRegister(kVRegBA4MemorySize, *size);
}

bool CKVX3LinuxDriverInterface::GetDMANumDriverBuffers(uint32_t* count)
{
    if (!count)
        return false;
    return ReadRegister(kVRegNumDmaDriverBuffers, *count);
}

bool CKVX3LinuxDriverInterface::GetDMADriverBufferPhysicalAddress(uint32_t* address)
{
    if (!address)
        return false;
    return ReadRegister(kVRegDMADriverBufferPhysicalAddress, *address);
}

// Maps the buffers on first use. A null address is accepted and merely makes sure the mapping
// exists. The pointer handed out stays owned by this object and is valid until
// UnmapDMADriverBuffer(), which closing the device also calls.
bool CKVX3LinuxDriverInterface::GetDMADriverBufferAddress(uint32_t** address)
{
    if (!_pDMADriverBufferAddress && !MapDMADriverBuffer())
        return false;
    if (address)
        *address = static_cast<uint32_t*>(_pDMADriverBufferAddress);
    return true;
}

// A repeated call returns true and keeps the existing window. The size goes into a member because
// UnmapRegisters() passes the same length to munmap().
bool CKVX3LinuxDriverInterface::MapRegisters()
{
    if (!IsOpen())
        return false;
    if (_registerWindow)
        return true;
    if (!GetBA0MemorySize(&_BA0MemorySize))
    {
        LDREPORT(ORVU_DebugSeverity_Error, "MapRegisters", "MapRegisters failed - couldn't get BA0MemorySize");
        return false;
    }
    // mmap() fails for length 0, so this case is caught beforehand and gets its own report.
    if (!_BA0MemorySize)
    {
        LDREPORT(ORVU_DebugSeverity_Error, "MapRegisters", "BA0MemorySize is 0, registers not mapped.");
        return false;
    }
    _registerWindow = mapWindow(_hDevice, _BA0MemorySize, kRegisterWindowOffset);
    return _registerWindow != nullptr;
}

// Clearing the pointer makes a second call harmless: it finds nothing to unmap and still returns
// true while the device is open.
bool CKVX3LinuxDriverInterface::UnmapRegisters()
{
    if (!IsOpen())
        return false;
    if (_registerWindow)
        KVX3CurrentSyscallPort().munmap(_registerWindow, _BA0MemorySize);
    _registerWindow = nullptr;
    return true;
}

// The size is kept only in a local variable here, so UnmapFrameBuffers() has to read it from the
// device again.
bool CKVX3LinuxDriverInterface::MapFrameBuffers()
{
    if (!IsOpen())
        return false;
    if (_frameBufferWindow)
        return true;
    uint32_t size = 0;
    if (!GetBA1MemorySize(&size))
    {
        LDREPORT(ORVU_DebugSeverity_Error, "MapFrameBuffers", "MapFrameBuffers failed - couldn't get BA1MemorySize");
        return false;
    }
    if (!size)
    {
        LDREPORT(ORVU_DebugSeverity_Error, "MapFrameBuffers",
                 "BA1MemorySize is 0 -- module loaded with MapFrameBuffers=0?");
        LDREPORT(ORVU_DebugSeverity_Error, "MapFrameBuffers", "PIO mode not available, only driverbuffer DMA.");
        return false;
    }
    _frameBufferWindow = mapWindow(_hDevice, size, kFrameWindowOffset);
    if (!_frameBufferWindow)
    {
        LDREPORT(ORVU_DebugSeverity_Error, "MapFrameBuffers", "MapFrameBuffers failed in call to mmap()");
        return false;
    }
    // The channel-1 address follows the window only when the board ID is known.
    uint32_t id = 0;
    // If the ID can't be read, or the model is direct addressable, _ch1FrameWindow stays unchanged
    // and the mapping still counts as a success.
    if (ReadRegister(kRegBoardID, id) && !KVX3DeviceIsDirectAddressable(KVX3DeviceID(id)))
        _ch1FrameWindow = _frameBufferWindow;
    return true;
}

// Testing the window first makes this succeed on a closed device that has nothing mapped. If the
// size can't be read, both pointers stay set, so a later call can try again.
bool CKVX3LinuxDriverInterface::UnmapFrameBuffers()
{
    if (!_frameBufferWindow)
        return true;
    if (!IsOpen())
        return false;
    uint32_t size = 0;
    if (!GetBA1MemorySize(&size))
    {
        LDREPORT(ORVU_DebugSeverity_Error, "UnmapFrameBuffers",
                 "UnmapFrameBuffers failed - couldn't get BA1MemorySize");
        return false;
    }
    KVX3CurrentSyscallPort().munmap(_frameBufferWindow, size);
    _frameBufferWindow = nullptr;
    // This pointer can refer to the same mapping, so it must be cleared along with the window or
    // it would dangle.
    _ch1FrameWindow = nullptr;
    return true;
}

bool CKVX3LinuxDriverInterface::MapQuiro2Flash()
{
    if (!IsOpen())
        return false;
    if (_flashWindow)
        return true;
    if (!GetBA4MemorySize(&_BA4MemorySize))
    {
        LDREPORT(ORVU_DebugSeverity_Error, "MapQuiro2Flash", "MapQuiro2Flash failed - couldn't get BA4MemorySize");
        return false;
    }
    if (!_BA4MemorySize)
    {
        LDREPORT(ORVU_DebugSeverity_Error, "MapQuiro2Flash", "MapQuiro2Flash failed - BA4MemorySize == 0");
        return false;
    }
    _flashWindow = mapWindow(_hDevice, _BA4MemorySize, kFlashWindowOffset);
    if (!_flashWindow)
    {
        LDREPORT(ORVU_DebugSeverity_Error, "MapQuiro2Flash", "MapQuiro2Flash(): mmap of BAR4 for PCI Flash failed");
        return false;
    }
    return true;
}

// The stored size is the munmap() length, so it may be zeroed only after that call.
bool CKVX3LinuxDriverInterface::UnmapQuiro2Flash()
{
    if (!_flashWindow)
        return true;
    if (!IsOpen())
        return false;
    KVX3CurrentSyscallPort().munmap(_flashWindow, _BA4MemorySize);
    _BA4MemorySize = 0;
    _flashWindow = nullptr;
    return true;
}

bool CKVX3LinuxDriverInterface::MapBar2Registers()
{
    if (!IsOpen())
        return false;
    if (_pDNXRegisterBaseAddress)
        return true;
    if (!GetBA2MemorySize(&_BA2MemorySize))
    {
        LDREPORT(ORVU_DebugSeverity_Error, "MapBar2Registers", "MapBar2Registers failed - couldn't get BA2MemorySize");
        return false;
    }
    if (!_BA2MemorySize)
    {
        LDREPORT(ORVU_DebugSeverity_Error, "MapBar2Registers", "MapBar2Registers failed - BA2MemorySize == 0");
        return false;
    }
    _pDNXRegisterBaseAddress = mapWindow(_hDevice, _BA2MemorySize, kBar2WindowOffset);
    if (!_pDNXRegisterBaseAddress)
    {
        LDREPORT(ORVU_DebugSeverity_Error, "MapBar2Registers", "MapBar2Registers failed - couldn't map BAR2");
        // Resetting the size keeps it from describing a window that doesn't exist.
        _BA2MemorySize = 0;
        return false;
    }
    return true;
}

bool CKVX3LinuxDriverInterface::UnmapBar2Registers()
{
    if (!_pDNXRegisterBaseAddress)
        return true;
    if (!IsOpen())
        return false;
    KVX3CurrentSyscallPort().munmap(_pDNXRegisterBaseAddress, _BA2MemorySize);
    _BA2MemorySize = 0;
    _pDNXRegisterBaseAddress = nullptr;
    return true;
}

// All driver buffers are mapped as one contiguous range of count times the frame size: 4 buffers
// of 0x800000 bytes give 0x2000000 bytes.
bool CKVX3LinuxDriverInterface::MapDMADriverBuffer()
{
    if (_pDMADriverBufferAddress)
        return true;
    uint32_t count = 0;
    if (!GetDMANumDriverBuffers(&count))
    {
        LDREPORT(ORVU_DebugSeverity_Error, "MapDMADriverBuffer", "GetDMANumDriverBuffers() failed");
        return false;
    }
    if (!count)
    {
        LDREPORT(ORVU_DebugSeverity_Error, "MapDMADriverBuffer", "numDmaDriverBuffers == 0");
        return false;
    }
    _pDMADriverBufferAddress = mapWindow(_hDevice, count * GetFrameBufferSize(), kDriverBufferWindowOffset);
    return _pDMADriverBufferAddress != nullptr;
}

bool CKVX3LinuxDriverInterface::UnmapDMADriverBuffer()
{
    // Nothing mapped, nothing to release: the window counts as unmapped.
    if (!_pDMADriverBufferAddress)
        return true;
    // The length is worked out afresh from the count and the frame size, so both must be the same
    // as when the window was mapped. If the count can't be read or is zero, the window stays
    // recorded as mapped and the result is false.
    uint32_t count = 0;
    if (!GetDMANumDriverBuffers(&count))
    {
        LDREPORT(ORVU_DebugSeverity_Error, "UnmapDMADriverBuffer", "GetDMANumDriverBuffers() failed");
        return false;
    }
    if (!count)
    {
        LDREPORT(ORVU_DebugSeverity_Error, "UnmapDMADriverBuffer", "numDmaDriverBuffers == 0");
        return false;
    }
    KVX3CurrentSyscallPort().munmap(_pDMADriverBufferAddress, count * GetFrameBufferSize());
    _pDMADriverBufferAddress = nullptr;
    return true;
}

#undef LDREPORT
