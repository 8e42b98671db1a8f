// CKVX3LinuxDriverInterface: binds the device object to the Linux kernel driver. Every
// register access, DMA transfer, interrupt wait, auto-circulate command and driver message
// of a local device becomes one request on the device node "/dev/orvukvx3N"; the node's
// memory windows are mapped on first use. All system calls go through the port of
// kvx3syscallport.h.
#pragma once

#include <cstdint>

#include "kvx3driverinterface.h"

// Opening stores the node's handle in _hDevice, and the register requests and window mappings all
// depend on it. The Map methods ask the driver for a window's size through ReadRegister(), map it
// and keep its address; calling one again while its window is mapped simply returns true. The
// handle must stay valid until the windows are released, since some Unmap methods read a register
// to learn the length.
class CKVX3LinuxDriverInterface : public CKVX3DriverInterface
{
public:
    CKVX3LinuxDriverInterface();
    ~CKVX3LinuxDriverInterface() override;

    // The defaults address the whole register: all 32 mask bits and no shift. A shift above 31 is
    // refused. With record-only recording on, true means that the write was queued, not that the
    // device received it.
    bool WriteRegister(uint32_t registerNumber, uint32_t value, uint32_t mask = 0xFFFFFFFF,
                       uint32_t shift = 0) override;
    // Use value only when the result is true; a failed local read leaves it untouched.
    bool ReadRegister(uint32_t registerNumber, uint32_t& value, uint32_t mask = 0xFFFFFFFF,
                      uint32_t shift = 0) override;
    bool RestoreHardwareProcampRegisters() override;
    // The three overloads are told apart by their arguments: this form takes six or seven, the
    // segmented form nine or ten, and the channel form exactly ten with a KVX3Channel in second
    // place.
    bool DmaTransfer(KVX3DMAEngine engine, bool isRead, uint32_t frameNumber, uint32_t* hostBuffer,
                     uint32_t cardOffsetBytes, uint32_t numBytes, bool synchronous = true) override;
    bool DmaTransfer(KVX3DMAEngine engine, bool isRead, uint32_t frameNumber, uint32_t* hostBuffer,
                     uint32_t cardOffsetBytes, uint32_t numBytes, uint32_t numSegments,
                     uint32_t segmentHostPitch, uint32_t segmentCardPitch,
                     bool synchronous = true) override;
    // p2pData is a reference to a pointer, so the caller must pass a pointer variable, which the
    // call is able to replace.
    bool DmaTransfer(KVX3DMAEngine engine, KVX3Channel channel, bool isTarget, uint32_t frameNumber,
                     uint32_t frameOffset, uint32_t videoSize, uint32_t videoNumSegments,
                     uint32_t videoSegmentHostPitch, uint32_t videoSegmentCardPitch,
                     AUTOCIRCULATE_P2P_STRUCT*& p2pData) override;
    bool ConfigureSubscription(bool subscribe, INTERRUPT_ENUMS kind, uint32_t*& handle) override;
    bool ConfigureInterrupt(bool enable, INTERRUPT_ENUMS kind) override;
    // Declaring this overload hides the base class functions of the same name; the using
    // declaration that follows makes them callable again.
    bool GetInterruptCount(INTERRUPT_ENUMS kind, uint32_t& count) override;
    using CKVX3DriverInterface::GetInterruptCount;
    // A default argument is taken from the static type of the object expression, so a call through
    // a base pointer uses the base declaration's default, not this one.
    bool WaitForInterrupt(INTERRUPT_ENUMS kind, uint32_t timeoutMs = 68) override;
    bool AutoCirculate(AUTOCIRCULATE_DATA& data) override;
    bool KVX3Message(KVX3_HEADER* message) override;
    bool HevcSendMessage(hevcMessageHeader* message) override;
    bool ControlDriverDebugMessages(KVX3_DriverDebugMessageSet messageSet, bool enable) override;
    bool GetStreamingApplication(uint32_t& appCode, int32_t& pid) override;
    bool MapFrameBuffers() override;
    bool UnmapFrameBuffers() override;
    bool MapRegisters() override;
    bool UnmapRegisters() override;
    bool MapQuiro2Flash() override;
    bool UnmapQuiro2Flash() override;
    // Returns true only if the node opens, its board ID can be read and the model is accepted.
    // After a failure no handle is held, so there is nothing to close.
    bool OpenLocalPhysical(uint16_t index) override;
    bool CloseLocalPhysical() override;

    // Added by the binding.
    virtual bool SetupBoard();
    virtual bool DmaWriteWithOffsets(KVX3DMAEngine engine, uint32_t frameNumber, uint32_t* hostBuffer,
                                     uint32_t sourceOffset, uint32_t destOffset, uint32_t numBytes);
    virtual bool DmaReadWithOffsets(KVX3DMAEngine engine, uint32_t frameNumber, uint32_t* hostBuffer,
                                    uint32_t sourceOffset, uint32_t destOffset, uint32_t numBytes);
    virtual bool GetStreamingApplication(uint32_t* appCode, int32_t* pid);
    virtual bool GetBA0MemorySize(uint32_t* size);
    virtual bool GetBA1MemorySize(uint32_t* size);
    virtual bool GetBA2MemorySize(uint32_t* size);
    virtual bool GetBA4MemorySize(uint32_t* size);
    virtual bool MapBar2Registers();
    virtual bool UnmapBar2Registers();
    // The mapping can also be made on demand by GetDMADriverBufferAddress(). CloseLocalPhysical()
    // releases it, so callers must not use the address after closing.
    virtual bool MapDMADriverBuffer();
    virtual bool UnmapDMADriverBuffer();
    virtual bool DmaReadFrameDriverBuffer(KVX3DMAEngine engine, uint32_t frameNumber,
                                          uint64_t driverBuffer, uint32_t numBytes,
                                          uint32_t downSample, uint32_t linePitch, bool poll);
    virtual bool DmaReadFrameDriverBuffer(KVX3DMAEngine engine, uint32_t frameNumber,
                                          uint64_t driverBuffer, uint32_t sourceOffset,
                                          uint32_t destOffset, uint32_t numBytes,
                                          uint32_t downSample, uint32_t linePitch, bool poll);
    virtual bool DmaWriteFrameDriverBuffer(KVX3DMAEngine engine, uint32_t frameNumber,
                                           uint64_t driverBuffer, uint32_t numBytes, bool poll);
    virtual bool DmaWriteFrameDriverBuffer(KVX3DMAEngine engine, uint32_t frameNumber,
                                           uint64_t driverBuffer, uint32_t sourceOffset,
                                           uint32_t destOffset, uint32_t numBytes, bool poll);
    virtual bool GetDMADriverBufferPhysicalAddress(uint32_t* address);
    virtual bool GetDMADriverBufferAddress(uint32_t** address);
    virtual bool GetDMANumDriverBuffers(uint32_t* count);
    virtual bool SetAudioOutputMode(KVX3_GlobalAudioPlaybackMode mode);
    virtual bool GetAudioOutputMode(KVX3_GlobalAudioPlaybackMode* mode);

protected:
    // "0x<address>::<operation>: " prefix of the binding's reports (lower-case address).
    std::string linuxPrefix(const char* operation) const;
    // One request on the device handle through the system-call port; true for result 0.
    bool request(unsigned long code, void* record) const;
    // Both plain transfers with card offsets; operation names the caller in reports.
    bool dmaWithOffsets(bool isRead, const char* operation, KVX3DMAEngine engine, uint32_t frameNumber,
                        uint32_t* hostBuffer, uint32_t sourceOffset, uint32_t destOffset, uint32_t numBytes);
    // Both driver-buffer read forms; the warning flag is the form's own.
    bool readFrameDriverBuffer(KVX3DMAEngine engine, uint32_t frameNumber, uint64_t driverBuffer,
                               uint32_t sourceOffset, uint32_t destOffset, uint32_t numBytes,
                               uint32_t downSample, uint32_t linePitch, bool poll, bool& downSampleWarned);

    // Wider than the int descriptor that the system calls take, so it is narrowed at each call; -1
    // means no node is open.
    int64_t _hDevice;
    // Non-null exactly while the driver buffers are mapped; the Map and Unmap methods use it as
    // their state flag.
    void* _pDMADriverBufferAddress;
    // Length of the register window, kept for munmap(); MapRegisters() reads it anew before each
    // mapping.
    uint32_t _BA0MemorySize;
    // Start of the BAR2 window, or null while it is not mapped.
    void* _pDNXRegisterBaseAddress;
    // Needed as the munmap() length while the BAR2 window exists, and zeroed when it is unmapped
    // or its mapping fails.
    uint32_t _BA2MemorySize;
    // The same for the flash window; it returns to zero once that window is unmapped.
    uint32_t _BA4MemorySize;
};
