// The LUT set's file list and the enumeration texts of the engine.
#include "parametric_lut.h"

namespace {

using Entry = ParametricLut::FileEntry;

// Position is the table number, because addGroup numbers this list from 0. Entries 0 to 18 line up
// with the input values in kInputTexts. Entries 19 to 31 are the Unity variants, which
// liveTableChoice selects by number, such as 21 for HDR10 or 27 for LogC. Inserting or moving a
// name shifts those numbers and breaks the selection.
const char* const kInputNames[] = {
    "Slog3Sgamut3_CfLogAP1D65", "Slog3Sgamut3Cine_CfLogAP1D65", "Slog3BT2020_CfLogAP1D65", "LogC_CfLogAP1D65",
    "LogC4_CfLogAP1D65", "Vlog_CfLogAP1D65", "RedLog3G10_CfLogAP1D65", "CanonLog2_CfLogAP1D65",
    "CanonLog3_CfLogAP1D65", "HDR10_CfLogAP1D65", "HLG_CfLogAP1D65", "HLG709_Extended_CfLogAP1D65",
    "HLG_Extended_CfLogAP1D65", "BT709_CfLogAP1D65", "BT709_Extended_CfLogAP1D65", "P3D65HDR_CfLogAP1D65",
    "P3DciGamma26_CfLogAP1D65", "XYZGamma26_CfLogAP1D65", "ACEScct_CfLogAP1D65", "BT709_CfLogAP1D65_Unity",
    "BT709_Extended_CfLogAP1D65_Unity", "HDR10_CfLogAP1D65_Unity", "HLG_CfLogAP1D65_Unity",
    "HLG709_Extended_CfLogAP1D65_Unity", "HLG_Extended_CfLogAP1D65_Unity", "Slog3Sgamut3_CfLogAP1D65_Unity",
    "Slog3BT2020_CfLogAP1D65_Unity", "LogC_CfLogAP1D65_Unity", "LogC4_CfLogAP1D65_Unity",
    "P3DciGamma26_CfLogAP1D65_Unity", "XYZGamma26_CfLogAP1D65_Unity", "ACEScct_CfLogAP1D65_Unity",
};

// Numbered from 0 like the inputs, and addressed by literal numbers elsewhere: kPeakBands uses 0,
// 2 and 25 to 36, liveTableChoice uses 20 to 24 and 37 to 39, kFixedPairs uses 40 to 46, and the
// look step in renderLive uses 42. New names can go at the end without disturbing these.
const char* const kOutputNames[] = {
    "CfLogAP1D65_HDR1000", "CfLogAP1D65_HDR10_Clamp100", "CfLogAP1D65_HDR1000_ConstrainP3",
    "CfLogAP1D65_P3D65PQ", "CfLogAP1D65_P3D65PQ_Clamp100", "CfLogAP1D65_HLG", "CfLogAP1D65_HLG_Clamp100",
    "CfLogAP1D65_HLG709_Extended", "CfLogAP1D65_HLG709_Extended_Clamp100", "CfLogAP1D65_HLG_Extended",
    "CfLogAP1D65_HLG_Extended_Clamp100", "CfLogAP1D65_Slog3Sgamut3", "CfLogAP1D65_Slog3BT2020",
    "CfLogAP1D65_BT709", "CfLogAP1D65_BT709_Extended", "CfLogAP1D65_LogC", "CfLogAP1D65_LogC4",
    "CfLogAP1D65_P3DciGamma26", "CfLogAP1D65_XYZGamma26", "CfLogAP1D65_ACEScct", "CfLogAP1D65_BT709_Unity",
    "CfLogAP1D65_BT709_Extended_Unity", "CfLogAP1D65_HDR10_Unity", "CfLogAP1D65_HDR10_ConstrainP3_Unity",
    "CfLogAP1D65_P3D65PQ_Unity", "CfLogAP1D65_HDR48", "CfLogAP1D65_HDR48_ConstrainP3", "CfLogAP1D65_HDR100",
    "CfLogAP1D65_HDR100_ConstrainP3", "CfLogAP1D65_HDR300", "CfLogAP1D65_HDR300_ConstrainP3",
    "CfLogAP1D65_HDR600", "CfLogAP1D65_HDR600_ConstrainP3", "CfLogAP1D65_HDR2000",
    "CfLogAP1D65_HDR2000_ConstrainP3", "CfLogAP1D65_HDR4000", "CfLogAP1D65_HDR4000_ConstrainP3",
    "CfLogAP1D65_HLG_Unity", "CfLogAP1D65_HLG709_Extended_Unity", "CfLogAP1D65_HLG_Extended_Unity",
    "CfLogAP1D65_Slog3Sgamut3_Unity", "CfLogAP1D65_Slog3BT2020_Unity", "CfLogAP1D65_LogC_Unity",
    "CfLogAP1D65_LogC4_Unity", "CfLogAP1D65_P3DciGamma26_Unity", "CfLogAP1D65_XYZGamma26_Unity",
    "CfLogAP1D65_ACEScct_Unity",
};

// The order has to follow the enumerators that index adjustmentLuts, such as SDRSoftness and
// HdrRange.
const char* const kAdjustmentNames[] = {
    "SDRSoftness", "HdrRange", "HdrAmount", "Modifier_Bt2408Clamp", "tvmode_constrain_rec709", "tvmode_constrain_p3",
};

// These take slots 1 to 24, so the order must match kLookTexts shifted by one: FilmAgfa is third
// here, lands in slot 3, and kLookTexts[3] is Agfa.
const char* const kLookFileNames[] = {
    "MasterBroadcastD", "MasterBroadcastS", "FilmAgfa", "ArriK1S1", "FilmBleach", "FilmClassic",
    "FilmEktachrome", "FilmBlended", "FilmBlendedLowCon", "FilmFujiDI", "FilmFujiXD", "FilmGeneric",
    "FilmKodachrome", "MasterBroadcast", "MasterLook", "MasterLookBright", "MasterLookCool",
    "MasterLookLowCon", "MasterLookSoftColor", "MasterLookVivid", "MasterLookWarm", "MasterPastelD60",
    "MasterPastelD65", "FilmReversalClassic",
};

// HLG/PQ pair, roll curves and the TV-mode transforms, in the order of the
// further tables; the last fourteen are loaded scaled.
const char* const kFurtherNames[] = {
    "rec2020_hlg_extended_To_rec2020_pq", "rec2020_pq_To_rec2020_hlg_extended", "RollUpCurveTableHigh",
    "RollUpCurveTableLow", "RollDownCurveTableHigh", "RollDownCurveTableLow",
    "TvMode2_DownAmbientSurroundTransform", "TvMode2_UpAmbientSurroundTransform",
    "TvMode2_DownDynamicRange_Scaled", "TvMode2_HdrToSdrTransformNorm_Scaled",
    "TvMode2_HdrToSdrTransformRT_Scaled", "TvMode2_KneeDownTransformHDR_Scaled",
    "TvMode2_KneeDownTransformSDR_Scaled", "TvMode2_KneeUpTransformHDR_Scaled",
    "TvMode2_KneeUpTransformSDR_Scaled", "TvMode2_SdrToHdrTransformNorm_Scaled",
    "TvMode2_SdrToHdrTransformRT_Scaled", "TvMode2_HdrUnityRemapTransform_Scaled",
    "TvMode2_SdrUnityRemapTransform_Scaled", "TvMode2_UpDynamicRange_Scaled", "TvMode2_UpColorfulness_Scaled",
    "TvMode2_DownColorfulness_Scaled",
};
// From this index on, entries carry the scaled flag. It also has to sit at or after
// kFirstTvTransform, since the entries before that are added with a plain false.
constexpr int kFirstScaledFurther = ParametricLut::TvDownDynamicRange;
// Splits kFurtherNames into the part listed before the TV conversions and the part listed after
// them. An entry's index stays its position in kFurtherNames on both sides of the split.
constexpr int kFirstTvTransform = ParametricLut::TvDownAmbientSurround;

// The number is an explicit slot, not the position in this list. Slots follow the input and output
// values of the text tables, so 13 is BT709 on both sides, while HLG_Extended is input 12 but
// output 9. The slots are sparse, which is why addGroup can't build this part.
const Entry kTvConversions[] = {
    {"TvMode2_Input_Rec709Extended", ParametricLut::GroupTvInput, 13, false},
    {"TvMode2_Input_rec2020_hlg_extended", ParametricLut::GroupTvInput, 10, false},
    {"TvMode2_Input_Rec2020PQ1000", ParametricLut::GroupTvInput, 9, false},
    {"TvMode2_Input_Slog2020", ParametricLut::GroupTvInput, 2, false},
    {"TvMode2_Output_rec709_legal", ParametricLut::GroupTvOutput, 13, false},
    {"TvMode2_Output_rec709_extended", ParametricLut::GroupTvOutput, 14, false},
    {"TvMode2_Output_rec2020_hlg_legal", ParametricLut::GroupTvOutput, 5, false},
    {"TvMode2_Output_rec2020_hlg_extended", ParametricLut::GroupTvOutput, 9, false},
    {"TvMode2_Output_HDR10", ParametricLut::GroupTvOutput, 0, false},
    {"TvMode2_Output_HDR10_ConstrainP3", ParametricLut::GroupTvOutput, 2, false},
    {"TvMode2_Output_Slog2020", ParametricLut::GroupTvOutput, 12, false},
};

// N is deduced from the array, so a list can grow without a separate count. scaledFrom counts
// positions in names, not slots, and its default of N marks no entry as scaled.
template <std::size_t N>
void addGroup(std::vector<Entry>& list, const char* const (&names)[N], ParametricLut::TableGroup group, int first,
              int scaledFrom = N)
{
    // The slot is first + i: with first = 1 the opening name goes to slot 1 and slot 0 gets no
    // file.
    for (std::size_t i = 0; i < N; ++i)
        list.push_back({names[i], group, first + static_cast<int>(i), static_cast<int>(i) >= scaledFrom});
}

// Builds the list in load order, so the sequence of the calls matters as well as the numbers they
// assign.
std::vector<Entry> buildFileList()
{
    std::vector<Entry> list;
    addGroup(list, kInputNames, ParametricLut::GroupInput, 0);
    addGroup(list, kOutputNames, ParametricLut::GroupOutput, 0);
    addGroup(list, kAdjustmentNames, ParametricLut::GroupAdjustment, 0);
    // Starts at 1 because look 0 means no look and has no file.
    addGroup(list, kLookFileNames, ParametricLut::GroupLook, 1);
    // Load order: HLG/PQ pair and roll curves, then the TV conversions, then the
    // TV transforms.
    for (int i = 0; i < kFirstTvTransform; ++i)
        list.push_back({kFurtherNames[i], ParametricLut::GroupFurther, i, false});
    for (const Entry& e : kTvConversions)
        list.push_back(e);
    // FurtherCount must not exceed the 22 names in kFurtherNames, or this loop reads past the
    // array.
    for (int i = kFirstTvTransform; i < ParametricLut::FurtherCount; ++i)
        list.push_back({kFurtherNames[i], ParametricLut::GroupFurther, i, i >= kFirstScaledFurther});
    return list;
}

// Covers values 0 to 18. The Unity table numbers from 19 up are internal choices of
// liveTableChoice and have no text.
const char* const kInputTexts[] = {
    "Slog3Sgamut3", "Slog3Sgamut3Cine", "Slog3BT2020", "LogC", "LogC4", "Vlog", "RedLog3G10",
    "CanonLog2", "CanonLog3", "HDR10", "HLG", "HLG709_Extended", "HLG_Extended", "BT709",
    "BT709_Extended", "P3D65PQ", "P3DCIGamma26", "XYZGamma26", "ACEScct",
};

// Output texts by value; null where the value has none.
const char* const kOutputTexts[] = {
    "HDR10", "HDR10_Clamp100", "HDR10_P3_Constrained", nullptr, nullptr, "HLG", "HLG_Clamp100",
    "HLG709_Extended", "HLG709_Extended_Clamp100", "HLG_Extended", "HLG_Extended_Clamp100", "Slog3Sgamut3",
    "Slog3BT2020", "BT709", "BT709_Extended", "LogC", "LogC4", "P3DCIGamma26", "XYZGamma26", "ACEScct",
};

// Entry 0 is null so that textOf falls back to "None" for it. The rest follow the slots of
// kLookFileNames.
const char* const kLookTexts[] = {
    nullptr, "MasterBroadcastD", "MasterBroadcastS", "Agfa", "Arri K1S1", "Bleach", "ClassicFilm",
    "Ektachrome", "FilmBlended", "FilmBlendedLoCon", "FujiDI", "FujiXD", "GenericFilm", "Kodachrome",
    "MasterBroadcast", "MasterLook", "MasterLookBright", "MasterLookCool", "MasterLookLowCon",
    "MasterLookSoftColor", "MasterLookVivid", "MasterLookWarm", "MasterPastelD60", "MasterPastelD65",
    "ReversalClassic",
};

// Bounds come from the array type, so each text table is checked against its own length.
template <std::size_t N>
const char* textOf(const char* const (&texts)[N], int value, const char* fallback)
{
    // The range tests come first, so texts[value] is read only for a valid index. A null entry is
    // treated like a value out of range.
    if (value < 0 || value >= static_cast<int>(N) || !texts[value])
        return fallback;
    return texts[value];
}

} // namespace

// The list is built on the first call, which C++ makes safe against concurrent first calls, and
// later calls return the same object. The reference stays valid until static destruction.
const std::vector<ParametricLut::FileEntry>& ParametricLut::fileList()
{
    static const std::vector<Entry> list = buildFileList();
    return list;
}

// Returns a string literal or the fallback, so the caller must not free it. Value 19 already gives
// "Unknown".
const char* ParametricLut::getColorSpaceString(int space)
{
    return textOf(kInputTexts, space, "Unknown");
}

// Values 3 and 4 have null texts and give "Unknown", although output tables 3 and 4 exist.
const char* ParametricLut::getOutColorSpaceString(int space)
{
    return textOf(kOutputTexts, space, "Unknown");
}

// Look 0 reaches "None" through its null entry, and 25 or -1 through the range check.
const char* ParametricLut::getLookString(int look)
{
    return textOf(kLookTexts, look, "None");
}
