// CRP188: one SMPTE 12M (RP188) timecode as fields, as text and in the three-word register
// form (DBB, Low, High) of the card's timecode registers, with drop-frame counting, user bits
// and a burn-in of its value into video frames.
#ifndef KVX3RP188_H
#define KVX3RP188_H

#include "kvx3autocirculate.h"
#include "kvx3enums.h"

#include <cstdint>
#include <iosfwd>
#include <string>

// The rate family of a timecode.
enum TimecodeFormat : uint32_t
{
    kTCFormatUnknown = 0, // use the record's own format
    kTCFormat24fps = 1,
    kTCFormat25fps = 2,
    kTCFormat30fps = 3,
    kTCFormat30fpsDF = 4,
    kTCFormat48fps = 5,
    kTCFormat50fps = 6,
    kTCFormat60fps = 7,
    kTCFormat60fpsDF = 8
};

// What BurnTC draws.
enum TimecodeBurnMode : uint32_t
{
    kTCBurnTimeCode = 0,
    kTCBurnUserBits = 1,
    kTCBurnFrameCount = 2,
    kTCBurnBlank = 3
};

class CRP188
{
public:
    CRP188();
    CRP188(uint32_t frameCount, TimecodeFormat format = kTCFormat30fps);
    CRP188(uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours,
           TimecodeFormat format = kTCFormat30fps);
    CRP188(const RP188_STRUCT& rp188, TimecodeFormat format = kTCFormat30fps);
    CRP188(const KVX3_RP188& rp188, TimecodeFormat format = kTCFormat30fps);
    CRP188(const std::string& timecode, TimecodeFormat format = kTCFormat30fps);
    CRP188(const CRP188&) = delete;
    CRP188& operator=(const CRP188&) = delete;
    virtual ~CRP188();

    // ---- Setting a value
    void SetRP188(uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours,
                  TimecodeFormat format = kTCFormatUnknown);
    void SetRP188(uint32_t frameCount, TimecodeFormat format = kTCFormatUnknown);
    void SetRP188(uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours,
                  KVX3FrameRate rate, bool dropFrame = false, bool smpte372 = false);
    void SetRP188(const RP188_STRUCT& rp188, TimecodeFormat format = kTCFormatUnknown);
    void SetRP188(const KVX3_RP188& rp188, TimecodeFormat format = kTCFormatUnknown);
    // Missing groups of a short text count as 0; never throws.
    void SetRP188(const std::string& timecode, TimecodeFormat format = kTCFormatUnknown);

    // ---- Flags and user bits
    void SetDropFrame(bool dropFrame);
    void SetColorFrame(bool colorFrame);
    void SetVaricamFrameActive(bool active, uint32_t which);
    void SetVaricamRate(KVX3FrameRate rate);
    uint32_t VaricamFrameRate();
    void SetSource(uint8_t source);
    uint8_t GetSource() const;
    void SetOutputFilter(uint8_t filter);
    uint8_t GetOutputFilter() const;
    void SetFieldID(uint32_t fieldID);
    uint32_t GetFieldID() const;
    void SetBFGBits(bool bgf0, bool bgf1, bool bgf2);
    bool SetBinaryGroup(uint32_t group, uint32_t value);
    bool SetUserBits(uint32_t bits);
    uint32_t UDW(uint32_t index) const;
    uint32_t BinaryGroup(uint32_t group);
    bool GetRP188UserBitsStr(std::string& userBits);
    const char* GetRP188UserBitsCString();

    // ---- Reading
    bool GetRP188Str(std::string& timecode) const;
    const char* GetRP188CString() const;
    bool GetRP188Frms(uint32_t& frames) const;
    bool GetRP188Secs(uint32_t& seconds) const;
    bool GetRP188Mins(uint32_t& minutes) const;
    bool GetRP188Hrs(uint32_t& hours) const;
    bool GetRP188Reg(RP188_STRUCT& rp188) const;
    bool GetRP188Reg(KVX3_RP188& rp188) const;
    bool GetFrameCount(uint32_t& frameCount) const;
    std::string GetTimeCodeString(bool showField = false) const;
    bool operator==(const CRP188& other) const;
    bool IsValid() const { return mValid; }
    TimecodeFormat GetTimecodeFormat() const { return mFormat; }

    // ---- Format queries (kTCFormatUnknown: the record's own format)
    bool FormatIsDropFrame(TimecodeFormat format = kTCFormatUnknown) const;
    bool FormatIs60_50fps(TimecodeFormat format = kTCFormatUnknown) const;
    bool FormatIsPAL(TimecodeFormat format = kTCFormatUnknown) const;
    uint32_t FramesPerSecond(TimecodeFormat format = kTCFormatUnknown) const;
    KVX3FrameRate DefaultFrameRateForTimecodeFormat(TimecodeFormat format = kTCFormatUnknown) const;
    uint32_t MaxFramesPerDay(TimecodeFormat format = kTCFormatUnknown) const;

    // ---- Arithmetic
    void ConvertTimecode(uint32_t& frameCount, TimecodeFormat format, uint32_t hours,
                         uint32_t minutes, uint32_t seconds, uint32_t frames) const;
    void ConvertFrameCount(uint32_t frameCount, TimecodeFormat format, uint32_t& hours,
                           uint32_t& minutes, uint32_t& seconds, uint32_t& frames) const;
    uint32_t AddFrames(uint32_t frames);
    uint32_t SubtractFrames(uint32_t frames);

    // ---- Burn-in
    // Renders the font for the pixel format and frame size; false for an unsupported pixel
    // format, a frame too small for the glyphs, or when the glyph buffer cannot be allocated.
    bool InitBurnIn(KVX3FrameBufferFormat pixelFormat, KVX3FrameDimensions frameSize,
                    int32_t percentY = 0);
    // Draws into the frame; false (nothing drawn) before a successful InitBurnIn.
    bool BurnTC(uint8_t* frame, uint32_t rowBytes, TimecodeBurnMode mode, int64_t value = 0,
                bool showField = false);
    void CopyDigit(const uint8_t* glyph, uint32_t glyphRowBytes, uint32_t lineCount,
                   uint8_t* destination, uint32_t destinationRowBytes);
    // Burn-in geometry, for callers and tests.
    uint32_t BurnInGlyphWidthBytes() const { return mGlyphWidthBytes; }
    uint32_t BurnInGlyphHeight() const { return mGlyphHeight; }
    uint32_t BurnInHorizontalOffset() const { return mBurnHorizontalOffset; }
    uint32_t BurnInFirstLine() const { return mBurnFirstLine; }
    const uint8_t* BurnInGlyphs() const { return mGlyphBuffer; }

private:
    TimecodeFormat Resolve(TimecodeFormat format) const;
    void ConvertTcStrToVal();
    void ConvertTcStrToReg();
    void RP188ToUserBits();
    void SetRegisterBit(uint32_t& word, uint32_t bit, bool on);
    void DrawGlyph(uint8_t* frame, uint32_t rowBytes, uint32_t position, uint32_t glyph);

    TimecodeFormat mFormat = kTCFormatUnknown;
    bool mValid = false;
    bool mVaricamActiveF0 = false;
    bool mVaricamActiveF1 = false;
    uint32_t mFieldID = 0;
    bool mDropFrame = false;
    bool mColorFrame = false;
    std::string mTimecodeString;
    std::string mUserBitsString;
    uint32_t mFrames = 0;
    uint32_t mSeconds = 0;
    uint32_t mMinutes = 0;
    uint32_t mHours = 0;
    uint32_t mBinaryGroups[8] = {};
    uint32_t mDBB = 0;
    uint32_t mLow = 0;
    uint32_t mHigh = 0;

    bool mBurnInitialized = false;
    uint8_t* mGlyphBuffer = nullptr;
    KVX3FrameBufferFormat mBurnPixelFormat = KVX3_FBF_INVALID;
    uint32_t mBurnFrameHeight = 0;
    uint32_t mBurnFrameWidth = 0;
    uint32_t mGlyphWidthBytes = 0;
    uint32_t mGlyphHeight = 0;
    uint32_t mBurnHorizontalOffset = 0;
    uint32_t mBurnFirstLine = 0;
};

std::ostream& operator<<(std::ostream& out, const CRP188& timecode);

// Writes one pixel (chroma and luma) of a packed 10-bit 4:2:2 stream at the cursor; moves the
// cursor on a word after pixels 1 and 2 of each three.
void writeV210Pixel(uint32_t*& cursor, uint32_t pixelIndex, uint32_t chroma, uint32_t luma);

#endif // KVX3RP188_H
