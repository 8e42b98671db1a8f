// The description of what arrives on the SDI input (format, sampling, range, depth, scan,
// colorimetry, transfer, 3G level) from the detected format and the link-A payload identifier,
// and the debounce that adopts a new description only after ten equal polls.
#pragma once

#include "OAISDI.h"
#include "kvx3enums.h"

#include <cstdint>

namespace lumodmonitors {

// The description of one reading; a zero `vpid` gives the defaults of an unlabelled input.
OpenAPI::OAISDI sdiState(KVX3VideoFormat format, uint32_t vpid, bool levelB);

// The input monitor's state from poll to poll: the VPID hold-over, the debounce and the
// emission beat. Fed one reading at a time; knows nothing of the card.
class SdiInputDebounce
{
public:
    // Both descriptions empty, the counters zero.
    SdiInputDebounce() = default;
    // What the monitor's start does: both descriptions "Unknown", the counters zero, and
    // nothing to send until a reading has been adopted (or the card found closed).
    void restart();
    // One poll of an open card: `vpidRead` false when the VPID read failed. True when the
    // adopted description is to be sent now.
    bool poll(KVX3VideoFormat format, uint32_t vpid, bool vpidRead, bool levelB);
    // One poll while the card is closed.
    bool pollClosed();

    const OpenAPI::OAISDI& adopted() const { return adoptedState; }
    const OpenAPI::OAISDI& candidate() const { return candidateState; }
    uint32_t stable() const { return stableCount; }

private:
    void settle(const OpenAPI::OAISDI& reading, KVX3VideoFormat format, uint32_t vpid);
    bool beat();

    OpenAPI::OAISDI adoptedState;
    OpenAPI::OAISDI candidateState;
    uint32_t stableCount = 0;
    KVX3VideoFormat lastGoodFormat = KVX3_FORMAT_UNKNOWN;
    uint32_t lastGoodVpid = 0;
    uint32_t vpidFailCount = 0;
    bool hasLastGood = false; // a VPID was read since the restart
    uint32_t emitCount = 0;
    bool measured = true; // false from a restart until the first adoption
};

} // namespace lumodmonitors
