// Audio tones against numpy's sine with an exactly rounded fused multiply-add, the test
// pattern, and the capture copy on a small block fixture.
#include "kvx3buffer.h"
#include "kvx3utilsaudio.h"
#include "pythonpeer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// The tone model: the phase walk of the generator, numpy's sine, and peak * (a * sin) + 0.5
// rounded once (exact rational arithmetic, then one rounding to double), truncated to int.
const char* const kToneModel = R"PY(
import sys, numpy as np
from fractions import Fraction
rate, freq, amp, bits, counter, n = sys.stdin.read().split()
rate = float(rate); freq = float(freq); amp = float(amp); bits = int(bits)
counter = int(counter); n = int(n)
peak = float((1 << ((bits - 1) % 32)) - 1)
period = rate / freq
phase = float(counter)
out = []
for i in range(n):
    s = float(np.sin(phase / period * 2.0 * np.pi))
    v = float(Fraction(peak) * Fraction(amp * s) + Fraction(0.5))
    out.append(int(v))
    phase += 1.0
    if phase > period:
        phase -= period
print(' '.join(str(x) for x in out))
)PY";

// Feeds the same parameters to the generator and to the Python model and compares sample by sample
// with no tolerance, so a change in rounding or in the phase walk shows at once.
TEST(AudioTone, MatchesNumpyModel)
{
    struct Row
    {
        double rate, freq, amp;
        uint32_t bits, counter, samples;
    };
    const Row rows[] = {
        {48000, 1000, 1.0, 24, 0, 480},
        {48000, 997, 0.5, 32, 12345, 600},
        {48000, 440, 0.25, 16, 7, 300},
    };
    for (const Row& r : rows)
    {
        std::ostringstream in;
        // Seventeen significant digits let Python read back exactly the same double.
        in.precision(17);
        in << r.rate << " " << r.freq << " " << r.amp << " " << r.bits << " " << r.counter << " "
           << r.samples;
        bool ok = false;
        const std::string out = pythonpeer::run(kToneModel, in.str(), ok);
        ASSERT_TRUE(ok) << out;
        std::istringstream values(out);
        std::vector<int64_t> model;
        int64_t v;
        while (values >> v)
            model.push_back(v);
        // Must stop the test on a mismatch, because the loop below indexes the model by sample
        // number.
        ASSERT_EQ(model.size(), r.samples);

        // Two interleaved channels of 4-byte words, hence 8 bytes a sample: 480 samples return
        // 3840.
        std::vector<uint32_t> buffer(size_t(r.samples) * 2);
        uint32_t counter = r.counter;
        EXPECT_EQ(AddAudioTone(buffer.data(), counter, r.samples, r.rate, r.amp, r.freq, r.bits,
                               false, 2),
                  r.samples * 8);
        // The counter is advanced in the caller by samples, not by words, so a following call can
        // continue the tone.
        EXPECT_EQ(counter, r.counter + r.samples);
        for (uint32_t i = 0; i < r.samples; ++i)
        {
            ASSERT_EQ(int32_t(buffer[2 * i]), model[i]) << r.freq << " sample " << i;
            ASSERT_EQ(buffer[2 * i + 1], buffer[2 * i]);
        }
    }
}

TEST(AudioTone, QuarterRateAndEdgeCases)
{
    uint32_t samples[4];
    uint32_t counter = 0;
    AddAudioTone(samples, counter, 4, 48000, 1.0, 12000, 24, false, 1);
    // At 12 kHz a period is four samples: 0, peak, 0, -peak. Adding 0.5 and truncating toward zero
    // turns 8388607.5 into 8388607 but -8388606.5 into -8388606, so the two peaks differ by one.
    EXPECT_EQ(std::vector<int32_t>(samples, samples + 4),
              (std::vector<int32_t>{0, 8388607, 0, -8388606}));
    EXPECT_EQ(counter, 4u);

    // Byte swapped.
    counter = 1;
    uint32_t swapped = 0;
    // Starting at counter 1 puts the positive peak in the single sample, a value that changes when
    // its bytes are swapped.
    AddAudioTone(&swapped, counter, 1, 48000, 1.0, 12000, 24, true, 1);
    EXPECT_EQ(swapped, __builtin_bswap32(8388607u));

    // No channels: nothing written, the counter still advances.
    counter = 0;
    EXPECT_EQ(AddAudioTone(samples, counter, 4, 48000, 1.0, 1000, 24, false, 0), 0u);
    EXPECT_EQ(counter, 4u);

    // A null buffer reports nothing written.
    counter = 0;
    EXPECT_EQ(AddAudioTone(static_cast<uint32_t*>(nullptr), counter, 4, 48000, 1.0, 1000, 24, false, 2), 0u);
    EXPECT_EQ(AddAudioTone(static_cast<uint16_t*>(nullptr), counter, 4, 48000, 1.0, 1000, 16, false, 2), 0u);
    // Neither null-buffer call moves the counter, unlike the call with zero channels above.
    EXPECT_EQ(counter, 0u);

    // 16-bit samples.
    uint16_t s16[4];
    counter = 0;
    EXPECT_EQ(AddAudioTone(s16, counter, 4, 48000, 1.0, 12000, 16, true, 1), 8u);
    EXPECT_EQ(s16[1], uint16_t(0xFF7F)); // 32767 swapped
}

TEST(AudioTone, BufferFormAndPerChannelTones)
{
    // One byte short of 4 samples x 2 channels x 4 bytes. The call must refuse the whole tone,
    // reset the byte count from 99 to 0 and leave the counter alone.
    KVX3Buffer small(4 * 2 * 4 - 1);
    uint32_t written = 99, counter = 0;
    EXPECT_FALSE(AddAudioTone(written, small, counter, 4, 48000, 1.0, 1000, 24, false, 2));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(counter, 0u);
    KVX3Buffer fits(4 * 2 * 4);
    EXPECT_TRUE(AddAudioTone(written, fits, counter, 4, 48000, 1.0, 1000, 24, false, 2));
    EXPECT_EQ(written, 32u);

    const double amps[2] = {1.0, 0.5};
    const double freqs[2] = {12000, 12000};
    uint32_t out[8];
    counter = 0;
    EXPECT_EQ(AddAudioTone(out, counter, 4, 48000, amps, freqs, 24, false, 2), 32u);
    // Samples are interleaved, so words 2 and 3 are the second sample of both channels, where each
    // tone is at its peak.
    EXPECT_EQ(int32_t(out[2]), 8388607);
    EXPECT_EQ(int32_t(out[3]), 4194304); // 0.5 * 8388607 + 0.5
    EXPECT_EQ(counter, 4u);

    std::vector<double> many(17, 1.0);
    // Filled with 7 so that a write made before the refusal of 17 channels would show.
    std::vector<uint32_t> big(17 * 4, 7);
    counter = 0;
    EXPECT_EQ(AddAudioTone(big.data(), counter, 4, 48000, many.data(), many.data(), 24, false, 17), 0u);
    EXPECT_EQ(big, std::vector<uint32_t>(17 * 4, 7));
}

TEST(AudioTestPattern, CountsModulo)
{
    uint32_t out[4];
    uint32_t counter = 6;
    // The counter is taken modulo 4, so 6 gives 2, 3, 0, 1, each placed in the upper half of its
    // word.
    EXPECT_EQ(AddAudioTestPattern(out, counter, 4, 4, false, 1), 16u);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{2u << 16, 3u << 16, 0, 1u << 16}));
    counter = 6;
    AddAudioTestPattern(out, counter, 4, 4, true, 1);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{2u << 8, 3u << 8, 0, 1u << 8}));
    counter = 70000;
    AddAudioTestPattern(out, counter, 1, 0, false, 1);
    // A modulus of 0 means no wrapping. The shift keeps just the low 16 bits of 70000 (0x11170),
    // leaving 0x11700000.
    EXPECT_EQ(out[0], 70000u << 16);
}

TEST(RecordCopyAudio, BlockFixture)
{
    // Three blocks of six words: word = block * 0x100 + channel, in the upper half.
    std::vector<uint32_t> captured(18);
    for (uint32_t i = 0; i < captured.size(); ++i)
        captured[i] = ((i / 6) * 0x100 + i % 6) << 16;
    struct Row
    {
        uint32_t startSample, byteCount, first, count;
        int32_t blocks;
        std::vector<uint16_t> values;
    };
    // A block is 24 bytes, so 56 bytes are two blocks and two words. The partial block counts when
    // the whole channel window lies within those two words. Channels 5-6 reach past the
    // six-channel block, so that row copies nothing.
    const Row rows[] = {
        {0, 72, 1, 2, 3, {0x001, 0x002, 0x101, 0x102, 0x201, 0x202}},
        {0, 48, 4, 2, 2, {0x004, 0x005, 0x104, 0x105}},
        {0, 56, 0, 1, 3, {0x000, 0x100, 0x200}}, // two words into the third block
        {0, 56, 2, 1, 2, {0x002, 0x102}},        // the partial block does not hold channel 2
        {0, 72, 5, 2, 0, {}},                    // window outside the block
        {0, 0, 0, 1, 0, {}},
    };
    for (const Row& r : rows)
    {
        std::vector<uint16_t> out(32, 0xEEEE);
        EXPECT_EQ(RecordCopyAudio(captured.data(), out.data(), r.startSample, r.byteCount, r.first,
                                  r.count, false),
                  r.blocks)
            << r.first << " " << r.byteCount;
        EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + r.values.size()), r.values);
        // The first element after the expected values must keep its filler, which shows the copy
        // stops in time.
        EXPECT_EQ(out[r.values.size()], 0xEEEE);
    }
    std::vector<uint32_t> out32(4);
    // With the last argument true the captured words are copied whole; otherwise their upper
    // halves become 16-bit samples.
    EXPECT_EQ(RecordCopyAudio(captured.data(), out32.data(), 0, 48, 3, 2, true), 2);
    EXPECT_EQ(out32, (std::vector<uint32_t>{3u << 16, 4u << 16, 0x103u << 16, 0x104u << 16}));
}

} // namespace
