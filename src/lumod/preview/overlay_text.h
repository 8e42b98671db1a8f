// The overlay's text block: boxed label/value lines describing the input and output signal,
// timecode and caption presence, the system and the pipeline, the user's two lines, and the
// compaction that pulls the boxes' right border in to the longest value. Also the text level,
// font and placement the overlay is painted with. No card and no painting here.
#pragma once

#include "OAINetDevice.h"
#include "OAIOverlay.h"
#include "OAISDI.h"
#include "OAISystemConfig.h"
#include "tavosupportcard.h"

#include <QList>
#include <QString>

#include <cstdint>


namespace lumodpreview {

// The four texts of a signal description; "No" while unknown.
struct VpidTexts {
    QString format = QStringLiteral("No");
    QString hdr = QStringLiteral("No");
    QString range = QStringLiteral("No");
    QString bitDepth = QStringLiteral("No");
};

// The texts of an SMPTE ST 352 payload identifier word.
VpidTexts vpidTexts(uint32_t word);
// The input's texts from its status when the frame carried no VPID packet.
VpidTexts inputFallbackTexts(const OpenAPI::OAISDI& status);

// What the frame and the card told about the signal, gathered before the text is built.
struct OverlayFacts {
    bool inputVpidFound = false;
    uint32_t inputVpid = 0;
    bool outputVpidRead = false;
    uint32_t outputVpid = 0;
    bool ltc = false;
    bool vitc = false;
    bool captions = false;
};

struct OverlaySources {
    OpenAPI::OAIOverlay overlay;
    OpenAPI::OAISDI sdiInputStatus;
    OpenAPI::OAISystemConfig systemConfig;
    QList<OpenAPI::OAINetDevice> netDeviceList;
    QString pipelineString;
};

// The text block in its order; `added` tells whether any user line or line group went in.
QString assembleOverlayText(const OverlaySources& sources, const OverlayFacts& facts, bool& added);

// Pulls every box's right border in by the smallest run of blanks before a ">" less one, so
// that the line with the longest value keeps one blank before its ">".
QString compactBoxes(const QString& text);

// Grey level 0..255 of the text: the base from the pipeline's transfer and range when the output
// VPID is known and not 0 (else 220), times the scale, rounded, clamped.
int textLevel(const OpenAPI::OAISDI& pipelineFormat, bool outputVpidKnown, float scale);

struct OverlayFont {
    int pointSize;
    int shadowOffset;
};
// "DejaVu Sans Mono" bold at the size the raster width calls for.
OverlayFont overlayFontFor(uint32_t rasterWidth);
constexpr const char* kOverlayFontFamily = "DejaVu Sans Mono";

// Qt alignment flags of a location value (1 "Top Left" .. 6 "Bottom Right"; others top left).
int overlayAlignment(int location);

} // namespace lumodpreview
