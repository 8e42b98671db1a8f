// The driver's request table against the documented codes, and what each binding operation
// actually sends, read back from the simulated board's request log.
#include <gtest/gtest.h>
#include <linux/ioctl.h>

#include <cstring>
#include <functional>

#include "driver_fixture.h"
#include "kvx3driverrequests.h"
#include "kvx3linuxdriverinterface.h"

using drivertest::SimBoardFixture;
using drivertest::u32At;

// Each row holds the full code and, separately, the direction and size it should decode to, so a
// failure shows which field is off. In 0xC010BB31 the top two bits are 3 (read and write), the
// next 14 give 0x10 = 16 bytes, then come type 0xBB and number 0x31.
TEST(DriverRequestTableTest, CodesAreTheLinuxLayoutOfTheDocumentedRequests)
{
    struct Documented
    {
        KVX3RequestID id;
        unsigned long code;
        uint32_t dir;
        uint32_t bytes;
    };
    const Documented documented[] = {
        {kReqReadRegister, 0xC010BB31, _IOC_READ | _IOC_WRITE, 16},
        {kReqWriteRegister, 0x4010BB30, _IOC_WRITE, 16},
        {kReqDmaReadFrame, 0x4030BB92, _IOC_WRITE, 48},
        {kReqDmaWriteFrame, 0x4030BB93, _IOC_WRITE, 48},
        {kReqDmaRead, 0x4030BBAF, _IOC_WRITE, 48},
        {kReqDmaWrite, 0x4030BBB0, _IOC_WRITE, 48},
        {kReqDmaReadFrameSegment, 0x4038BB94, _IOC_WRITE, 56},
        {kReqDmaWriteFrameSegment, 0x4038BB95, _IOC_WRITE, 56},
        {kReqDmaReadSegment, 0x4038BBB1, _IOC_WRITE, 56},
        {kReqDmaWriteSegment, 0x4038BBB2, _IOC_WRITE, 56},
        {kReqDmaP2P, 0x4040BBB3, _IOC_WRITE, 64},
        {kReqInterruptControl, 0x400CBBDC, _IOC_WRITE, 12},
        {kReqWaitForInterrupt, 0x400CBBDD, _IOC_WRITE, 12},
        {kReqControlDriverDebugMessages, 0x400CBBE6, _IOC_WRITE, 12},
        {kReqSetupBoard, 0x0000BBE7, _IOC_NONE, 0},
        {kReqRestoreProcamp, 0x0000BBE8, _IOC_NONE, 0},
        {kReqMessage, 0xC078BBFF, _IOC_READ | _IOC_WRITE, 120},
        {kReqHevcMessage, 0xC008BB78, _IOC_READ | _IOC_WRITE, 8},
        {kReqACControl, 0x4048BBFA, _IOC_WRITE, 72},
        {kReqACStatus, 0xC050BBFB, _IOC_READ | _IOC_WRITE, 80},
        {kReqACFrameStamp, 0xC0A8BBFC, _IOC_READ | _IOC_WRITE, 168},
        {kReqACTransfer, 0xC380BBFD, _IOC_READ | _IOC_WRITE, 896},
        {kReqACCaptureTask, 0xC0A8BBFE, _IOC_READ | _IOC_WRITE, 168},
    };
    // A request added to the table without a row here stops the build, because the loop below only
    // sees the rows listed.
    static_assert(sizeof(documented) / sizeof(documented[0]) == kNumKVX3Requests, "every request");
    for (const Documented& d : documented)
    {
        const KVX3DriverRequest& r = KVX3Request(d.id);
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.code, d.code);
        EXPECT_EQ(_IOC_TYPE(r.code), 0xBBu);
        // This compares two fields of the table's own entry, so `number` cannot drift from the low
        // byte of `code`.
        EXPECT_EQ(_IOC_NR(r.code), r.number);
        EXPECT_EQ(_IOC_DIR(r.code), d.dir);
        EXPECT_EQ(_IOC_SIZE(r.code), d.bytes);
    }
}

namespace {

// Fixture for tests that read back what an operation sent: the device is open on the simulated
// board, and the board's log holds only requests made since the last reset.
class RequestLogTest : public SimBoardFixture
{
protected:
    void SetUp() override
    {
        SimBoardFixture::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // device that did not open.
        ASSERT_TRUE(mDevice.Open(0));
        // Requests sent while opening must not count towards a test that inspects the log.
        mBoard->ResetCounters();
    }
    // The single request one operation sent: its code and the first bytes of its record.
    kvx3sim::LogEntry onlyRequest(const std::function<void()>& operation)
    {
        // The reset has to come right before the operation, as the size check below expects this
        // operation's request alone.
        mBoard->ResetCounters();
        operation();
        const std::vector<kvx3sim::LogEntry> log = mBoard->Log();
        // The macro is EXPECT because ASSERT cannot be used in a function that returns a value.
        // The test therefore goes on, and the return below hands back a default entry rather than
        // calling back() on an empty log.
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? kvx3sim::LogEntry{} : log.back();
    }
    CKVX3LinuxDriverInterface mDevice;
    std::vector<uint32_t> mHost = std::vector<uint32_t>(4096);
};

}  // namespace

// The byte offsets read from the record are 24 for the source, 28 for the destination and 40 for
// the line pitch or segment count. A card offset lands on the source side for reads and on the
// destination side for writes: "read at 4" gives 4 and 0, "write at 8" gives 0 and 8.
TEST_F(RequestLogTest, DmaRecordsCarryOffsetsPitchesAndLinePitch)
{
    struct Case
    {
        const char* what;
        std::function<void(CKVX3LinuxDriverInterface&, uint32_t*)> operation;
        KVX3RequestID request;
        uint32_t sourceOffset, destOffset, lineOrSegments;  // word 40: line pitch or segment count
    };
    // Offset 0 selects the Frame variant of a request and a non-zero offset the plain one, with
    // and without segments. Word 40 is 1 for an unsegmented transfer and 4 for the four-segment
    // ones. The driver-buffer read given pitch 0 still sends 1, while the driver-buffer write
    // sends 0.
    const Case cases[] = {
        {"read at 0", [](auto& d, uint32_t* h) { d.DmaTransfer(KVX3_DMA1, true, 2, h, 0, 64); }, kReqDmaReadFrame, 0, 0, 1},
        {"read at 4", [](auto& d, uint32_t* h) { d.DmaTransfer(KVX3_DMA1, true, 2, h, 4, 64); }, kReqDmaRead, 4, 0, 1},
        {"write at 8", [](auto& d, uint32_t* h) { d.DmaTransfer(KVX3_DMA1, false, 2, h, 8, 64); }, kReqDmaWrite, 0, 8, 1},
        {"segmented write", [](auto& d, uint32_t* h) { d.DmaTransfer(KVX3_DMA1, false, 1, h, 0, 256, 4, 128, 512); },
         kReqDmaWriteFrameSegment, 0, 0, 4},
        {"segmented read at 16", [](auto& d, uint32_t* h) { d.DmaTransfer(KVX3_DMA1, true, 1, h, 16, 256, 4, 128, 512); },
         kReqDmaReadSegment, 16, 0, 4},
        {"offsets 0", [](auto& d, uint32_t* h) { d.DmaWriteWithOffsets(KVX3_DMA1, 1, h, 0, 0, 64); }, kReqDmaWriteFrame, 0, 0, 1},
        {"driver-buffer read, pitch 0", [](auto& d, uint32_t*) { d.DmaReadFrameDriverBuffer(KVX3_DMA1, 1, 0, 64, 0, 0, false); },
         kReqDmaReadFrame, 0, 0, 1},
        {"driver-buffer write", [](auto& d, uint32_t*) { d.DmaWriteFrameDriverBuffer(KVX3_DMA1, 1, 0, 64, false); },
         kReqDmaWriteFrame, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const kvx3sim::LogEntry e = onlyRequest([&] { c.operation(mDevice, mHost.data()); });
        EXPECT_EQ(e.code, KVX3Request(c.request).code);
        EXPECT_EQ(u32At(e.record, 24), c.sourceOffset);
        EXPECT_EQ(u32At(e.record, 28), c.destOffset);
        EXPECT_EQ(u32At(e.record, 40), c.lineOrSegments);
    }
}

// The two halves of a peer-to-peer transfer differ in the flag after the channel: true prepares
// the target's record, false uses a record that must already be prepared. The flag is visible as
// byte 0 of the request.
TEST_F(RequestLogTest, PeerToPeerTargetAndTransfer)
{
    AUTOCIRCULATE_P2P_STRUCT record;
    // The garbage fill makes the later checks meaningful: a size of 32 and a bus address of 0 can
    // then only come from the call.
    std::memset(&record, 0x5A, sizeof(record));
    AUTOCIRCULATE_P2P_STRUCT* p2p = &record;
    kvx3sim::LogEntry e = onlyRequest([&] {
        mDevice.DmaTransfer(KVX3_DMA1, KVX3_CHANNEL1, true, 3, 0, 1024, 1, 0, 0, p2p);
    });
    EXPECT_EQ(e.code, KVX3Request(kReqDmaP2P).code);
    EXPECT_EQ(e.record[0], 1);
    EXPECT_EQ(record.p2pSize, 32u);  // prepared: cleared with its size set
    EXPECT_EQ(record.videoBusAddress, 0u);

    // One byte short of the expected 32 is enough for a refusal, which must happen before anything
    // reaches the board and leave exactly one report.
    record.p2pSize = 31;
    mBoard->ResetCounters();
    EXPECT_FALSE(mDevice.DmaTransfer(KVX3_DMA1, KVX3_CHANNEL1, false, 3, 0, 1024, 1, 0, 0, p2p));
    EXPECT_TRUE(mBoard->Log().empty());
    EXPECT_EQ(countReports("p2pSize=31 != sizeof(CHANNEL_P2P_STRUCT) 32"), 1u);
    // With the size put back, the same call goes through, which shows that the size alone caused
    // the refusal.
    record.p2pSize = 32;
    e = onlyRequest([&] { mDevice.DmaTransfer(KVX3_DMA1, KVX3_CHANNEL1, false, 3, 0, 1024, 1, 0, 0, p2p); });
    EXPECT_EQ(e.record[0], 0);
    // A typed null variable keeps the call on the same overload as the calls above.
    AUTOCIRCULATE_P2P_STRUCT* none = nullptr;
    EXPECT_FALSE(mDevice.DmaTransfer(KVX3_DMA1, KVX3_CHANNEL1, false, 3, 0, 1024, 1, 0, 0, none));
    EXPECT_EQ(countReports("P2PData is NULL"), 1u);
}

// Runs each supported command once, checks which driver request carries it, and then covers the
// commands and the buffer size that are refused without a request.
TEST_F(RequestLogTest, AutoCirculateCommandsAndTheirRequests)
{
    AUTOCIRCULATE_STATUS_STRUCT status = {};
    FRAME_STAMP_STRUCT stamp = {};
    AUTOCIRCULATE_TASK_STRUCT task = {};
    AUTOCIRCULATE_TRANSFER_STRUCT transfer = {};
    uint8_t transferStatus[160] = {};
    struct Case
    {
        uint32_t command;
        KVX3RequestID request;
    };
    // Several commands share one request: 5 and 13 both use the frame stamp, and 8, 11 and 12 the
    // transfer. Number 10 is left out here because it is among the refused ones below.
    const Case cases[] = {{0, kReqACControl},  {1, kReqACControl},     {2, kReqACControl},
                          {3, kReqACControl},  {4, kReqACStatus},      {5, kReqACFrameStamp},
                          {6, kReqACControl},  {7, kReqACControl},     {8, kReqACTransfer},
                          {9, kReqACControl},  {11, kReqACTransfer},   {12, kReqACTransfer},
                          {13, kReqACFrameStamp}, {14, kReqACCaptureTask}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        AUTOCIRCULATE_DATA data(c.command, 2);
        // Commands that work on a record need its address in pvVal1, and some need a second one in
        // pvVal2, both passed as 64-bit integers. The control commands take none.
        if (c.command == 4)
            data.pvVal1 = reinterpret_cast<uint64_t>(&status);
        else if (c.command == 5 || c.command == 13)
            data.pvVal1 = reinterpret_cast<uint64_t>(&stamp), data.pvVal2 = reinterpret_cast<uint64_t>(&task);
        else if (c.command == 14)
            data.pvVal1 = reinterpret_cast<uint64_t>(&task);
        else if (c.request == kReqACTransfer)
            data.pvVal1 = reinterpret_cast<uint64_t>(&transfer), data.pvVal2 = reinterpret_cast<uint64_t>(transferStatus);
        const kvx3sim::LogEntry e = onlyRequest([&] { mDevice.AutoCirculate(data); });
        EXPECT_EQ(e.code, KVX3Request(c.request).code);
        if (c.request == kReqACControl || c.request == kReqACTransfer)
        {
            // The 2 given to the constructor must arrive in the record, at byte 4 for control
            // requests and at byte 0 for transfers.
            EXPECT_EQ(u32At(e.record, c.request == kReqACControl ? 4 : 0), 2u);
        }
    }
    // 10 is a gap between supported commands, while 15 and 16 lie past the last one, 14. Each adds
    // one report, hence the total of 3 after the loop.
    for (uint32_t refused : {10u, 15u, 16u})
    {
        AUTOCIRCULATE_DATA data(refused, 2);
        mBoard->ResetCounters();
        EXPECT_FALSE(mDevice.AutoCirculate(data));
        EXPECT_TRUE(mBoard->Log().empty());
    }
    EXPECT_EQ(countReports("Unsupported AC command type in AutoCirculate()"), 3u);
    // 6 leaves a remainder of 2 when divided by 4. The change must come after the loop above,
    // since its transfer commands share this struct and need a size that is accepted.
    transfer.audioBufferSize = 6;
    AUTOCIRCULATE_DATA odd(8, 2);
    odd.pvVal1 = reinterpret_cast<uint64_t>(&transfer);
    mBoard->ResetCounters();
    EXPECT_FALSE(mDevice.AutoCirculate(odd));
    EXPECT_TRUE(mBoard->Log().empty());
    EXPECT_EQ(countReports("TransferAutoCirculate failed - audio buffer size not mod 4"), 1u);
}

TEST_F(RequestLogTest, InterruptRequestsAndRefusalsWithoutARequest)
{
    kvx3sim::LogEntry e = onlyRequest([&] {
        uint32_t count = 0;
        mDevice.GetInterruptCount(eInput1, count);
    });
    EXPECT_EQ(e.code, KVX3Request(kReqInterruptControl).code);
    // The first word equals the size of the whole record, the same 12 bytes that the request's
    // code carries.
    EXPECT_EQ(u32At(e.record, 0), 12u);
    EXPECT_EQ(u32At(e.record, 4), 0u);
    EXPECT_EQ(u32At(e.record, 8), 2u);
    e = onlyRequest([&] { mDevice.ConfigureInterrupt(true, eOutput1); });
    // Word 4 is 1 when an interrupt is switched on, against 0 for the count query above.
    EXPECT_EQ(u32At(e.record, 4), 1u);
    e = onlyRequest([&] { EXPECT_TRUE(mDevice.ControlDriverDebugMessages(KVX3_DriverDebugMessageSet_All, true)); });
    EXPECT_EQ(e.code, KVX3Request(kReqControlDriverDebugMessages).code);
    e = onlyRequest([&] { mDevice.SetupBoard(); });
    EXPECT_EQ(e.code, KVX3Request(kReqSetupBoard).code);

    // The refusals that follow share one log check, so the log is emptied once before them and
    // nothing in between may send a request.
    mBoard->ResetCounters();
    uint32_t value = 0;
    // Shifts of a 32-bit register run from 0 to 31, so 32 is the first one to be refused.
    EXPECT_FALSE(mDevice.ReadRegister(1, value, 0xFFFFFFFF, 32));
    EXPECT_FALSE(mDevice.HevcSendMessage(nullptr));
    uint32_t app = 0;
    int32_t pid = 0;
    // One null output pointer is enough for a refusal, even though the other is usable.
    EXPECT_FALSE(mDevice.GetStreamingApplication(&app, nullptr));
    EXPECT_TRUE(mBoard->Log().empty());
    KVX3_GlobalAudioPlaybackMode mode = KVX3_AUDIOPLAYBACK_NEXTFRAME;
    // With the register made to fail, the call must return false and leave the caller's variable
    // at the value set above.
    ASSERT_TRUE(mBoard->FailRegister(kVRegGlobalAudioPlaybackMode, 1, EIO));
    EXPECT_FALSE(mDevice.GetAudioOutputMode(&mode));
    EXPECT_EQ(mode, KVX3_AUDIOPLAYBACK_NEXTFRAME);
    (void)pid;
}
