// Frame buffer 1 records the picture at its input crosspoint into channel 1's input frame on
// each tick of the output clock, in 48-bit RGB, once the driver has set it to capture.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "simfixture.h"

namespace simtest {
namespace capture {
namespace {

using kvx3sim::CrosspointPicture;
using kvx3sim::Picture;
using kvx3sim::PictureFormat;

// Channel 1 control: capture mode (bit 0), 48-bit RGB (format 16: bit 6), enabled (bit 7 clear),
// 16 MiB frames (bits 20-21 = 3).
constexpr uint32_t kCaptureRgb48 = 0x1 | 0x40 | (3u << 20);
constexpr uint32_t kSelectFB1Input = 137;  // byte lane 0
constexpr uint32_t kSDIIn1 = 0x01;
constexpr uint64_t kFrameBytes = 16ull << 20;

class FrameCaptureTest : public OpenBoardTest {
protected:
    void SetUp() override {
        OpenBoardTest::SetUp();
        Picture p;
        p.width = 4;
        p.height = 2;
        p.format = PictureFormat::RGB444_12;
        p.samples = {1, 2, 3, 4095, 4094, 4093, 100, 200, 300, 0, 0, 0,
                     7, 8, 9, 1000, 2000, 3000, 4000, 10, 20, 30, 40, 50};
        std::string error;
        ASSERT_TRUE(kvx3sim::SetInputPicture(folder_, 0, 0, p, &error)) << error;
        ASSERT_TRUE(board_->Poke(kSelectFB1Input, kSDIIn1, 0xFF, 0));
    }

    std::vector<uint16_t> Frame(uint32_t frame, size_t samples) {
        std::vector<uint16_t> out(samples, 0xFFFF);
        EXPECT_TRUE(board_->ReadMemory(frame * kFrameBytes, out.data(), 2 * samples));
        return out;
    }

    // What a capture writes: the picture at input crosspoint 1, 12-bit codes at the top of
    // 16-bit words (empty when the board cannot render it).
    std::vector<uint16_t> CapturedWords() {
        CrosspointPicture at;
        std::vector<uint16_t> words;
        if (!kvx3sim::RenderCrosspoint(folder_, 0, 1, at)) {
            ADD_FAILURE() << "input crosspoint 1 not rendered";
            return words;
        }
        for (uint16_t code : at.samples)
            words.push_back(static_cast<uint16_t>(code << 4));
        return words;
    }

    // Any request lets the board record the ticks that passed.
    void Touch() {
        uint32_t v = 0;
        ASSERT_EQ(Read(fd_, 0, v), 0);
    }
};

TEST_F(FrameCaptureTest, EachTickWritesTheInputCrosspointsPictureIntoTheInputFrame) {
    const std::vector<uint16_t> expected = CapturedWords();
    ASSERT_EQ(expected.size(), 24u);

    ASSERT_EQ(Write(fd_, 4, 2), 0);
    ASSERT_EQ(Write(fd_, 1, kCaptureRgb48), 0);
    board_->Step(1);
    Touch();
    EXPECT_EQ(Frame(2, 24), expected);

    // The next frame number: nothing lands there until a tick has passed.
    ASSERT_EQ(Write(fd_, 4, 3), 0);
    EXPECT_EQ(Frame(3, 24), std::vector<uint16_t>(24, 0));
    board_->Step(1);
    Touch();
    EXPECT_EQ(Frame(3, 24), expected);
}

TEST_F(FrameCaptureTest, NothingIsWrittenUnlessChannelOneCapturesIn48BitRgb) {
    struct Case {
        const char* what;
        uint32_t control;
    };
    const Case cases[] = {
        {"display mode", kCaptureRgb48 & ~1u},
        {"disabled", kCaptureRgb48 | 0x80},
        {"10-bit YCbCr", (kCaptureRgb48 & ~0x40u)},
        {"ARGB", (kCaptureRgb48 & ~0x40u) | (2u << 1)},
    };
    ASSERT_EQ(Write(fd_, 4, 1), 0);
    for (const Case& c : cases) {
        ASSERT_EQ(Write(fd_, 1, c.control), 0) << c.what;
        board_->Step(1);
        Touch();
        EXPECT_EQ(Frame(1, 24), std::vector<uint16_t>(24, 0)) << c.what;
    }
}

// Card memory as the board's memory file holds it, past the board's read path.
std::vector<uint16_t> StoredSamples(const std::string& folder, uint64_t address, size_t samples) {
    std::vector<uint16_t> out(samples, 0xFFFF);
    const int fd = ::open((folder + "/board0/memory").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return out;
    void* p = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(address));
    ::close(fd);
    EXPECT_NE(p, MAP_FAILED);
    if (p == MAP_FAILED)
        return out;
    std::memcpy(out.data(), p, 2 * samples);
    ::munmap(p, 4096);
    return out;
}

// A register request only notes the capture; the frame gets the picture of that tick when it
// is read, however the routing changed meanwhile.
TEST_F(FrameCaptureTest, ARequestNotesTheCaptureAndTheFrameShowsItsTicksPictureWhenRead) {
    const std::vector<uint16_t> expected = CapturedWords();

    ASSERT_EQ(Write(fd_, 4, 2), 0);
    ASSERT_EQ(Write(fd_, 1, kCaptureRgb48), 0);
    board_->Step(1);
    Touch();
    EXPECT_EQ(StoredSamples(folder_, 2 * kFrameBytes, 24), std::vector<uint16_t>(24, 0))
        << "a register request rendered the capture";
    ASSERT_TRUE(board_->Poke(kSelectFB1Input, 0, 0xFF, 0));  // frame buffer 1's input to black
    EXPECT_EQ(Frame(2, 24), expected);
    EXPECT_EQ(StoredSamples(folder_, 2 * kFrameBytes, 24), expected);

    // The next tick's capture shows black, once read.
    board_->Step(1);
    Touch();
    EXPECT_EQ(Frame(2, 24), std::vector<uint16_t>(24, 0));
}

// A capture of what a frame store plays follows the frame's contents and which frame it
// plays, though the registers the rendering read stay the same.
TEST_F(FrameCaptureTest, ACaptureOfAFrameStoreFollowsTheFrameItPlays) {
    constexpr uint32_t kFB2Control = 5, kFB2OutputFrame = 7, kFB2RGB = 0x8F;
    auto words = [](uint16_t first) {
        std::vector<uint16_t> w;
        for (uint16_t i = 0; i < 24; ++i)
            w.push_back(static_cast<uint16_t>((first + 37 * i) % 4096) << 4);
        return w;
    };
    auto play = [&](uint32_t frame, const std::vector<uint16_t>& w) {
        ASSERT_TRUE(board_->WriteMemory(frame * kFrameBytes, w.data(), 2 * w.size()));
    };
    play(12, words(5));
    play(13, words(900));
    ASSERT_TRUE(board_->Poke(kFB2Control, 1u << 6));  // 48-bit RGB, playing
    ASSERT_TRUE(board_->Poke(kFB2OutputFrame, 12));
    ASSERT_TRUE(board_->Poke(kSelectFB1Input, kFB2RGB, 0xFF, 0));
    ASSERT_EQ(Write(fd_, 4, 2), 0);
    ASSERT_EQ(Write(fd_, 1, kCaptureRgb48), 0);

    const struct {
        const char* what;
        uint32_t frame;    // the frame store plays
        uint16_t written;  // new contents of frame 12, or 0
        uint16_t shown;
    } steps[] = {
        {"the frame played", 12, 0, 5},
        {"its contents changed", 12, 3000, 3000},
        {"another frame played", 13, 0, 900},
        {"the first again", 12, 0, 3000},
    };
    for (const auto& step : steps) {
        if (step.written)
            play(12, words(step.written));
        ASSERT_TRUE(board_->Poke(kFB2OutputFrame, step.frame));
        board_->Step(1);
        Touch();
        EXPECT_EQ(Frame(2, 24), words(step.shown)) << step.what;
    }
}

// A steady picture captured into the same frames again and again: a frame written by another
// path in between (a DMA, the test API) gets the picture again with its next capture.
TEST_F(FrameCaptureTest, AFrameWrittenBetweenCapturesOfASteadyPictureGetsThePictureAgain) {
    const std::vector<uint16_t> expected = CapturedWords();
    ASSERT_EQ(Write(fd_, 1, kCaptureRgb48), 0);
    auto capture = [&](uint32_t frame) {
        ASSERT_EQ(Write(fd_, 4, frame), 0);
        board_->Step(1);
        Touch();
    };
    const std::vector<uint16_t> dirt(24, 0x1230);
    const struct {
        const char* what;
        bool dma;
    } writers[] = {{"a DMA write", true}, {"the test API", false}};
    for (const auto& writer : writers) {
        for (uint32_t frame : {2u, 3u, 2u, 3u}) {
            capture(frame);
            EXPECT_EQ(Frame(frame, 24), expected) << writer.what;
        }
        if (writer.dma) {
            auto write = Dma(2, dirt.data(), 0, 0, 2 * dirt.size());
            ASSERT_EQ(Request(fd_, kDmaWriteFrame, &write), 0);
        } else {
            ASSERT_TRUE(board_->WriteMemory(2 * kFrameBytes, dirt.data(), 2 * dirt.size()));
        }
        EXPECT_EQ(StoredSamples(folder_, 2 * kFrameBytes, 24), dirt) << writer.what;
        capture(3);
        EXPECT_EQ(Frame(3, 24), expected) << writer.what;
        capture(2);
        EXPECT_EQ(Frame(2, 24), expected) << writer.what << ": the frame kept what was written";
    }
}

}  // namespace
}  // namespace capture
}  // namespace simtest
