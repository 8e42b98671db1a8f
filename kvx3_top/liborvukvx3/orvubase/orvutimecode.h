// A timecode held as a plain frame count; hours, minutes, seconds and frames exist only
// against a time base, with or without drop-frame counting.
#pragma once

#include <cstdint>
#include <string>

#include "orvutimebase.h"

class ORVUTimeCode
{
public:
    ORVUTimeCode();
    explicit ORVUTimeCode(uint32_t frame);
    ORVUTimeCode(const std::string& text, const ORVUTimeBase& timeBase);
    ORVUTimeCode(const std::string& text, const ORVUTimeBase& timeBase, bool dropFrame, bool standardFormat);
    ORVUTimeCode(const ORVUTimeCode& other) = default;
    ORVUTimeCode& operator=(const ORVUTimeCode& other) = default;
    virtual ~ORVUTimeCode() = default;

    void Set(uint32_t frame);
    uint32_t QueryFrame() const;

    void QueryHmsf(uint32_t& hours, uint32_t& minutes, uint32_t& seconds, uint32_t& frames,
                   const ORVUTimeBase& timeBase, bool dropFrame) const;
    void SetHmsf(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames,
                 const ORVUTimeBase& timeBase, bool dropFrame);

    // HH:MM:SS:FF, or HH:MM:SS;FF for drop-frame.
    void QueryString(std::string& text, const ORVUTimeBase& timeBase, bool dropFrame) const;
    // Needs QueryStringSize() bytes; the text is cut to 11 characters and terminated.
    void QueryString(char* buffer, const ORVUTimeBase& timeBase, bool dropFrame) const;
    static int QueryStringSize() { return 12; }
    void Set(const std::string& text, const ORVUTimeBase& timeBase, bool dropFrame);
    // Drop-frame when the text holds ';' or '.'.
    void Set(const std::string& text, const ORVUTimeBase& timeBase);
    void SetWithCleanup(const std::string& text, const ORVUTimeBase& timeBase, bool dropFrame);
    static bool QueryIsDropFrame(const std::string& text);

    // Four BCD bytes: frames (bit 6 drop-frame), seconds, minutes, hours.
    void QuerySMPTEString(char* bytes, const ORVUTimeBase& timeBase, bool dropFrame) const;
    void SetSMPTEString(const char* bytes, const ORVUTimeBase& timeBase);
    static int QuerySMPTEStringSize() { return 4; }

    void SetRP188(uint32_t dbb, uint32_t low, uint32_t high, const ORVUTimeBase& timeBase);
    // The RP188 form is not produced: all three words come back 0.
    void QueryRP188(uint32_t& dbb, uint32_t& low, uint32_t& high, const ORVUTimeBase& timeBase, bool dropFrame) const;
    void QueryRP188(uint32_t* dbb, uint32_t* low, uint32_t* high, const ORVUTimeBase& timeBase, bool dropFrame) const;
    static bool QueryIsRP188DropFrame(uint32_t dbb, uint32_t low, uint32_t high);

    bool operator==(const ORVUTimeCode& other) const { return mFrame == other.mFrame; }
    bool operator!=(const ORVUTimeCode& other) const { return mFrame != other.mFrame; }
    bool operator<(const ORVUTimeCode& other) const { return mFrame < other.mFrame; }
    bool operator>(const ORVUTimeCode& other) const { return mFrame > other.mFrame; }
    bool operator==(int frame) const { return mFrame == uint32_t(frame); }
    bool operator!=(int frame) const { return mFrame != uint32_t(frame); }
    bool operator<(int frame) const { return mFrame < uint32_t(frame); }
    bool operator>(int frame) const { return mFrame > uint32_t(frame); }

    // Adds modulo 2^32; subtraction stops at 0.
    ORVUTimeCode& operator+=(const ORVUTimeCode& other);
    ORVUTimeCode& operator-=(const ORVUTimeCode& other);
    ORVUTimeCode& operator+=(int frames);
    ORVUTimeCode& operator-=(int frames);
    ORVUTimeCode operator+(const ORVUTimeCode& other) const;
    ORVUTimeCode operator-(const ORVUTimeCode& other) const;
    ORVUTimeCode operator+(int frames) const;
    ORVUTimeCode operator-(int frames) const;

private:
    // The nominal rates the fields count in, after the high-rate halving.
    struct FieldRate;
    bool fieldRate(const ORVUTimeBase& timeBase, FieldRate& rate) const;

    uint32_t mFrame;
    // At 47.952 frames per second and above, count timecode frames at half the video rate.
    bool mStandardFormat;
};
