// The route ROM: the model's default words, read-only to the driver, loaded by tests, and the
// present bit of register 67.
#include "simfixture.h"

namespace {

class RouteROMTest : public simtest::OpenBoardTest {
protected:
    // The four words of an input crosspoint as the driver reads them.
    std::vector<uint32_t> Words(uint32_t input, int fd) {
        std::vector<uint32_t> words(4);
        for (uint32_t q = 0; q < 4; ++q)
            EXPECT_EQ(Read(fd, 3072 + 4 * (input - 1) + q, words[q]), 0) << input;
        return words;
    }
};

TEST_F(RouteROMTest, DefaultWordsAllowTheModelsOutputs) {
    // 3D-LUT design: frame stores 1-2, converters 1-4, dual-link in 1 and outs 1-2, mixer 1,
    // SDI inputs 1-2, LUTs 1-4 and the 3D LUT (0x40: word 2 bit 0).
    const std::vector<uint32_t> lut = {0xD00FE93E, 0x3C0006C0, 0x00000001, 0x00030000};
    for (uint32_t input : {1u, 47u, 118u, 132u})
        EXPECT_EQ(Words(input, fd_), lut) << input;
    EXPECT_EQ(Words(133, fd_), std::vector<uint32_t>(4, 0));
    EXPECT_EQ(Words(256, fd_), std::vector<uint32_t>(4, 0));
    uint32_t present = 0;
    ASSERT_EQ(Read(fd_, 67, present, 1, 0), 0);
    EXPECT_EQ(present, 1u);

    // Engine design: the video engine (0xA2: word 1 bit 2) instead of the LUTs.
    std::string error;
    ASSERT_TRUE(kvx3sim::CreateBoard(folder_, 1, 0x10922401, Mode(), &error)) << error;
    const int engine = OpenBoard(1);
    ASSERT_GE(engine, 0);
    EXPECT_EQ(Words(47, engine), (std::vector<uint32_t>{0xD00FC12E, 0x3C000084, 0, 0x00030000}));
    port().close(engine);
}

TEST_F(RouteROMTest, ReadOnlyToTheDriverLoadedByTests) {
    const std::vector<uint32_t> before = Words(47, fd_);
    for (uint32_t q = 0; q < 4; ++q)
        EXPECT_EQ(Write(fd_, 3072 + 4 * 46 + q, 0x12345678), 0);
    EXPECT_EQ(Words(47, fd_), before);
    uint32_t present = 0;
    ASSERT_EQ(Write(fd_, 67, 0, 1, 0), 0);
    ASSERT_EQ(Read(fd_, 67, present, 1, 0), 0);
    EXPECT_EQ(present, 1u);

    // Converter 4 YUV (0x3C, word 1 bit 28) with its RGB form, and SDI input 1 (word 0 bit 1).
    ASSERT_TRUE(board_->SetRouteROM(47, {0x3C, 0xBC, 0x01}));
    EXPECT_EQ(Words(47, fd_), (std::vector<uint32_t>{0x2, 0x10000000, 0, 0}));
    EXPECT_EQ(Words(46, fd_), before);
    ASSERT_TRUE(board_->SetRouteROM(256, {0x7F}));
    EXPECT_EQ(Words(256, fd_), (std::vector<uint32_t>{0, 0, 0, 0x80000000}));
    EXPECT_FALSE(board_->SetRouteROM(0, {1}));
    EXPECT_FALSE(board_->SetRouteROM(257, {1}));

    ASSERT_TRUE(board_->Poke(67, 0, 1, 0));
    ASSERT_EQ(Read(fd_, 67, present, 1, 0), 0);
    EXPECT_EQ(present, 0u);
}

}  // namespace
