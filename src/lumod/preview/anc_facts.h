// What the preview worker reads from a frame's ancillary packets: the input's VPID word, the
// presence of LTC, VITC and captions for the overlay, and the timecode a capture's name takes.
#pragma once

#include "overlay_text.h"

#include "kvx3enums.h"

#include <QString>

class ORVUAncillaryList;

namespace lumodpreview {

// The packets the overlay lines that `overlay` shows ask about.
void collectFacts(const ORVUAncillaryList& list, const OpenAPI::OAIOverlay& overlay, OverlayFacts& facts);

// The timecode of the list's last LTC or VITC packet (drop-frame notation for 1000/1001 rates
// of `format`), or the empty text.
QString lastTimecode(const ORVUAncillaryList& list, KVX3VideoFormat format);

} // namespace lumodpreview
