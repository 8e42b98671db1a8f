// Opening the device node, register requests with masks and shifts, reset values,
// register kinds and the memory windows.
#include <sys/mman.h>

#include <vector>

#include "requests.h"
#include "simfixture.h"

namespace simtest {
namespace {

// Checks the simulated board from the driver's side, through opens, requests and memory maps,
// against the control side that board_ gives the test. Request codes are compared at compile time;
// the rest run against a fresh board from the fixture. Most tests change state on one side and
// read it on the other: Write and Read go through the request path with its masks, read-only bits
// and read effects, whereas Peek and Poke act as the board itself. Read, Write and Request return
// the error number directly, while port() calls return -1 or MAP_FAILED and set errno.
static_assert(kReadRegister == 0xC010BB31, "read register code");
static_assert(kWriteRegister == 0x4010BB30, "write register code");

// Every code of the board's request table equals the Linux macro for its record.
template <size_t N>
struct Bytes {
    // The request macros take only the size from their type argument, so an array of N bytes
    // stands in for a record of N bytes.
    uint8_t b[N];
};
// A code packs direction, record size, type and number: 3 << 30, 16 << 16, 0xBB << 8 and 49 give
// 0xC010BB31, the value asserted for kReadRegister above. The index follows the order of the
// table, so inserting an entry shifts each assertion after it.
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[0]) == _IOWR(0xBB, 49, Bytes<16>), "49");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[1]) == _IOW(0xBB, 48, Bytes<16>), "48");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[2]) == _IOW(0xBB, 146, Bytes<48>), "146");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[3]) == _IOW(0xBB, 147, Bytes<48>), "147");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[4]) == _IOW(0xBB, 148, Bytes<56>), "148");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[5]) == _IOW(0xBB, 149, Bytes<56>), "149");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[6]) == _IOW(0xBB, 175, Bytes<48>), "175");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[7]) == _IOW(0xBB, 176, Bytes<48>), "176");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[8]) == _IOW(0xBB, 177, Bytes<56>), "177");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[9]) == _IOW(0xBB, 178, Bytes<56>), "178");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[10]) == _IOW(0xBB, 179, Bytes<64>), "179");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[11]) == _IOW(0xBB, 220, Bytes<12>), "220");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[12]) == _IOW(0xBB, 221, Bytes<12>), "221");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[13]) == _IOW(0xBB, 230, Bytes<12>), "230");
// Requests without a record have neither direction nor size bits, which leaves 0x0000BBE7 for
// number 231.
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[14]) == _IO(0xBB, 231), "231");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[15]) == _IO(0xBB, 232), "232");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[16]) == _IOWR(0xBB, 255, Bytes<120>), "255");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[17]) == _IOWR(0xBB, 120, Bytes<8>), "120");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[18]) == _IOW(0xBB, 250, Bytes<72>), "250");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[19]) == _IOWR(0xBB, 251, Bytes<80>), "251");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[20]) == _IOWR(0xBB, 252, Bytes<168>), "252");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[21]) == _IOWR(0xBB, 253, Bytes<896>), "253");
static_assert(kvx3sim::RequestCode(kvx3sim::kRequests[22]) == _IOWR(0xBB, 254, Bytes<168>), "254");
// Pins the count, so that an entry added to the table fails here until it gets an assertion of its
// own.
static_assert(sizeof(kvx3sim::kRequests) / sizeof(kvx3sim::kRequests[0]) == 23, "all requests");

using OpenTest = SimBoardTest;

TEST_F(OpenTest, NodeNamesOpenBoardsOfTheFolder) {
    const int a = OpenBoard(0);
    // The directory in front of dev does not matter: this opens the same board 0 as the line
    // above, with a descriptor of its own.
    const int b = port().open("/some/other/root/dev/orvukvx30", 2);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    struct Case {
        // Near misses of the valid name: an absent board, an extra digit, no number, a letter for
        // the number, another device, and a path below the node. A lenient number parser would
        // take some of them for board 0.
        const char* path;
    } missing[] = {{"/dev/orvukvx31"}, {"/dev/orvukvx300"}, {"/dev/orvukvx3"}, {"/dev/orvukvx3x"},
                   {"/dev/other0"},   {"/dev/orvukvx30/x"}};
    for (const Case& c : missing) {
        errno = 0;
        EXPECT_EQ(port().open(c.path, 2), -1) << c.path;
        EXPECT_EQ(errno, ENOENT) << c.path;
    }
    // Failed opens are not counted: two of the eight attempts succeeded.
    EXPECT_EQ(board_->Opens(), 2u);
    EXPECT_EQ(port().close(a), 0);
    EXPECT_EQ(port().close(b), 0);
    EXPECT_EQ(board_->Closes(), 2u);
}

TEST_F(OpenTest, DescriptorsNotOpenedHereAreRefused) {
    uint32_t value = 0;
    const int fd = OpenBoard();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(port().close(fd), 0);
    EXPECT_EQ(Read(fd, 50, value), EBADF);
    // Descriptor 0 belongs to the process but did not come from port().open, so it is refused like
    // a closed one.
    EXPECT_EQ(Read(0, 50, value), EBADF);
    errno = 0;
    EXPECT_EQ(port().close(fd), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(port().mmap(nullptr, 0x10000, PROT_READ, MAP_SHARED, fd, 0x1000), MAP_FAILED);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(OpenTest, WithoutTheSettingNothingOpens) {
    ::unsetenv(kvx3sim::kSimulationSetting);
    // The board's files are still in place; without the setting the open answers as if there were
    // no device.
    errno = 0;
    EXPECT_EQ(OpenBoard(), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(OpenTest, FilesOfAnotherLayoutFailTheOpen) {
    // Opened with r+b to patch four bytes in place; a w mode would empty the file and test
    // something else.
    FILE* f = std::fopen((board_->Folder() + "/state").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const uint32_t otherVersion = 99;
    std::fseek(f, 8, SEEK_SET);
    std::fwrite(&otherVersion, 4, 1, f);
    std::fclose(f);
    board_.reset();
    errno = 0;
    EXPECT_EQ(OpenBoard(), -1);
    // EPROTO keeps a layout mismatch apart from the ENOENT of a missing board.
    EXPECT_EQ(errno, EPROTO);
}

TEST_F(OpenTest, ABoardMadeAgainIsSeenByTheNextOpen) {
    const int before = OpenBoard();
    ASSERT_GE(before, 0);
    ASSERT_EQ(Write(before, 100, 7), 0);
    // Replaces board 0 while a descriptor to the earlier one is still open. The new ID, read back
    // from register 50 below, proves that the second open reached the new files, and the 0 in
    // register 100 that the earlier 7 is gone.
    ASSERT_TRUE(kvx3sim::CreateBoard(folder_, 0, 0x10922403, kvx3sim::ClockMode::Stepped));
    const int after = OpenBoard();
    uint32_t value = 1;
    EXPECT_EQ(Read(after, 100, value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(Read(after, 50, value), 0);
    EXPECT_EQ(value, 0x10922403u);
    port().close(before);
    port().close(after);
}

TEST_F(OpenTest, OnlyKnownModelsAreMade) {
    std::string error;
    EXPECT_FALSE(kvx3sim::CreateBoard(folder_, 1, 0x12345678, kvx3sim::ClockMode::Stepped, &error));
    EXPECT_NE(error.find("unknown board ID"), std::string::npos);
    EXPECT_TRUE(kvx3sim::CreateBoard(folder_, 1, 0x1079840B, kvx3sim::ClockMode::Stepped));
}

using RegisterTest = OpenBoardTest;

TEST_F(RegisterTest, ResetValues) {
    // 10320 and 10321 hold the window lengths that WindowsMapTheBoardFiles maps: 0x10000 bytes of
    // registers and 0xF8000000 bytes of frame memory, which is 496 frames of 8 MiB.
    struct Case {
        uint32_t reg;
        uint32_t value;
    } cases[] = {{50, 0x10922400}, {54, 0x34333231}, {55, 0x38373635}, {0, 4},
                 {1, 0x00200000},  {10000, 0x04400000}, {10320, 0x10000}, {10321, 0xF8000000},
                 {10322, 0},       {10323, 0},          {10324, 0},       {10325, 0},
                 {100, 0},         {10184, 0},
                 // a programmed FPGA with the power-up design's stamps, and the PCI device ID
                 {17, 0x200},      {88, 0x20260115},    {89, 0x00093000}, {195, 0},
                 {10371, 0xEB20}};
    for (const Case& c : cases) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(Read(fd_, c.reg, value), 0) << c.reg;
        EXPECT_EQ(value, c.value) << c.reg;
    }
    EXPECT_EQ(board_->FrameBytes(), 8u << 20);
    uint32_t revision = 0;
    // Mask 0xFF00 with shift 8 reads the second byte alone, already moved down to bits 0-7.
    EXPECT_EQ(Read(fd_, 48, revision, 0xFF00, 8), 0);
    EXPECT_EQ(revision, 0x01u);
}

// Masked reads give (r & mask) >> shift; masked writes r = (r & ~mask) | ((v << shift) & mask).
// The register files are little-endian words by number: regs from 0, vregs from 10000.
TEST_F(RegisterTest, RegisterFilesHoldWordsByNumber) {
    // The last word in use of each file. Numbers from 10000 up live in vregs, whose 25536 bytes
    // are 6384 words, so 10000 + 6383 = 16383 is the highest register.
    ASSERT_EQ(Write(fd_, 9999, 0x01020304), 0);
    ASSERT_EQ(Write(fd_, 16383, 0xA0B0C0D0), 0);
    // A Python process maps the files without any simulator code, so the layout is checked as an
    // outside reader sees it.
    const std::string script = R"(
import mmap, struct, sys
folder = sys.argv[1]
with open(folder + "/regs", "rb") as f:
    regs = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
with open(folder + "/vregs", "rb") as f:
    vregs = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
word = lambda m, n: struct.unpack_from("<I", m, 4 * n)[0]
print(len(regs), len(vregs), hex(word(regs, 50)), hex(word(regs, 9999)),
      hex(word(vregs, 10000 - 10000)), hex(word(vregs, 10321 - 10000)), hex(word(vregs, 16383 - 10000)))
)";
    EXPECT_EQ(Python(script, board_->Folder()),
              "65536 25536 0x10922400 0x1020304 0x4400000 0xf8000000 0xa0b0c0d0\n");
}

TEST_F(RegisterTest, MasksAndShiftsFollowTheFormula) {
    // Besides plain fields, two rows have values that do not fit: 0xFF << 4 under mask 0xF0 keeps
    // only 0xF0, so the field reads 0xF, and 7 << 3 under mask 7 keeps nothing, so 0x87654321
    // becomes 0x87654320.
    struct Case {
        uint32_t start, value, mask, shift;
    } cases[] = {
        {0x00000000, 0xFFFFFFFF, 0xFFFFFFFF, 0},  {0x12345678, 0x5, 0x00000F00, 8},
        {0xFFFFFFFF, 0x0, 0x00300000, 20},        {0xA5A5A5A5, 0x3, 0xC0000000, 30},
        {0x00000000, 0x1, 0x80000000, 31},        {0x0000FFFF, 0xABCD, 0xFFFF0000, 16},
        {0x11111111, 0xFF, 0x000000F0, 4},        {0x87654321, 0x7, 0x00000007, 3},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Write(fd_, 300, c.start), 0);
        ASSERT_EQ(Write(fd_, 300, c.value, c.mask, c.shift), 0);
        const uint32_t expected = (c.start & ~c.mask) | ((c.value << c.shift) & c.mask);
        uint32_t whole = 0;
        uint32_t field = 0;
        ASSERT_EQ(Read(fd_, 300, whole), 0);
        ASSERT_EQ(Read(fd_, 300, field, c.mask, c.shift), 0);
        EXPECT_EQ(whole, expected) << std::hex << c.start << " " << c.mask;
        EXPECT_EQ(field, (expected & c.mask) >> c.shift) << std::hex << c.mask;
    }
}

TEST_F(RegisterTest, KindsOfRegisters) {
    uint32_t value = 0;
    // Read-only: the write succeeds and nothing changes.
    for (uint32_t reg : {50u, 10000u, 10320u, 10321u, 10325u}) {
        // Compares with the value found just before, so the check does not depend on the reset
        // values.
        uint32_t before = 0;
        ASSERT_EQ(Read(fd_, reg, before), 0);
        EXPECT_EQ(Write(fd_, reg, 0x5A5A5A5A), 0) << reg;
        EXPECT_EQ(Read(fd_, reg, value), 0);
        EXPECT_EQ(value, before) << reg;
    }
    // Virtual registers are read-write.
    EXPECT_EQ(Write(fd_, 10643, 0x00030002), 0);
    EXPECT_EQ(Read(fd_, 10643, value), 0);
    EXPECT_EQ(value, 0x00030002u);
    // Unknown numbers fail; shift 32 is refused for reads and writes.
    for (uint32_t reg : {16384u, 0x40002u, 0xFFFFFFFFu}) {
        // 16384 is the first number past the last register, 16383.
        EXPECT_EQ(Read(fd_, reg, value), EINVAL) << reg;
        EXPECT_EQ(Write(fd_, reg, 1), EINVAL) << reg;
    }
    // Shifting a 32-bit value by 32 is undefined in C++, so the request has to be refused before
    // the formula is applied; 31, tried last, is the largest shift allowed.
    EXPECT_EQ(Read(fd_, 300, value, 0xFFFFFFFF, 32), EINVAL);
    EXPECT_EQ(Write(fd_, 300, 1, 0xFFFFFFFF, 32), EINVAL);
    EXPECT_EQ(Read(fd_, 300, value, 0x80000000, 31), 0);
}

TEST_F(RegisterTest, WrongTypeNumberDirectionOrSizeIsNotARequest) {
    RegisterRecord r{50, 0, 0xFFFFFFFF, 0};
    // Each code but the final 0 differs from a valid one in a single part: type, number,
    // direction, size, then direction again. All must give ENOTTY although the record itself is
    // usable.
    const unsigned long wrong[] = {_IOWR(0xBC, 49, RegisterRecord), _IOWR(0xBB, 47, RegisterRecord),
                                   _IOW(0xBB, 49, RegisterRecord), _IOWR(0xBB, 49, uint64_t),
                                   _IOR(0xBB, 48, RegisterRecord), 0};
    for (unsigned long code : wrong)
        EXPECT_EQ(Request(fd_, code, &r), ENOTTY) << std::hex << code;
    // With a valid code and a bad record address the answer changes to EFAULT. Address 16 shows
    // that more than null is caught, and that the caller gets an error instead of a crash.
    EXPECT_EQ(Request(fd_, kReadRegister, nullptr), EFAULT);
    EXPECT_EQ(Request(fd_, kReadRegister, reinterpret_cast<void*>(16)), EFAULT);
}

TEST_F(RegisterTest, ControlSideSeesDriverSideAndBack) {
    ASSERT_EQ(Write(fd_, 200, 0xCAFE), 0);
    uint32_t value = 0;
    ASSERT_TRUE(board_->Peek(200, value));
    EXPECT_EQ(value, 0xCAFEu);
    ASSERT_TRUE(board_->Poke(10321, 0));  // board-side stores reach read-only registers
    ASSERT_EQ(Read(fd_, 10321, value), 0);
    EXPECT_EQ(value, 0u);
    // 20000 lies past the last register, which the control side cannot reach either.
    EXPECT_FALSE(board_->Poke(20000, 1));
}

TEST_F(RegisterTest, WindowsMapTheBoardFiles) {
    void* regs = port().mmap(nullptr, 0x10000, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0x1000);
    ASSERT_NE(regs, MAP_FAILED);
    // The window is an array of words indexed by register number, so register 50 sits at byte 200.
    EXPECT_EQ(static_cast<uint32_t*>(regs)[50], 0x10922400u);
    static_cast<uint32_t*>(regs)[400] = 0x1234;  // the window bypasses hooks
    uint32_t value = 0;
    EXPECT_EQ(Read(fd_, 400, value), 0);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(port().munmap(regs, 0x10000), 0);

    void* frames = port().mmap(nullptr, 0xF8000000, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    ASSERT_NE(frames, MAP_FAILED);
    // Byte 5 of frame 3, counting frames of 0x800000 bytes from 0. ReadMemory below uses the same
    // address, so window offsets equal card addresses.
    static_cast<uint8_t*>(frames)[0x800000 * 3 + 5] = 0x42;
    uint8_t byte = 0;
    ASSERT_TRUE(board_->ReadMemory(0x800000 * 3 + 5, &byte, 1));
    EXPECT_EQ(byte, 0x42);
    EXPECT_EQ(port().munmap(frames, 0xF8000000), 0);

    // A length other than the size, windows not offered, offsets without a window.
    errno = 0;
    EXPECT_EQ(port().mmap(nullptr, 0x1000, PROT_READ, MAP_SHARED, fd_, 0x1000), MAP_FAILED);
    EXPECT_EQ(errno, EINVAL);
    // These offsets do name windows, but the registers giving their sizes are 0 after reset, hence
    // ENODEV. Offset 0x3000 further down names no window at all and gives EINVAL.
    for (off_t offset : {0x2000, 0x4000, 0x8000}) {
        errno = 0;
        EXPECT_EQ(port().mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd_, offset), MAP_FAILED);
        EXPECT_EQ(errno, ENODEV) << offset;
    }
    EXPECT_EQ(port().mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd_, 0x3000), MAP_FAILED);
    EXPECT_EQ(errno, EINVAL);
    // With its size register at 0 the frame window is no longer offered, although it could be
    // mapped a moment ago.
    ASSERT_TRUE(board_->Poke(10321, 0));
    EXPECT_EQ(port().mmap(nullptr, 0xF8000000, PROT_READ, MAP_SHARED, fd_, 0), MAP_FAILED);
    EXPECT_EQ(errno, ENODEV);
}

TEST_F(RegisterTest, OfferedBarWindowsAreMadeOnFirstMap) {
    // 10325 gives the length of the window at offset 0x8000, and a nonzero value is what offers
    // it.
    ASSERT_TRUE(board_->Poke(10325, 0x2000));
    void* bar2 = port().mmap(nullptr, 0x2000, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0x8000);
    ASSERT_NE(bar2, MAP_FAILED);
    // Touching the page matters: a mapping over a file that was too short would succeed and then
    // fault on access.
    static_cast<uint32_t*>(bar2)[1] = 9;
    EXPECT_EQ(port().munmap(bar2, 0x2000), 0);
    ASSERT_TRUE(board_->Poke(10323, 2));  // two driver buffers of one frame each
    // The length must match the buffers exactly: 2 x 8 MiB = 16 << 20.
    void* buffers = port().mmap(nullptr, 16u << 20, PROT_READ, MAP_SHARED, fd_, 0x2000);
    ASSERT_NE(buffers, MAP_FAILED);
    EXPECT_EQ(port().munmap(buffers, 16u << 20), 0);
}

// Bits the firmware owns: driver writes of all ones or all zeros leave them; the board sets them.
TEST_F(RegisterTest, ReadOnlyBitsSurviveDriverWrites) {
    struct Case {
        uint32_t reg, readOnly;
    };
    const Case cases[] = {{9, 0x0C000000},   {17, 0x00000200}, {48, 0x0000FF20},    {63, 0x00000003},
                          {67, 0x00000001},  {88, 0xFFFFFFFF}, {89, 0xFFFFFFFF},    {119, 0xFFFFFFFF},
                          {195, 0xFFFFFFFF}, {10371, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        // The board stores a mixed pattern in the firmware's bits, so that in a wide field both
        // ones and zeros are at stake. For register 9 this is 0xA5A5A5A5 & 0x0C000000 =
        // 0x04000000: bit 26 must survive the write of zeros, and bit 27 must stay clear under the
        // write of ones.
        ASSERT_TRUE(board_->Poke(c.reg, 0xA5A5A5A5 & c.readOnly)) << c.reg;
        uint32_t value = 0;
        ASSERT_EQ(Write(fd_, c.reg, 0xFFFFFFFF), 0) << c.reg;
        ASSERT_EQ(Read(fd_, c.reg, value), 0);
        EXPECT_EQ(value & c.readOnly, 0xA5A5A5A5 & c.readOnly) << c.reg;
        // The remaining bits must take the write. 0x70FF00DF leaves out 0x8F00FF20, which is what
        // register 48 does not store from the driver: its read-only 0xFF20 and the reference
        // status in bits 24-27 and 31. For a fully read-only register both sides are 0.
        EXPECT_EQ(value & ~c.readOnly & 0x70FF00DF, ~c.readOnly & 0x70FF00DF) << c.reg;
        ASSERT_EQ(Write(fd_, c.reg, 0), 0);
        ASSERT_EQ(Read(fd_, c.reg, value), 0);
        EXPECT_EQ(value & c.readOnly, 0xA5A5A5A5 & c.readOnly) << c.reg;
    }
}

// The mailbox lock: driver reads of 10459-10461 ask, give back and break it; the holder's
// process id stands in 10459, which board-side reads show and driver writes leave alone.
TEST_F(RegisterTest, MailboxLockAnswersDriverReadsOnly) {
    const uint32_t self = static_cast<uint32_t>(::getpid());
    uint32_t value = 0, holder = 0;
    // The read itself takes the lock, and 1 means it was granted. Reading this register for
    // information from the driver side therefore changes state.
    ASSERT_EQ(Read(fd_, 10459, value), 0);
    EXPECT_EQ(value, 1u);
    // The write reports success, yet the holder stays.
    ASSERT_EQ(Write(fd_, 10459, 0), 0);
    ASSERT_TRUE(board_->Peek(10459, holder));
    EXPECT_EQ(holder, self);
    ASSERT_TRUE(board_->Peek(10460, value));  // the board looks, the lock stays
    ASSERT_TRUE(board_->Peek(10459, holder));
    EXPECT_EQ(holder, self);
    // The same register as the Peek above, but a driver read gives the lock back: 1 when it was
    // held, 0 the second time, when there is nothing left to release.
    ASSERT_EQ(Read(fd_, 10460, value), 0);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(Read(fd_, 10460, value), 0);
    EXPECT_EQ(value, 0u);
    ASSERT_TRUE(board_->Peek(10459, holder));
    EXPECT_EQ(holder, 0u);
}

TEST_F(RegisterTest, ReferenceStatusMirrorsTheSelectAndTheSignal) {
    uint32_t value = 0;
    // Reference select (register 0 bits 10-12) -> register 48 bits 24-27 and lock bit 31.
    struct Case {
        uint32_t source;
        bool input1, reference;
        uint32_t expected;
    };
    // Source 3 shows lock with no signal at all, 1 follows input 1, and 0 follows the reference
    // input. Source 2 stays unlocked although input 1 has a signal. With source 1 and a signal on
    // input 1 the result is 1 << 24 | 1 << 31 = 0x81000000.
    const Case cases[] = {
        {3, false, false, 0x83000000}, {1, false, false, 0x01000000}, {1, true, false, 0x81000000},
        {2, true, false, 0x02000000},  {0, false, true, 0x80000000},  {0, true, false, 0x00000000},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Write(fd_, 0, c.source, 0x1C00, 10), 0);
        kvx3sim::InputSignal in{};
        in.present = c.input1;
        in.format = 3;
        ASSERT_TRUE(board_->SetInput(0, in));
        in.present = c.reference;
        ASSERT_TRUE(board_->SetInput(kvx3sim::kReferenceSignal, in));
        ASSERT_EQ(Read(fd_, 48, value), 0);
        EXPECT_EQ(value & 0x8F000000, c.expected) << c.source;
        ASSERT_EQ(Write(fd_, 48, 0), 0);  // a write does not clear them
        ASSERT_EQ(Read(fd_, 48, value), 0);
        EXPECT_EQ(value & 0x8F000000, c.expected) << c.source;
    }
}

TEST_F(RegisterTest, MultiRasterBitsFollowTheControlAndTheModel) {
    uint32_t value = 0;
    // Bit 20 of the control register shows up as bit 24 in each of 5952-5955, even right after a
    // driver writes 0 to them.
    ASSERT_EQ(Write(fd_, 5956, 0x00100000), 0);
    for (uint32_t reg = 5952; reg <= 5955; ++reg) {
        ASSERT_EQ(Write(fd_, reg, 0), 0);
        ASSERT_EQ(Read(fd_, reg, value), 0);
        EXPECT_EQ(value, 0x01000000u) << reg;
    }
    ASSERT_EQ(Write(fd_, 5956, 0), 0);
    // With the control off, bit 24 of the written value is dropped and the low bits are kept, so
    // 0x01000003 reads back as 3.
    ASSERT_EQ(Write(fd_, 5953, 0x01000003), 0);
    ASSERT_EQ(Read(fd_, 5953, value), 0);
    EXPECT_EQ(value, 3u);
    ASSERT_EQ(Read(fd_, 5959, value), 0);
    EXPECT_EQ(value, 1u);  // the 3D-LUT model
    ASSERT_EQ(Write(fd_, 5959, 0), 0);
    ASSERT_EQ(Read(fd_, 5959, value), 0);
    EXPECT_EQ(value, 1u);
    for (const auto& [model, expected] : {std::pair<uint32_t, uint32_t>{0x10922499, 1}, {0x10798404, 1},
                                          {0x10922401, 0}, {0x1079840B, 0}}) {
        // Board 1 is made anew for each model and opened afterwards, as a descriptor from before
        // would belong to the earlier files. Board 0 of the fixture is left alone.
        ASSERT_TRUE(kvx3sim::CreateBoard(folder_, 1, model, kvx3sim::ClockMode::Stepped));
        const int fd = OpenBoard(1);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Read(fd, 5959, value), 0);
        EXPECT_EQ(value, expected) << std::hex << model;
        port().close(fd);
    }
}

// Input payload identifiers: the registers hold the word's bytes reversed; 232 shows which are valid.
TEST_F(RegisterTest, InputVPIDWordsAndValidBits) {
    kvx3sim::InputSignal in{};
    in.present = 1;
    in.format = 110;  // 1080p 60
    in.vpidA = 0x89C80A01;
    in.vpidB = 0x89C80A41;
    ASSERT_TRUE(board_->SetInput(0, in));
    // The same record goes to input 2 with a zero second word, which must count as not valid.
    in.vpidB = 0;
    in.vpidA = 0x85C90100;
    ASSERT_TRUE(board_->SetInput(1, in));
    uint32_t value = 0;
    // 188 and 189 are input 1's two words, 238 and 239 those of input 2. The bytes 89 C8 0A 01
    // come back as 01 0A C8 89.
    const std::pair<uint32_t, uint32_t> words[] = {
        {188, 0x010AC889}, {189, 0x410AC889}, {238, 0x0001C985}, {239, 0}};
    for (const auto& [reg, expected] : words) {
        ASSERT_EQ(Read(fd_, reg, value), 0);
        EXPECT_EQ(value, expected) << reg;
    }
    // Each input has a byte here: bit 0 for 3G, bits 4 and 5 for a valid A and B. Input 1 gives
    // 0x31 and input 2, without B, 0x11.
    ASSERT_EQ(Read(fd_, 232, value), 0);
    EXPECT_EQ(value & 0x3131, 0x1131u);  // input 1: 3G, A, B valid; input 2: 3G, A valid
    // Without a signal the registers hold what was written, and nothing is valid.
    in = kvx3sim::InputSignal{};
    ASSERT_TRUE(board_->SetInput(0, in));
    ASSERT_TRUE(board_->SetInput(1, in));
    ASSERT_EQ(Write(fd_, 188, 0x12345678), 0);
    ASSERT_EQ(Read(fd_, 188, value), 0);
    EXPECT_EQ(value, 0x12345678u);
    ASSERT_EQ(Read(fd_, 232, value), 0);
    EXPECT_EQ(value & 0x3131, 0u);
}

// Raw fields of an input land in 22 and 232 at their documented bits.
TEST_F(RegisterTest, RawInputFieldsArePackedIntoTheStatusRegisters) {
    struct Case {
        const char* what;
        uint32_t input, codes, flags;
        uint32_t status22, status232;
    };
    using namespace kvx3sim;
    // The low byte of codes is the rate, the next the geometry. In 22 each input has a byte with
    // the rate's low three bits, the geometry's low three from bit 4, and progressive in bit 7;
    // the fourth bits go to the top of the word. Rate 8 on input 1 thus leaves 0 in the low bits
    // and sets bit 28, and geometry 9 on input 2 gives 1 in its field plus bit 31.
    const Case cases[] = {
        {"1080i 59.94 input 1", 0, 0x0402, 0, 0x00000042, 0},
        {"1080p 50 3G input 1", 0, 0x0408, kInputProgressive | kInput3G, 0x100000C0, 0x00000001},
        {"level B input 2", 1, 0x0402, kInput3G | kInput3Gb, 0x00004200, 0x00000300},
        {"geometry 9 input 2", 1, 0x0907, kInputProgressive, 0x80009700, 0},
        {"6G, VPID A input 1", 0, 0x0405, kInput6G | kInputVPIDValidA, 0x00000045, 0x00000050},
        {"12G, VPID A+B, TSI fail input 2", 1, 0x040A, kInput12G | kInputVPIDValidA | kInputVPIDValidB |
                                                           kInputTsiSyncFail,
         0x20004200, 0x0002B000},
    };
    for (const Case& c : cases) {
        // Both inputs share these registers and whole words are compared, so a signal left over
        // from the previous case would spoil the result.
        for (uint32_t i = 0; i < 2; ++i)
            ASSERT_TRUE(board_->SetInput(i, InputSignal{}));
        InputSignal in{};
        in.present = 1;
        // Makes codes and flags count instead of format, which stays 0 here.
        in.raw = 1;
        in.codes = c.codes;
        in.flags = c.flags;
        ASSERT_TRUE(board_->SetInput(c.input, in));
        uint32_t value = 0;
        ASSERT_EQ(Read(fd_, 22, value), 0);
        EXPECT_EQ(value, c.status22) << c.what;
        ASSERT_EQ(Read(fd_, 232, value), 0);
        EXPECT_EQ(value, c.status232) << c.what;
    }
    // The writable level-conversion bit (b+2) is left to the driver.
    uint32_t value = 0;
    // Bit 2 belongs to input 1 and bit 10 to input 2.
    ASSERT_EQ(Write(fd_, 232, 0x404), 0);
    ASSERT_EQ(Read(fd_, 232, value), 0);
    EXPECT_EQ(value & 0x404, 0x404u);
}

// The reference shows in 22 bits 16-23 (rate, geometry, progressive), from raw fields or a format.
TEST_F(RegisterTest, ReferenceSignalInRegister22) {
    kvx3sim::InputSignal ref{};
    ref.present = 1;
    ref.format = 10;  // 1080p 25
    ASSERT_TRUE(board_->SetInput(kvx3sim::kReferenceSignal, ref));
    uint32_t value = 0;
    ASSERT_EQ(Read(fd_, 22, value), 0);
    // Rate 5, geometry 4 in bits 4-6 and progressive in bit 7 make 0xC5, placed at bit 16.
    EXPECT_EQ(value, 0x00C50000u);
    ref.raw = 1;
    // Unlike the inputs, the reference keeps all four rate bits together: rate 12 and geometry 2
    // give 0x2C. format is still 10 here, so the result also shows that raw takes precedence.
    ref.codes = 0x020C;  // rate 12 (119.88), 625 lines
    ref.flags = 0;
    ASSERT_TRUE(board_->SetInput(kvx3sim::kReferenceSignal, ref));
    ASSERT_EQ(Read(fd_, 22, value), 0);
    EXPECT_EQ(value, 0x002C0000u);
    ASSERT_TRUE(board_->SetInput(kvx3sim::kReferenceSignal, kvx3sim::InputSignal{}));
    ASSERT_EQ(Read(fd_, 22, value), 0);
    EXPECT_EQ(value, 0u);
}

}  // namespace
}  // namespace simtest
