// Frame stores on the board: frame store 2 plays the frame its output-frame register names
// (48-bit RGB into the pixel pipeline, ARGB as mixer 1's keyed foreground), and transfers that
// run past the end of their frame are counted.
#include <vector>

#include "simfixture.h"

namespace simtest {
// A namespace of its own: the unity build joins this file with the other board tests.
namespace framestore {
namespace {

using kvx3sim::CrosspointPicture;
using kvx3sim::Picture;
using kvx3sim::PictureFormat;

constexpr uint32_t kFB2Control = 5, kFB2OutputFrame = 7, kMixer1Control = 9;
constexpr uint32_t kFB2RGB = 0x8F, kFB2YUV = 0x0F, kStoreSDIIn1 = 0x01;
// Frame store control words: pixel format bits 1-4 and 6, capture bit 0, disable bit 7.
constexpr uint32_t kFormat48BitRGB = 1u << 6;  // format 16
constexpr uint32_t kFormatARGB = 2u << 1;
constexpr uint32_t kCapture = 1u, kStoreDisabled = 1u << 7;

class FrameStoreTest : public OpenBoardTest {
protected:
    // Input crosspoints 1 (frame buffer 1), 86 and 88 (mixer 1 background and foreground)
    // and 45 (SDI out 1) are selected by registers 137, 139 and 138.
    void Route(uint32_t input, uint32_t output) {
        const struct { uint32_t input, reg, lane; } selects[] = {{1, 137, 0}, {86, 139, 2}, {88, 139, 0}, {45, 138, 1}};
        for (const auto& s : selects)
            if (s.input == input) {
                ASSERT_TRUE(board_->Poke(s.reg, output, 0xFFu << (8 * s.lane), 8 * s.lane));
                return;
            }
        FAIL() << "no select for " << input;
    }

    CrosspointPicture At(uint32_t input) {
        CrosspointPicture out;
        std::string error;
        EXPECT_TRUE(kvx3sim::RenderCrosspoint(folder_, 0, input, out, &error)) << error;
        return out;
    }

    void WriteFrame(uint32_t frame, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(board_->WriteMemory(frame * board_->FrameBytes(), bytes.data(), bytes.size()));
    }

    // Two pixels of 10-bit YCbCr on SDI input 1: codes R 2400, G 256 / 3760, B 2048.
    void SmallInput() {
        Picture p;
        p.width = 2;
        p.height = 1;
        p.format = PictureFormat::YCbCr422_10;
        p.samples = {512, 64, 600, 940};
        std::string error;
        ASSERT_TRUE(kvx3sim::SetInputPicture(folder_, 0, 0, p, &error)) << error;
    }
};

std::vector<uint8_t> Words16(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(uint8_t(w & 0xFF));
        bytes.push_back(uint8_t(w >> 8));
    }
    return bytes;
}

TEST_F(FrameStoreTest, FrameStoreTwoPlaysTheNamedFrameIn48BitRGB) {
    SmallInput();
    WriteFrame(12, Words16({65535, 32768, 16, 4095 * 16, 0, 15}));
    WriteFrame(13, Words16({16, 32, 48, 64, 80, 96}));
    ASSERT_TRUE(board_->Poke(kFB2Control, kFormat48BitRGB));
    ASSERT_TRUE(board_->Poke(kFB2OutputFrame, 12));
    Route(1, kFB2RGB);
    EXPECT_EQ(At(1).samples, std::vector<uint16_t>({4095, 2048, 1, 4095, 0, 0}));
    ASSERT_TRUE(board_->Poke(kFB2OutputFrame, 13));
    EXPECT_EQ(At(1).samples, std::vector<uint16_t>({1, 2, 3, 4, 5, 6}));
    Route(1, kFB2YUV);  // both forms carry the frame
    EXPECT_EQ(At(1).samples, std::vector<uint16_t>({1, 2, 3, 4, 5, 6}));
    // Capturing, disabled or in a pixel format without a model: black.
    for (uint32_t control : {kFormat48BitRGB | kCapture, kFormat48BitRGB | kStoreDisabled, 0u}) {
        ASSERT_TRUE(board_->Poke(kFB2Control, control));
        EXPECT_EQ(At(1).samples, std::vector<uint16_t>(6, 0)) << control;
    }
}

TEST_F(FrameStoreTest, WithoutAnInputTheFrameStoreTakesTheFormatRaster) {
    ASSERT_TRUE(board_->Poke(kFB2Control, kFormat48BitRGB));
    ASSERT_TRUE(board_->Poke(kFB2OutputFrame, 12));
    Route(1, kFB2RGB);
    struct Row {
        uint32_t geometry, width, height;
    } rows[] = {{0, 1920, 1080}, {1, 1280, 720}, {3, 720, 576}, {10, 2048, 1080}};
    for (const Row& r : rows) {
        ASSERT_TRUE(board_->Poke(0, r.geometry, 0x78, 3));
        const CrosspointPicture at = At(1);
        EXPECT_EQ(at.width, r.width) << r.geometry;
        EXPECT_EQ(at.height, r.height) << r.geometry;
    }
    ASSERT_TRUE(board_->Poke(0, 0, 0x78, 3));
    ASSERT_TRUE(board_->Poke(267, 1, 1u << 3, 3));  // quad squares: UHD
    const CrosspointPicture uhd = At(1);
    EXPECT_EQ(uhd.width, 3840u);
    EXPECT_EQ(uhd.height, 2160u);
}

TEST_F(FrameStoreTest, ArgbForegroundIsMixedPremultipliedInMixMode) {
    SmallInput();
    Route(86, kStoreSDIIn1);
    Route(88, kFB2RGB);
    Route(45, 0x92);  // SDI out 1 <- mixer 1
    ASSERT_TRUE(board_->Poke(kFB2Control, kFormatARGB));
    ASSERT_TRUE(board_->Poke(kFB2OutputFrame, 8));
    // Bytes blue, green, red, key: an opaque red pixel, then a half key over the input.
    WriteFrame(8, {0, 0, 255, 255, 128, 128, 128, 128});
    const std::vector<uint16_t> input = {2400, 256, 2048, 2400, 3760, 2048};
    struct Row {
        uint32_t mode;
        std::vector<uint16_t> expected;
    } rows[] = {
        // 128 widens to 2056; the background keeps 127/255 of itself.
        {1, {4095, 0, 0, 2056 + 1195, 2056 + 1873, 2056 + 1020}},
        {3, input},  // foreground off
        {0, input},  // foreground on and split are not modelled: the background
        {2, input},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(board_->Poke(kMixer1Control, r.mode << 24));
        EXPECT_EQ(At(45).samples, r.expected) << r.mode;
    }
    // A foreground without a key (48-bit RGB) leaves the background in MIX mode too.
    ASSERT_TRUE(board_->Poke(kMixer1Control, 1u << 24));
    ASSERT_TRUE(board_->Poke(kFB2Control, kFormat48BitRGB));
    EXPECT_EQ(At(45).samples, input);
}

TEST_F(FrameStoreTest, TransfersPastTheEndOfTheirFrameAreCounted) {
    const uint32_t frameBytes = uint32_t(board_->FrameBytes());
    std::vector<uint8_t> bytes(frameBytes + 6, 0x5A);
    auto inside = Dma(12, bytes.data(), 0, 0, frameBytes);
    ASSERT_EQ(Request(fd_, kDmaWriteFrame, &inside), 0);
    auto tail = Dma(12, bytes.data(), 0, frameBytes - 6, 6);
    ASSERT_EQ(Request(fd_, kDmaWrite, &tail), 0);
    EXPECT_EQ(board_->FrameTransferOverruns().count, 0u);

    auto over = Dma(12, bytes.data(), 0, 0, frameBytes + 6);
    ASSERT_EQ(Request(fd_, kDmaWriteFrame, &over), 0);  // inside memory: it lands, and shows
    auto late = Dma(5, bytes.data(), 0, frameBytes - 2, 6);
    ASSERT_EQ(Request(fd_, kDmaWrite, &late), 0);
    const kvx3sim::FrameOverruns seen = board_->FrameTransferOverruns();
    EXPECT_EQ(seen.count, 2u);
    EXPECT_EQ(seen.lastFrame, 5u);
    EXPECT_EQ(seen.lastBytes, 6u);
    // An address past frame 0 given as an offset (the channel forms) names no frame end.
    auto absolute = Dma(0, bytes.data(), 0, 3 * frameBytes, 16);
    ASSERT_EQ(Request(fd_, kDmaWrite, &absolute), 0);
    EXPECT_EQ(board_->FrameTransferOverruns().count, 2u);
}

}  // namespace
}  // namespace framestore
}  // namespace simtest
