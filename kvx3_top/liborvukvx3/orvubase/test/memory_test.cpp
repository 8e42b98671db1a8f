// Heap, aligned and named shared-memory blocks, and the reports of their misuse.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "debug_area.h"
#include "system/orvumemory.h"

namespace {

// Gives a test its own shared-memory name and removes the object before and after use. The process
// id separates parallel runs and the counter separates instances within one run. name has no
// leading slash, as AllocateShared is given it; object() adds the slash for the direct shm_open
// and shm_unlink calls.
struct SharedName
{
    SharedName()
        : name("orvu-test-mem-" + std::to_string(getpid()) + "-" + std::to_string(++counter))
    {
        shm_unlink(object().c_str());
    }
    ~SharedName() { shm_unlink(object().c_str()); }
    std::string object() const { return "/" + name; }
    // Returns the object's length in bytes, or -1 if it cannot be opened or examined.
    off_t objectSize() const
    {
        struct stat st;
        const int fd = shm_open(object().c_str(), O_RDONLY, 0);
        if (fd < 0)
            return -1;
        const int result = fstat(fd, &st);
        close(fd);
        return result == 0 ? st.st_size : -1;
    }
    static inline int counter = 0;
    std::string name;
};

} // namespace

using Memory = DebugAreaTest;

// Runs each wrong call from a table and expects a null answer plus exactly one new debug message
// with the listed text, severity 3 and unit 0.
TEST_F(Memory, MisuseIsReportedAndAnsweredWithNull)
{
    openWithActiveUnit(0);
    size_t size = 0;
    size_t someSize = 100;
    const struct
    {
        // The Free calls return nothing, so their lambdas return nullptr themselves to fit the
        // same null check as the allocations.
        std::function<void*()> call;
        const char* report;
    } cases[] = {
        {[] { return ORVUMemory::Allocate(0); }, "ORVUMemory::Allocate\t size is 0"},
        {[] { return ORVUMemory::AllocateAligned(0, 8); }, "ORVUMemory::AllocateAligned\tsize is 0"},
        {[] { return ORVUMemory::AllocateAligned(64, 3); },
         "ORVUMemory::AllocateAligned\tallocation failed size=64 alignment=3"},
        {[] { return ORVUMemory::AllocateShared(nullptr, "x"); },
         "ORVUMemory::AllocateShared  size is NULL"},
        {[&] { return ORVUMemory::AllocateShared(&size, "x"); },
         "ORVUMemory::AllocateShared  size is 0"},
        {[&] { return ORVUMemory::AllocateShared(&someSize, nullptr); },
         "ORVUMemory::AllocateShared  share name is NULL"},
        {[&] { return ORVUMemory::AllocateShared(&someSize, ""); },
         "ORVUMemory::AllocateShared  share name is empty"},
        {[] { ORVUMemory::Free(nullptr); return nullptr; }, "ORVUMemory::Free\t memory address is NULL"},
        {[] { ORVUMemory::FreeAligned(nullptr); return nullptr; },
         "ORVUMemory::FreeAligned\tmemory address is NULL"},
        {[] { int local; ORVUMemory::FreeShared(&local); return nullptr; },
         "ORVUMemory::FreeShared  memory not found"},
    };
    for (const auto& c : cases) {
        // Comparing with the number before the call catches both a missing report and a doubled
        // one.
        const uint64_t before = sequence();
        EXPECT_EQ(c.call(), nullptr) << c.report;
        ASSERT_EQ(sequence(), before + 1) << c.report;
        EXPECT_EQ(lastText(), c.report);
        int32_t severity = -1, unit = -1;
        ORVUDebug::GetMessageSeverity(sequence(), severity);
        ORVUDebug::GetMessageGroup(sequence(), unit);
        EXPECT_EQ(severity, 3);
        EXPECT_EQ(unit, 0);
    }
    // Refused calls must leave the caller's size as it was.
    EXPECT_EQ(someSize, 100u);
}

TEST(MemoryHeap, AlignedBlocksHonourTheAlignment)
{
    // 1000 is not a multiple of 64 or 4096, so the size need not be a multiple of the alignment.
    for (size_t alignment : {size_t(8), size_t(64), size_t(4096)}) {
        void* block = ORVUMemory::AllocateAligned(1000, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        ORVUMemory::FreeAligned(block);
    }
    void* block = ORVUMemory::Allocate(10);
    ASSERT_NE(block, nullptr);
    ORVUMemory::Free(block);
}

TEST(MemoryShared, BlockIsRoundedToPagesAndSharedWithinTheProcess)
{
    SharedName name;
    // With 4096-byte pages this needs 1149 pages, since 1148 pages hold 4702208 bytes. 1149 * 4096
    // is 4706304, which is written back to size.
    size_t size = 4704824;
    void* first = ORVUMemory::AllocateShared(&size, name.name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(size, 4706304u);
    EXPECT_EQ(name.objectSize(), 4706304);
    static_cast<char*>(first)[size - 1] = 'z'; // the whole rounded length is usable

    struct stat st;
    const int fd = shm_open(name.object().c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    fstat(fd, &st);
    close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0660u) << "owner and group only";

    // The name is already mapped in this process, so asking for 10 bytes yields the same address
    // and the full existing length.
    size_t other = 10;
    void* second = ORVUMemory::AllocateShared(&other, name.name.c_str());
    EXPECT_EQ(second, first);
    EXPECT_EQ(other, 4706304u);

    // Two allocations need two frees. The first one gives up one use, and the read after it would
    // crash if the block were already unmapped.
    ORVUMemory::FreeShared(first);
    EXPECT_EQ(static_cast<char*>(first)[size - 1], 'z'); // still mapped
    ORVUMemory::FreeShared(first);

    // The object outlives the mapping, content included.
    size_t again = 4096;
    // Asking for one page reports 4096 bytes back, while the object itself keeps its full length.
    char* reopened = static_cast<char*>(ORVUMemory::AllocateShared(&again, name.name.c_str()));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(again, 4096u);
    EXPECT_EQ(name.objectSize(), 4706304) << "a longer object is never shrunk";
    ORVUMemory::FreeShared(reopened);
}

TEST(MemoryShared, FailedLengthChangeFailsTheAllocation)
{
    SharedName name;
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore = {}, previous = {};
    // Growing a file past the limit raises SIGXFSZ, which by default ends the process. Ignoring it
    // turns the violation into an ordinary error return.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit small = saved;
    // Just the soft limit is lowered; the hard one stays, so the saved value can be restored
    // without extra rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    size_t size = 1 << 20;
    void* block = ORVUMemory::AllocateShared(&size, name.name.c_str());

    // The limit goes back before the signal handling and before the checks, so a failing check
    // cannot leave later tests under the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, size_t(1) << 20);
    // An object that does not exist gives -1 and passes too; what must not be left is one of the
    // full length.
    EXPECT_LT(name.objectSize(), 1 << 20);
}
