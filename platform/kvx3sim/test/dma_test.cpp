// DMA between host memory and card memory, checked against the board's memory file.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <vector>

#include "simfixture.h"

namespace simtest {
namespace {

// Sends DMA requests through fd_ and checks both the error each one returns and where its bytes
// land. A card address is the frame number times the frame size plus an offset, so several tests
// compute it by hand and look there through board_->ReadMemory or a Python script reading the
// memory file. That catches a write and a read that agree with each other on a wrong address.
// Pattern fills the host buffers, and the scripts recompute its formula with the seed written in,
// so both sides must change together.
class DmaTest : public OpenBoardTest {
protected:

    static std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed) {
        std::vector<uint8_t> v(bytes);
        // Seed 3 gives 3, 10, 17 and so on, wrapping at byte 37: 37 * 7 + 3 = 262, which is kept
        // as 6.
        for (size_t i = 0; i < bytes; ++i)
            v[i] = static_cast<uint8_t>((i * 7 + seed) & 0xFF);
        return v;
    }

};

// The 8 MiB frame size that hand-computed addresses assume; tests that change the size use their
// own figures instead.
constexpr uint32_t kFrame = 0x800000;

TEST_F(DmaTest, PatternAtFrameAndOffsetReadsBackAndLiesInTheMemoryFile) {
    // Frame 3, card offset 2 x 256 KiB: card address 3 x 8 MiB + 512 KiB.
    const uint32_t offset = 2 * 256 * 1024;
    const std::vector<uint8_t> pattern = Pattern(1 << 20, 3);
    // The source offset comes before the destination offset. The card is the destination of a
    // write, so its offset is the fourth argument here and the third in the read below.
    auto write = Dma(3, pattern.data(), 0, offset, static_cast<uint32_t>(pattern.size()));
    ASSERT_EQ(Request(fd_, kDmaWrite, &write), 0);
    std::vector<uint8_t> back(pattern.size());
    auto read = Dma(3, back.data(), offset, 0, static_cast<uint32_t>(back.size()));
    ASSERT_EQ(Request(fd_, kDmaRead, &read), 0);
    EXPECT_EQ(back, pattern);

    // The script also reads the 16 bytes just before the start and expects zeros, so a transfer
    // that begins too early is caught. The address is 3 * 8388608 + 524288 = 25690112, a multiple
    // of the 4096-byte page, as mmap requires of its offset.
    const std::string script = R"(
import mmap, os, sys
path, address, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
fd = os.open(path, os.O_RDONLY)
m = mmap.mmap(fd, size, mmap.MAP_SHARED, mmap.PROT_READ, offset=address)
data = m[:size]
expected = bytes(((i * 7 + 3) & 0xFF) for i in range(size))
before = os.pread(fd, 16, address - 16)
print("same" if data == expected and before == bytes(16) else "differs")
)";
    EXPECT_EQ(Python(script, board_->Folder() + "/memory " + std::to_string(3 * kFrame + offset) +
                                 " " + std::to_string(pattern.size())),
              "same\n");
}

TEST_F(DmaTest, FrameRequestsUseTheFrameAndTheOffsetFields) {
    const std::vector<uint8_t> pattern = Pattern(4096, 11);
    // A frame write with a destination offset, read back by a frame read with a source offset.
    auto write = Dma(7, pattern.data(), 0, 4, 4096);
    ASSERT_EQ(Request(fd_, kDmaWriteFrame, &write), 0);
    std::vector<uint8_t> card(4096);
    // Reads at 7 * 8 MiB + 4 without DMA, so the frame write is proved before the frame read is
    // tried.
    ASSERT_TRUE(board_->ReadMemory(7ull * kFrame + 4, card.data(), card.size()));
    EXPECT_EQ(card, pattern);
    std::vector<uint8_t> back(4096);
    auto read = Dma(7, back.data(), 4, 0, 4096);
    ASSERT_EQ(Request(fd_, kDmaReadFrame, &read), 0);
    EXPECT_EQ(back, pattern);
}

TEST_F(DmaTest, FrameSizeFollowsRegisterOne) {
    // The mask 0x300000 limits the change to bits 20 and 21, and the value 3 shifted up by 20 sets
    // both.
    ASSERT_TRUE(board_->Poke(1, 3, 0x300000, 20));  // 16 MiB frames
    const uint32_t word = 0xA1B2C3D4;
    auto write = Dma(2, &word, 0, 0, 4);
    ASSERT_EQ(Request(fd_, kDmaWriteFrame, &write), 0);
    uint32_t card = 0;
    // Frame 2 now starts at 32 MiB; with 8 MiB frames the word would have landed at 16 MiB.
    ASSERT_TRUE(board_->ReadMemory(2ull * (16 << 20), &card, 4));
    EXPECT_EQ(card, word);
}

// Until software sets the size (register 1 bit 29), the board sizes frames by the geometry
// and the wider pixel format of channels 1 and 2, and reports the size code it chose.
TEST_F(DmaTest, BoardSizesFramesByGeometryAndPixelFormatUntilSoftwareSetsTheSize) {
    struct Row {
        const char* name;
        uint32_t geometry, ch1Format, ch2Format;
        bool setBySoftware;
        uint64_t frameBytes;
    } const rows[] = {
        {"1080, 8-bit YCbCr", 0, 0, 0, false, 8u << 20},
        {"1080, 48-bit RGB capture", 0, 16, 0, false, 16u << 20},
        {"1080, 16-bit ARGB on channel 2", 0, 0, 22, false, 16u << 20},
        {"1080, 8-bit ARGB on channel 2", 0, 0, 2, false, 8u << 20},
        {"720, 48-bit RGB", 1, 16, 2, false, 8u << 20},
        {"2048x1080, 8-bit", 10, 0, 0, false, 16u << 20},
        {"1080, 48-bit RGB, 4 MiB set by software", 0, 16, 0, true, 4u << 20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Clears the software-set flag first, so that a row which set it cannot decide the size
        // for a later one.
        ASSERT_EQ(Write(fd_, 1, 0, 1u << 29, 29), 0);
        ASSERT_EQ(Write(fd_, 0, r.geometry, 0xF << 3, 3), 0);
        // The format code is split: its low four bits go to register bits 1-4 and its fifth to bit
        // 6, which is what mask 0x5E covers. Format 22 is 6 plus the fifth bit, giving 6 | 32 =
        // 38, and shifted up by 1 it is 0x4C.
        ASSERT_EQ(Write(fd_, 5, (r.ch2Format & 0xF) | ((r.ch2Format >> 4) << 5), 0x5E, 1), 0);
        const uint32_t ch1 = ((r.ch1Format & 0xF) << 1) | ((r.ch1Format >> 4) << 6) |
                             (r.setBySoftware ? (1u << 29) | (1u << 20) : 0);
        // Channel 1 uses the same split, already shifted into place. The mask also covers bits 20,
        // 21 and 29, so rows not set by software write a size code of 0 and the board's own choice
        // must still win. The last row writes code 1 with the flag, and 4 MiB must hold although
        // its pixel format alone would give 16 MiB.
        ASSERT_EQ(Write(fd_, 1, ch1, 0x2030005E), 0);
        EXPECT_EQ(board_->FrameBytes(), r.frameBytes);
        // A frame-numbered transfer lands at frame x that size.
        const uint32_t word = 0x5EED0000 + r.geometry;
        auto write = Dma(3, &word, 0, 0, 4);
        ASSERT_EQ(Request(fd_, kDmaWriteFrame, &write), 0);
        uint32_t card = 0;
        ASSERT_TRUE(board_->ReadMemory(3 * r.frameBytes, &card, 4));
        EXPECT_EQ(card, word);
    }
}

TEST_F(DmaTest, SegmentedWriteMatchesAStridedViewOfTheMemoryFile) {
    const uint32_t segments = 64, segmentBytes = 1000, hostPitch = 1024, cardPitch = 7680;
    const std::vector<uint8_t> host = Pattern(size_t{segments} * hostPitch, 5);
    // The byte count is the total over all segments, 64 * 1000 = 64000, not the size of one.
    // Segment s is taken from host byte s * 1024 and goes to card byte s * 7680 past the start.
    auto write = Dma(1, host.data(), 0, 256, segments * segmentBytes, segments, hostPitch, cardPitch);
    ASSERT_EQ(Request(fd_, kDmaWriteSegment, &write), 0);

    // Besides the 64 rows, the script checks bytes 1000 to 7679 of each card row. They must still
    // be zero, which shows that the host's padding was not copied along.
    const std::string script = R"(
import sys
import numpy as np
path, start, segs, seg, hpitch, cpitch = sys.argv[1], *map(int, sys.argv[2:])
host = ((np.arange(segs * hpitch) * 7 + 5) & 0xFF).astype(np.uint8).reshape(segs, hpitch)
card = np.memmap(path, dtype=np.uint8, mode='r', offset=start, shape=(segs * cpitch,))
rows = np.lib.stride_tricks.as_strided(card, shape=(segs, seg), strides=(cpitch, 1))
gaps = card.reshape(segs, cpitch)[:, seg:]
print("same" if np.array_equal(rows, host[:, :seg]) and not gaps.any() else "differs")
)";
    const uint64_t start = kFrame + 256;
    EXPECT_EQ(Python(script, board_->Folder() + "/memory " + std::to_string(start) + " " +
                                 std::to_string(segments) + " " + std::to_string(segmentBytes) + " " +
                                 std::to_string(hostPitch) + " " + std::to_string(cardPitch)),
              "same\n");

    // A segmented read with the pitches swapped gathers the rows into a packed buffer.
    std::vector<uint8_t> packed(size_t{segments} * segmentBytes);
    auto read = Dma(1, packed.data(), 256, 0, segments * segmentBytes, segments, segmentBytes,
                    cardPitch);
    ASSERT_EQ(Request(fd_, kDmaReadSegment, &read), 0);
    // Row s sits at s * 1000 in the packed buffer but at s * 1024 in the original.
    for (uint32_t s = 0; s < segments; ++s)
        ASSERT_EQ(0, std::memcmp(packed.data() + s * segmentBytes, host.data() + s * hostPitch,
                                 segmentBytes))
            << "segment " << s;
}

// One transfer and the error it ends with.
struct TransferCase {
    const char* what;
    unsigned long code;
    SegmentRecord record;
    // The errno value Request should return, or 0 when the transfer should succeed.
    int error;
};

// Memory is 0x1F0 frames of 8 MiB, ending at 0xF8000000, so 0x1F0 - 1 is the last valid frame. The
// "past the end" row starts 4096 bytes before that end and asks for 8192. In the segment row, the
// second segment starts one whole frame after the first, exactly at the end.
TEST_F(DmaTest, RefusedTransfers) {
    std::vector<uint8_t> host(8192);
    TransferCase cases[] = {
        {"count 0", kDmaWrite, Dma(0, host.data(), 0, 0, 0), EINVAL},
        {"past the end", kDmaWrite, Dma(0x1F0 - 1, host.data(), 0, kFrame - 4096, 8192), EINVAL},
        {"frame past the end", kDmaReadFrame, Dma(0x1F0, host.data(), 0, 0, 4), EINVAL},
        {"offset past the end", kDmaRead, Dma(0, host.data(), 0xF8000000u - 4, 0, 8), EINVAL},
        {"no segments", kDmaWriteSegment, Dma(0, host.data(), 0, 0, 4096, 0, 16, 16), EINVAL},
        {"segments not dividing", kDmaWriteSegment, Dma(0, host.data(), 0, 0, 4096, 3, 16, 16), EINVAL},
        {"last segment past the end", kDmaWriteFrameSegment,
         Dma(0x1F0 - 1, host.data(), 0, 0, 4096, 2, 2048, kFrame), EINVAL},
        {"bad host pointer", kDmaWrite, Dma(0, reinterpret_cast<void*>(8), 0, 0, 16), EFAULT},
        {"bad host pointer on read", kDmaRead, Dma(0, reinterpret_cast<void*>(8), 0, 0, 16), EFAULT},
        {"peer to peer", kPeerToPeer, Dma(0, host.data(), 0, 0, 16), EOPNOTSUPP},
    };
    for (TransferCase& c : cases)
        EXPECT_EQ(Request(fd_, c.code, c.record.data()), c.error) << c.what;
    // The last byte of memory is reachable.
    auto last = Dma(0x1F0 - 1, host.data(), 0, kFrame - 4096, 4096);
    // Ends exactly at the limit, so a bounds check that refused an end equal to the memory size
    // would fail here.
    EXPECT_EQ(Request(fd_, kDmaWrite, &last), 0);
}


// Host memory the copy may not reach fails with EFAULT, never with a fault of the process: a
// range that runs into an inaccessible or unmapped page, a read-only destination, a file
// mapping past the file's end, and memory a forked child no longer has.
TEST_F(DmaTest, HostMemoryOutOfReachIsEfaultAndNeverAFault) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // Pages: 0-1 read-write, 2 read-only, 3 inaccessible, 4 unmapped.
    auto* area = static_cast<uint8_t*>(
        ::mmap(nullptr, 5 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(::mprotect(area + 2 * page, page, PROT_READ), 0);
    ASSERT_EQ(::mprotect(area + 3 * page, page, PROT_NONE), 0);
    // Page 4 is mapped with the others and then removed, which gives a known unmapped address
    // right after the inaccessible page.
    ASSERT_EQ(::munmap(area + 4 * page, page), 0);
    // A file of one byte mapped over two pages: the second lies past the file's end.
    const std::string path = board_->Folder() + "/short-file";
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    // Mapped bytes after the first but in the same page can still be accessed; touching the second
    // page directly would raise SIGBUS.
    ASSERT_EQ(::write(file, "x", 1), 1);
    auto* mapped = static_cast<uint8_t*>(
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0));
    ::close(file);
    ASSERT_NE(mapped, MAP_FAILED);

    const uint32_t p = static_cast<uint32_t>(page);
    // A DMA write only reads host memory, so the read-only page is a valid source but not a valid
    // destination. With segments, only the bytes inside them count: a pitch of 3 * p puts the
    // second segment on inaccessible page 3, and a pitch of 3 * p / 2 puts the third one there.
    // Starting at page 1 with pitch p touches only pages 1 and 2, so that write succeeds.
    TransferCase cases[] = {
        {"read into read-write pages", kDmaRead, Dma(0, area, 0, 0, 2 * p), 0},
        {"write from read-write and read-only pages", kDmaWrite, Dma(0, area, 0, 0, 3 * p), 0},
        {"read into a read-only page", kDmaRead, Dma(0, area + 2 * page, 0, 0, 16), EFAULT},
        {"read running into a read-only page", kDmaRead, Dma(0, area + page, 0, 0, 2 * p), EFAULT},
        {"write running into an inaccessible page", kDmaWrite, Dma(0, area, 0, 0, 4 * p), EFAULT},
        {"write running into an unmapped page", kDmaWrite, Dma(0, area + 2 * page, 0, 0, 3 * p),
         EFAULT},
        {"segments that skip the read-only page", kDmaReadSegment,
         Dma(0, area, 0, 0, 2 * p, 2, 3 * p, p), EFAULT},
        {"segments whose last one is inaccessible", kDmaWriteSegment,
         Dma(0, area, 0, 0, 3 * 64, 3, 3 * p / 2, 64), EFAULT},
        {"segments around the read-only page", kDmaWriteSegment,
         Dma(0, area + page, 0, 0, 2 * 64, 2, p, 64), 0},
        {"read into a file mapping within the file", kDmaRead, Dma(0, mapped, 0, 0, 16), 0},
        {"read into a file mapping past the file's end", kDmaRead,
         Dma(0, mapped + page, 0, 0, 16), EFAULT},
    };
    for (TransferCase& c : cases)
        EXPECT_EQ(Request(fd_, c.code, c.record.data()), c.error) << c.what;

    // A child forked after the parent's transfers copies by its own memory, not its parent's.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::munmap(area, 2 * page);
        // The same transfer as the first row above, which succeeded in the parent. The parent
        // still has these pages, so success here would mean the copy went to the wrong process.
        auto record = Dma(0, area, 0, 0, 2 * p);
        _exit(Request(fd_, kDmaRead, record.data()) == EFAULT ? 0 : 1);
    }
    int status = 0;
    // The child reports through its exit status; checking WIFEXITED as well tells a refused
    // transfer from a child killed by a signal.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ::munmap(mapped, 2 * page);
    ::munmap(area, 4 * page);
}

}  // namespace
}  // namespace simtest
