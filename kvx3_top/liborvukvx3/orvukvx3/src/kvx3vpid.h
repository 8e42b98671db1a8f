// A video payload identifier (SMPTE ST 352) word and the fields the card operations read.
#pragma once

#include <cstdint>

#include "kvx3enums.h"

class CKVX3VPID
{
public:
    explicit CKVX3VPID(uint32_t word = 0) : mWord(word) {}

    uint32_t GetWord() const { return mWord; }
    // 1 for a version-1 word (bit 31 set), else 0.
    uint32_t GetVersion() const { return (mWord >> 31) & 1; }
    bool GetProgressiveTransport() const { return (mWord >> 23) & 1; }
    bool GetProgressivePicture() const { return (mWord >> 22) & 1; }
    // The format the word describes; no word is mapped to a format yet, so 0.
    KVX3VideoFormat GetVideoFormat() const { return KVX3_FORMAT_UNKNOWN; }
    // The standard byte is one of the multi-link 4320-line codes.
    bool IsStandardMultiLink4320() const
    {
        const uint32_t standard = mWord >> 24;
        return standard == 0xD0 || standard == 0xD2;
    }

private:
    uint32_t mWord;
};
