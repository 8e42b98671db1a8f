// Every kind of format the product's 12G inputs carry, presented on the simulated board by its
// number and read back by the card's input detection: single-link UHD and 4K on 12G and 6G,
// one link of a four-quadrant quad link, 2K, level B and the 120 Hz quadrant links, with the
// source's payload identifier and without one, and the input interrupts at the format's rate.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "cardregister_fixture.h"
#include "kvx3card.h"

namespace {

class SdiInputFormatTest : public drivertest::CardRegisterTest
{
protected:
    kvx3sim::ClockMode clockMode() const override { return kvx3sim::ClockMode::Clocked; }
};

enum Link
{
    kHD,
    k3G,
    k6G,
    k12G
};

struct Row
{
    const char* what;
    uint32_t format;
    uint32_t bare;       // what the detection reads without a payload identifier
    Link link;
    double ticksPerSecond;  // fields a second for interlaced, psf and level-B signals
};

constexpr Row kRows[] = {
    {"UHD p50 12G", KVX3_FORMAT_3840x2160p_5000, KVX3_FORMAT_3840x2160p_5000, k12G, 50},
    {"UHD p59.94 12G", KVX3_FORMAT_3840x2160p_5994, KVX3_FORMAT_3840x2160p_5994, k12G, 60000.0 / 1001},
    {"UHD p60 12G", KVX3_FORMAT_3840x2160p_6000, KVX3_FORMAT_3840x2160p_6000, k12G, 60},
    {"UHD p25 6G", KVX3_FORMAT_3840x2160p_2500, KVX3_FORMAT_3840x2160p_2500, k6G, 25},
    {"4K p50 12G", KVX3_FORMAT_4096x2160p_5000, KVX3_FORMAT_4096x2160p_5000, k12G, 50},
    {"4K p47.95 12G", KVX3_FORMAT_4096x2160p_4795, KVX3_FORMAT_4096x2160p_4795, k12G, 48000.0 / 1001},
    {"4K p29.97 6G", KVX3_FORMAT_4096x2160p_2997, KVX3_FORMAT_4096x2160p_2997, k6G, 30000.0 / 1001},
    // One link of a quad link carries a quadrant; unlabelled it reads as its 1080 raster.
    {"quad squares 1080p25", KVX3_FORMAT_4x1920x1080p_2500, KVX3_FORMAT_1080p_2500, kHD, 25},
    {"quad squares 1080psf23.98", KVX3_FORMAT_4x1920x1080psf_2398, KVX3_FORMAT_1080psf_2398, kHD,
     48000.0 / 1001},
    {"quad squares 1080p50 3G", KVX3_FORMAT_4x1920x1080p_5000, KVX3_FORMAT_1080p_5000_A, k3G, 50},
    {"quad squares 2K p59.94 3G", KVX3_FORMAT_4x2048x1080p_5994, KVX3_FORMAT_1080p_2K_5994_A, k3G,
     60000.0 / 1001},
    {"2K p60 level A", KVX3_FORMAT_1080p_2K_6000_A, KVX3_FORMAT_1080p_2K_6000_A, k3G, 60},
    {"2K p25", KVX3_FORMAT_1080p_2K_2500, KVX3_FORMAT_1080p_2K_2500, kHD, 25},
    {"2K p50 level B", KVX3_FORMAT_1080p_2K_5000_B, KVX3_FORMAT_1080psf_2K_2500, k3G, 50},
    {"1080p50 level B", KVX3_FORMAT_1080p_5000_B, KVX3_FORMAT_1080i_5000, k3G, 50},
    {"HFR 4x2K p120", KVX3_FORMAT_4x2048x1080p_12000, KVX3_FORMAT_4x2048x1080p_12000, k6G, 120},
    {"HFR 4x2K p119.88", KVX3_FORMAT_4x2048x1080p_11988, KVX3_FORMAT_4x2048x1080p_11988, k6G,
     120000.0 / 1001},
    {"1080i59.94", KVX3_FORMAT_1080i_5994, KVX3_FORMAT_1080i_5994, kHD, 60000.0 / 1001},
};

kvx3sim::InputSignal signalOf(uint32_t format, bool labelled)
{
    kvx3sim::InputSignal s{};
    s.present = 1;
    s.format = format;
    if (labelled)
    {
        EXPECT_TRUE(kvx3sim::SourceVPID(format, s.vpidA, s.vpidB)) << format;
    }
    return s;
}

uint32_t count(CKVX3Card& card, INTERRUPT_ENUMS kind)
{
    uint32_t n = 0;
    EXPECT_TRUE(card.GetInterruptCount(kind, n));
    return n;
}

TEST_F(SdiInputFormatTest, EachFormatIsDetectedAsItselfAndTicksAtItsRate)
{
    CKVX3Card card(0);
    mBoard->SetRate(60, 1);  // output 1 as the time base: 60 ticks a second
    constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];
    // Two rows at a time, one on each input.
    for (size_t first = 0; first < kRowCount; first += 2)
    {
        const Row* rows[2] = {&kRows[first], first + 1 < kRowCount ? &kRows[first + 1] : &kRows[first]};
        for (unsigned input = 0; input < 2; ++input)
        {
            const Row& r = *rows[input];
            const KVX3Channel channel = KVX3Channel(input);
            ASSERT_TRUE(kvx3sim::InputCarriesFormat(r.format)) << r.what;
            ASSERT_TRUE(mBoard->SetInput(input, signalOf(r.format, false)));
            EXPECT_EQ(card.GetSDIInputVideoFormat(channel, false), KVX3VideoFormat(r.bare)) << r.what;
            ASSERT_TRUE(mBoard->SetInput(input, signalOf(r.format, true)));
            EXPECT_EQ(card.GetSDIInputVideoFormat(channel, false), KVX3VideoFormat(r.format)) << r.what;
            EXPECT_EQ(card.GetInputVideoFormat(KVX3InputSource(KVX3_INPUTSOURCE_SDI1 + input), false),
                      KVX3VideoFormat(r.format))
                << r.what;
            bool is3G = false, is6G = false, is12G = false;
            ASSERT_TRUE(card.GetSDIInput3GPresent(is3G, channel));
            ASSERT_TRUE(card.GetSDIInput6GPresent(is6G, channel));
            ASSERT_TRUE(card.GetSDIInput12GPresent(is12G, channel));
            EXPECT_EQ(is3G, r.link == k3G) << r.what;
            EXPECT_EQ(is6G, r.link == k6G) << r.what;
            EXPECT_EQ(is12G, r.link == k12G) << r.what;
        }
        // The inputs' interrupts over at least 36 ticks of output 1 stand in the ratio of the
        // rates, however long the stretch took.
        const uint32_t out0 = count(card, eOutput1), in0[2] = {count(card, eInput1), count(card, eInput2)};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        uint32_t out1 = out0;
        while (out1 - out0 < 36 && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            out1 = count(card, eOutput1);
        }
        const uint32_t in1[2] = {count(card, eInput1), count(card, eInput2)};
        out1 = count(card, eOutput1);
        ASSERT_GE(out1 - out0, 36u);
        for (unsigned input = 0; input < 2; ++input)
        {
            const double measured = 60.0 * double(in1[input] - in0[input]) / double(out1 - out0);
            EXPECT_NEAR(measured / rows[input]->ticksPerSecond, 1.0, 0.15)
                << rows[input]->what << ": " << measured << " ticks a second";
        }
    }
}

TEST_F(SdiInputFormatTest, FormatsNoInputCarriesShowNoSignal)
{
    CKVX3Card card(0);
    for (uint32_t format : {31u, 213u, 300u, 355u, 409u, 415u})
    {
        EXPECT_FALSE(kvx3sim::InputCarriesFormat(format)) << format;
        ASSERT_TRUE(mBoard->SetInput(0, signalOf(format, false)));
        EXPECT_EQ(card.GetSDIInputVideoFormat(KVX3_CHANNEL1, false), KVX3_FORMAT_UNKNOWN) << format;
    }
    ASSERT_TRUE(mBoard->SetInput(0, kvx3sim::InputSignal{}));
}

}  // namespace
