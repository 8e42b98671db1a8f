// Card object and device scanner on the simulated board: identity, versions, capability
// wrappers, frame-store geometry, scanning and the lookups.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "driver_fixture.h"
#include "kvx3devicescanner.h"
#include "kvx3driverrequests.h"

using drivertest::SimBoardFixture;

namespace {

class CardTest : public SimBoardFixture
{
};

}  // namespace

TEST_F(CardTest, DeviceAtIndexZeroIsTheProductBoard)
{
    CKVX3Card card;
    ASSERT_TRUE(CKVX3DeviceScanner::GetDeviceAtIndex(0, card));
    EXPECT_EQ(card.GetDisplayName(), "TAVO-3DLUT - 0");
    EXPECT_EQ(card.GetModelName(), "TAVO-3DLUT");
    std::string serial;
    ASSERT_TRUE(card.GetSerialNumberString(serial));
    EXPECT_EQ(serial, "12345678");
    // The number holds the text with its first character in the lowest byte: 0x31 is '1' and 0x38,
    // at the top, is '8'.
    EXPECT_EQ(card.GetSerialNumber(), 0x3837363534333231ull);
    EXPECT_EQ(card.GetDriverVersionString(), "17.0.0.0");
    // Starting minor, point and build at 9 proves that the call writes the zeros.
    uint16_t major = 0, minor = 9, point = 9, build = 9;
    ASSERT_TRUE(card.GetDriverVersionComponents(major, minor, point, build));
    EXPECT_EQ(major, 17);
    EXPECT_EQ(minor + point + build, 0);
    // The version comparison is only logged, so the test looks for its message among the captured
    // reports.
    EXPECT_GE(countReports("Driver v17.0.0.0 == client SDK v17.0.0.0", ORVU_DebugSeverity_Debug), 1u);
    EXPECT_EQ(card.GetFrameBufferSize(), 8u << 20);
    // 492 buffers of 8 MiB make 3936 MiB.
    EXPECT_EQ(card.GetNumFrameBuffers(), 492u);
    EXPECT_EQ(CKVX3DeviceScanner::GetDeviceRefName(card), "12345678");

    // The card was open on board 0. A failed lookup closes it, so the caller is not left with the
    // earlier board.
    EXPECT_FALSE(CKVX3DeviceScanner::GetDeviceAtIndex(1, card));
    EXPECT_FALSE(card.IsOpen());
    EXPECT_FALSE(CKVX3DeviceScanner::GetDeviceAtIndex(32, card));
}

TEST_F(CardTest, OpeningConstructorAndClosedCards)
{
    // A specification made of white space counts as none, so the card opens by its index.
    CKVX3Card blanks(0, " \t\r\n ");
    EXPECT_TRUE(blanks.IsOpen());
    CKVX3Card closed;
    EXPECT_EQ(closed.GetModelName(), "(Not Found)");
    EXPECT_EQ(closed.GetDisplayName(), "(Not Found) - 0");
    EXPECT_EQ(closed.GetSerialNumber(), 0u);
    std::string text;
    EXPECT_FALSE(closed.GetSerialNumberString(text));
    EXPECT_EQ(text, "INVALID?");
    // The preset values show that a failed call clears its outputs and does not leave them as they
    // were.
    uint32_t bytes = 1;
    std::string date = "x", time = "y";
    EXPECT_FALSE(closed.GetInstalledBitfileInfo(bytes, date, time));
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(date.empty() && time.empty());
    EXPECT_EQ(closed.GetBreakoutHardware(), KVX3_BreakoutNone);
    // Closed cards answer version questions with all bits set, which also explains the text "ffff"
    // below.
    EXPECT_EQ(closed.GetDeviceVersion(), 0xFFFFFFFFu);
    EXPECT_EQ(closed.GetPCIFPGAVersionString(), "ffff");
    EXPECT_EQ(CKVX3DeviceScanner::GetDeviceRefName(closed), "");
    // A card given a device specification does not open by index.
    CKVX3Card bySpec(0, "not-a-spec");
    EXPECT_FALSE(bySpec.IsOpen());
}

TEST_F(CardTest, VersionsAndFirmwareState)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.IsOpen());
    struct Driver
    {
        uint32_t raw;
        const char* text;
    };
    // The top two bits choose the separator: 0 a point, 1 b, 2 a, 3 d. Below them 0x0444040B holds
    // 17 from bit 22 up, 4 from bit 16, 1 from bit 10 and 11 in the lowest bits.
    for (const Driver d : {Driver{0x0444040B, "17.4.1.11"}, Driver{0x4444040B, "17.4.1b11"},
                           Driver{0x8444040B, "17.4.1a11"}, Driver{0xC444040B, "17.4.1d11"}, Driver{0, ""}})
    {
        ASSERT_TRUE(mBoard->Poke(kVRegDriverVersion, d.raw));
        EXPECT_EQ(card.GetDriverVersionString(), d.text);
    }
    uint16_t a = 1, b = 1, c = 1, e = 1;
    // The loop ended with a raw version of 0, which means no version: the call fails and sets all
    // four parts to 0.
    EXPECT_FALSE(card.GetDriverVersionComponents(a, b, c, e));
    EXPECT_EQ(a + b + c + e, 0);

    // The version is the second byte of the register, hence 0x3D from 0x3D00.
    ASSERT_TRUE(mBoard->Poke(48, 0x00003D00));
    EXPECT_EQ(card.GetPCIFPGAVersion(), 0x3D);
    EXPECT_EQ(card.GetPCIFPGAVersionString(), "3d");
    EXPECT_EQ(card.GetFPGAVersionString(KVX3XilinxFPGA(1)), "Unavailable");
    ASSERT_TRUE(mBoard->Poke(21, 0x000000A7));
    // 0xA7 yields 7 because the upper bits of the register are not part of the version.
    EXPECT_EQ(card.GetDeviceVersion(), 7u);
    EXPECT_EQ(card.GetDeviceVersionString(), "TAVO-3DLUT");

    for (uint32_t bits = 0; bits < 4; ++bits)
    {
        ASSERT_TRUE(mBoard->Poke(63, bits | 0x10));
        // Starts with the opposite of the expected answer, so a call that left the variable alone
        // would fail. Warm boot is refused just when both low bits are set.
        bool canWarmBoot = bits == 3;
        EXPECT_TRUE(card.CanWarmBootFPGA(canWarmBoot));
        EXPECT_EQ(canWarmBoot, bits != 3);
        bool failSafe = false;
        EXPECT_TRUE(card.IsFailSafeBitfileLoaded(failSafe));
        // Bit 4 was poked along with the two low bits, and the fail-safe answer stays true
        // whatever those are.
        EXPECT_TRUE(failSafe);
    }
    EXPECT_EQ(card.GetBreakoutHardware(), KVX3_BreakoutNone);

    // With both serial number registers at zero, an open card reports the same failure and text as
    // a closed one.
    ASSERT_TRUE(mBoard->Poke(54, 0));
    ASSERT_TRUE(mBoard->Poke(55, 0));
    std::string text;
    EXPECT_FALSE(card.GetSerialNumberString(text));
    EXPECT_EQ(text, "INVALID?");

    BITFILE_INFO_STRUCT info;
    std::memset(&info, 0, sizeof(info));
    std::memcpy(info.dateStr, "2026/12/17 date!", 16);  // a full field without NUL
    std::memcpy(info.timeStr, "01:02:03", 8);
    info.bitFileType = 88;
    EXPECT_EQ(card.GetBitfileInfoString(info),
              "2026/12/17 date! 01:02:03 " + KVX3BitfileTypeToString(KVX3_BITFILE_TAVO_3DLUT_MAIN, true));
    // The flash header is not readable without the firmware-file layer: no bitfile information.
    uint32_t bytes = 0;
    std::string date, time;
    EXPECT_FALSE(card.GetInstalledBitfileInfo(bytes, date, time));
    EXPECT_EQ(card.GetFPGAVersionString(), "Unavailable");
}

TEST_F(CardTest, CapabilityWrappersAndValidityChecks)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.IsOpen());
    // The channel check covers the range of values and not the board's equipment: channel 8 passes
    // and 8, one past it, does not. The spigot checks below do depend on the board, which has two
    // each way.
    EXPECT_FALSE(card.IS_CHANNEL_INVALID(KVX3_CHANNEL8));
    EXPECT_TRUE(card.IS_CHANNEL_INVALID(KVX3Channel(8)));
    EXPECT_TRUE(card.IS_CHANNEL_VALID(KVX3_CHANNEL1));
    for (uint16_t spigot = 0; spigot < 5; ++spigot)
    {
        EXPECT_EQ(card.IS_INPUT_SPIGOT_INVALID(spigot), spigot >= 2) << spigot;
        EXPECT_EQ(card.IS_OUTPUT_SPIGOT_INVALID(spigot), spigot >= 2) << spigot;
    }
    EXPECT_EQ(card.DeviceGetNumberFrameBuffers(), 492u);
    EXPECT_EQ(card.DeviceGetFrameBufferSize(), 8u << 20);
    EXPECT_EQ(card.DeviceCanDoVideoFormat(KVX3VideoFormat(1)),
              KVX3DeviceCanDoVideoFormat(DEVICE_ID_TAVO_3DLUT, KVX3VideoFormat(1)));
    // The audio mixer bit is read from the running firmware.
    ASSERT_TRUE(mBoard->Poke(267, 0x40000));
    EXPECT_TRUE(card.DeviceCanDoAudioMixer());
    EXPECT_FALSE(card.DeviceCanDoHDMIQuadRasterConversion());
    ASSERT_TRUE(mBoard->Poke(267, 0x80000));
    EXPECT_FALSE(card.DeviceCanDoAudioMixer());
    EXPECT_TRUE(card.DeviceHasMicInput());
    // With bit 19 set, the answer comes down to whether the model has an HDMI video connector,
    // input or output.
    EXPECT_EQ(card.DeviceCanDoHDMIQuadRasterConversion(),
              KVX3DeviceGetNumHDMIVideoOutputs(DEVICE_ID_TAVO_3DLUT) + KVX3DeviceGetNumHDMIVideoInputs(DEVICE_ID_TAVO_3DLUT) > 0);

    CKVX3Card closed;
    // A closed card answers from the entry for DEVICE_ID_NOTFOUND and not from the last or first
    // board.
    EXPECT_EQ(closed.DeviceGetNumberFrameBuffers(), KVX3DeviceGetNumberFrameBuffers(DEVICE_ID_NOTFOUND));
}

TEST_F(CardTest, FrameBufferSizeSetBySoftware)
{
    // Bit 29 marks the size as set by software and bits 20-21 hold its code, here 3.
    ASSERT_TRUE(mBoard->Poke(1, 0x20300000));  // 16 MiB, set by software
    CKVX3Card card(0);
    ASSERT_TRUE(card.IsOpen());
    EXPECT_TRUE(card.IsBufferSizeSetBySW());
    EXPECT_EQ(card.GetFrameBufferSize(), 16u << 20);
    // The memory is the same 3936 MiB, so doubling the buffer size halves the number of buffers.
    EXPECT_EQ(card.GetNumFrameBuffers(), 246u);
    KVX3Framesize size = KVX3_FRAMESIZE_INVALID;
    EXPECT_FALSE(card.GetFrameBufferSize(KVX3Channel(8), size));
    ASSERT_TRUE(card.SetFrameBufferSize(KVX3Framesize(2)));
    EXPECT_EQ(card.GetFrameBufferSize(), 8u << 20);
    EXPECT_EQ(card.GetNumFrameBuffers(), 492u);
    uint32_t raw = 0;
    ASSERT_TRUE(mBoard->Peek(1, raw));
    // The size code went from 3 to 2 and bit 29 is still set.
    EXPECT_EQ(raw, 0x20200000u);
}

TEST_F(CardTest, ScanFindsEveryBoardUntilTheFirstGap)
{
    addBoard(1, DEVICE_ID_TAVO_VE3);
    addBoard(3, DEVICE_ID_TAVO_VE1);  // after the gap at 2: never seen
    CKVX3DeviceScanner scanner;
    ASSERT_EQ(scanner.GetNumDevices(), 2u);
    const KVX3DeviceInfoList& list = scanner.GetDeviceInfoList();
    EXPECT_EQ(list[0].identifier, "TAVO-3DLUT - 0");
    EXPECT_EQ(list[1].identifier, "TAVO-VE3 - 1");
    EXPECT_EQ(list[1].deviceIndex, 1u);
    EXPECT_EQ(list[0].serialNumber, 0x3837363534333231ull);
    EXPECT_EQ(list[0].numVideoInputs, KVX3DeviceGetNumVideoInputs(DEVICE_ID_TAVO_3DLUT));
    EXPECT_TRUE(scanner.DeviceIDPresent(DEVICE_ID_TAVO_VE3));
    KVX3DeviceInfo info;
    EXPECT_TRUE(scanner.GetDeviceInfo(1, info));
    EXPECT_FALSE(scanner.GetDeviceInfo(2, info));
    std::ostringstream text;
    text << list[0];
    EXPECT_NE(text.str().find("                      Device ID: 0x10922400\n"), std::string::npos);
    if (KVX3DeviceGetNumAudioSystems(DEVICE_ID_TAVO_3DLUT))
    {
        EXPECT_EQ(list[0].audioSampleRates.front(), k48KHzSampleRate);
        EXPECT_EQ(list[0].audioOutSources, KVX3AudioSourceList{kSourceAll});
    }

    CKVX3DeviceScanner copy(scanner);
    EXPECT_EQ(copy.GetDeviceInfoList()[1].identifier, "TAVO-VE3 - 1");

    CKVX3Card card;
    EXPECT_TRUE(CKVX3DeviceScanner::GetFirstDeviceWithID(DEVICE_ID_TAVO_VE3, card));
    EXPECT_EQ(card.GetIndexNumber(), 1);
    // Names match in part and without regard to case. "TAVO", which occurs in both names, finds
    // the lowest index.
    EXPECT_TRUE(CKVX3DeviceScanner::GetFirstDeviceWithName("ve3", card));
    EXPECT_EQ(card.GetIndexNumber(), 1);
    EXPECT_TRUE(CKVX3DeviceScanner::GetFirstDeviceWithName("TAVO", card));
    EXPECT_EQ(card.GetIndexNumber(), 0);
    EXPECT_FALSE(CKVX3DeviceScanner::GetFirstDeviceWithName("TAVO-3DLUT", card));
    EXPECT_FALSE(card.IsOpen());
    EXPECT_TRUE(CKVX3DeviceScanner::GetFirstDeviceWithName("", card));
    EXPECT_TRUE(CKVX3DeviceScanner::GetDeviceWithSerial(0x3837363534333231ull, card));
    // Part of a serial number is enough: 345 lies within 12345678.
    EXPECT_TRUE(CKVX3DeviceScanner::GetFirstDeviceWithSerial("345", card));
    EXPECT_FALSE(CKVX3DeviceScanner::GetFirstDeviceWithSerial("999", card));
}

TEST_F(CardTest, ListArgumentPrintsTheDevices)
{
    addBoard(1, DEVICE_ID_TAVO_VE3);
    CKVX3Card card;
    testing::internal::CaptureStdout();
    // False here means that no device was opened. The word list is a request to print the table,
    // not a name to look up.
    EXPECT_FALSE(CKVX3DeviceScanner::GetFirstDeviceFromArgument("list", card));
    const std::string out = testing::internal::GetCapturedStdout();
    // The last column is the same serial number in hex, with the last character's code first.
    EXPECT_EQ(out, "2 available devices:\n"
                   " 0 | TAVO-3DLUT |  12345678 | 3837363534333231\n"
                   " 1 | TAVO-VE3 |  12345678 | 3837363534333231\n");
    testing::internal::CaptureStdout();
    // An empty argument opens nothing and prints nothing.
    EXPECT_FALSE(CKVX3DeviceScanner::GetFirstDeviceFromArgument("", card));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

namespace {

// The simulated port, except that board 0's board-ID register reads fail after the open's
// own read: the board opens but its ID then reads back as not found.
struct LostIDPort
{
    // The port is a table of plain function pointers with no object behind it, so the state has to
    // be static.
    static int board0;
    static int reads;
    // Guards board0 and reads, which open, ioctl and close share.
    static std::mutex lock;
    static int open(const char* path, int flags)
    {
        const int fd = KVX3SimulatedSyscallPort().open(path, flags);
        if (fd >= 0 && std::string(path).find("orvukvx30") != std::string::npos)
        {
            std::lock_guard<std::mutex> guard(lock);
            board0 = fd;
            // Counting starts again with each successful open, so every open of board 0 gets its
            // one good read.
            reads = 0;
        }
        return fd;
    }
    static int ioctl(int fd, unsigned long request, void* arg)
    {
        // The first word of the argument is the register number. Other requests and registers go
        // straight to the simulated port.
        if (request == KVX3Request(kReqReadRegister).code && static_cast<uint32_t*>(arg)[0] == 50)
        {
            std::lock_guard<std::mutex> guard(lock);
            // The descriptor is tested first, so reads of other boards are not counted. The first
            // read passes and from the second on the call fails with EIO.
            if (fd == board0 && ++reads > 1)
            {
                errno = EIO;
                return -1;
            }
        }
        return KVX3SimulatedSyscallPort().ioctl(fd, request, arg);
    }
    static int close(int fd)
    {
        {
            // The descriptor is forgotten before the real close, so at no time can a reused number
            // still pass for board 0. The inner braces release the lock before that call.
            std::lock_guard<std::mutex> guard(lock);
            if (fd == board0)
                board0 = -1;  // the number may be reused by the next board
        }
        return KVX3SimulatedSyscallPort().close(fd);
    }
};
int LostIDPort::board0 = -1;
int LostIDPort::reads = 0;
std::mutex LostIDPort::lock;

}  // namespace

TEST_F(CardTest, BoardWhoseIDIsLostDoesNotHideTheNextOne)
{
    addBoard(1, DEVICE_ID_TAVO_VE3);
    const KVX3SyscallPort& sim = KVX3SimulatedSyscallPort();
    // Mapping calls go directly to the simulation; open, ioctl and close are the ones intercepted.
    const KVX3SyscallPort port = {LostIDPort::open, LostIDPort::ioctl, sim.mmap, sim.munmap, LostIDPort::close};
    KVX3InstallSyscallPort(&port);
    CKVX3DeviceScanner scanner;
    ASSERT_EQ(scanner.GetNumDevices(), 1u);
    // Board 0 opened but could not be identified, so the list leaves it out and list position 0
    // holds device index 1.
    EXPECT_EQ(scanner.GetDeviceInfoList()[0].deviceIndex, 1u);
    KVX3DeviceInfo info;
    // The argument is a position in the list, and the call succeeds only if the entry there has
    // that same device index. Position 0 fills in info but holds index 1, so it returns false, and
    // position 1 is past the end.
    EXPECT_FALSE(scanner.GetDeviceInfo(0, info));
    EXPECT_EQ(info.deviceIndex, 1u);
    EXPECT_FALSE(scanner.GetDeviceInfo(1, info));

    CKVX3Card card;
    EXPECT_FALSE(CKVX3DeviceScanner::GetDeviceAtIndex(0, card));
    EXPECT_TRUE(CKVX3DeviceScanner::GetDeviceAtIndex(1, card));
    EXPECT_EQ(card.GetIndexNumber(), 1);
    EXPECT_EQ(card.GetDeviceID(), DEVICE_ID_TAVO_VE3);
    // Closed while the intercepting port is still installed, so the descriptor goes back through
    // the port that opened it.
    card.Close();
    // The table is local to the test and is uninstalled before it goes out of scope.
    KVX3InstallSyscallPort(nullptr);
}

TEST(DeviceScannerTextTest, SerialAndNumberSyntax)
{
    // Legal lengths are 8 and 9 characters, so 7 and 10 fail, and a dash is not allowed even at
    // the right length.
    EXPECT_FALSE(CKVX3DeviceScanner::IsLegalSerialNumber("1234567"));
    EXPECT_FALSE(CKVX3DeviceScanner::IsLegalSerialNumber("1234567890"));
    EXPECT_FALSE(CKVX3DeviceScanner::IsLegalSerialNumber("1234-678"));
    EXPECT_TRUE(CKVX3DeviceScanner::IsLegalSerialNumber("ABCD1234"));
    EXPECT_TRUE(CKVX3DeviceScanner::IsLegalSerialNumber("ABCD12345"));
    // A value of 0 stands for text that is not a legal hex number.
    struct Hex
    {
        const char* text;
        uint64_t value;
    };
    // "1A" is refused and "01A" is read as 26. The prefix may be in either case but needs digits
    // after it, and sixteen digits are the most that fit in 64 bits, so seventeen give 0.
    for (const Hex h : {Hex{"1A", 0}, Hex{"0x", 0}, Hex{"01A", 26}, Hex{"0X1A", 26}, Hex{"12345678901234567", 0},
                        Hex{"0x0123456789abcdef", 0x0123456789ABCDEFull}, Hex{"0x1g", 0}})
        EXPECT_EQ(CKVX3DeviceScanner::IsLegalHexSerialNumber(h.text), h.value) << h.text;
    // The second argument is the greatest length. Empty text has no wrong character and is not too
    // long, so it passes even with 0.
    EXPECT_TRUE(CKVX3DeviceScanner::IsLegalDecimalNumber("", 0));
    EXPECT_FALSE(CKVX3DeviceScanner::IsLegalDecimalNumber("123", 2));
    EXPECT_FALSE(CKVX3DeviceScanner::IsLegalDecimalNumber("12a", 5));
    EXPECT_FALSE(CKVX3DeviceScanner::IsAlphaNumeric('_'));
    EXPECT_FALSE(CKVX3DeviceScanner::IsHexDigit('g'));
}

TEST(DeviceScannerTextTest, ListComparison)
{
    KVX3DeviceInfo a, b, c;
    a.deviceID = DEVICE_ID_TAVO_3DLUT, a.deviceIndex = 0;
    b.deviceID = DEVICE_ID_TAVO_VE1, b.deviceIndex = 1;
    c = a;
    c.identifier = "different text";
    KVX3DeviceInfoList added, removed;
    // c differs from a in its text alone, and the lists still count as equal: the comparison does
    // not look at the identifier.
    EXPECT_FALSE(CKVX3DeviceScanner::CompareDeviceInfoLists({a, b}, {c, b}, added, removed));
    EXPECT_TRUE(added.empty() && removed.empty());
    EXPECT_TRUE(CKVX3DeviceScanner::CompareDeviceInfoLists({a, b}, {b}, added, removed));
    // The result is not a minimal difference: the whole old list is reported as removed and the
    // whole new one as added, so b is in both.
    EXPECT_EQ(removed, (KVX3DeviceInfoList{a, b}));
    EXPECT_EQ(added, (KVX3DeviceInfoList{b}));
    KVX3DeviceInfo none;
    // A default-constructed entry does not count as a new device. The b left in added by the
    // previous call has to be gone as well.
    EXPECT_FALSE(CKVX3DeviceScanner::CompareDeviceInfoLists({}, {none}, added, removed));
    EXPECT_TRUE(added.empty());
}

namespace {

// A card whose driver reports a bitfile record with full 16-byte date and time fields.
class BitfileCard : public CKVX3Card
{
public:
    using CKVX3Card::CKVX3Card;
    bool DriverGetBitFileInformation(BITFILE_INFO_STRUCT& info, KVX3BitFileType) override
    {
        std::memset(&info, 0, sizeof(info));
        std::memcpy(info.dateStr, "2026-12-17 Thurs", 16);
        // Exactly sixteen bytes with a NUL after the eighth: the reader must drop the rest of the
        // field.
        std::memcpy(info.timeStr, "01:02:03\0garbage", 16);
        info.numBytes = 4096;
        std::memset(info.designNameStr, 'X', sizeof(info.designNameStr));  // what follows the date
        return true;
    }
};

}  // namespace

TEST_F(CardTest, BitfileTextsEndAtTheirFieldOrFirstNul)
{
    BitfileCard card(0);
    ASSERT_TRUE(card.IsOpen());
    uint32_t bytes = 0;
    std::string date, time;
    ASSERT_TRUE(card.GetInstalledBitfileInfo(bytes, date, time));
    // The date fills its field without a terminator, so the field width has to end it. The time
    // ends earlier, at its NUL.
    EXPECT_EQ(date, "2026-12-17 Thurs");
    EXPECT_EQ(time, "01:02:03");
    EXPECT_EQ(bytes, 4096u);
    EXPECT_EQ(card.GetFPGAVersionString(), "2026-12-17 Thurs at 01:02:03");
    // The base reads the flash header through the firmware-file layer, which is not there:
    // no bitfile information rather than a record with only ".bit" in it.
    BITFILE_INFO_STRUCT info;
    // The qualified name calls the base version directly; a plain call would reach the override
    // above.
    EXPECT_FALSE(card.CKVX3DriverInterface::DriverGetBitFileInformation(info, KVX3BitFileType(0)));
}
