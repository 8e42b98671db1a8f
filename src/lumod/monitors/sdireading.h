// One reading of an SDI input on the card: the detected format, the link-A payload identifier
// and the 3G level. The input monitor polls it; a personality takes one when it starts.
#pragma once

#include "kvx3card.h"

#include <cstdint>

namespace lumodmonitors {

struct SdiReading
{
    KVX3VideoFormat format = KVX3_FORMAT_UNKNOWN;
    uint32_t vpid = 0;     // link A; 0 when the read failed
    bool vpidRead = false; // the card answered the VPID read
    bool levelB = false;   // 3G level B (3G present, neither 6G nor 12G)
};

SdiReading readSdiInput(CKVX3Card& card, KVX3Channel channel);

} // namespace lumodmonitors
