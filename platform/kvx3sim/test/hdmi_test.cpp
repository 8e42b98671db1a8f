// The HDMI transmitter of the board: the output status word while a display is attached, and
// the every-frame copy of the driver's HDR values into the metadata registers at field ticks.
#include "kvx3sim/hdmi.h"

#include "requests.h"
#include "simfixture.h"

namespace simtest {
namespace {

using HdmiBoardTest = OpenBoardTest;

TEST_F(HdmiBoardTest, StatusWordFollowsTheProgrammedFieldsWhileASinkIsAttached) {
    const int fd = fd_;
    // Standard 9, rate 2, RGB, full range, DVI, audio format 1, eight channels, 10-bit bit.
    ASSERT_EQ(Write(fd, 125, 9 | (2 << 9) | (1 << 8) | (1u << 28) | (1u << 30) | (1 << 16) | (1u << 29) | (1 << 14)), 0);
    // 12-bit bit, prefer 4:2:0, audio rate 2.
    ASSERT_EQ(Write(fd, 127, (1u << 26) | (1 << 7) | (2 << 16)), 0);
    uint32_t word = 0xDEADBEEF;
    ASSERT_EQ(Read(fd, 10641, word), 0);
    EXPECT_EQ(word, 0u);  // no display: nothing sent
    EXPECT_FALSE(kvx3sim::HDMISinkAttached(folder_, 0));

    ASSERT_TRUE(kvx3sim::SetHDMISink(folder_, 0, true));
    EXPECT_TRUE(kvx3sim::HDMISinkAttached(folder_, 0));
    ASSERT_EQ(Read(fd, 10641, word), 0);
    EXPECT_EQ(word, 9u | (2u << 4) | (2u << 8) | (1u << 12) | (1u << 13) | (1u << 14) | (1u << 15) | (1u << 16) |
                        (2u << 20) | (1u << 24));

    // YCbCr, SMPTE range, HDMI, 10 bits, two channels, no 4:2:0.
    ASSERT_EQ(Write(fd, 125, 4 | (5 << 9) | (1 << 14)), 0);
    ASSERT_EQ(Write(fd, 127, 0), 0);
    ASSERT_EQ(Read(fd, 10641, word), 0);
    EXPECT_EQ(word, 4u | (5u << 4) | (1u << 8));
    // Rate 0: the word says nothing is sent.
    ASSERT_EQ(Write(fd, 125, 4), 0);
    ASSERT_EQ(Read(fd, 10641, word), 0);
    EXPECT_EQ(word & 0xF0, 0u);

    // The register is read-only for the driver.
    ASSERT_EQ(Write(fd, 125, 4 | (5 << 9)), 0);
    ASSERT_EQ(Write(fd, 10641, 0), 0);
    ASSERT_EQ(Read(fd, 10641, word), 0);
    EXPECT_EQ(word, 4u | (5u << 4));
    ASSERT_TRUE(kvx3sim::SetHDMISink(folder_, 0, false));
    ASSERT_EQ(Read(fd, 10641, word), 0);
    EXPECT_EQ(word, 0u);
    EXPECT_FALSE(kvx3sim::SetHDMISink(folder_, 3, true));  // no such board
}

TEST_F(HdmiBoardTest, TheControlProgramAttachesADisplay) {
    const std::string tool = std::string(KVX3SIM_TOOL) + " -d " + folder_ + " hdmi 0 sink ";
    EXPECT_EQ(Run(tool + "on"), "");
    EXPECT_TRUE(kvx3sim::HDMISinkAttached(folder_, 0));
    EXPECT_EQ(Run(tool + "off"), "");
    EXPECT_FALSE(kvx3sim::HDMISinkAttached(folder_, 0));
    EXPECT_NE(Run(tool + "maybe").find("usage:"), std::string::npos);
    EXPECT_FALSE(kvx3sim::HDMISinkAttached(folder_, 0));
}

struct HdrWords {
    uint32_t words[7];
};

class HdrCopyTest : public OpenBoardTest {
protected:
    // Descriptor, transfer, constant luminance, green x/y, blue, red, white, luminances, levels.
    void writeValues(uint32_t first) {
        for (uint32_t i = 0; i < 15; ++i)
            ASSERT_EQ(Write(fd_, 10557 + i, first + i), 0);
    }

    HdrWords metadata() {
        HdrWords w{};
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(Read(fd_, 330 + i, w.words[i]), 0);
        return w;
    }

    // 330-336 after a copy of the values writeValues(first) wrote, with `control` in the bits
    // of 336 that the copy leaves.
    static HdrWords copied(uint32_t first, uint32_t control) {
        HdrWords w{};
        for (uint32_t i = 0; i < 6; ++i)
            w.words[i] = (first + 3 + 2 * i) | ((first + 4 + 2 * i) << 16);
        w.words[6] = control | ((first + 2) != 0 ? 1u : 0u) | (((first + 1) & 0xFF) << 16) | ((first & 0xFF) << 24);
        return w;
    }

    static void expectWords(const HdrWords& got, const HdrWords& want, const char* what) {
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(got.words[i], want.words[i]) << what << ": register " << 330 + i;
    }
};

TEST_F(HdrCopyTest, EachFieldTickCopiesTheValuesInModes1And2) {
    // Reset: every-frame mode 1.
    uint32_t mode = 0;
    ASSERT_EQ(Read(fd_, 10270, mode), 0);
    EXPECT_EQ(mode, 1u);
    ASSERT_EQ(Write(fd_, 336, 0xC0), 0);  // enable and Dolby Vision, written directly
    writeValues(100);
    expectWords(metadata(), HdrWords{{0, 0, 0, 0, 0, 0, 0xC0}}, "before a tick");
    board_->Step();
    expectWords(metadata(), copied(100, 0xC0), "after a tick");

    // Values written after the tick wait for the next one; several ticks copy the same set.
    writeValues(0x1F0);
    expectWords(metadata(), copied(100, 0xC0), "before the second tick");
    board_->Step(3);
    expectWords(metadata(), copied(0x1F0, 0xC0), "after three ticks");

    // A direct write of the enable bit after a tick: the copy of that tick is kept as well.
    writeValues(7);
    board_->Step();
    ASSERT_EQ(Write(fd_, 336, 0, 0x80, 7), 0);
    expectWords(metadata(), copied(7, 0x40), "copy and enable write");

    // Mode 2 copies too; mode 0 leaves the registers to the driver.
    ASSERT_EQ(Write(fd_, 10270, 2), 0);
    writeValues(20);
    board_->Step();
    expectWords(metadata(), copied(20, 0x40), "mode 2");
    ASSERT_EQ(Write(fd_, 10270, 0), 0);
    writeValues(40);
    ASSERT_EQ(Write(fd_, 331, 0x12345678), 0);
    board_->Step(2);
    HdrWords direct = copied(20, 0x40);
    direct.words[1] = 0x12345678;
    expectWords(metadata(), direct, "mode 0");
    // Values written in mode 0 are copied once a tick passes in mode 1.
    ASSERT_EQ(Write(fd_, 10270, 1), 0);
    expectWords(metadata(), direct, "mode 1, no tick yet");
    board_->Step();
    expectWords(metadata(), copied(40, 0x40), "mode 1 again");
}

TEST_F(HdrCopyTest, BoardSideStoresAndPeeksSeeTheCopiesToo) {
    writeValues(300);
    board_->Step();
    uint32_t value = 0;
    ASSERT_TRUE(board_->Peek(335, value));
    EXPECT_EQ(value, copied(300, 0).words[5]);
    ASSERT_TRUE(board_->Poke(10570, 5));
    board_->Step();
    ASSERT_TRUE(board_->Peek(335, value, 0xFFFF));
    EXPECT_EQ(value, 5u);
}

}  // namespace
}  // namespace simtest
