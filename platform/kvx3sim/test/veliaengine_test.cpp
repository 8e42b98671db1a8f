// The Velia engine's arithmetic from its registers, at the points BT.2100 fixes; the whole
// table of conversions is checked against the rendered cube beside the personality.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "veliaengine.h"

namespace {

using kvx3sim::VeliaEngineFromRegisters;
using kvx3sim::VeliaEngineSample;

uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Registers 5889-5904 for a conversion without roll-offs at a 1000 cd/m² display.
struct Registers {
    uint32_t words[kvx3sim::kVeliaRegisterCount] = {};
    Registers(uint32_t direction, uint32_t mode, float scale, uint32_t clamping = 0) {
        const float gamma = 1.2f;
        const float values[] = {1, 0, 1, 0, 1000, scale};
        for (int i = 0; i < 6; ++i)
            words[i] = Bits(values[i]);
        words[6] = 1u | clamping << 4 | 1u << 12 | 1u << 16 | direction << 20 | mode << 24;
        words[13] = Bits(gamma);
        words[14] = Bits(gamma - 1);
        words[15] = Bits((1 - gamma) / gamma);
    }
};

// BT.2100: the HLG grey 0.75 on a 1000 cd/m² display (γ 1.2) is about 203 cd/m².
float HlgGreyLight(float signal) {
    const float a = 0.17883277f, b = 0.28466892f, c = 0.5599107f;
    const float e = (std::exp((signal - c) / a) + b) / 12.0f;
    return 1000.0f * std::pow(e, 1.2f);
}

TEST(VeliaEngine, HlgReferenceGreyBecomesSdrWhiteInDisplayLight) {
    const float light = HlgGreyLight(0.75f);
    ASSERT_NEAR(light, 203.0f, 0.5f);
    // Display light, HLG to SDR: scale = SDR white's light (1 for the 2.4 gamma) / the grey's.
    const auto s = VeliaEngineFromRegisters(Registers(0, 0, 1.0f / light).words);
    float grey[3] = {0.75f, 0.75f, 0.75f};
    VeliaEngineSample(s, grey);
    for (float v : grey)
        EXPECT_NEAR(v, 1.0f, 1e-4f);
    // And back: SDR to HLG with the inverse scale.
    const auto back = VeliaEngineFromRegisters(Registers(1, 0, light).words);
    VeliaEngineSample(back, grey);
    for (float v : grey)
        EXPECT_NEAR(v, 0.75f, 1e-4f);
}

TEST(VeliaEngine, PassThroughAndAScaleOfZero) {
    float v[3] = {-0.2f, 0.5f, 1.3f};
    VeliaEngineSample(VeliaEngineFromRegisters(Registers(kvx3sim::kVeliaPassThrough, 0, 1.0f, 4).words), v);
    EXPECT_EQ(v[0], -0.2f);
    EXPECT_EQ(v[1], 0.5f);
    EXPECT_EQ(v[2], 1.3f);
    // Registers never written (scale 0): HLG to SDR in display light gives black.
    float w[3] = {0.3f, 0.75f, 1.0f};
    VeliaEngineSample(VeliaEngineFromRegisters(Registers(0, 0, 0.0f).words), w);
    for (float x : w)
        EXPECT_EQ(x, 0.0f);
}

TEST(VeliaEngine, AFullAmountClipsAtTheKnee) {
    // "HLG Compress" with stage 1 at amount 1 and knee 0.5: the headroom -log2(1) is 0.
    Registers r(2, 0, 0.0f);
    r.words[2] = Bits(0.5f);
    r.words[3] = Bits(1.0f);
    r.words[6] &= ~(1u << 16);
    r.words[10] = Bits(0.0f);
    r.words[11] = Bits(-0.5f);
    r.words[12] = Bits(0.5f);
    float v[3] = {0.3f, 0.5f, 0.8f};
    VeliaEngineSample(VeliaEngineFromRegisters(r.words), v);
    EXPECT_EQ(v[0], 0.3f);
    EXPECT_EQ(v[1], 0.5f);  // at the knee itself, not 0/0
    EXPECT_EQ(v[2], 0.5f);
}

TEST(VeliaEngine, FramesTravelInNarrowRangeTwelveBitCodes) {
    // Black (256) and the grey (256 + 0.75 x 3504) of HLG to SDR: black and SDR white (3760).
    // A run of one colour is converted as its first pixel.
    kvx3sim::Frame f;
    f.width = 4;
    f.height = 1;
    f.pixels.assign(4, kvx3sim::Pixel{256, 256, 256});
    f.pixels[1] = f.pixels[2] = {2884, 2884, 2884};
    kvx3sim::ApplyVeliaEngine(f, VeliaEngineFromRegisters(Registers(0, 0, 1.0f / HlgGreyLight(0.75f)).words));
    for (size_t i : {0, 3})
        EXPECT_EQ(f.pixels[i].g, 256) << i;
    for (size_t i : {1, 2}) {
        EXPECT_EQ(f.pixels[i].r, 3760) << i;
        EXPECT_EQ(f.pixels[i].b, 3760) << i;
    }
}

}  // namespace
