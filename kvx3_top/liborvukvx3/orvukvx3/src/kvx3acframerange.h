// The frame stores an auto-circulate channel may use: a bare frame count (the library picks the
// frames) or an explicit first-to-last range, with its text form.
#ifndef KVX3ACFRAMERANGE_H
#define KVX3ACFRAMERANGE_H

#include <cstdint>
#include <string>

struct KVX3ACFrameRange
{
    bool isCountOnly = true;
    uint16_t frameCount = 0;
    uint16_t firstFrame = 0;
    uint16_t lastFrame = 0;

    KVX3ACFrameRange() = default;
    explicit KVX3ACFrameRange(uint16_t count) : frameCount(count) {}
    KVX3ACFrameRange(uint16_t first, uint16_t last) : isCountOnly(false), firstFrame(first), lastFrame(last) {}

    bool valid() const { return isCountOnly ? frameCount > 0 : lastFrame >= firstFrame; }
    // "12", "5-10" (compact) or "12 frames (auto-allocated)", "Frames 5-10 (6@5)".
    std::string toString(bool compact = false) const;
    // Reads "count", "first-last" or "count@first"; an empty text on success, else the problem.
    // The record is always rewritten.
    std::string setFromString(const std::string& text);
};

#endif // KVX3ACFRAMERANGE_H
