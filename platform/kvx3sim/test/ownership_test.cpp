// Stream ownership across real processes, masked writes from two processes at once, and
// the robust board lock.
#include <signal.h>
#include <sys/wait.h>

#include "boardfiles.h"
#include "simfixture.h"

namespace simtest {
namespace {

// Drives one simulated board from separate processes to check who may hold its ownership
// registers, that writes to different bits of one register never undo each other, and that the
// board lock outlives its holder's death. The parent works through fd_ from the fixture, while
// each forked child opens or attaches to the same board files by itself. A child reports only
// through its exit code, which Reap collects, and leaves with _exit so that it runs none of the
// cleanup it inherited from the parent.
constexpr uint32_t kPid = 10184, kCode = 10185, kRelease = 10186, kForcePid = 10187,
                   kForceCode = 10188, kAddReference = 10326, kDropReference = 10327;

class OwnershipTest : public OpenBoardTest {
protected:

    // The filler start value keeps a failed read from passing for a cleared register.
    uint32_t Get(uint32_t reg) {
        uint32_t value = 0xEEEEEEEE;
        EXPECT_EQ(Read(fd_, reg, value), 0) << reg;
        return value;
    }

    // Waits for the child and returns its exit code (-1 when it did not exit).
    static int Reap(pid_t child) {
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

};

TEST_F(OwnershipTest, AnotherLiveOwnerRefusesTheCodeUntilReleased) {
    // ready carries one byte from child to parent, done one byte back.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = OpenBoard();
        char byte = 'a';
        const bool acquired = fd >= 0 && Write(fd, kCode, 0x4C554D4F) == 0 &&
                              Write(fd, kPid, static_cast<uint32_t>(::getpid())) == 0;
        // The byte goes out even when acquiring failed, so the parent never blocks on ready; the
        // failure shows later as exit code 1.
        if (::write(ready[1], &byte, 1) != 1 || ::read(done[0], &byte, 1) != 1)
            ::_exit(3);
        ::_exit(acquired ? 0 : 1);  // stays until the parent is done
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(Get(kPid), static_cast<uint32_t>(child));
    EXPECT_EQ(Get(kCode), 0x4C554D4Fu);
    EXPECT_EQ(Write(fd_, kCode, 0x41424344), EBUSY);
    // A release naming the wrong process still returns 0, so only the read that follows shows that
    // the owner stayed.
    EXPECT_EQ(Write(fd_, kRelease, static_cast<uint32_t>(::getpid())), 0);  // not the owner
    EXPECT_EQ(Get(kPid), static_cast<uint32_t>(child));
    // The child waits for this byte; without it Reap would block forever.
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    EXPECT_EQ(Reap(child), 0);
    // The owner is gone; releasing it frees the board for this process.
    EXPECT_EQ(Write(fd_, kRelease, static_cast<uint32_t>(child)), 0);
    EXPECT_EQ(Get(kPid), 0u);
    EXPECT_EQ(Write(fd_, kCode, 0x41424344), 0);
    EXPECT_EQ(Write(fd_, kPid, static_cast<uint32_t>(::getpid())), 0);
    EXPECT_EQ(Write(fd_, kCode, 0x41424345), 0);  // the owner itself may
    for (int* p : {ready, done}) {
        ::close(p[0]);
        ::close(p[1]);
    }
}

TEST_F(OwnershipTest, ForcedOwnerAndReferenceCounts) {
    // No process check applies here: the values land in kPid and kCode, and kForcePid itself reads
    // 0.
    ASSERT_EQ(Write(fd_, kForcePid, 4242), 0);
    ASSERT_EQ(Write(fd_, kForceCode, 0x11), 0);
    EXPECT_EQ(Get(kPid), 4242u);
    EXPECT_EQ(Get(kCode), 0x11u);
    EXPECT_EQ(Get(kForcePid), 0u);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Write(fd_, kAddReference, 1), 0);
    EXPECT_EQ(Get(kAddReference), 3u);
    ASSERT_EQ(Write(fd_, kDropReference, 1), 0);
    EXPECT_EQ(Get(kAddReference), 2u);
    ASSERT_EQ(Write(fd_, kAddReference, 0), 0);
    EXPECT_EQ(Get(kAddReference), 0u);
    ASSERT_EQ(Write(fd_, kDropReference, 1), 0);  // not below 0
    EXPECT_EQ(Get(kAddReference), 0u);
    EXPECT_EQ(Write(fd_, kAddReference, 2), EINVAL);
    // Raises the count to 1 so that the release below has something to clear.
    ASSERT_EQ(Write(fd_, kAddReference, 1), 0);
    ASSERT_EQ(Write(fd_, kRelease, 4242), 0);  // releasing clears owner and count
    EXPECT_EQ(Get(kPid), 0u);
    EXPECT_EQ(Get(kCode), 0u);
    EXPECT_EQ(Get(kAddReference), 0u);
}

TEST_F(OwnershipTest, MaskedWritesFromTwoProcessesLoseNothing) {
    constexpr uint32_t kReg = 500, kRounds = 3000;
    pid_t children[2];
    for (uint32_t half = 0; half < 2; ++half) {
        children[half] = ::fork();
        ASSERT_GE(children[half], 0);
        if (children[half] == 0) {
            const int fd = OpenBoard();
            // Half 0 writes under mask 0x0000FFFF and half 1 under 0xFFFF0000. An update that was
            // not atomic could store back a stale copy of the other half.
            for (uint32_t round = 1; round <= kRounds; ++round)
                if (Write(fd, kReg, round, 0xFFFFu << (16 * half), 16 * half) != 0)
                    ::_exit(1);
            // Each round also sets one bit of its own in a second register.
            for (uint32_t bit = 0; bit < 16; ++bit)
                if (Write(fd, kReg + 1, 1, 1u << (bit + 16 * half), bit + 16 * half) != 0)
                    ::_exit(1);
            ::_exit(0);
        }
    }
    EXPECT_EQ(Reap(children[0]), 0);
    EXPECT_EQ(Reap(children[1]), 0);
    EXPECT_EQ(Get(kReg), (kRounds << 16) | kRounds);
    // Each bit is written just once, so a lost write stays visible as 0, while in the counter
    // register a later round would cover it.
    EXPECT_EQ(Get(kReg + 1), 0xFFFFFFFFu);
}

TEST_F(OwnershipTest, AHolderThatDiedLeavesTheLockUsable) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        auto files = kvx3sim::BoardFiles::Attach(folder_, 0, nullptr);
        if (!files)
            ::_exit(2);
        // Made with new and left by _exit, so no destructor runs and the process ends as the
        // holder.
        new kvx3sim::BoardLock(*files);  // never released
        ::_exit(0);
    }
    EXPECT_EQ(Reap(child), 0);
    EXPECT_EQ(Write(fd_, 300, 5), 0);
    EXPECT_EQ(Get(300), 5u);
}

}  // namespace
}  // namespace simtest
