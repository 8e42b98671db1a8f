// CKVX3DriverInterface: the base of the device object. It holds what every way of reaching a
// device shares (which device is open, its ID, a remote client, the frame-buffer geometry,
// interrupt event counters, the record of register writes) and implements everything that
// is built on the register and message operations, which a binding supplies.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kvx3nubaccess.h"
#include "kvx3publicinterface.h"
#include "kvx3virtualregisters.h"
#include "kvx3driverenums.h"
#include "system/orvulock.h"

// A forward declaration is enough, because this header uses the type only through a pointer.
struct hevcMessageHeader;

// A set keeps the items unique and in ascending order, whatever order they are found in.
typedef std::set<uint32_t> KVX3ULWordSet;
typedef std::vector<uint32_t> KVX3ULWordVector;
typedef std::vector<uint32_t*> KVX3EventHandles;

// Abstract: a binding has to override the pure virtual functions, even those that have a body in
// the source file. Overriding just one overload of Open, DmaTransfer or GetInterruptCount hides
// the others of that name unless the derived class brings them in with a using-declaration.
class CKVX3DriverInterface
{
public:
    CKVX3DriverInterface();
    CKVX3DriverInterface(const CKVX3DriverInterface& other);
    virtual ~CKVX3DriverInterface();
    // Assignment leaves the target unchanged and does not transfer the open device.
    virtual CKVX3DriverInterface& operator=(const CKVX3DriverInterface& other);

    // Identity, open and close.
    virtual KVX3DeviceID GetDeviceID();
    // Close in this class does not reset the number, so it says nothing about whether a device is
    // open; ask IsOpen for that.
    virtual uint16_t GetIndexNumber() const { return _indexNumber; }
    virtual bool IsOpen() const { return _isOpen; }
    virtual bool IsDeviceReady(bool checkValid = false);
    virtual bool IsMBSystemValid();
    virtual bool IsMBSystemReady();
    virtual bool IsIPDevice();
    virtual bool Open(uint16_t index);
    virtual bool Open(const std::string& deviceSpec);
    virtual bool Close();

    // Registers.
    virtual bool WriteRegister(uint32_t registerNumber, uint32_t value, uint32_t mask = 0xFFFFFFFF,
                               uint32_t shift = 0);
    // The defaults read the whole 32-bit register. A field needs both arguments, for example mask
    // 0x78 with shift 3 for bits 3 to 6.
    virtual bool ReadRegister(uint32_t registerNumber, uint32_t& value, uint32_t mask = 0xFFFFFFFF,
                              uint32_t shift = 0);
    // The entries bring the register numbers in and take the values out.
    virtual bool ReadRegisters(KVX3RegisterReads& inOutValues);
    virtual bool RestoreHardwareProcampRegisters() = 0;

    // DMA.
    virtual bool DmaTransfer(KVX3DMAEngine engine, bool isRead, uint32_t frameNumber,
                             uint32_t* hostBuffer, uint32_t cardOffsetBytes, uint32_t numBytes,
                             bool synchronous = true);
    // The default for synchronous comes from the static type of the call, not from the override
    // that runs, so overrides should repeat the same default.
    virtual bool DmaTransfer(KVX3DMAEngine engine, bool isRead, uint32_t frameNumber,
                             uint32_t* hostBuffer, uint32_t cardOffsetBytes, uint32_t numBytes,
                             uint32_t numSegments, uint32_t segmentHostPitch,
                             uint32_t segmentCardPitch, bool synchronous = true) = 0;
    // The record is passed as a reference to a pointer, so an implementation can replace the
    // caller's pointer.
    virtual bool DmaTransfer(KVX3DMAEngine engine, KVX3Channel channel, bool isTarget,
                             uint32_t frameNumber, uint32_t frameOffset, uint32_t videoSize,
                             uint32_t videoNumSegments, uint32_t videoSegmentHostPitch,
                             uint32_t videoSegmentCardPitch, AUTOCIRCULATE_P2P_STRUCT*& p2pData) = 0;

    // Interrupts and events.
    virtual bool ConfigureSubscription(bool subscribe, INTERRUPT_ENUMS kind, uint32_t*& handle);
    virtual bool ConfigureInterrupt(bool enable, INTERRUPT_ENUMS kind) = 0;
    virtual bool GetInterruptCount(INTERRUPT_ENUMS kind, uint32_t& count) = 0;
    virtual bool WaitForInterrupt(INTERRUPT_ENUMS kind, uint32_t timeoutMs = 68);
    virtual uint32_t* GetInterruptEvent(INTERRUPT_ENUMS kind);
    virtual bool GetInterruptEventCount(INTERRUPT_ENUMS kind, uint32_t& count);
    virtual bool SetInterruptEventCount(INTERRUPT_ENUMS kind, uint32_t count);

    // Driver calls carried as records.
    virtual bool AutoCirculate(AUTOCIRCULATE_DATA& data);
    // Takes a pointer to the header inside a larger record, as in KVX3Message(&message.mHeader);
    // the whole record must stay alive during the call.
    virtual bool KVX3Message(KVX3_HEADER* message);
    virtual bool HevcSendMessage(hevcMessageHeader* message);
    virtual bool ControlDriverDebugMessages(KVX3_DriverDebugMessageSet messageSet, bool enable) = 0;

    // Frame-buffer geometry learnt at open.
    virtual uint32_t GetNumFrameBuffers() const { return _numFrameBuffers; }
    // Like the frame count, this is computed by FinishOpen from the geometry and channel 1 format
    // found at open, and is 0 before that.
    virtual uint32_t GetFrameBufferSize() const { return _frameBufferSize; }

    // Firmware information.
    virtual bool DriverGetBitFileInformation(BITFILE_INFO_STRUCT& info,
                                             KVX3BitFileType type = KVX3_BITFILE_TYPE_INVALID);
    virtual bool DriverGetBuildInformation(BUILD_INFO_STRUCT& info);
    virtual bool GetPackageInformation(PACKAGE_INFO_STRUCT& info);

    // FPGA bitstreams.
    virtual bool BitstreamWrite(const KVX3Buffer& bitstream, bool fragmentFirst, bool fragmentLast);
    virtual bool BitstreamReset(bool configuration, bool interface);
    virtual bool BitstreamStatus(KVX3ULWordVector& registers);
    virtual bool BitstreamLoad(bool suspend, bool resume);

    // Capability parameters and supported items.
    virtual bool IsSupported(KVX3BoolParamID id);
    virtual uint32_t GetNumSupported(KVX3NumericParamID id);
    // Asks the remote device first and uses the model tables if that fails or the device is local.
    virtual KVX3ULWordSet GetSupportedItems(KVX3EnumsID id);

    // Stream ownership.
    virtual bool AcquireStreamForApplicationWithReference(uint32_t appCode, int32_t pid);
    virtual bool ReleaseStreamForApplicationWithReference(uint32_t appCode, int32_t pid);
    virtual bool AcquireStreamForApplication(uint32_t appCode, int32_t pid);
    virtual bool ReleaseStreamForApplication(uint32_t appCode, int32_t pid);
    virtual bool SetStreamingApplication(uint32_t appCode, int32_t pid);
    virtual bool GetStreamingApplication(uint32_t& appCode, int32_t& pid);

    virtual bool ReadRP188Registers(KVX3Channel channel, RP188_STRUCT* rp188);
    virtual std::string GetHostName() const;
    // Depends on the client pointer and not on IsOpen: it is already true while OpenRemote is
    // still probing the device.
    virtual bool IsRemote() const { return _remoteClient != nullptr; }
    virtual uint32_t GetNubProtocolVersion() const { return 0; }
    virtual bool SuspendAudio() { return true; }
    virtual bool ResumeAudio(uint32_t frameSize) { (void)frameSize; return true; }

    // Memory windows; a binding maps them.
    virtual bool MapFrameBuffers() { return false; }
    // With no mapping in the base class there is nothing to undo, so the unmap calls succeed while
    // the map calls fail.
    virtual bool UnmapFrameBuffers() { return true; }
    virtual bool MapRegisters() { return false; }
    virtual bool UnmapRegisters() { return true; }
    virtual bool MapQuiro2Flash() { return false; }
    virtual bool UnmapQuiro2Flash() { return true; }
    virtual bool DmaUnlock() { return false; }
    virtual bool CompleteMemoryForDMA(uint32_t* hostBuffer) { (void)hostBuffer; return false; }
    virtual bool PrepareMemoryForDMA(uint32_t* hostBuffer, uint32_t numBytes)
    {
        (void)hostBuffer;
        (void)numBytes;
        // The base locks no memory, and callers learn that from the false result.
        return false;
    }
    // A convenience form of the pure reference overload: it rejects a null pointer and forwards
    // the rest.
    virtual bool GetInterruptCount(INTERRUPT_ENUMS kind, uint32_t* count);
    // failedRegNum must not be null; the call fails at once without it.
    virtual bool ReadRegisterMulti(uint32_t numRegs, uint32_t* failedRegNum, KVX3RegInfo regs[]);
    virtual uint32_t GetPCISlotNumber() const { return _pciSlotNumber; }
    virtual bool SleepMs(int32_t milliseconds);
    // The last frame buffer, so 8 buffers give 7. It needs a non-zero count from a completed open,
    // since 0 - 1 in uint32_t is 0xFFFFFFFF.
    virtual uint32_t GetAudioFrameBufferNumber() const { return GetNumFrameBuffers() - 1; }
    virtual bool SetDefaultDeviceForPID(uint32_t pid) { (void)pid; return false; }
    virtual bool IsDefaultDeviceForPID(uint32_t pid) { (void)pid; return false; }

    // Recording of register writes.
    virtual bool GetRecordedRegisterWrites(KVX3RegisterWrites& out) const;
    virtual bool StartRecordRegisterWrites(bool recordOnly = false);
    virtual bool IsRecordingRegisterWrites() const;
    virtual bool StopRecordRegisterWrites();
    // Returns the earlier state, so a caller can resume only if recording was really on before the
    // pause.
    virtual bool PauseRecordRegisterWrites();
    virtual bool ResumeRecordRegisterWrites();
    virtual uint32_t GetNumRecordedRegisterWrites() const;

    // Remote devices.
    virtual bool OpenRemote(const std::string& deviceSpec);
    virtual bool CloseRemote();

    // Local devices; a binding opens and closes the device node.
    virtual bool OpenLocalPhysical(uint16_t index) { (void)index; return false; }
    // An override also has to clear _isOpen, because Close leaves that to the call it makes.
    virtual bool CloseLocalPhysical() { return false; }

    virtual bool ParseFlashHeader(BITFILE_INFO_STRUCT& info);
    // The ID is a plain number here, so parameters without a name in KVX3BoolParamID, such as 88,
    // can be asked for too.
    virtual bool GetBoolParam(uint32_t paramID, uint32_t& value);
    virtual bool GetNumericParam(uint32_t paramID, uint32_t& value);
    virtual bool GetRegInfoForBoolParam(uint32_t paramID, KVX3RegInfo& info);
    virtual bool GetRegInfoForNumericParam(uint32_t paramID, KVX3RegInfo& info);
    virtual void BumpEventCount(INTERRUPT_ENUMS kind);
    // Called after a successful open; its return value carries no outcome and both Open overloads
    // ignore it.
    virtual bool FinishOpen();
    virtual bool ReadFlashULWord(uint32_t address, uint32_t& value, uint32_t retryCount = 1000);

    static std::vector<std::string> GetLegalSchemeNames();
    static void SetShareMode(bool on);
    static bool GetShareMode();
    static void SetOverlappedMode(bool on);
    static bool GetOverlappedMode();

protected:
    // "0x<address>::<operation>: " prefix of this class's reports.
    std::string reportPrefix(const char* operation) const;

    // The base Open compares this with the requested index but does not assign it, so
    // OpenLocalPhysical has to.
    uint16_t _indexNumber;
    // The ID remembered from opening. FinishOpen sizes the frame buffers with it, GetDeviceID
    // compares it with the register, and Close resets it to DEVICE_ID_NOTFOUND.
    KVX3DeviceID _boardID;
    bool _isOpen;
    // Guarded by _recordLock together with _recordOnly and _recordedWrites; take the lock before
    // touching any of the three.
    bool _recordingWrites;
    bool _recordOnly;
    // Owned by this object and null for a local device. It is deleted by CloseRemote, by a failed
    // OpenRemote or by the destructor.
    KVX3RPCClientAPI* _remoteClient;
    // Starts as null entries, one per interrupt kind, parallel to the zeroed _eventCounts.
    KVX3EventHandles _interruptEvents;
    KVX3ULWordVector _eventCounts;
    KVX3RegisterWrites _recordedWrites;
    // Mutable so that the const query methods can take the lock.
    mutable ORVULock _recordLock;
    // This and the next three window pointers are set to null by FinishOpen at each open.
    void* _frameBufferWindow;
    void* _registerWindow;
    void* _flashWindow;
    void* _ch1FrameWindow;
    uint32_t _numFrameBuffers;
    uint32_t _frameBufferSize;
    uint32_t _pciSlotNumber;
};
