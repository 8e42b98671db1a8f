// The kernel driver's requests as the board answers them: type 0xBB, the Linux ioctl layout
// (direction bits 30-31, record size bits 16-29, type bits 8-15, number bits 0-7).
#pragma once

#include <cstdint>

namespace kvx3sim {

// Describes the driver's requests in one constexpr table and finds an entry from an ioctl code.
// RequestCode packs an entry's direction, record size, type and number into a code, and
// FindRequest compares that with the code received, so a match settles the record size as well as
// the request. Several numbers can share a kind, as the frame and plain DMA transfers do; dmaRead
// then tells which way the data goes.
enum class RequestKind : uint8_t {
    ReadRegister,
    WriteRegister,
    Dma,
    DmaSegment,
    PeerToPeer,
    InterruptControl,
    WaitForInterrupt,
    DebugMessages,
    SetupBoard,
    RestoreProcamp,
    Message,
    Hevc,
    AutoCirculateControl,
    AutoCirculateStatus,
    AutoCirculateFrameStamp,
    AutoCirculateTransfer,
    AutoCirculateCaptureTask,
};

// Seen from the calling program, as in Linux ioctl codes: kDirWrite means it hands a record to the
// driver, kDirRead that it gets one back.
enum : uint8_t { kDirNone = 0, kDirWrite = 1, kDirRead = 2, kDirReadWrite = 3 };

struct RequestInfo {
    uint8_t number;
    uint8_t direction;
    uint16_t recordBytes;  // for the two message requests: the size in the code only
    RequestKind kind;
    bool dmaRead;      // DMA: card to host
    // Kept apart from direction because the two can differ: DMA_P2P, INTERRUPT_CONTROL,
    // WAITFOR_INTERRUPT and CONTROL_DRIVER_DEBUG_MESSAGES are coded kDirWrite yet have an answer
    // written back.
    bool writesBack;   // the driver writes its answer into the record
    const char* name;
};

constexpr uint32_t kRequestType = 0xBB;

// READ_REGISTER, with direction 3, 16 bytes and number 49, gives 0xC0000000 | 0x00100000 | 0xBB00
// | 0x31 = 0xC010BB31. A record size above 16383 would spill into the direction bits.
constexpr uint32_t RequestCode(const RequestInfo& r) {
    return (static_cast<uint32_t>(r.direction) << 30) | (static_cast<uint32_t>(r.recordBytes) << 16) |
           (kRequestType << 8) | r.number;
}

constexpr RequestInfo kRequests[] = {
    {49, kDirReadWrite, 16, RequestKind::ReadRegister, false, true, "READ_REGISTER"},
    {48, kDirWrite, 16, RequestKind::WriteRegister, false, false, "WRITE_REGISTER"},
    {146, kDirWrite, 48, RequestKind::Dma, true, false, "DMA_READ_FRAME"},
    {147, kDirWrite, 48, RequestKind::Dma, false, false, "DMA_WRITE_FRAME"},
    {148, kDirWrite, 56, RequestKind::DmaSegment, true, false, "DMA_READ_FRAME_SEGMENT"},
    {149, kDirWrite, 56, RequestKind::DmaSegment, false, false, "DMA_WRITE_FRAME_SEGMENT"},
    {175, kDirWrite, 48, RequestKind::Dma, true, false, "DMA_READ"},
    {176, kDirWrite, 48, RequestKind::Dma, false, false, "DMA_WRITE"},
    {177, kDirWrite, 56, RequestKind::DmaSegment, true, false, "DMA_READ_SEGMENT"},
    {178, kDirWrite, 56, RequestKind::DmaSegment, false, false, "DMA_WRITE_SEGMENT"},
    {179, kDirWrite, 64, RequestKind::PeerToPeer, false, true, "DMA_P2P"},
    {220, kDirWrite, 12, RequestKind::InterruptControl, false, true, "INTERRUPT_CONTROL"},
    {221, kDirWrite, 12, RequestKind::WaitForInterrupt, false, true, "WAITFOR_INTERRUPT"},
    {230, kDirWrite, 12, RequestKind::DebugMessages, false, true, "CONTROL_DRIVER_DEBUG_MESSAGES"},
    {231, kDirNone, 0, RequestKind::SetupBoard, false, false, "SETUP_BOARD"},
    {232, kDirNone, 0, RequestKind::RestoreProcamp, false, false, "RESTORE_HARDWARE_PROCAMP_REGISTERS"},
    {255, kDirReadWrite, 120, RequestKind::Message, false, true, "MESSAGE"},
    {120, kDirReadWrite, 8, RequestKind::Hevc, false, true, "HEVC_MESSAGE"},
    {250, kDirWrite, 72, RequestKind::AutoCirculateControl, false, false, "AUTOCIRCULATE_CONTROL"},
    {251, kDirReadWrite, 80, RequestKind::AutoCirculateStatus, false, true, "AUTOCIRCULATE_STATUS"},
    {252, kDirReadWrite, 168, RequestKind::AutoCirculateFrameStamp, false, true, "AUTOCIRCULATE_FRAMESTAMP"},
    {253, kDirReadWrite, 896, RequestKind::AutoCirculateTransfer, false, true, "AUTOCIRCULATE_TRANSFER"},
    {254, kDirReadWrite, 168, RequestKind::AutoCirculateCaptureTask, false, true, "AUTOCIRCULATE_CAPTURETASK"},
};

// Must stay at least the largest recordBytes in the table, now that of AUTOCIRCULATE_TRANSFER; it
// is not derived from the entries.
constexpr uint32_t kMaxRecordBytes = 896;

// The request whose code is exactly `code`, or null (a wrong type, number, direction or size).
constexpr const RequestInfo* FindRequest(unsigned long code) {
    for (const RequestInfo& r : kRequests)
        if (RequestCode(r) == code)
            return &r;
    return nullptr;
}

// Ignores type, direction and size, so a match says nothing about the record's length. The first
// match wins, so numbers must stay unique in the table.
constexpr const RequestInfo* FindRequestByNumber(uint32_t number) {
    for (const RequestInfo& r : kRequests)
        if (r.number == number)
            return &r;
    return nullptr;
}

}  // namespace kvx3sim
