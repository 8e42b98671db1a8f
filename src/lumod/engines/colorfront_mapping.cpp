/*
 * Turns the 1-based dynamic-range/gamut choices of the TV and live modes into engine colour-space
 * numbers and colour descriptions, and packs the grading settings into the positional arrays the
 * engine takes. The two apply functions tie this together on a ParametricLut: render mode first,
 * then the spaces, then the colour correction. The velia functions at the end answer similar
 * questions for numbered conversions from a table of their own. No state is kept here, and a
 * number outside a table yields a fallback, not an error.
 */
#include "colorfront_mapping.h"

namespace colorfront {

namespace {

// Choice n reads entry n - 1, so 0 (no value), negatives and numbers past the end give the
// fallback: with four entries, 4 reads table[3] and 5 falls back. N comes from the array, so a
// longer table widens the range by itself.
template <std::size_t N>
int lookup(const int (&table)[N], int value, int fallback)
{
    return value >= 1 && value <= static_cast<int>(N) ? table[value - 1] : fallback;
}

// Values are ParametricLut::InputColorSpace numbers, here BT709, HLG, HDR10 and Slog3BT2020.
constexpr int kTvInput[] = {13, 10, 9, 2};
constexpr int kLiveInput[] = {13, 14, 9, 15, 10, 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8};

constexpr ColourDescription B709Sdr{ColorimetryBT709, TransferSDR, false};
constexpr ColourDescription B709SdrWide{ColorimetryBT709, TransferSDR, true};
constexpr ColourDescription B2020Sdr{ColorimetryBT2020, TransferSDR, false};
constexpr ColourDescription B2020SdrWide{ColorimetryBT2020, TransferSDR, true};
constexpr ColourDescription B2020Hlg{ColorimetryBT2020, TransferHLG, false};
constexpr ColourDescription B2020HlgWide{ColorimetryBT2020, TransferHLG, true};
constexpr ColourDescription B709HlgWide{ColorimetryBT709, TransferHLG, true};
constexpr ColourDescription B2020Pq{ColorimetryBT2020, TransferPQ, false};

// Entries pair by position with kTvInput, as the live input ones do with kLiveInput; reordering
// one table means reordering its partner.
constexpr ColourDescription kTvInputDescriptions[] = {B709Sdr, B2020Hlg, B2020Pq, B709Sdr};
constexpr ColourDescription kTvOutputDescriptions[] = {B709Sdr, B2020Hlg, B2020Pq, B2020Pq, B2020Sdr};
constexpr ColourDescription kLiveInputDescriptions[] = {
    B709Sdr,     B709SdrWide, B2020Pq,     B2020Pq,     B2020Hlg, B709SdrWide, B2020HlgWide, B709SdrWide,
    B709SdrWide, B2020SdrWide, B709Sdr,    B709Sdr,     B709SdrWide, B709Sdr,  B709SdrWide, B709SdrWide};
constexpr ColourDescription kLiveOutputDescriptions[] = {
    B709Sdr, B709SdrWide, B2020Pq, B2020Pq, B2020Hlg, B709HlgWide, B2020HlgWide, B709SdrWide, B709SdrWide,
    B709Sdr, B709Sdr};

template <std::size_t N>
ColourDescription describe(const ColourDescription (&table)[N], int value, ColourDescription fallback)
{
    return value >= 1 && value <= static_cast<int>(N) ? table[value - 1] : fallback;
}

// The order is the contract: these fill slots 0 to 15 of both parameter arrays, and since all are
// plain floats a swapped pair would still compile.
std::array<float, 16> gradingArguments(const Grading& g)
{
    return {g.exposure,   g.colorTemp,   g.tint,       g.liftMaster, g.liftRed,    g.liftGreen,
            g.liftBlue,   g.gainMaster,  g.gainRed,    g.gainGreen,  g.gainBlue,   g.gammaMaster,
            g.gammaRed,   g.gammaGreen,  g.gammaBlue,  g.saturation};
}

} // namespace

int getInColorSpaceTvMode(int v)
{
    return lookup(kTvInput, v, ParametricLut::HLG);
}

// Results are OutputColorSpace numbers. clampToLegal matters only for choice 2 (5 when set, 9 when
// not) and for the default, which also serves choice 1 and 0.
int getOutColorSpaceTvMode(int v, bool clampToLegal)
{
    switch (v) {
    case 2: return clampToLegal ? 5 : 9;
    case 3: return 0;
    case 4: return 2;
    case 5: return 12;
    default: return clampToLegal ? 13 : 14;
    }
}

int getInColorSpaceLiveMode(int v)
{
    return lookup(kLiveInput, v, ParametricLut::BT709);
}

// s selects the _Clamp100 spaces 1, 6, 8 and 10 for choices 3, 5, 6 and 7. c counts only for
// choice 3 and only without s, so both flags together give 1, not 2.
int getOutColorSpaceLiveMode(int v, bool s, bool c)
{
    switch (v) {
    case 1: return 13;
    case 2: return 14;
    case 3: return s ? 1 : (c ? 2 : 0);
    case 4: return s ? 4 : 3;
    case 5: return s ? 6 : 5;
    case 6: return s ? 8 : 7;
    case 7: return s ? 10 : 9;
    case 8: return 11;
    case 9: return 12;
    case 10: return 15;
    case 11: return 16;
    default: return 12;
    }
}

ColourDescription tvInputDescription(int v)
{
    return describe(kTvInputDescriptions, v, B709Sdr);
}

ColourDescription tvOutputDescription(int v)
{
    return describe(kTvOutputDescriptions, v, B2020Sdr);
}

ColourDescription liveInputDescription(int v)
{
    return describe(kLiveInputDescriptions, v, B709Sdr);
}

ColourDescription liveOutputDescription(int v)
{
    return describe(kLiveOutputDescriptions, v, B2020Hlg);
}

TvCall tvParameters(const TvSettings& s)
{
    // Only EngineDefault (1) selects neutral values; an unset engine (0) also passes the caller's
    // settings through.
    const bool adjust = s.engine != EngineDefault;
    const Grading g = adjust ? s.grading : Grading();
    // Zero-initialised, so slots 16 to 19 stay 0 when the engine is Default.
    TvCall call{};
    const std::array<float, 16> grading = gradingArguments(g);
    for (int i = 0; i < 16; ++i)
        call.values[i] = grading[i];
    if (adjust) {
        call.values[16] = s.superHighlight;
        call.values[17] = s.brightness;
        call.values[18] = s.colorfulness;
        call.values[19] = s.highlight;
    }
    call.roundtrip = adjust && s.roundtrip ? 1 : 0;
    return call;
}

std::array<float, 24> liveParameters(const LiveSettings& s)
{
    // Slots 17 and 18 are written in neither branch and so are 0 in both.
    std::array<float, 24> v{};
    const bool adjust = s.engine != EngineDefault;
    const std::array<float, 16> grading = gradingArguments(adjust ? s.grading : Grading());
    for (int i = 0; i < 16; ++i)
        v[i] = grading[i];
    if (adjust) {
        v[16] = s.sdrSoftness;
        v[19] = s.ambLightComp;
        v[20] = s.hdrAmount;
        v[21] = s.hdrLogLook;
        v[22] = s.bt2408Mode;
        v[23] = s.pqOutputNitLevel;
    } else {
        // The neutral call is not all zeros beyond the grading: these two slots, hdrLogLook and
        // pqOutputNitLevel, need explicit values.
        v[21] = 0.5f;
        v[23] = 1000.0f;
    }
    return v;
}

void applyTvMode(ParametricLut& engine, const TvSettings& s)
{
    engine.renderMode = 3;
    // This first call runs with the new render mode but the previous spaces; the spaces are plain
    // fields, so the update is repeated once they are set.
    engine.UpdateHDR10Luts();
    engine.inputSpace = getInColorSpaceTvMode(s.inDynRangeGamut);
    engine.outputSpace = getOutColorSpaceTvMode(s.outDynRangeGamut, s.clampToLegal);
    engine.UpdateHDR10Luts();
    const TvCall call = tvParameters(s);
    engine.SetColorCorrectionTv(call.values, call.roundtrip);
}

void applyLiveMode(ParametricLut& engine, const LiveSettings& s)
{
    engine.renderMode = 0;
    engine.UpdateHDR10Luts();
    engine.inputSpace = getInColorSpaceLiveMode(s.inDynRangeGamut);
    engine.outputSpace = getOutColorSpaceLiveMode(s.outDynRangeGamut, s.sdrPreview, s.p3ColorspaceClamp);
    engine.UpdateHDR10Luts();
    // Sets the looks on each live set-up, so values left on a reused engine do not carry over;
    // applyTvMode leaves them alone.
    engine.lookA = 1;
    engine.lookB = 2;
    engine.SetColorCorrection(liveParameters(s));
}

} // namespace colorfront

namespace velia {

namespace {

struct ConversionColours
{
    int inColorimetry;
    int inTransfer;
    int outColorimetry;
    int outTransfer;
};

using namespace colorfront;
// Row n - 1 belongs to conversion n: 1 is BT.2020 HLG to BT.709 SDR, 2 the reverse.
constexpr ConversionColours kConversionColours[] = {
    {ColorimetryBT2020, TransferHLG, ColorimetryBT709, TransferSDR},
    {ColorimetryBT709, TransferSDR, ColorimetryBT2020, TransferHLG},
    {ColorimetryBT2020, TransferHLG, ColorimetryBT2020, TransferHLG},
    {ColorimetryBT2020, TransferPQ, ColorimetryBT709, TransferSDR},
    {ColorimetryBT709, TransferSDR, ColorimetryBT2020, TransferPQ},
    {ColorimetryBT2020, TransferPQ, ColorimetryBT2020, TransferPQ},
    {ColorimetryBT2020, TransferHLG, ColorimetryBT2020, TransferPQ},
    {ColorimetryBT2020, TransferPQ, ColorimetryBT2020, TransferHLG},
};
constexpr ConversionColours kUnknownConversion{ColorimetryBT709, TransferSDR, ColorimetryBT709, TransferSDR};

// The bound 8 is written out and must match the row count of kConversionColours. The reference
// points to a constant with static lifetime, so callers may keep it.
const ConversionColours& coloursOf(int conversion)
{
    return conversion >= 1 && conversion <= 8 ? kConversionColours[conversion - 1] : kUnknownConversion;
}

} // namespace

int getInputColorimetry(int conversion)
{
    return coloursOf(conversion).inColorimetry;
}

int getOutputColorimetry(int conversion)
{
    return coloursOf(conversion).outColorimetry;
}

int getInputTransfer(int conversion)
{
    return coloursOf(conversion).inTransfer;
}

int getOutputTransfer(int conversion)
{
    return coloursOf(conversion).outTransfer;
}

} // namespace velia
