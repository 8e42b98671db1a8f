// Audio tones, test pattern and capture copy.
#include "kvx3utilsaudio.h"

#include "kvx3buffer.h"

#include <cmath>

namespace {

// Sizes the fixed generator array in the per-channel AddAudioTone, which refuses higher counts
// before it touches the array.
constexpr uint32_t kMaxToneChannels = 16;
// Captured audio is laid out in blocks of six 32-bit words, 24 bytes each.
constexpr uint32_t kCaptureBlockWords = 6;

// Largest positive signed value of the given width: 16 bits give 32767, 24 bits give 8388607. The
// remainder keeps the shift in range; a width of 0 wraps round to a shift of 31 and so acts like
// 32.
double PeakValue(uint32_t numBits)
{
    return double((uint64_t(1) << ((numBits - 1) % 32)) - 1);
}

// One sine generator: the phase starts at the sample counter and wraps once it passes the
// period.
struct ToneGenerator
{
    // Length of one cycle in samples, for example 48 for 1000 Hz at 48000 Hz.
    double period;
    double phase;
    double scale; // amplitude, applied before the peak

    int32_t Next(double peak)
    {
        // The added half makes the truncating cast round positive values to the nearest. A
        // full-scale 32-bit crest becomes 2147483647.5 and still fits, so amplitudes must stay
        // within 1 at that width.
        const double value = std::fma(peak, scale * std::sin(phase / period * 2.0 * M_PI), 0.5);
        phase += 1.0;
        // One period is taken off per call, even when the counter starts many periods in. With
        // period 48, phase 4800 becomes 4753, which is still one sample into a cycle, so the wave
        // is unaffected.
        if (phase > period)
            phase -= period;
        return int32_t(value);
    }
};

// Writes numSamples frames of `next()` to every channel; the sample counter advances per
// frame even without channels.
template <typename Sample, typename Next>
void WriteFrames(Sample* buffer, uint32_t& sampleCounter, uint32_t numSamples,
                 uint32_t numChannels, Next next)
{
    for (uint32_t s = 0; s < numSamples; ++s)
    {
        // Channels are visited in order and once per frame, so a generator kept per channel
        // advances by exactly one sample per frame.
        for (uint32_t c = 0; c < numChannels; ++c)
            *buffer++ = next(c);
        ++sampleCounter;
    }
}

inline uint32_t Swap32(uint32_t v, bool swap)
{
    return swap ? __builtin_bswap32(v) : v;
}

// One tone written to every channel of each sample frame; bytes written, 0 for no buffer.
template <typename Sample, typename Encode>
uint32_t ToneOnAllChannels(Sample* buffer, uint32_t& sampleCounter, uint32_t numSamples,
                           double sampleRate, double amplitude, double frequency,
                           uint32_t numBits, uint32_t numChannels, Encode encode)
{
    if (!buffer)
        return 0;
    const double peak = PeakValue(numBits);
    // Starting from the caller's counter lets consecutive buffers join without a jump, provided
    // the same counter is passed each time.
    ToneGenerator tone{sampleRate / frequency, double(sampleCounter), amplitude};
    for (uint32_t s = 0; s < numSamples; ++s)
    {
        // Next moves the phase, so it is called once per frame, outside the channel loop; calling
        // it per channel would raise the pitch and make the channels differ.
        const Sample value = encode(tone.Next(peak));
        for (uint32_t c = 0; c < numChannels; ++c)
            *buffer++ = value;
        ++sampleCounter;
    }
    return numSamples * numChannels * uint32_t(sizeof(Sample));
}

} // namespace

uint32_t AddAudioTone(uint32_t* buffer, uint32_t& sampleCounter, uint32_t numSamples,
                      double sampleRate, double amplitude, double frequency, uint32_t numBits,
                      bool byteSwap, uint32_t numChannels)
{
    return ToneOnAllChannels(buffer, sampleCounter, numSamples, sampleRate, amplitude, frequency,
                             numBits, numChannels,
                             [byteSwap](int32_t v) { return Swap32(uint32_t(v), byteSwap); });
}

uint32_t AddAudioTone(uint16_t* buffer, uint32_t& sampleCounter, uint32_t numSamples,
                      double sampleRate, double amplitude, double frequency, uint32_t numBits,
                      bool byteSwap, uint32_t numChannels)
{
    return ToneOnAllChannels(buffer, sampleCounter, numSamples, sampleRate, amplitude, frequency,
                             numBits, numChannels, [byteSwap](int32_t v) {
                                 // Only the low 16 bits are kept, so numBits must not exceed 16.
                                 const uint16_t low = uint16_t(v);
                                 return byteSwap ? uint16_t(low << 8 | low >> 8) : low;
                             });
}

bool AddAudioTone(uint32_t& bytesWritten, KVX3Buffer& buffer, uint32_t& sampleCounter,
                  uint32_t numSamples, double sampleRate, double amplitude, double frequency,
                  uint32_t numBits, bool byteSwap, uint32_t numChannels)
{
    bytesWritten = 0;
    // Widening before multiplying matters: 2^30 samples of one channel need 2^32 bytes, which
    // would wrap to 0 in 32 bits and pass the check.
    if (buffer.IsNULL() || uint64_t(buffer.GetByteCount()) < uint64_t(numSamples) * numChannels * 4)
        return false;
    bytesWritten = AddAudioTone(static_cast<uint32_t*>(buffer.GetHostPointer()), sampleCounter,
                                numSamples, sampleRate, amplitude, frequency, numBits, byteSwap,
                                numChannels);
    return true;
}

uint32_t AddAudioTone(uint32_t* buffer, uint32_t& sampleCounter, uint32_t numSamples,
                      double sampleRate, const double* amplitudes, const double* frequencies,
                      uint32_t numBits, bool byteSwap, uint32_t numChannels)
{
    if (!buffer || !amplitudes || !frequencies || numChannels > kMaxToneChannels)
        return 0;
    if (numSamples == 0)
        return 0;
    const double peak = PeakValue(numBits);
    ToneGenerator tones[kMaxToneChannels];
    // All generators start from the same counter, so tones of equal frequency stay in phase across
    // channels.
    for (uint32_t c = 0; c < numChannels; ++c)
        tones[c] = ToneGenerator{sampleRate / frequencies[c], double(sampleCounter), amplitudes[c]};
    WriteFrames(buffer, sampleCounter, numSamples, numChannels,
                [&](uint32_t c) { return Swap32(uint32_t(tones[c].Next(peak)), byteSwap); });
    return numChannels * numSamples * 4;
}

uint32_t AddAudioTestPattern(uint32_t* buffer, uint32_t& sampleCounter, uint32_t numSamples,
                             uint32_t modulus, bool byteSwap, uint32_t numChannels)
{
    if (!buffer)
        return 0;
    for (uint32_t s = 0; s < numSamples; ++s)
    {
        // A modulus of 0 leaves the counter unwrapped; 4 gives 0, 1, 2, 3, 0 and so on.
        const uint32_t v = modulus ? sampleCounter % modulus : sampleCounter;
        // The low 16 bits of the count go into the upper half of the word: 0x1234 gives
        // 0x12340000, or 0x00003412 when swapped, which is the same word with its bytes reversed.
        const uint32_t word = byteSwap ? uint32_t(uint16_t(v << 8 | (v >> 8 & 0xFF))) : v << 16;
        for (uint32_t c = 0; c < numChannels; ++c)
            *buffer++ = word;
        ++sampleCounter;
    }
    return numSamples * numChannels * 4;
}

int32_t RecordCopyAudio(const uint32_t* captured, void* destination, uint32_t startSample,
                        uint32_t byteCount, uint32_t firstChannel, uint32_t channelCount,
                        bool keep24Bits)
{
    if (!captured || !destination || channelCount == 0)
        return 0;
    uint32_t blocks = byteCount / (kCaptureBlockWords * 4);
    const uint32_t remainder = (byteCount % (kCaptureBlockWords * 4)) / 4;
    // A nonzero startSample means the data begins partway into a block. With startSample 2 and
    // firstChannel 4 this gives 8, reduced below to 2: words 0, 1 and 2 hold channels 2, 3 and 4.
    // Signed 64-bit arithmetic lets the range check see a negative result.
    int64_t channel = startSample ? int64_t(firstChannel) - startSample + kCaptureBlockWords : firstChannel;
    // Leftover words count as one more block if the wanted channel may lie in them. For 60 bytes,
    // or 15 words, there are two blocks and 3 words over, so channel 2 gives a third block.
    if (channel < int64_t(remainder))
        ++blocks;
    else if (remainder && channel > 5)
    {
        ++blocks;
        channel -= kCaptureBlockWords;
    }
    else if (channel > 5)
        channel -= kCaptureBlockWords;
    // The window must lie within one block: from word 4, two channels fit and three are refused.
    if (channel < 0 || channel + channelCount > kCaptureBlockWords)
        return 0;

    const uint64_t totalWords = byteCount / 4;
    uint32_t* out32 = static_cast<uint32_t*>(destination);
    uint16_t* out16 = static_cast<uint16_t*>(destination);
    int32_t copied = 0;
    for (uint32_t k = 0; k < blocks; ++k)
    {
        const uint64_t first = uint64_t(k) * kCaptureBlockWords + uint64_t(channel);
        // The extra block may hold only part of the window. With 15 words and two channels from
        // word 2, the third block would need words 14 and 15, so copying stops after two blocks.
        if (first + channelCount > totalWords)
            break;
        for (uint32_t j = 0; j < channelCount; ++j)
        {
            const uint32_t word = captured[first + j];
            // The full word is copied, or just its upper half: 0x12345678 becomes 0x1234. The
            // destination's size is not known here, so the caller must provide 4 or 2 bytes per
            // channel for each block.
            if (keep24Bits)
                *out32++ = word;
            else
                *out16++ = uint16_t(word >> 16);
        }
        ++copied;
    }
    return copied;
}
