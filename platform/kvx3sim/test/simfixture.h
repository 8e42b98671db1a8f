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
    uint32_t shift;
};
static_assert(sizeof(RegisterRecord) == 16, "register record");

constexpr unsigned long kReadRegister = _IOWR(0xBB, 49, RegisterRecord);
constexpr unsigned long kWriteRegister = _IOW(0xBB, 48, RegisterRecord);

using kvx3sim::PutU32;
using kvx3sim::PutU64;
using kvx3sim::U32At;
using kvx3sim::U64At;

class SimBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvx3sim-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ::setenv(kvx3sim::kSimulationSetting, folder_.c_str(), 1);
        std::string error;
        ASSERT_TRUE(kvx3sim::CreateBoard(folder_, 0, 0x10922400, Mode(), &error)) << error;
        board_ = kvx3sim::Board::Open(folder_, 0, &error);
        ASSERT_TRUE(board_) << error;
    }

    void TearDown() override {
        board_.reset();
        ::unsetenv(kvx3sim::kSimulationSetting);
        const std::string command = "rm -rf '" + folder_ + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << folder_;
    }

    virtual kvx3sim::ClockMode Mode() const { return kvx3sim::ClockMode::Stepped; }

    const KVX3SyscallPort& port() const { return KVX3SimulatedSyscallPort(); }

    int OpenBoard(unsigned index = 0) {
        return port().open(("/dev/orvukvx3" + std::to_string(index)).c_str(), 2);
    }

    // errno of a failed request, 0 on success.
    int Request(int fd, unsigned long code, void* record) {
        errno = 0;
        return port().ioctl(fd, code, record) == 0 ? 0 : errno;
    }

    int Read(int fd, uint32_t reg, uint32_t& value, uint32_t mask = 0xFFFFFFFF, uint32_t shift = 0) {
        RegisterRecord r{reg, 0xDEADBEEF, mask, shift};
        const int rc = Request(fd, kReadRegister, &r);
        value = r.value;
        return rc;
    }

    int Write(int fd, uint32_t reg, uint32_t value, uint32_t mask = 0xFFFFFFFF, uint32_t shift = 0) {
        RegisterRecord r{reg, value, mask, shift};
        return Request(fd, kWriteRegister, &r);
    }

    std::string folder_;
    std::unique_ptr<kvx3sim::Board> board_;
};

}  // namespace simtest
