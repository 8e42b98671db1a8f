// The counting rate of a media stream: a frame rate as an exact rational (time scale over
// frame duration), an audio sample rate and a clock tick rate, with integer conversions
// between their units and the mapping to and from ORVU_FrameRate codes.
#pragma once

#include <cstdint>

enum ORVU_FrameRate : int32_t
{
    ORVU_FrameRate_Unknown = 0,
    ORVU_FrameRate_1498 = 1,
    ORVU_FrameRate_1500 = 2,
    ORVU_FrameRate_1798 = 3,
    ORVU_FrameRate_1800 = 4,
    ORVU_FrameRate_1898 = 5,
    ORVU_FrameRate_1900 = 6,
    ORVU_FrameRate_2398 = 7,
    ORVU_FrameRate_2400 = 8,
    ORVU_FrameRate_2500 = 9,
    ORVU_FrameRate_2997 = 10,
    ORVU_FrameRate_3000 = 11,
    ORVU_FrameRate_4795 = 12,
    ORVU_FrameRate_4800 = 13,
    ORVU_FrameRate_5000 = 14,
    ORVU_FrameRate_5994 = 15,
    ORVU_FrameRate_6000 = 16,
    ORVU_FrameRate_10000 = 17,
    ORVU_FrameRate_11988 = 18,
    ORVU_FrameRate_12000 = 19
};

struct ORVUFrameRateEntry
{
    ORVU_FrameRate rate;
    int64_t scale;
    int64_t duration;
};

// Rates 1..19 in rising order.
extern const ORVUFrameRateEntry ORVUFrameRateTable[19];

class ORVUTimeBase
{
public:
    ORVUTimeBase();
    ORVUTimeBase(int64_t frameTimeScale, int64_t frameDuration);
    ORVUTimeBase(int64_t frameTimeScale, int64_t frameDuration, int64_t audioRate);
    explicit ORVUTimeBase(ORVU_FrameRate frameRate);
    ORVUTimeBase(const ORVUTimeBase& other) = default;
    ORVUTimeBase& operator=(const ORVUTimeBase& other) = default;
    virtual ~ORVUTimeBase() = default;

    // 30000/1001, 48000 Hz, tick rate = the system counter frequency.
    void SetToDefault();

    void SetFrameRate(int64_t frameTimeScale, int64_t frameDuration);
    void GetFrameRate(int64_t& frameTimeScale, int64_t& frameDuration) const;
    void SetFrameTimeScale(int64_t frameTimeScale);
    int64_t GetFrameTimeScale() const;
    int64_t GetFrameDuration() const;
    void SetAudioRate(int64_t rate);
    int64_t GetAudioRate() const;
    // 0 selects the system counter frequency.
    void SetTickRate(int64_t rate);
    int64_t GetTickRate() const;

    void SetORVUFrameRate(ORVU_FrameRate frameRate);
    // The first table rate whose frame period is within 0.01 % of this one, else Unknown.
    ORVU_FrameRate GetORVUFrameRate() const;

    bool operator==(const ORVUTimeBase& other) const;
    bool operator!=(const ORVUTimeBase& other) const;

    float GetFramesPerSecond() const;
    double GetFramesPerSecondDouble() const;
    double FramesToSeconds(int64_t frames) const;
    double ScaleUnitsToSeconds(int64_t units) const;
    double SamplesToSeconds(int64_t samples) const;
    double TicksToSeconds(int64_t ticks) const;
    static double MicrosecondsToSeconds(int64_t microseconds);
    static int64_t SecondsToMicroseconds(double seconds, bool round = false);

    bool IsCloseTo(const ORVUTimeBase& other) const;
    bool IsCloseTo(int64_t frameTimeScale, int64_t frameDuration) const;
    bool IsNonIntegralRatio() const;

    int64_t SamplesToTicks(int64_t samples, bool round = false) const;
    int64_t SamplesToMicroseconds(int64_t samples, bool round = false) const;
    int64_t TicksToSamples(int64_t ticks, bool round = false) const;
    int64_t TicksToMicroseconds(int64_t ticks, bool round = false) const;
    int64_t MicrosecondsToSamples(int64_t microseconds, bool round = false) const;
    int64_t MicrosecondsToTicks(int64_t microseconds, bool round = false) const;
    int64_t SecondsToSamples(double seconds, bool round = false) const;
    int64_t SecondsToTicks(double seconds, bool round = false) const;
    int64_t FramesToSamples(int64_t frames, bool round = false) const;
    int64_t FramesToTicks(int64_t frames, bool round = false) const;
    int64_t FramesToMicroseconds(int64_t frames, bool round = false) const;
    int64_t FramesToNanoseconds100(int64_t frames, bool round = false) const;
    int64_t SamplesToFrames(int64_t samples, bool round = false) const;
    int64_t TicksToFrames(int64_t ticks, bool round = false) const;
    int64_t SecondsToFrames(double seconds, bool round = false) const;
    int64_t MicrosecondsToFrames(int64_t microseconds, bool round = false) const;
    int64_t Nanoseconds100ToFrames(int64_t nanoseconds100, bool round = false) const;

    // The system counter in this time base's ticks.
    int64_t GetSystemTicks() const;

    // Units of 1/inRate seconds into units of 1/outRate seconds; `large` splits the product
    // so that the intermediate stays within 64 bits. A rate of 0 gives 0.
    static int64_t Convert(int64_t value, int64_t inRate, int64_t outRate, bool round, bool large);
    // Units of inDuration/inScale seconds into units of outDuration/outScale seconds.
    static int64_t Convert(int64_t value, int64_t inScale, int64_t inDuration, int64_t outScale,
                           int64_t outDuration, bool round, bool large);

private:
    void SetORVUFrameRatePrivate(ORVU_FrameRate frameRate);

    int64_t mFrameTimeScale;
    int64_t mFrameDuration;
    int64_t mAudioRate;
    int64_t mTickRate;
};
