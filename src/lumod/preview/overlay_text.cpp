/*
 * Builds the overlay's text from card and status values and works out how it is to be painted. A
 * signal's four texts come from its VPID word when there is one; the input can fall back to its
 * status, while the output then keeps its defaults. The assembled block holds box lines padded to
 * a fixed layout, and the compaction is a second pass over the finished string, because the
 * shortest padding is known only once every line is in. The functions share no state, so they can
 * be called in any order, except that the compaction needs the assembled text.
 */
#include "overlay_text.h"

#include "tavosupport.h"
#include "tavosupportcard.h"

#include "kvx3vpid.h"

#include <Qt>

#include <algorithm>
#include <cmath>

using namespace OpenAPI;

namespace lumodpreview {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

constexpr int kColourSpaceRgb = 3; // OAIColorSpace "4:4:4 RGB"

} // namespace

VpidTexts vpidTexts(uint32_t word)
{
    // One decoded word feeds all four texts. The sampling has to be decoded before the rest, since
    // whether it is RGB goes into the HD decision, and that decision goes into the range and bit
    // depth texts.
    const CKVX3VPID vpid(word);
    const KVX3VideoFormat format = vpid.GetVideoFormat();
    const VPIDSampling sampling = vpid.GetSampling();
    const bool rgb = TavoSupport::convertToOAI(sampling).getValue() == kColourSpaceRgb;
    const bool hd = TavoSupport::isSdiHD(format, rgb);
    VpidTexts t;
    t.format = text(TavoSupport::videoFormatToString(format)) + "  " +
               text(TavoSupport::VPIDSamplingToString(sampling)) + "  " +
               QString::asprintf("0x%08x", word);
    t.hdr = text(TavoSupport::VPIDTransferToString(vpid.GetTransferCharacteristics())) + "  " +
            text(TavoSupport::VPIDColorimetryToString(vpid.GetColorimetry())) + "  " +
            text(TavoSupport::VPIDLuminanceToString(vpid.GetLuminance()));
    // Range and bit depth both come from the same VPID bit depth code, read together with the HD
    // flag; the two calls must get the same pair or the lines could contradict each other.
    t.range = text(TavoSupport::VPIDRGBRangeToString(vpid.GetBitDepth(), hd));
    t.bitDepth = text(TavoSupport::VPIDBitDepthToString(vpid.GetBitDepth(), hd));
    return t;
}

VpidTexts inputFallbackTexts(const OAISDI& status)
{
    const KVX3VideoFormat format = TavoSupport::convertToKVX3(status.getFormat());
    const bool rgb = status.getColorSpace().getValue() == kColourSpaceRgb;
    const bool hd = TavoSupport::isSdiHD(format, rgb);
    // The status keeps bit depth and range apart, whereas a VPID has one code for both. Joining
    // them here lets the fallback use the same two text functions as vpidTexts.
    const VPIDBitDepth depth =
        TavoSupport::convertToKVX3VPID(status.getBitDepth(), status.getRgbRange(), hd);
    VpidTexts t;
    t.format = text(TavoSupport::videoFormatToString(format)) + "  " +
               text(TavoSupport::VPIDSamplingToString(TavoSupport::convertToKVX3VPID(status.getColorSpace()))) +
               "  No VPID";
    // The fallback has two parts here, not three: no luminance text is added.
    t.hdr = text(TavoSupport::VPIDTransferToString(TavoSupport::convertToKVX3VPID(status.getTransfer()))) + "  " +
            text(TavoSupport::VPIDColorimetryToString(TavoSupport::convertToKVX3VPID(status.getColorimetry())));
    t.range = text(TavoSupport::VPIDRGBRangeToString(depth, hd));
    t.bitDepth = text(TavoSupport::VPIDBitDepthToString(depth, hd));
    return t;
}

QString assembleOverlayText(const OverlaySources& sources, const OverlayFacts& facts, bool& added)
{
    const OAIOverlay& o = sources.overlay;
    QString out;
    // Reset first, so the caller's old value never leaks through. It becomes true for a shown
    // group even if its value is just "No".
    added = false;
    if (o.isUserTextEnabled()) {
        for (const QString& line : {o.getUserTextLine1(), o.getUserTextLine2()}) {
            if (!line.isEmpty()) {
                out += line + "\n";
                added = true;
            }
        }
    }
    // Only the input has a second source. An output VPID that was not read leaves a default
    // VpidTexts, so its shown lines read "No".
    const VpidTexts in = facts.inputVpidFound ? vpidTexts(facts.inputVpid)
                                               : inputFallbackTexts(sources.sdiInputStatus);
    const VpidTexts outTexts = facts.outputVpidRead ? vpidTexts(facts.outputVpid) : VpidTexts();
    auto yesNo = [](bool b) { return b ? QStringLiteral("Yes") : QStringLiteral("No"); };
    struct Group {
        bool shown;
        const char* label;
        QString value;
    };
    // The order of this table is the order on screen. The timecode switch appears twice because it
    // turns on the LTC and the VITC line together.
    const Group groups[] = {
        {o.isInVpidFormat(), "Input  Format:", in.format},
        {o.isInVpidHdr(), "Input  HDR:", in.hdr},
        {o.isInVpidRange(), "Input  RGB Range:", in.range},
        {o.isInVpidBitDepth(), "Input  Bit Depth:", in.bitDepth},
        {o.isOutVpidFormat(), "Output Format:", outTexts.format},
        {o.isOutVpidHdr(), "Output HDR:", outTexts.hdr},
        {o.isOutVpidRange(), "Output RGB Range:", outTexts.range},
        {o.isOutVpidBitDepth(), "Output Bit Depth:", outTexts.bitDepth},
        {o.isTimeCode(), "Timecode LTC:", yesNo(facts.ltc)},
        {o.isTimeCode(), "Timecode VITC:", yesNo(facts.vitc)},
        {o.isClosedCaption(), "Captions:", yesNo(facts.captions)},
    };
    for (const Group& g : groups) {
        if (g.shown) {
            out += TavoSupport::overlayLine(QString::fromLatin1(g.label), g.value);
            added = true;
        }
    }
    if (o.isPipelineConfig()) {
        QString addresses;
        for (const OAINetDevice& device : sources.netDeviceList)
            addresses += device.getActiveParams().getAddress() + " ";
        if (sources.netDeviceList.isEmpty())
            addresses = QStringLiteral("No Network");
        out += TavoSupport::overlayLine(QStringLiteral("System Name:"), sources.systemConfig.getHostName());
        out += TavoSupport::overlayLine(QStringLiteral("System Address:"), addresses);
        out += TavoSupport::overlayLine(QStringLiteral("System Mode:"),
                         text(TavoSupport::transformModeToString(sources.systemConfig.getTransformMode())));
        // Appended as it is, without overlayLine, so the string must already hold finished lines.
        out += sources.pipelineString;
        added = true;
    }
    return out;
}

QString compactBoxes(const QString& in)
{
    // The shortest run of two or more blanks in front of a ">".
    int m = in.size();
    // Finds m, the smallest padding that all boxes can spare. With runs of 5 and 3 blanks before
    // two ">" signs, m is 3. Single blanks are passed over, otherwise one full field would stop
    // all the other lines from shrinking.
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] != QLatin1Char('>'))
            continue;
        int run = 0;
        while (i - run - 1 >= 0 && in[i - run - 1] == QLatin1Char(' '))
            ++run;
        if (run >= 2 && run < m)
            m = run;
    }
    // A run is always shorter than the text, as the ">" itself takes a place, so m still equal to
    // the size means that no run was found.
    if (m <= 1 || m == in.size())
        return in;
    // Every such run gives up m - 1 blanks; a single blank (a value that fills its field) stays.
    QString out;
    out.reserve(in.size());
    int blanks = 0;
    // Blanks are counted and held back until the next character shows whether they stand before a
    // ">".
    for (const QChar c : in) {
        if (c == QLatin1Char(' ')) {
            ++blanks;
            continue;
        }
        // With m = 3, a run of 5 keeps 3 and a run of 3 keeps 1. The result cannot go below 1
        // here, because m is the smallest of these runs.
        const int keep = (c == QLatin1Char('>') && blanks >= 2) ? blanks - (m - 1) : blanks;
        out += QString(keep, QLatin1Char(' '));
        blanks = 0;
        out += c;
    }
    // Blanks at the very end have no following character to write them out, so they are added here
    // unchanged.
    out += QString(blanks, QLatin1Char(' '));
    return out;
}

int textLevel(const OAISDI& pipelineFormat, bool outputVpidKnown, float scale)
{
    int base = 220;
    if (outputVpidKnown) {
        const bool narrow = pipelineFormat.getRgbRange().getValue() == 3; // "SMPTE Narrow"
        switch (pipelineFormat.getTransfer().getValue()) {
        case 3: // "HLG"
            base = narrow ? 191 : 180;
            break;
        case 4: // "PQ"
            base = narrow ? 148 : 143;
            break;
        default:
            base = narrow ? 220 : 190;
            break;
        }
    }
    const float product = static_cast<float>(base) * scale;
    // Adding one half makes the later cast round to nearest: base 143 at scale 0.5 gives 71.5,
    // then 72.0, so 72.
    const double level = static_cast<double>(product) + 0.5;
    // Written as a negated test so that a NaN from the scale also ends as 0. Both limits are
    // checked before the cast, since converting a NaN or an out-of-range value to int is
    // undefined.
    if (!(level > 0.0))
        return 0;
    if (level >= 255.0)
        return 255;
    return static_cast<int>(level);
}

OverlayFont overlayFontFor(uint32_t rasterWidth)
{
    // Tested from the widest down, so 4096 takes the first case, 2048 the second and 1280 the
    // last.
    if (rasterWidth >= 3840)
        return {36, 4};
    if (rasterWidth >= 1920)
        return {18, 2};
    return {12, 1};
}

int overlayAlignment(int location)
{
    switch (location) {
    case 2:
        return Qt::AlignTop | Qt::AlignHCenter;
    case 3:
        return Qt::AlignTop | Qt::AlignRight;
    case 4:
        return Qt::AlignBottom | Qt::AlignLeft;
    case 5:
        return Qt::AlignBottom | Qt::AlignHCenter;
    case 6:
        return Qt::AlignBottom | Qt::AlignRight;
    // Location 1 has no case of its own and shares this one with unknown values.
    default:
        return Qt::AlignTop | Qt::AlignLeft;
    }
}

} // namespace lumodpreview
