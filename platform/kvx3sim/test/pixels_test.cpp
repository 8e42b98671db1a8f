// The board's picture model: input pictures through the routing, converters and LUT units
// to input crosspoints and SDI outputs. Registers and card memory are set directly here;
// the library-driven chain is tested against OpenColorIO beside the device library.
#include <vector>

#include "simfixture.h"

namespace simtest {
namespace {

using kvx3sim::CrosspointPicture;
using kvx3sim::Picture;
using kvx3sim::PictureFormat;

// Select register and byte lane of the input crosspoints these tests route.
struct Select {
    uint32_t input, reg, lane;
};
constexpr Select kSelects[] = {
    {1, 137, 0},   {17, 136, 1},  {19, 140, 2}, {33, 136, 0}, {45, 138, 1}, {46, 251, 0},
    {47, 138, 2},  {48, 251, 1},  {61, 191, 0}, {62, 191, 1}, {78, 163, 2}, {86, 139, 2},
    {88, 139, 0},  {118, 193, 3}, {25, 352, 0}, {27, 402, 2}, {29, 403, 0}, {31, 403, 2},
    {101, 141, 2}, {102, 357, 1}, {103, 357, 2}, {104, 357, 3},
};

// Output crosspoint values.
enum : uint32_t {
    kBlack = 0x00, kSDIIn1 = 0x01, kSDIIn1DS2 = 0x1E, kCSC1VidRGB = 0x85, kCSC2VidRGB = 0x90,
    kLUT1Out = 0x84, k3DLUT1RGB = 0xC0, kDLIn1 = 0x83, kDLOut2 = 0x1C, kDLOut2DS2 = 0x27,
    kMixer1VidYUV = 0x12, kMixer1VidRGB = 0x92, kFB1RGB = 0x88, kFB2RGB = 0x8F,
    kCSC1KeyYUV = 0x0E, k4KDCOut = 0x44, kMixer1KeyYUV = 0x13,
};

class PixelsTest : public OpenBoardTest {
protected:
    void Route(uint32_t input, uint32_t output) {
        for (const Select& s : kSelects)
            if (s.input == input) {
                ASSERT_TRUE(board_->Poke(s.reg, output, 0xFFu << (8 * s.lane), 8 * s.lane));
                return;
            }
        FAIL() << "no select for input crosspoint " << input;
    }

    void SetPicture(unsigned input, PictureFormat format, uint32_t width, uint32_t height,
                    std::vector<uint16_t> samples) {
        Picture p;
        p.width = width;
        p.height = height;
        p.format = format;
        p.samples = std::move(samples);
        std::string error;
        ASSERT_TRUE(kvx3sim::SetInputPicture(folder_, 0, input, p, &error)) << error;
    }

    // RGB 12-bit on input 0, joined by dual-link input 1.
    void RgbOnDualLinkIn1(std::vector<uint16_t> samples) {
        const uint32_t width = static_cast<uint32_t>(samples.size() / 3);
        SetPicture(0, PictureFormat::RGB444_12, width, 1, std::move(samples));
        Route(61, kSDIIn1);
        Route(62, kSDIIn1DS2);
    }

    CrosspointPicture At(uint32_t input) {
        CrosspointPicture out;
        std::string error;
        EXPECT_TRUE(kvx3sim::RenderCrosspoint(folder_, 0, input, out, &error)) << error;
        return out;
    }

    Picture SdiOut(unsigned output) {
        Picture out;
        std::string error;
        EXPECT_TRUE(kvx3sim::RenderSdiOutput(folder_, 0, output, out, nullptr, &error)) << error;
        return out;
    }

    // A table in card memory, pointed at and latched by the driver's 0-to-1 strobe of bit 31.
    void LatchTable(uint32_t locationRegister, uint64_t address, const std::vector<uint8_t>& table) {
        ASSERT_TRUE(board_->WriteMemory(address, table.data(), table.size()));
        ASSERT_EQ(Write(fd_, locationRegister, static_cast<uint32_t>(address / 4)), 0);
        ASSERT_EQ(Write(fd_, locationRegister, 1, 1u << 31, 31), 0);
    }

    void Csc(uint32_t base, const uint32_t (&words)[17]) {
        for (uint32_t i = 0; i < 17; ++i)
            ASSERT_TRUE(board_->Poke(base + i, words[i]));
    }
};

// 12-bit codes R, G, B as a test writes them.
std::vector<uint16_t> Codes(std::initializer_list<uint16_t> v) { return v; }

TEST_F(PixelsTest, YCbCrInputReachesAnSdiOutputUnchanged) {
    SetPicture(0, PictureFormat::YCbCr422_10, 4, 1, {512, 64, 600, 940, 100, 1023, 900, 0});
    Route(45, kSDIIn1);
    const CrosspointPicture at = At(45);
    EXPECT_EQ(at.width, 4u);
    // Codes x 4; the pair's chroma serves both its pixels (Cr on R, Y on G, Cb on B).
    EXPECT_EQ(at.samples, Codes({2400, 256, 2048, 2400, 3760, 2048, 3600, 4092, 400, 3600, 0, 400}));
    EXPECT_TRUE(at.loops.empty());
    const Picture out = SdiOut(0);
    EXPECT_EQ(out.format, PictureFormat::YCbCr422_10);
    // Words 1023 and 0 are SDI timing references: the output limits them to 1019 and 4.
    EXPECT_EQ(out.samples, Codes({512, 64, 600, 940, 100, 1019, 900, 4}));
    Route(45, kSDIIn1DS2);  // a YCbCr input has no second stream
    EXPECT_EQ(At(45).samples, std::vector<uint16_t>(12, 0));
}

TEST_F(PixelsTest, RgbTravelsOnTheLinkPairAndSingleLinkTakesTheFirstPixelsChroma) {
    SetPicture(0, PictureFormat::RGB444_10, 2, 1, {100, 200, 300, 400, 500, 600});
    Route(45, kSDIIn1);
    Picture single = SdiOut(0);
    EXPECT_EQ(single.format, PictureFormat::YCbCr422_10);
    EXPECT_EQ(single.samples, Codes({300, 200, 100, 500}));  // Cb = B, Y = G, Cr = R of pixel 0

    Route(61, kSDIIn1);
    Route(62, kSDIIn1DS2);
    Route(78, kDLIn1);
    Route(47, kDLOut2);
    Route(48, kDLOut2DS2);
    EXPECT_EQ(At(78).samples, Codes({400, 800, 1200, 1600, 2000, 2400}));
    const Picture dual = SdiOut(1);
    EXPECT_EQ(dual.format, PictureFormat::RGB444_10);
    EXPECT_EQ(dual.samples, Codes({100, 200, 300, 400, 500, 600}));
}

TEST_F(PixelsTest, TwelveBitCodesLeaveAnSdiOutputRoundedAndLimitedToVideoWords) {
    RgbOnDualLinkIn1({4095, 2, 30, 21, 4069, 4078});
    Route(78, kDLIn1);
    Route(47, kDLOut2);
    Route(48, kDLOut2DS2);
    EXPECT_EQ(SdiOut(1).samples, Codes({1019, 4, 8, 5, 1017, 1019}));
}

TEST_F(PixelsTest, TheHdmiOutputsInputsShowTheVideoWordsItsTransmitterSends) {
    RgbOnDualLinkIn1({4095, 0, 15, 16, 4076, 4077});
    Route(78, kDLIn1);
    for (uint32_t hdmi = 101; hdmi <= 104; ++hdmi) {
        Route(hdmi, kDLIn1);
        EXPECT_EQ(At(hdmi).samples, Codes({4076, 16, 16, 16, 4076, 4076})) << hdmi;
    }
    // Another input crosspoint: the block's codes as they are.
    EXPECT_EQ(At(78).samples, Codes({4095, 0, 15, 16, 4076, 4077}));
}

// G, B, R rows and columns: G' = 0.5 (G - 256) + 0.25 (R + 100) + 10, B' = B - 1,
// R' = 2 (R + 100) + 0.5; offsets in eighths of a code.
constexpr uint32_t kCustomBlock[17] = {
    0x20000000, 0x00000800, 0xFFFFFCE0,
    0x00800000, 0x00000000, 0x00400000,
    0x00000000, 0x01000000, 0x00000000,
    0x00000000, 0x00000000, 0x02000000,
    0xFFF80050, 0x00000004, 0, 0, 0,
};

TEST_F(PixelsTest, EnhancedConverterAppliesItsMatrixInGreenBlueRedOrder) {
    RgbOnDualLinkIn1({1000, 2000, 3000, 4000, 10, 0});
    Route(17, kDLIn1);
    Route(1, kCSC1VidRGB);
    Csc(5120, kCustomBlock);
    // 2200.5 rounds up; 8200.5 clamps to 4095 and -1 to 0.
    EXPECT_EQ(At(1).samples, Codes({2201, 1157, 2999, 4095, 912, 0}));
}

TEST_F(PixelsTest, ConverterMethodDecidesWhetherTheMatrixApplies) {
    const std::vector<uint16_t> input = {1000, 2000, 3000, 4000, 10, 0};
    const std::vector<uint16_t> converted = {2201, 1157, 2999, 4095, 912, 0};
    struct Case {
        uint32_t firstMode;   // mode word of converter 1 (the group's first)
        uint32_t secondMode;  // mode word of converter 2, whose output is looked at
        bool converts;
    } cases[] = {
        {0, 0x20000000, true},            // enhanced
        {0, 0x30000000, true},            // enhanced 4K on its own word: bit 29 set
        {0, 0x10000000, false},           // bit 28 alone: basic
        {0, 0, false},                    // basic
        {0x30000000, 0, true},            // the group's first converter at 4K
        {0x20000000, 0, false},           // the first converter enhanced says nothing of others
    };
    RgbOnDualLinkIn1(input);
    Route(19, kDLIn1);
    Route(1, kCSC2VidRGB);
    for (const Case& c : cases) {
        uint32_t block[17];
        std::copy(std::begin(kCustomBlock), std::end(kCustomBlock), block);
        block[0] = c.secondMode;
        for (uint32_t i = 0; i < 17; ++i)
            ASSERT_TRUE(board_->Poke(5184 + i, block[i]));
        ASSERT_TRUE(board_->Poke(5120, c.firstMode));
        EXPECT_EQ(At(1).samples, c.converts ? converted : input)
            << std::hex << c.firstMode << " " << c.secondMode;
    }
}

// Basic method: between the form of the converter's input (its source's crosspoint) and that of
// the output asked, the BT.709 or BT.601 preset of the RGB range bit 31 of coefficients 3-4
// selects; in one form, nothing. Greys, white and black, are the same under both standards.
TEST_F(PixelsTest, BasicConverterConvertsBetweenTheFormsOfItsInputAndOutput) {
    const std::vector<uint16_t> ycbcrGreys = {2048, 3760, 2048, 2048, 256, 2048};  // Cr, Y, Cb
    struct Case {
        unsigned unit;  // converters 5-8, coefficient registers 347, 460, 465, 470
        bool rgbIn, rgbOut, bt601, smpteRgb;
        std::vector<uint16_t> expected;
    } cases[] = {
        {4, false, true, false, false, Codes({4092, 4092, 4092, 0, 0, 0})},
        {5, false, true, true, true, Codes({3760, 3760, 3760, 256, 256, 256})},
        {6, true, false, true, false, ycbcrGreys},
        {7, true, false, false, true, ycbcrGreys},
        {4, false, false, false, true, ycbcrGreys},
        {5, true, true, true, false, Codes({4092, 4092, 4092, 0, 0, 0})},
    };
    constexpr uint32_t kCscVideoYUV[] = {0, 0, 0, 0, 0x2C, 0x59, 0x5B, 0x5D};
    constexpr uint32_t kCoefficients12[] = {0, 0, 0, 0, 347, 460, 465, 470};
    for (const Case& c : cases) {
        SCOPED_TRACE("converter " + std::to_string(c.unit + 1) + (c.rgbIn ? " RGB in" : " YCbCr in") +
                     (c.rgbOut ? ", RGB out" : ", YCbCr out"));
        if (c.rgbIn)
            RgbOnDualLinkIn1(c.smpteRgb ? Codes({3760, 3760, 3760, 256, 256, 256}) : Codes({4092, 4092, 4092, 0, 0, 0}));
        else
            SetPicture(0, PictureFormat::YCbCr422_10, 2, 1, {512, 940, 512, 64});
        Route(17 + 2 * c.unit, c.rgbIn ? kDLIn1 : kSDIIn1);
        Route(1, kCscVideoYUV[c.unit] + (c.rgbOut ? 0x80 : 0));
        ASSERT_TRUE(board_->Poke(kCoefficients12[c.unit], c.bt601 ? 1 : 0, 1u << 30, 30));
        ASSERT_TRUE(board_->Poke(kCoefficients12[c.unit] + 1, c.smpteRgb ? 1 : 0, 1u << 31, 31));
        EXPECT_EQ(At(1).samples, c.expected);
    }
}

void PutLE16(std::vector<uint8_t>& t, size_t at, uint16_t v) {
    t[at] = static_cast<uint8_t>(v);
    t[at + 1] = static_cast<uint8_t>(v >> 8);
}

std::vector<uint8_t> Table1D(int16_t (*entry)(unsigned component, unsigned code)) {
    std::vector<uint8_t> t(24576);
    for (unsigned i = 0; i < 4096; ++i)
        for (unsigned c = 0; c < 3; ++c)
            PutLE16(t, 6 * i + 2 * c, static_cast<uint16_t>(entry(c, i)));
    return t;
}

TEST_F(PixelsTest, OneDLutLooksEachComponentUpInItsOwnTable) {
    RgbOnDualLinkIn1({1000, 2000, 3000, 4000, 10, 0});
    Route(33, kDLIn1);
    Route(1, kLUT1Out);
    LatchTable(2200, 6ull * 0x800000, Table1D([](unsigned c, unsigned i) -> int16_t {
        if (c == 0)
            return static_cast<int16_t>(4095 - i);
        if (c == 1)
            return static_cast<int16_t>(i / 2);
        return static_cast<int16_t>(i == 3000 ? 5000 : i == 0 ? -5 : i);  // out of range: clamped
    }));
    EXPECT_EQ(At(1).samples, Codes({3095, 1000, 4095, 95, 5, 0}));
}

std::vector<uint8_t> Table3D(void (*entry)(unsigned r, unsigned g, unsigned b, uint16_t out[3])) {
    std::vector<uint8_t> t(215622);
    for (unsigned b = 0; b < 33; ++b)
        for (unsigned g = 0; g < 33; ++g)
            for (unsigned r = 0; r < 33; ++r) {
                uint16_t v[3];
                entry(r, g, b, v);
                for (unsigned c = 0; c < 3; ++c)
                    PutLE16(t, 6 * (r + 33 * g + 1089 * b) + 2 * c, v[c]);
            }
    return t;
}

TEST_F(PixelsTest, ThreeDLutInterpolatesTetrahedrallyOnTheLattice) {
    Route(118, kDLIn1);
    Route(1, k3DLUT1RGB);
    // An affine table comes through exactly: R = 2000 g, G = 1000 r + 500 b, B = 65535 - 2000 b
    // at lattice point (r, g, b), point k standing for code 128 k; the result / 16 rounded.
    RgbOnDualLinkIn1({1000, 2000, 3000, 4000, 10, 0});
    LatchTable(343, 5ull * 0x800000, Table3D([](unsigned r, unsigned g, unsigned b, uint16_t out[3]) {
        out[0] = static_cast<uint16_t>(2000 * g);
        out[1] = static_cast<uint16_t>(1000 * r + 500 * b);
        out[2] = static_cast<uint16_t>(65535 - 2000 * b);
    }));
    EXPECT_EQ(At(1).samples, Codes({1953, 1221, 1166, 10, 1953, 4095}));

    // Only corner (1, 1, 1) lit: a tetrahedron weighs it by the smallest fraction (0.25 at
    // codes 64, 32, 96), where trilinear interpolation would give their product.
    RgbOnDualLinkIn1({64, 32, 96, 127, 127, 127});
    LatchTable(343, 5ull * 0x800000, Table3D([](unsigned r, unsigned g, unsigned b, uint16_t out[3]) {
        out[0] = r == 1 && g == 1 && b == 1 ? 65535 : 0;
        out[1] = r == 1 && g == 0 && b == 0 ? 65535 : 0;  // off the path b > r > g
        out[2] = 0;
    }));
    EXPECT_EQ(At(1).samples, Codes({1024, 0, 0, 4064, 0, 0}));
}

TEST_F(PixelsTest, BlocksWithoutAPictureModelShowBlackAndMixerOnePassesItsBackground) {
    SetPicture(0, PictureFormat::YCbCr422_10, 2, 1, {512, 64, 600, 940});
    const std::vector<uint16_t> input = {2400, 256, 2048, 2400, 3760, 2048};
    Route(86, kSDIIn1);
    Route(88, kFB2RGB);
    struct Case {
        uint32_t source;
        bool showsInput;
    } cases[] = {
        {kMixer1VidYUV, true}, {kMixer1VidRGB, true}, {kMixer1KeyYUV, false}, {kFB1RGB, false},
        {kCSC1KeyYUV, false},  {k4KDCOut, false},     {kBlack, false},         {0xFF, false},
    };
    for (const Case& c : cases) {
        Route(45, c.source);
        EXPECT_EQ(At(45).samples, c.showsInput ? input : std::vector<uint16_t>(6, 0)) << c.source;
    }
    // Input crosspoints without a select register are fed by nothing.
    EXPECT_EQ(At(43).samples, std::vector<uint16_t>(6, 0));
}

TEST_F(PixelsTest, RoutingLoopEndsInBlackAndIsReported) {
    RgbOnDualLinkIn1({1000, 2000, 3000, 4000, 10, 0});
    LatchTable(2200, 6ull * 0x800000, Table1D([](unsigned, unsigned i) { return static_cast<int16_t>(i); }));
    Route(33, kCSC1VidRGB);
    Route(17, kLUT1Out);
    Route(1, kLUT1Out);
    const CrosspointPicture at = At(1);
    EXPECT_EQ(at.samples, std::vector<uint16_t>(6, 0));
    EXPECT_EQ(at.loops, std::vector<uint32_t>({17}));
    Picture sdi;
    std::vector<uint32_t> loops;
    Route(45, kLUT1Out);
    ASSERT_TRUE(kvx3sim::RenderSdiOutput(folder_, 0, 0, sdi, &loops));
    EXPECT_EQ(loops, std::vector<uint32_t>({17}));
    Route(17, kDLIn1);  // the loop opened: the picture comes through the identity table
    EXPECT_EQ(At(1).samples, Codes({1000, 2000, 3000, 4000, 10, 0}));
    EXPECT_TRUE(At(1).loops.empty());
}

TEST_F(PixelsTest, EachBlockIsComputedOncePerRequest) {
    // Both links of dual-link input 1 read SDI input 1's first stream: that stream is worked
    // out once for the two, and the pair's second pixel gets the first pixel's B and R.
    SetPicture(0, PictureFormat::RGB444_12, 2, 1, {1, 2, 3, 4, 5, 6});
    Route(61, kSDIIn1);
    Route(62, kSDIIn1);
    Route(78, kDLIn1);
    const CrosspointPicture at = At(78);
    EXPECT_EQ(at.blocksComputed, 2u);
    EXPECT_EQ(at.samples, Codes({1, 2, 3, 1, 5, 3}));
    Route(62, kSDIIn1DS2);
    EXPECT_EQ(At(78).blocksComputed, 3u);
    EXPECT_EQ(At(78).samples, Codes({1, 2, 3, 4, 5, 6}));
}

TEST_F(PixelsTest, BadPicturesAndCrosspointsAreRefusedWithAReason) {
    struct Case {
        Picture picture;
        const char* reason;
    } cases[] = {
        {{3, 1, PictureFormat::RGB444_10, std::vector<uint16_t>(9)}, "odd"},
        {{2, 1, PictureFormat::RGB444_10, std::vector<uint16_t>(5)}, "samples"},
        {{2, 1, PictureFormat::YCbCr422_10, {512, 1024, 512, 64}}, "above 1023"},
        {{2, 1, PictureFormat::RGB444_12, {0, 0, 0, 0, 4096, 0}}, "above 4095"},
        {{2, 1, static_cast<PictureFormat>(9), std::vector<uint16_t>(6)}, "format"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(kvx3sim::SetInputPicture(folder_, 0, 0, c.picture, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(kvx3sim::SetInputPicture(folder_, 0, 8, cases[0].picture, &error));
    CrosspointPicture at;
    EXPECT_FALSE(kvx3sim::RenderCrosspoint(folder_, 0, 0, at, &error));
    EXPECT_FALSE(kvx3sim::RenderCrosspoint(folder_, 0, 133, at, &error));
    EXPECT_NE(error.find("133"), std::string::npos);
    Picture out;
    EXPECT_FALSE(kvx3sim::RenderSdiOutput(folder_, 0, 8, out, nullptr, &error));

    // Nothing set: the picture is empty; a set picture reads back and clears.
    EXPECT_EQ(At(45).width, 0u);
    SetPicture(2, PictureFormat::RGB444_12, 2, 1, {1, 2, 3, 4, 5, 4095});
    Picture back;
    ASSERT_TRUE(kvx3sim::GetInputPicture(folder_, 0, 2, back));
    EXPECT_EQ(back.format, PictureFormat::RGB444_12);
    EXPECT_EQ(back.samples, Codes({1, 2, 3, 4, 5, 4095}));
    EXPECT_EQ(At(45).width, 2u);  // black takes the size of the lowest input with a picture
    ASSERT_TRUE(kvx3sim::SetInputPicture(folder_, 0, 2, Picture{0, 0, PictureFormat::RGB444_12, {}}));
    ASSERT_TRUE(kvx3sim::GetInputPicture(folder_, 0, 2, back));
    EXPECT_TRUE(back.samples.empty());
}

TEST_F(PixelsTest, ControlProgramSetsPicturesAndReadsCrosspointsAndOutputs) {
    const auto tool = [this](const std::string& args) {
        return Run(std::string(KVX3SIM_TOOL) + " -d " + folder_ + " " + args);
    };
    const std::vector<uint16_t> samples = {512, 64, 600, 940, 100, 1023, 900, 0};
    const std::string in = folder_ + "/in.raw";
    FILE* f = std::fopen(in.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(samples.data(), 2, samples.size(), f);
    std::fclose(f);
    EXPECT_EQ(tool("picture 0 0"), "no picture\n");
    EXPECT_EQ(tool("picture 0 0 ycbcr422-10 4x1 " + in), "");
    EXPECT_EQ(tool("picture 0 0"), "4x1 ycbcr422-10\n");
    EXPECT_NE(tool("picture 0 0 rgb444-10 4x1 " + in).find("samples"), std::string::npos);
    EXPECT_EQ(tool("poke 0 138 0x0100 0xFF00 0"), "");  // SDI output 1 <- SDI input 1
    const std::string out = folder_ + "/out.raw";
    EXPECT_EQ(tool("sdiout 0 0 " + out), "4x1 ycbcr422-10\n");
    std::vector<uint16_t> back(samples.size());
    f = std::fopen(out.c_str(), "rb");
    ASSERT_TRUE(f);
    EXPECT_EQ(std::fread(back.data(), 2, back.size() + 1, f), samples.size());
    std::fclose(f);
    EXPECT_EQ(back, std::vector<uint16_t>({512, 64, 600, 940, 100, 1019, 900, 4}));

    EXPECT_EQ(tool("poke 0 136 0x8485 0xFFFF 0"), "");  // LUT 1 <- CSC 1 RGB <- LUT 1
    EXPECT_EQ(tool("poke 0 137 0x84 0xFF 0"), "");
    EXPECT_EQ(tool("xpt 0 1"), "4x1 rgb-12\nloop cut at input crosspoint 17\n");
    EXPECT_NE(tool("xpt 0 140").find("no input crosspoint 140"), std::string::npos);
    EXPECT_EQ(tool("picture 0 0 clear"), "");
    EXPECT_EQ(tool("picture 0 0"), "no picture\n");
}

}  // namespace
}  // namespace simtest
