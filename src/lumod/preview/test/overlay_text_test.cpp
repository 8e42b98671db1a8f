// The overlay's text block, its compaction, and the level, font and placement tables.
#include "overlay_text.h"

#include "OAILocations.h"
#include "OAINetParams.h"
#include "tavosupport.h"

#include <Qt>

#include <gtest/gtest.h>

using namespace lumodpreview;
using namespace OpenAPI;

TEST(OverlayText, BoxedLineIsLabelIn18AndValueIn40)
{
    const QString line = TavoSupport::overlayLine("Captions:", "No");
    EXPECT_EQ(line, QString("< Captions:         No                                       >\n"));
    // The sum is "< ", the label field, the value field, " >" and the line feed, 63 in all. "No"
    // leaves 38 blanks of padding, so 39 blanks stand before the ">".
    EXPECT_EQ(line.size(), 2 + 18 + 40 + 2 + 1);
    // Longer values are not cut.
    const QString longValue(45, 'v');
    // A value of 45 characters makes the line five longer, so its ">" no longer stands under those
    // of the other lines.
    EXPECT_EQ(TavoSupport::overlayLine("System Name:", longValue), "< System Name:      " + longValue + " >\n");
}

TEST(OverlayText, CompactionKeepsOneBlankBeforeTheLongestValue)
{
    // Values of 10 and 25 characters: runs of 31 and 16 blanks before ">", m = 16.
    const QString text = TavoSupport::overlayLine("Input  Format:", QString(10, 'a')) + TavoSupport::overlayLine("Output Format:", QString(25, 'b'));
    // Each line loses m - 1 = 15 blanks: 31 becomes 16 and 16 becomes 1. Taking the same number
    // from both keeps the right edges in one column.
    const QString compact = compactBoxes(text);
    EXPECT_EQ(compact, "< Input  Format:    " + QString(10, 'a') + QString(16, ' ') + ">\n" +
                           "< Output Format:    " + QString(25, 'b') + " >\n");

    // A value that fills its field keeps its single blank; the other lines still move in.
    const QString full = TavoSupport::overlayLine("System Name:", QString(40, 'n')) + TavoSupport::overlayLine("Captions:", "No");
    const QString fullCompact = compactBoxes(full);
    // The full line's run of one blank does not count towards m, otherwise m would be 1 and
    // nothing would move. The run of 39 after "No" sets it instead, and 38 blanks go. The two
    // right edges then no longer line up.
    EXPECT_EQ(fullCompact, TavoSupport::overlayLine("System Name:", QString(40, 'n')) + "< " + QString("Captions:").leftJustified(18) +
                               "No >\n");
    const QString longer = TavoSupport::overlayLine("System Name:", QString(44, 'n')) + TavoSupport::overlayLine("Captions:", "Yes") +
                           TavoSupport::overlayLine("Timecode LTC:", QString(30, 't'));
    // The 44-character name is left out of m in the same way. The runs are 38 after "Yes" and 11
    // after the 30-character value, so m is 11 and ten blanks go from each: 28 and 1 remain.
    EXPECT_EQ(compactBoxes(longer), TavoSupport::overlayLine("System Name:", QString(44, 'n')) + "< " + QString("Captions:").leftJustified(18) +
                                        "Yes" + QString(28, ' ') + ">\n" + "< " + QString("Timecode LTC:").leftJustified(18) +
                                        QString(30, 't') + " >\n");
    // Nothing boxed: unchanged.
    EXPECT_EQ(compactBoxes("just text\n"), QString("just text\n"));
}

namespace {

// Builds an SDI format from the plain numbers of the API enums. All six arguments are ints, so the
// compiler does not notice two of them in the wrong order.
OAISDI sdi(int format, int colorSpace, int transfer, int colorimetry, int range, int depth)
{
    OAISDI s;
    s.setFormat(TavoSupport::oaiEnum<OAIVideoFormat>(format));
    s.setColorSpace(TavoSupport::oaiEnum<OAIColorSpace>(colorSpace));
    s.setTransfer(TavoSupport::oaiEnum<OAITransfer>(transfer));
    s.setColorimetry(TavoSupport::oaiEnum<OAIColorimetry>(colorimetry));
    s.setRgbRange(TavoSupport::oaiEnum<OAIRgbRange>(range));
    s.setBitDepth(TavoSupport::oaiEnum<OAIBitDepth>(depth));
    return s;
}

} // namespace

TEST(OverlayText, GroupsComeInTheirOrderAndUserTextIsNotBoxed)
{
    OverlaySources sources;
    sources.overlay.setUserTextEnabled(true);
    sources.overlay.setUserTextLine1("first");
    // An empty second line must leave no blank row: the expected text goes from "first" straight
    // to the timecode lines.
    sources.overlay.setUserTextLine2("");
    sources.overlay.setTimeCode(true);
    sources.overlay.setClosedCaption(true);
    sources.overlay.setPipelineConfig(true);
    sources.systemConfig.setHostName("studio-a");
    OAINetParams params;
    params.setAddress("10.0.0.5");
    OAINetDevice device;
    device.setActiveParams(params);
    // The same device twice shows that the addresses share one line, each followed by a blank, the
    // last one too.
    sources.netDeviceList = {device, device};
    // This text goes in as it is, without a box, and brings its own line feed.
    sources.pipelineString = "pipeline text\n";
    OverlayFacts facts;
    facts.ltc = true;
    facts.captions = true;
    bool added = false;
    const QString text = assembleOverlayText(sources, facts, added);
    EXPECT_TRUE(added);
    // Taken from the same untouched configuration that the overlay reads, so the expected text
    // does not depend on which mode is the default.
    const QString mode = QString::fromStdString(TavoSupport::transformModeToString(sources.systemConfig.getTransformMode()));
    // VITC was not set in the facts, yet its line appears with "No": a switched-on line reports
    // absence instead of vanishing.
    EXPECT_EQ(text, "first\n" + TavoSupport::overlayLine("Timecode LTC:", "Yes") + TavoSupport::overlayLine("Timecode VITC:", "No") +
                        TavoSupport::overlayLine("Captions:", "Yes") + TavoSupport::overlayLine("System Name:", "studio-a") +
                        TavoSupport::overlayLine("System Address:", "10.0.0.5 10.0.0.5 ") + TavoSupport::overlayLine("System Mode:", mode) +
                        "pipeline text\n");

    // Without network devices the address line stays and says so, rather than showing an empty
    // value.
    sources.netDeviceList.clear();
    EXPECT_TRUE(assembleOverlayText(sources, facts, added).contains(TavoSupport::overlayLine("System Address:", "No Network")));
}

TEST(OverlayText, EmptyUserTextAddsNothing)
{
    OverlaySources sources;
    sources.overlay.setUserTextEnabled(true);
    sources.overlay.setUserTextLine1("");
    sources.overlay.setUserTextLine2("");
    // Starts as true so that the check below proves the function clears it. Having user text
    // switched on is not enough to count as added text; one of its lines must have content.
    bool added = true;
    EXPECT_EQ(assembleOverlayText(sources, OverlayFacts(), added), QString());
    EXPECT_FALSE(added);
}

TEST(OverlayText, InputLinesComeFromTheVpidPacketElseFromTheInputStatus)
{
    OverlaySources sources;
    sources.overlay.setInVpidFormat(true);
    sources.overlay.setOutVpidFormat(true);
    // The input status stays set for the whole test, so the second part shows that a packet found
    // in the frame takes precedence over it.
    sources.sdiInputStatus = sdi(10, 2, 2, 2, 3, 2);
    bool added = false;
    const QString fallback = assembleOverlayText(sources, OverlayFacts(), added);
    EXPECT_TRUE(fallback.contains("No VPID")) << fallback.toStdString();
    // Without an output VPID read the output value stays "No".
    EXPECT_TRUE(fallback.contains(TavoSupport::overlayLine("Output Format:", "No"))) << fallback.toStdString();

    // Input and output each have a flag of their own beside the word. The two words differ, so a
    // mix-up of the two sources would show. They are printed as eight lower-case hex digits.
    OverlayFacts facts;
    facts.inputVpidFound = true;
    facts.inputVpid = 0x85C92001;
    facts.outputVpidRead = true;
    facts.outputVpid = 0x89C90201;
    const QString fromPackets = assembleOverlayText(sources, facts, added);
    EXPECT_TRUE(fromPackets.contains("0x85c92001")) << fromPackets.toStdString();
    EXPECT_TRUE(fromPackets.contains("0x89c90201")) << fromPackets.toStdString();
    EXPECT_FALSE(fromPackets.contains("No VPID"));
}

TEST(OverlayLevel, BaseFromTransferAndRangeTimesScaleClamped)
{
    struct Row {
        int transfer, range;
        bool vpidKnown;
        float scale;
        int level;
    };
    // With the VPID unknown the base is 220 whatever the transfer: transfer 4 with range 3 gives
    // 220 instead of 148. The scale still applies: 148 x 0.5 is 74. The result is held within 0 to
    // 255, so 440 becomes 255 and a negative scale gives 0. Fractions are not simply cut off: 220
    // x 1.157 is 254.54 and gives 255.
    const Row rows[] = {
        {3, 3, true, 1.0f, 191}, {3, 2, true, 1.0f, 180}, {4, 3, true, 1.0f, 148}, {4, 2, true, 1.0f, 143},
        {2, 3, true, 1.0f, 220}, {2, 2, true, 1.0f, 190}, {0, 0, true, 1.0f, 190}, {4, 3, false, 1.0f, 220},
        {4, 3, true, 0.5f, 74},  {2, 2, true, 0.5f, 95},  {2, 3, false, 2.0f, 255}, {2, 3, false, -1.0f, 0},
        {2, 3, false, 1.158f, 255}, {2, 3, false, 1.157f, 255}, {2, 3, false, 1.15f, 253},
    };
    for (const Row& r : rows) {
        OAISDI format;
        format.setTransfer(TavoSupport::oaiEnum<OAITransfer>(r.transfer));
        format.setRgbRange(TavoSupport::oaiEnum<OAIRgbRange>(r.range));
        EXPECT_EQ(textLevel(format, r.vpidKnown, r.scale), r.level)
            << r.transfer << " " << r.range << " " << r.vpidKnown << " " << r.scale;
    }
}

TEST(OverlayFontAndPlace, TablesByWidthAndLocation)
{
    // The widths sit on both sides of each step: 3840 and 1920 already belong to the larger font,
    // 3839 and 1919 still to the smaller. The shadow offset changes at the same widths as the
    // point size.
    const std::tuple<uint32_t, int, int> fonts[] = {
        {4096, 36, 4}, {3840, 36, 4}, {3839, 18, 2}, {1920, 18, 2}, {1919, 12, 1}, {1280, 12, 1}, {720, 12, 1}};
    for (const auto& f : fonts) {
        EXPECT_EQ(overlayFontFor(std::get<0>(f)).pointSize, std::get<1>(f)) << std::get<0>(f);
        EXPECT_EQ(overlayFontFor(std::get<0>(f)).shadowOffset, std::get<2>(f)) << std::get<0>(f);
    }
    // Locations 1 to 3 run left, centre, right along the top and 4 to 6 the same along the bottom.
    // Numbers just outside that range, 0 and 7, fall back to the top left.
    const std::pair<int, int> places[] = {
        {1, Qt::AlignTop | Qt::AlignLeft},     {2, Qt::AlignTop | Qt::AlignHCenter},
        {3, Qt::AlignTop | Qt::AlignRight},    {4, Qt::AlignBottom | Qt::AlignLeft},
        {5, Qt::AlignBottom | Qt::AlignHCenter}, {6, Qt::AlignBottom | Qt::AlignRight},
        {0, Qt::AlignTop | Qt::AlignLeft},     {7, Qt::AlignTop | Qt::AlignLeft},
    };
    for (const auto& p : places)
        EXPECT_EQ(overlayAlignment(p.first), p.second) << p.first;
}
