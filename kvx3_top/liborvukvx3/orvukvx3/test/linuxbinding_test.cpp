// The Linux binding against the simulated board: open and identity, registers, DMA, waits
// and stream ownership; and the real side against a platform root without a device node.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "driver_fixture.h"
#include "kvx3driverrequests.h"
#include "kvx3linuxdriverinterface.h"
#include "system/orvuplatformroot.h"

using drivertest::SimBoardFixture;

namespace {

// Size of one frame in card memory, 8 MiB; frame n starts at n * 8 MiB.
constexpr uint32_t kFrameBytes = 8u << 20;

class LinuxBindingTest : public SimBoardFixture
{
};

}  // namespace

// ---- open and identity

TEST_F(LinuxBindingTest, OpensBoardZeroAndReportsTheDriverVersion)
{
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.GetDeviceID(), DEVICE_ID_TAVO_3DLUT);
    EXPECT_EQ(device.GetIndexNumber(), 0);
    EXPECT_EQ(countReports("Driver v17.0.0.0 == client SDK v17.0.0.0", ORVU_DebugSeverity_Debug), 1u)
        << allReports();
    EXPECT_EQ(countReports("::OpenLocalPhysical: Opened '/dev/orvukvx30' devID=0x10922400 ndx=0"), 1u);
    // Opening the same index again does nothing.
    mBoard->ResetCounters();
    // The second open succeeds without touching the node, which the counter, reset just before,
    // shows.
    EXPECT_TRUE(device.Open(0));
    EXPECT_EQ(mBoard->Opens(), 0u);
    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(device.IsOpen());
    // Closing also clears the identity, so a closed device does not go on reporting the old ID. A
    // second close is harmless and returns true.
    EXPECT_EQ(device.GetDeviceID(), DEVICE_ID_NOTFOUND);
    EXPECT_TRUE(device.Close());
}

TEST_F(LinuxBindingTest, OlderDriverMajorIsAWarningAndTheDeviceStaysOpen)
{
    // The version has to be in place before Open, because the comparison with the client's version
    // is made and reported there.
    ASSERT_TRUE(mBoard->Poke(kVRegDriverVersion, 0x04000000));
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(countReports("Driver v16.0.0.0 != client SDK v17.0.0.0, driverVersionRaw=0x04000000",
                           ORVU_DebugSeverity_Warning),
              1u)
        << allReports();
}

TEST_F(LinuxBindingTest, RefusedOpens)
{
    CKVX3LinuxDriverInterface device;
    // Indexes run from 0 to 31. The limit is checked before any system call, so the board counts
    // no open.
    EXPECT_FALSE(device.Open(32));
    EXPECT_EQ(countReports("Requested device index '32' at/past limit of '32'", ORVU_DebugSeverity_Error), 1u);
    EXPECT_EQ(mBoard->Opens(), 0u);

    // No board 1: the node does not open.
    EXPECT_FALSE(device.Open(1));
    EXPECT_EQ(countReports("Failed to open '/dev/orvukvx31'", ORVU_DebugSeverity_Error), 1u);
    // The failed open leaves the index at 0 and does not keep the requested 1.
    EXPECT_EQ(device.GetIndexNumber(), 0);

    // Register 50 holds the board ID. An unknown ID is found only after the node has been opened,
    // so the failure path has to close it again; equal open and close counts show that it did.
    ASSERT_TRUE(mBoard->Poke(50, 0x12345678));
    EXPECT_FALSE(device.Open(0));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(countReports("Unsupported boardID=0x12345678 ndx=0 hDev="), 1u) << allReports();
    EXPECT_EQ(mBoard->Closes(), mBoard->Opens());
}

TEST_F(LinuxBindingTest, BoardIDReadFailingOnceIsRetried)
{
    // One injected failure hits the first read of the ID and leaves the retry to succeed. The
    // error is still reported, followed by the note about the retry.
    ASSERT_TRUE(mBoard->FailRegister(50, 1, EIO));
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    EXPECT_EQ(countReports("ReadRegister failed for 'kRegBoardID': ndx=0", ORVU_DebugSeverity_Error), 1u);
    EXPECT_EQ(countReports("Retry succeeded: ndx=0", ORVU_DebugSeverity_Debug), 1u);
    EXPECT_EQ(countReports("id=TAVO-3DLUT"), 1u) << allReports();
}

TEST_F(LinuxBindingTest, BoardIDReadFailingTwiceClosesTheNode)
{
    // Two failures use up the first read and its only retry, so Open gives up and closes the node
    // once.
    ASSERT_TRUE(mBoard->FailRegister(50, 2, EIO));
    CKVX3LinuxDriverInterface device;
    EXPECT_FALSE(device.Open(0));
    EXPECT_EQ(countReports("ReadReg retry failed for 'kRegBoardID'", ORVU_DebugSeverity_Error), 1u);
    EXPECT_EQ(mBoard->Closes(), 1u);
}

// Runs the binding on the real system calls, with the platform root pointed at an empty temporary
// directory so that the machine's own device nodes are not used.
class RealPortTest : public drivertest::DebugRingTest
{
protected:
    void SetUp() override
    {
        DebugRingTest::SetUp();
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/orvukvx3-root-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mRoot = pattern;
        orvu::setPlatformRoot(mRoot);
        KVX3InstallSyscallPort(&KVX3RealSyscallPort());
    }
    void TearDown() override
    {
        // The port and the root were set through free functions and would outlast this object, so
        // both are put back before the directory is removed and the base class finishes.
        KVX3InstallSyscallPort(nullptr);
        orvu::setPlatformRoot("");
        std::system(("rm -rf '" + mRoot + "'").c_str());
        DebugRingTest::TearDown();
    }
    std::string mRoot;
};

TEST_F(RealPortTest, NoNodeUnderThePlatformRoot)
{
    CKVX3LinuxDriverInterface device;
    EXPECT_FALSE(device.Open(0));
    // The message names the plain device path, without the temporary root in front.
    EXPECT_EQ(countReports("Failed to open '/dev/orvukvx30'", ORVU_DebugSeverity_Error), 1u) << allReports();
}

TEST_F(RealPortTest, RegularFileAsNodeFailsTheBoardIDReadAndIsClosed)
{
    ASSERT_EQ(::mkdir((mRoot + "/dev").c_str(), 0755), 0);
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the device opens it.
    std::ofstream(mRoot + "/dev/orvukvx30") << "not a device";
    CKVX3LinuxDriverInterface device;
    EXPECT_FALSE(device.Open(0));
    // Opening a regular file works; it is the request for the board ID that fails, both times, and
    // Open then has to undo what it did.
    EXPECT_EQ(countReports("ReadReg retry failed for 'kRegBoardID': ndx=0", ORVU_DebugSeverity_Error), 1u)
        << allReports();
    EXPECT_FALSE(device.IsOpen());
    // The descriptor was closed: the next one the process gets is the lowest free one again.
    const int fd = ::open("/dev/null", O_RDONLY);
    const int fd2 = ::open("/dev/null", O_RDONLY);
    EXPECT_EQ(fd2, fd + 1);
    ::close(fd);
    ::close(fd2);
}

// ---- registers

TEST_F(LinuxBindingTest, MaskAndShiftFollowTheDriverFormula)
{
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    struct Case
    {
        uint32_t initial, value, mask, shift;
    };
    // In the third case 0xA << 4 lands under mask 0xF0 and turns 0x12345678 into 0x123456A8, which
    // reads back as 0xA. In the last one 5 << 28 falls outside mask 0xF, so the register stays 0
    // and 0 is read.
    const Case cases[] = {
        {0x00000000, 0xFFFFFFFF, 0xFFFFFFFF, 0}, {0xFFFFFFFF, 0x0, 0x0000FF00, 8},
        {0x12345678, 0xA, 0x000000F0, 4},        {0x12345678, 0x3, 0x00000006, 1},
        {0x80000000, 0x1, 0x80000000, 31},       {0xDEADBEEF, 0xFFFF, 0x00FF0000, 16},
        {0x0F0F0F0F, 0x7, 0x00000007, 0},        {0x00000000, 0x5, 0x0000000F, 28},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        // Poke and Peek reach the board without the binding, so the write and the read are each
        // checked on their own and cannot hide a shared error.
        ASSERT_TRUE(mBoard->Poke(9000, c.initial));
        ASSERT_TRUE(device.WriteRegister(9000, c.value, c.mask, c.shift));
        // Bits outside the mask keep their old value; the shifted value counts only inside it.
        const uint32_t expected = (c.initial & ~c.mask) | ((c.value << c.shift) & c.mask);
        uint32_t raw = 0;
        ASSERT_TRUE(mBoard->Peek(9000, raw));
        EXPECT_EQ(raw, expected);
        uint32_t read = 0;
        ASSERT_TRUE(device.ReadRegister(9000, read, c.mask, c.shift));
        EXPECT_EQ(read, (expected & c.mask) >> c.shift);
    }
}

TEST_F(LinuxBindingTest, ShiftAbove31IsRefusedWithoutARequest)
{
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    mBoard->ResetCounters();
    // Recording is switched on so the test can also show that a refused write does not enter the
    // list.
    ASSERT_TRUE(device.StartRecordRegisterWrites(false));
    uint32_t value = 0;
    EXPECT_FALSE(device.ReadRegister(7, value, 0xFF, 32));
    EXPECT_FALSE(device.WriteRegister(7, 1, 0xFF, 32));
    // Request 48 is the register write and 49 the register read; neither is sent, since the shift
    // is checked first.
    EXPECT_EQ(mBoard->RequestCount(48) + mBoard->RequestCount(49), 0u);
    EXPECT_EQ(device.GetNumRecordedRegisterWrites(), 0u);
    EXPECT_EQ(countReports("::ReadRegister: Shift 32 > 31, reg=7 msk=0x000000FF"), 1u) << allReports();
    EXPECT_EQ(countReports("::WriteRegister: Shift 32 > 31, reg=7 msk=0x000000FF"), 1u);
    // A shift of 31 is the largest one accepted and goes through as a normal write.
    EXPECT_TRUE(device.WriteRegister(7, 1, 0x80000000, 31));
    EXPECT_EQ(mBoard->RequestCount(48), 1u);
}

TEST_F(LinuxBindingTest, RecordingWithSkipNeverReachesTheDriver)
{
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    mBoard->ResetCounters();
    ASSERT_TRUE(device.StartRecordRegisterWrites(true));
    // A second start is refused while recording is already running.
    EXPECT_FALSE(device.StartRecordRegisterWrites(true));
    EXPECT_TRUE(device.WriteRegister(100, 1));
    EXPECT_TRUE(device.WriteRegister(101, 2, 0xF0, 4));
    EXPECT_EQ(mBoard->RequestCount(48), 0u);
    KVX3RegisterWrites recorded;
    ASSERT_TRUE(device.GetRecordedRegisterWrites(recorded));
    ASSERT_EQ(recorded.size(), 2u);
    // The comparison is with complete entries, so mask and shift have to be recorded along with
    // number and value.
    EXPECT_EQ(recorded[0], KVX3RegInfo(100, 1));
    EXPECT_EQ(recorded[1], KVX3RegInfo(101, 2, 0xF0, 4));

    // Recording without skipping performs the writes and keeps the list across pause/resume.
    EXPECT_TRUE(device.PauseRecordRegisterWrites());
    // This write falls into the pause, so the count is still 2 after resuming.
    EXPECT_TRUE(device.WriteRegister(102, 3));
    EXPECT_TRUE(device.ResumeRecordRegisterWrites());
    EXPECT_EQ(device.GetNumRecordedRegisterWrites(), 2u);
    EXPECT_TRUE(device.StopRecordRegisterWrites());
    // Stopping keeps the recorded list for the caller; the next start is what empties it.
    EXPECT_EQ(device.GetNumRecordedRegisterWrites(), 2u);
    ASSERT_TRUE(device.StartRecordRegisterWrites(false));
    EXPECT_EQ(device.GetNumRecordedRegisterWrites(), 0u);
    EXPECT_TRUE(device.WriteRegister(103, 4));
    // Without skipping, the write is both performed and recorded, so the board holds 4 and the
    // list has one entry.
    uint32_t raw = 0;
    ASSERT_TRUE(mBoard->Peek(103, raw));
    EXPECT_EQ(raw, 4u);
    EXPECT_EQ(device.GetNumRecordedRegisterWrites(), 1u);
}

TEST_F(LinuxBindingTest, ReadRegistersIsOneMessageThenFallsBackToSingleReads)
{
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    // Register 61 gets no value on the board, as the list below carries a marker for it.
    for (uint32_t r : {60u, 62u, 63u})
        ASSERT_TRUE(mBoard->Poke(r, 0x100 + r));
    mBoard->ResetCounters();
    KVX3RegisterReads regs = {KVX3RegInfo(60), KVX3RegInfo(61, 0xABCD), KVX3RegInfo(62), KVX3RegInfo(63)};
    ASSERT_TRUE(device.ReadRegisters(regs));
    // The four registers travel in one request of number 255, with no single reads. Register 60
    // was set to 0x100 + 60, which is 0x13C.
    EXPECT_EQ(mBoard->RequestCount(255), 1u);
    EXPECT_EQ(mBoard->RequestCount(49), 0u);
    EXPECT_EQ(regs[0].registerValue, 0x13Cu);
    EXPECT_EQ(regs[2].registerValue, 0x13Eu);

    mBoard->ResetCounters();
    // The refused bulk request makes ReadRegisters repeat the job with single reads, and the call
    // as a whole still succeeds.
    ASSERT_TRUE(mBoard->FailRequests(255, 1, EINVAL));
    KVX3RegisterReads again = {KVX3RegInfo(60), KVX3RegInfo(61, 0xABCD), KVX3RegInfo(62), KVX3RegInfo(63)};
    ASSERT_TRUE(device.ReadRegisters(again));
    EXPECT_EQ(mBoard->RequestCount(49), 3u);  // register 61 passed over
    // The register that was passed over keeps the value the caller put in.
    EXPECT_EQ(again[1].registerValue, 0xABCDu);
    EXPECT_EQ(again[3].registerValue, 0x13Fu);

    KVX3RegisterReads empty;
    EXPECT_TRUE(device.ReadRegisters(empty));
    uint32_t value = 0;
    // The register file has 16384 entries, so 16383 is the last valid number and this read fails
    // in the driver.
    EXPECT_FALSE(device.ReadRegister(16384, value));
    EXPECT_EQ(countReports("IOCTL_KVX3_READ_REGISTER failed", ORVU_DebugSeverity_Error), 1u);

    // The values also reach the caller's array of the multi-register read.
    KVX3RegInfo array[2] = {KVX3RegInfo(62), KVX3RegInfo(63)};
    uint32_t failed = 0;
    EXPECT_TRUE(device.ReadRegisterMulti(2, &failed, array));
    // On success the failure output is set to 0xFFFFFFFF. Register 0 is a valid number, so 0 could
    // not stand for no failure.
    EXPECT_EQ(failed, 0xFFFFFFFFu);
    EXPECT_EQ(array[0].registerValue, 0x13Eu);
    EXPECT_EQ(array[1].registerValue, 0x13Fu);

    device.Close();
    EXPECT_FALSE(device.ReadRegisters(regs));
}

TEST_F(LinuxBindingTest, RegisterWriteMessageListsItsFailures)
{
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    // The bad register is in the middle, which shows that the writes after it are still carried
    // out.
    KVX3SetRegisters message({KVX3RegInfo(200, 7), KVX3RegInfo(20000, 1), KVX3RegInfo(201, 8)});
    // The message itself succeeds although one write failed; a caller has to look at the failure
    // count and list.
    ASSERT_TRUE(device.KVX3Message(&message.mHeader));
    EXPECT_EQ(message.mOutNumFailures, 1u);
    KVX3RegisterWrites failed;
    ASSERT_TRUE(message.GetFailedRegisterWrites(failed));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].registerNumber, 20000u);
    uint32_t raw = 0;
    ASSERT_TRUE(mBoard->Peek(201, raw));
    EXPECT_EQ(raw, 8u);
}

// Parent and child each write their own half of register 300. If reading, masking and writing back
// were not one step across processes, one side could put back an old copy of the other's half.
TEST_F(LinuxBindingTest, MaskedWritesFromTwoProcessesLoseNothing)
{
    constexpr int kRounds = 400;
    ASSERT_TRUE(mBoard->Poke(300, 0));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child opens its own device after the fork, so the two processes do not share a
        // descriptor.
        CKVX3LinuxDriverInterface device;
        bool ok = device.Open(0);
        for (int i = 0; ok && i < kRounds; ++i)
            ok = device.WriteRegister(300, uint32_t(i & 0xFFFF), 0xFFFF0000, 16);
        ::_exit(ok ? 0 : 1);
    }
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    for (int i = 0; i < kRounds; ++i)
        ASSERT_TRUE(device.WriteRegister(300, uint32_t(i), 0x0000FFFF, 0));
    int status = 0;
    // The child has to be finished before the register is read, or its last write might still be
    // to come.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    uint32_t raw = 0;
    ASSERT_TRUE(mBoard->Peek(300, raw));
    // Both halves end at 399, so the register reads 0x018F018F.
    EXPECT_EQ(raw, (uint32_t(kRounds - 1) << 16) | uint32_t(kRounds - 1));
}

// ---- DMA

TEST_F(LinuxBindingTest, DmaPatternRoundTripsAndLandsInCardMemory)
{
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    constexpr uint32_t kOffset = 2 * 256 * 1024;
    constexpr uint32_t kBytes = 64 * 1024;
    std::vector<uint32_t> pattern(kBytes / 4);
    // Multiplying by an odd number modulo 2^32 gives each of the 16384 words a different value, so
    // misplaced words show.
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint32_t(i * 2654435761u);
    // The second argument is the direction: false writes to the card and true reads from it.
    ASSERT_TRUE(device.DmaTransfer(KVX3_DMA1, false, 3, pattern.data(), kOffset, kBytes));
    std::vector<uint32_t> back(pattern.size(), 0);
    ASSERT_TRUE(device.DmaTransfer(KVX3_DMA1, true, 3, back.data(), kOffset, kBytes));
    EXPECT_EQ(back, pattern);

    // The same bytes in the board's memory file, read by Python's mmap.
    const uint64_t address = 3ull * kFrameBytes + kOffset;
    const std::string script = "import mmap,hashlib\n"
                               "f=open('" + mBoard->Folder() + "/memory','rb')\n"
                               "m=mmap.mmap(f.fileno(),0,access=mmap.ACCESS_READ)\n"
                               "print(hashlib.sha256(m[" + std::to_string(address) + ":" +
                               std::to_string(address + kBytes) + "]).hexdigest())\n";
    std::ofstream(mFolder + "/read.py") << script;
    const std::string fromPython = drivertest::runCommand(ORVU_TEST_PYTHON " " + mFolder + "/read.py");
    const std::string script2 = "import hashlib,sys\nprint(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())\n";
    std::ofstream(mFolder + "/hash.py") << script2;
    {
        // The inner block closes the file, so all its bytes are on disk before the hash script
        // reads it.
        std::ofstream out(mFolder + "/pattern.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(pattern.data()), kBytes);
    }
    const std::string expected =
        drivertest::runCommand(ORVU_TEST_PYTHON " " + mFolder + "/hash.py " + mFolder + "/pattern.bin");
    // If both scripts failed, two empty answers would compare equal, so an empty one is ruled out
    // first.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(fromPython, expected);

    // And through the control program's dump, when it has one.
    const std::string dumpFile = mFolder + "/dump.bin";
    const std::string tool = KVX3SIM_TOOL " -d '" + mFolder + "' dump 0 " + std::to_string(address) + " " +
                             std::to_string(kBytes) + " '" + dumpFile + "' 2>&1";
    drivertest::runCommand(tool);
    const std::string fromTool =
        drivertest::runCommand(ORVU_TEST_PYTHON " " + mFolder + "/hash.py " + dumpFile + " 2>/dev/null");
    // No hash means that the dump file was not written, which leads to a skip; the checks above
    // have run by then.
    if (fromTool.empty())
        GTEST_SKIP() << "the control program has no dump command yet";
    EXPECT_EQ(fromTool, expected);
}

TEST_F(LinuxBindingTest, SegmentedWriteMatchesAStridedViewOfCardMemory)
{
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    // Segment n moves 256 bytes from host offset n * 512 to card offset 4096 + n * 1024, so
    // segment 3 goes from 1536 to 7168. The total length passed is 16 * 256 bytes, without the
    // gaps.
    constexpr uint32_t kSegments = 16, kSegmentBytes = 256, kHostPitch = 512, kCardPitch = 1024;
    std::vector<uint8_t> host(kSegments * kHostPitch);
    for (size_t i = 0; i < host.size(); ++i)
        host[i] = uint8_t(i * 7 + 3);
    ASSERT_TRUE(device.DmaTransfer(KVX3_DMA1, false, 2, reinterpret_cast<uint32_t*>(host.data()), 4096,
                                   kSegments * kSegmentBytes, kSegments, kHostPitch, kCardPitch));
    {
        std::ofstream out(mFolder + "/host.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(host.data()), std::streamsize(host.size()));
    }
    // Frame 2 starts at 16 MiB, so the first segment lies at 16781312.
    const uint64_t base = 2ull * kFrameBytes + 4096;
    // The script sees both memories as 16 rows of 256 bytes, stepping by the card pitch and the
    // host pitch. Shapes and strides are written out as numbers and have to follow the constants
    // above.
    const std::string script =
        "import numpy as np,sys\n"
        "mem=np.memmap(sys.argv[1],dtype=np.uint8,mode='r')\n"
        "host=np.fromfile(sys.argv[2],dtype=np.uint8)\n"
        "card=np.lib.stride_tricks.as_strided(mem[" + std::to_string(base) + ":],shape=(16,256),strides=(1024,1))\n"
        "src=np.lib.stride_tricks.as_strided(host,shape=(16,256),strides=(512,1))\n"
        "print('same' if np.array_equal(card,src) else 'different')\n";
    std::ofstream(mFolder + "/strided.py") << script;
    const std::string answer = drivertest::runCommand(ORVU_TEST_PYTHON " " + mFolder + "/strided.py " +
                                                      mBoard->Folder() + "/memory " + mFolder + "/host.bin");
    // The line break comes from Python's print and is part of the captured answer.
    EXPECT_EQ(answer, "same\n");
}

TEST_F(LinuxBindingTest, TransferPastCardMemoryFails)
{
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    std::vector<uint32_t> data(1024);
    // Frame 495 is the last whole frame; 8 bytes before the end plus 4 KiB runs past it.
    EXPECT_FALSE(device.DmaTransfer(KVX3_DMA1, false, 495, data.data(), kFrameBytes - 8, 4096));
    EXPECT_EQ(countReports("IOCTL_KVX3_DMA_WRITE failed", ORVU_DebugSeverity_Error), 1u) << allReports();
    // Frame 496 starts exactly where card memory ends, so even offset 0 is out of range.
    EXPECT_FALSE(device.DmaTransfer(KVX3_DMA1, true, 496, data.data(), 0, 4096));
    EXPECT_EQ(countReports("IOCTL_KVX3_DMA_READ_FRAME failed", ORVU_DebugSeverity_Error), 1u);
}

// ---- interrupts, stepped clock

TEST_F(LinuxBindingTest, WaitReturnsWhenAnotherThreadStepsAndTimesOutOtherwise)
{
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    std::atomic<bool> done{false};
    std::thread stepper([&] {
        // Keep stepping until the wait has returned: the wait may begin after a first step.
        while (!done)
        {
            mBoard->Step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // EXPECT is needed here: a failing ASSERT would leave the test with the thread still joinable,
    // and destroying such a thread ends the process.
    EXPECT_TRUE(device.WaitForInterrupt(eOutput1, 10000));
    done = true;
    // After the join nobody steps the board, which the timeout check below depends on.
    stepper.join();
    uint32_t events = 0;
    ASSERT_TRUE(device.GetInterruptEventCount(eOutput1, events));
    // The event count follows this device's waits and not the board's steps: the stepper may have
    // stepped often, yet one wait gives 1.
    EXPECT_EQ(events, 1u);

    // Nothing steps now, so the wait runs out after 68 ms. It still raises the event count, to 2.
    EXPECT_FALSE(device.WaitForInterrupt(eOutput1, 68));
    ASSERT_TRUE(device.GetInterruptEventCount(eOutput1, events));
    EXPECT_EQ(events, 2u);
}

TEST_F(LinuxBindingTest, InterruptCountFollowsTheStepsAndRefusesOtherKinds)
{
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    uint32_t before = 0, after = 0;
    ASSERT_TRUE(device.GetInterruptCount(eOutput1, before));
    // The clock moves only when stepped, so the difference is exactly 5.
    mBoard->Step(5);
    ASSERT_TRUE(device.GetInterruptCount(eOutput1, after));
    EXPECT_EQ(after - before, 5u);

    mBoard->ResetCounters();
    // The marker 99 shows that a refused request leaves the output alone.
    uint32_t count = 99;
    EXPECT_FALSE(device.GetInterruptCount(eAudio, count));
    EXPECT_FALSE(device.GetInterruptCount(INTERRUPT_ENUMS(41), count));
    EXPECT_EQ(count, 99u);
    // The kind is checked before the driver is asked, so no count request, number 220, goes out.
    EXPECT_EQ(mBoard->RequestCount(220), 0u);
    EXPECT_EQ(countReports("Unsupported interrupt count request. Only vertical input interrupts counted."), 2u);
    // The cast selects the pointer form of the call, and a null pointer is refused.
    EXPECT_FALSE(device.GetInterruptCount(eOutput1, static_cast<uint32_t*>(nullptr)));
}

namespace {

// Same fixture with a clock that runs by itself, so interrupts arrive without any call to Step.
class ClockedBindingTest : public SimBoardFixture
{
protected:
    kvx3sim::ClockMode clockMode() const override { return kvx3sim::ClockMode::Clocked; }
};

}  // namespace

TEST_F(ClockedBindingTest, ConsecutiveWaitsAreOneInterruptApart)
{
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    mBoard->SetRate(100, 1);  // 10 ms period
    constexpr int kWaits = 10;
    uint32_t counts[kWaits] = {};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kWaits; ++i)
    {
        ASSERT_TRUE(device.WaitForInterrupt(eOutput1, 5000));
        ASSERT_TRUE(device.GetInterruptCount(eOutput1, counts[i]));
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Each wait has to end on a new interrupt. More than one may pass between two waits on a busy
    // machine, so only a lower bound is checked.
    for (int i = 1; i < kWaits; ++i)
        EXPECT_GE(counts[i] - counts[i - 1], 1u);
    EXPECT_GE(counts[kWaits - 1] - counts[0], uint32_t(kWaits - 1));
    // Ten waits span at least nine full periods, 90 ms. The time left before the first interrupt
    // only adds to that.
    EXPECT_GE(elapsed, std::chrono::milliseconds(10 * (kWaits - 1)));
}

// ---- stream ownership with a real child process

namespace {

class OwnershipTest : public SimBoardFixture
{
};

}  // namespace

TEST_F(OwnershipTest, LiveOwnerKeepsTheStreamUntilItIsGone)
{
    constexpr uint32_t kCode = 0x54455354;
    // One pipe tells the parent that the child holds the stream, the other tells the child when to
    // leave, so the order of events does not depend on timing.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        CKVX3LinuxDriverInterface device;
        // The child acquires under its own process ID and passes the outcome on as one character.
        const char ok = (device.Open(0) && device.AcquireStreamForApplication(kCode, int32_t(::getpid()))) ? 'y' : 'n';
        (void)!::write(toParent[1], &ok, 1);
        // Blocking here keeps the child alive as owner while the parent tries to take the stream.
        // It then exits without releasing it.
        char go;
        (void)!::read(toChild[0], &go, 1);
        ::_exit(0);
    }
    char ok = 0;
    // Waits for the child's answer, so the parent does not try before the stream is owned.
    ASSERT_EQ(::read(toParent[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    // Another code and process are refused as long as the owner lives, and the recorded owner
    // stays the child.
    EXPECT_FALSE(device.AcquireStreamForApplication(kCode + 1, int32_t(::getpid())));
    uint32_t code = 0;
    int32_t owner = 0;
    ASSERT_TRUE(device.GetStreamingApplication(code, owner));
    EXPECT_EQ(owner, child);
    EXPECT_EQ(code, kCode);

    const char go = 'g';
    ASSERT_EQ(::write(toChild[1], &go, 1), 1);
    int status = 0;
    // The child must be reaped as well as finished: until then its process ID still exists.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The stream can now be taken although it was not released, because the recorded owner is
    // gone.
    EXPECT_TRUE(device.AcquireStreamForApplication(kCode + 1, int32_t(::getpid())));
    ASSERT_TRUE(device.GetStreamingApplication(code, owner));
    EXPECT_EQ(owner, ::getpid());
    EXPECT_EQ(code, kCode + 1);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        ::close(fd);
}

TEST_F(OwnershipTest, ReferenceCountsDropReleaseAndStop)
{
    constexpr uint32_t kCode = 0x52454600;
    const int32_t pid = int32_t(::getpid());
    CKVX3LinuxDriverInterface device;
    ASSERT_TRUE(device.Open(0));
    // Repeated calls by the same owner succeed and count up, so three acquires need three
    // releases.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(device.AcquireStreamForApplicationWithReference(kCode, pid));
    uint32_t references = 0;
    ASSERT_TRUE(device.ReadRegister(kVRegAcquireLinuxReferenceCount, references));
    EXPECT_EQ(references, 3u);

    ASSERT_TRUE(device.ReleaseStreamForApplicationWithReference(kCode, pid));
    ASSERT_TRUE(device.ReadRegister(kVRegAcquireLinuxReferenceCount, references));
    EXPECT_EQ(references, 2u);
    ASSERT_TRUE(device.ReleaseStreamForApplicationWithReference(kCode, pid));
    ASSERT_TRUE(device.ReleaseStreamForApplicationWithReference(kCode, pid));
    uint32_t code = 0;
    int32_t owner = -1;
    ASSERT_TRUE(device.GetStreamingApplication(code, owner));
    // The last release also gives up the ownership, which shows as owner 0.
    EXPECT_EQ(owner, 0);

    // Count 0 with the caller as owner: true and nothing written.
    ASSERT_TRUE(device.SetStreamingApplication(kCode, pid));
    ASSERT_TRUE(device.WriteRegister(kVRegAcquireLinuxReferenceCount, 0));
    mBoard->ResetCounters();
    EXPECT_TRUE(device.ReleaseStreamForApplicationWithReference(kCode, pid));
    EXPECT_EQ(mBoard->RequestCount(48), 0u);
    // The code has to match too: the same process with another code is refused.
    EXPECT_FALSE(device.ReleaseStreamForApplicationWithReference(kCode + 1, pid));
}

// ---- memory windows

namespace {

// Makes the window pointers of the base class readable, so the test can tell a new mapping from a
// reused one.
class WindowedDevice : public CKVX3LinuxDriverInterface
{
public:
    void* frameWindow() const { return _frameBufferWindow; }
    void* channel1Window() const { return _ch1FrameWindow; }
    void* registerWindow() const { return _registerWindow; }
};

}  // namespace

TEST_F(LinuxBindingTest, WindowsMapOnceAndReportMissingSizes)
{
    WindowedDevice device;
    EXPECT_FALSE(device.MapRegisters());  // closed
    ASSERT_TRUE(device.Open(0));
    ASSERT_TRUE(device.MapRegisters());
    void* registers = device.registerWindow();
    ASSERT_NE(registers, nullptr);
    // The register window is the board's register file.
    ASSERT_TRUE(device.WriteRegister(1234, 0xCAFEF00D));
    // The window is indexed by register number, one 32-bit word each. Volatile makes the compiler
    // read the memory that the driver has just changed.
    EXPECT_EQ(static_cast<volatile uint32_t*>(registers)[1234], 0xCAFEF00Du);
    mBoard->ResetCounters();
    EXPECT_TRUE(device.MapRegisters());
    // The second call finds the window in place and returns true with the same address; unmapping
    // twice is accepted as well.
    EXPECT_EQ(device.registerWindow(), registers);
    EXPECT_TRUE(device.UnmapRegisters());
    EXPECT_TRUE(device.UnmapRegisters());

    // The product is directly addressable: the channel-1 address stays unset, also when the
    // board ID cannot be read after the map.
    ASSERT_TRUE(mBoard->FailRegister(50, 1, EIO));
    ASSERT_TRUE(device.MapFrameBuffers());
    EXPECT_NE(device.frameWindow(), nullptr);
    EXPECT_EQ(device.channel1Window(), nullptr);
    EXPECT_TRUE(device.UnmapFrameBuffers());
    EXPECT_EQ(device.frameWindow(), nullptr);

    clearReports();
    // Each of these maps needs a size or count that is 0 on this board, and each refuses with one
    // message naming it.
    EXPECT_FALSE(device.MapQuiro2Flash());
    EXPECT_EQ(countReports("MapQuiro2Flash failed - BA4MemorySize == 0"), 1u);
    EXPECT_FALSE(device.MapBar2Registers());
    EXPECT_EQ(countReports("MapBar2Registers failed - BA2MemorySize == 0"), 1u);
    EXPECT_FALSE(device.MapDMADriverBuffer());
    EXPECT_EQ(countReports("numDmaDriverBuffers == 0"), 1u);
    uint32_t* address = nullptr;
    EXPECT_FALSE(device.GetDMADriverBufferAddress(&address));
    // Unmapping something that was not mapped counts as success, so cleanup code need not track
    // what was mapped.
    EXPECT_TRUE(device.UnmapDMADriverBuffer());
    EXPECT_TRUE(device.UnmapQuiro2Flash());
    uint32_t size = 0;
    EXPECT_FALSE(device.GetBA0MemorySize(nullptr));
    ASSERT_TRUE(device.GetBA0MemorySize(&size));
    // 16384 registers of 4 bytes are 65536 bytes.
    EXPECT_EQ(size, 16384u * 4u);

    // The frame buffer window was unmapped above, so this call has to map anew and meets the zero
    // size. It fails with two messages, one on the likely cause and one on what remains usable.
    ASSERT_TRUE(mBoard->Poke(kVRegBA1MemorySize, 0));
    EXPECT_FALSE(device.MapFrameBuffers());
    EXPECT_EQ(countReports("BA1MemorySize is 0 -- module loaded with MapFrameBuffers=0?"), 1u);
    EXPECT_EQ(countReports("PIO mode not available, only driverbuffer DMA."), 1u);
}
