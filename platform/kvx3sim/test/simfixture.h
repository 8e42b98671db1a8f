// A fresh simulation folder with board 0 per test, and raw driver records built at their
// documented byte offsets.
#pragma once

#include <gtest/gtest.h>
#include <linux/ioctl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "kvx3sim/kvx3sim.h"
#include "kvx3syscallport.h"
#include "records.h"

namespace simtest {

// Request codes of the kernel driver, from the Linux macros.
struct RegisterRecord {
    uint32_t reg;
    uint32_t value;
    uint32_t mask;
    // Callers give the mask in register position and the value unshifted: value 1 with mask
    // 0x80000000 and shift 31 is meant for bit 31.
    uint32_t shift;
};
// The record's size is encoded in kReadRegister and kWriteRegister, so padding or an extra field
// would change both request codes.
static_assert(sizeof(RegisterRecord) == 16, "register record");

// N becomes part of each request code built from a Record. The initializer zeroes the bytes, so a
// field that a test does not set goes out as 0.
template <size_t N>
struct Record {
    uint8_t b[N] = {};
    uint8_t* data() { return b; }
};
using DmaRecord = Record<48>;
using SegmentRecord = Record<56>;
using InterruptRecord = Record<12>;

// The macro packs direction, type, number and the record's size into one value; on x86 this one is
// 0xC010BB31: read and write, 16 bytes, 0xBB, 49.
constexpr unsigned long kReadRegister = _IOWR(0xBB, 49, RegisterRecord);
constexpr unsigned long kWriteRegister = _IOW(0xBB, 48, RegisterRecord);
constexpr unsigned long kDmaReadFrame = _IOW(0xBB, 146, DmaRecord);
constexpr unsigned long kDmaWriteFrame = _IOW(0xBB, 147, DmaRecord);
constexpr unsigned long kDmaRead = _IOW(0xBB, 175, DmaRecord);
constexpr unsigned long kDmaWrite = _IOW(0xBB, 176, DmaRecord);
constexpr unsigned long kDmaReadSegment = _IOW(0xBB, 177, SegmentRecord);
constexpr unsigned long kDmaWriteSegment = _IOW(0xBB, 178, SegmentRecord);
constexpr unsigned long kDmaWriteFrameSegment = _IOW(0xBB, 149, SegmentRecord);
constexpr unsigned long kPeerToPeer = _IOW(0xBB, 179, Record<64>);
// Count() and Wait() read bytes 8 to 11 back from the record although these two codes are _IOW.
// The direction bits are part of the code, so _IOWR would make a different request.
constexpr unsigned long kInterruptControl = _IOW(0xBB, 220, InterruptRecord);
constexpr unsigned long kWaitForInterrupt = _IOW(0xBB, 221, InterruptRecord);
constexpr unsigned long kDebugMessages = _IOW(0xBB, 230, InterruptRecord);
// _IO encodes a size of 0, so no record type belongs to this code.
constexpr unsigned long kSetupBoard = _IO(0xBB, 231);
constexpr unsigned long kMessage = _IOWR(0xBB, 255, Record<120>);
constexpr unsigned long kHevcMessage = _IOWR(0xBB, 120, uint64_t);
constexpr unsigned long kAutoCirculateControl = _IOW(0xBB, 250, Record<72>);
constexpr unsigned long kAutoCirculateStatus = _IOWR(0xBB, 251, Record<80>);
constexpr unsigned long kAutoCirculateFrameStamp = _IOWR(0xBB, 252, Record<168>);
constexpr unsigned long kAutoCirculateTransfer = _IOWR(0xBB, 253, Record<896>);

using kvx3sim::PutU32;
using kvx3sim::PutU64;
using kvx3sim::U32At;
using kvx3sim::U64At;

class SimBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/kvx3sim-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ::setenv(kvx3sim::kSimulationSetting, folder_.c_str(), 1);
        std::string error;
        // Mode() is virtual and is called here rather than in a constructor, so a derived
        // fixture's override takes effect.
        ASSERT_TRUE(kvx3sim::CreateBoard(folder_, 0, 0x10922400, Mode(), &error)) << error;
        board_ = kvx3sim::Board::Open(folder_, 0, &error);
        ASSERT_TRUE(board_) << error;
    }

    void TearDown() override {
        // The handle is released before the folder it was opened on is deleted. Descriptors a test
        // opened itself are not tracked here; the test closes them.
        board_.reset();
        ::unsetenv(kvx3sim::kSimulationSetting);
        const std::string command = "rm -rf '" + folder_ + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << folder_;
    }

    virtual kvx3sim::ClockMode Mode() const { return kvx3sim::ClockMode::Stepped; }

    const KVX3SyscallPort& port() const { return KVX3SimulatedSyscallPort(); }

    int OpenBoard(unsigned index = 0) {
        // The flag 2 is O_RDWR on Linux; index 1 opens "/dev/orvukvx31".
        return port().open(("/dev/orvukvx3" + std::to_string(index)).c_str(), 2);
    }

    // errno of a failed request, 0 on success.
    int Request(int fd, unsigned long code, void* record) {
        // Cleared so that a code left by an earlier call is not taken for this request's error.
        errno = 0;
        return port().ioctl(fd, code, record) == 0 ? 0 : errno;
    }

    int Read(int fd, uint32_t reg, uint32_t& value, uint32_t mask = 0xFFFFFFFF, uint32_t shift = 0) {
        // The preset value shows up in the result if the request leaves the record untouched,
        // where 0 could pass for a real reading. The caller's value is overwritten even when the
        // request fails.
        RegisterRecord r{reg, 0xDEADBEEF, mask, shift};
        const int rc = Request(fd, kReadRegister, &r);
        value = r.value;
        return rc;
    }

    int Write(int fd, uint32_t reg, uint32_t value, uint32_t mask = 0xFFFFFFFF, uint32_t shift = 0) {
        RegisterRecord r{reg, value, mask, shift};
        return Request(fd, kWriteRegister, &r);
    }

    // A DMA record: frame @8, host @16, source offset @24, destination offset @28, count @32;
    // with segments, segment count @40, host pitch @44, card pitch @48.
    static SegmentRecord Dma(uint32_t frame, const void* host, uint32_t source, uint32_t destination,
                             uint32_t count, uint32_t segments = 0, uint32_t hostPitch = 0,
                             uint32_t cardPitch = 0) {
        // Starts all zero, so bytes 4-7, 12-15, 36-39 and 52-55, which nothing below sets, stay 0.
        SegmentRecord r;
        PutU32(r.b, 0, 1);
        PutU32(r.b, 8, frame);
        // Only the address is stored, so the host buffer must outlive the request that uses this
        // record.
        PutU64(r.b, 16, reinterpret_cast<uintptr_t>(host));
        PutU32(r.b, 24, source);
        PutU32(r.b, 28, destination);
        PutU32(r.b, 32, count);
        PutU32(r.b, 40, segments);
        PutU32(r.b, 44, hostPitch);
        PutU32(r.b, 48, cardPitch);
        return r;
    }

    // {kind, time-out, result}; the result, or -errno.
    int Wait(int fd, uint32_t kind, uint32_t timeoutMs) {
        InterruptRecord r;
        PutU32(r.b, 0, kind);
        PutU32(r.b, 4, timeoutMs);
        const int rc = Request(fd, kWaitForInterrupt, &r);
        // Errors come back negative, so a result is told from an error only while it is below
        // 0x80000000.
        return rc ? -rc : static_cast<int>(U32At(r.b, 8));
    }

    // The count of an interrupt kind, or -errno.
    int64_t Count(int fd, uint32_t kind) {
        InterruptRecord r;
        PutU32(r.b, 0, 12);
        // The same word carries the kind in and the count out.
        PutU32(r.b, 8, kind);
        const int rc = Request(fd, kInterruptControl, &r);
        // Widened to 64 bits so that a count of 0xFFFFFFFF stays 4294967295 and cannot be confused
        // with a negative errno.
        return rc ? -rc : int64_t{U32At(r.b, 8)};
    }

    // Runs Debian's python3 on a script with arguments; its standard output.
    std::string Python(const std::string& script, const std::string& args) const {
        // Each call overwrites the same script, which goes away with the folder in TearDown().
        const std::string path = folder_ + "/check.py";
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f)
            return "cannot write script";
        std::fputs(script.c_str(), f);
        std::fclose(f);
        // The arguments reach the shell as they are, so the caller must quote spaces and special
        // characters.
        return Run(std::string(ORVU_TEST_PYTHON) + " " + path + " " + args);
    }

    static std::string Run(const std::string& command) {
        std::string out;
        // The redirection binds to the last command only: for "a; b" the error output of a is not
        // captured. The exit status is dropped too, so callers judge by the text.
        FILE* p = ::popen((command + " 2>&1").c_str(), "r");
        if (!p)
            return "cannot run " + command;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
        return out;
    }

    std::string folder_;
    std::unique_ptr<kvx3sim::Board> board_;
};

// The same with board 0 opened through the port as `fd_`.
class OpenBoardTest : public SimBoardTest {
protected:
    void SetUp() override {
        // The base goes first, since it makes the board and sets the environment variable before
        // the port opens the device.
        SimBoardTest::SetUp();
        fd_ = OpenBoard();
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        // Closed while the board's folder still exists; the base then deletes it.
        port().close(fd_);
        SimBoardTest::TearDown();
    }
    int fd_ = -1;
};

}  // namespace simtest
