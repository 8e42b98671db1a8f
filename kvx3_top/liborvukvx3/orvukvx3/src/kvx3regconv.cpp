// Converters, analog video and proc amp: the one-field accessors of kvx3regconvfields.def, the
// conversion modes and the analog output modes.
#include "kvx3card.h"

#include "kvx3devicefeatures.h"
#include "kvx3failedaccess.h"
#include "kvx3regfield.h"
#include "kvx3utils.h"

// Each entry of the .def list expands into a setter and getter pair for one field. The widening to
// 64 bits makes a negative value very large, so the setter refuses it along with anything above
// the entry's largest, before the register is touched. The getter has no range check and leaves
// value unchanged when the read fails.
#define KVX3_CONV_FIELD(setter, getter, type, reg, mask, shift, largest)                  \
    bool CKVX3Card::setter(type value)                                                   \
    {                                                                                    \
        if (uint64_t(value) > uint64_t(largest))                                         \
            return false;                                                                \
        return KVX3WriteField(*this, {reg, mask, shift}, uint32_t(value));               \
    }                                                                                    \
    bool CKVX3Card::getter(type& value) { return KVX3ReadFieldAs(*this, {reg, mask, shift}, value); }
#include "kvx3regconvfields.def"
#undef KVX3_CONV_FIELD

namespace {

struct ConvModeRow
{
    uint32_t inStandard, outStandard, pulldown, deinterlace;
};
// Indexed directly by the conversion mode, so the order of the rows matters. Mode 12, for example,
// selects {0, 2, 1, 0}: input standard 0, output standard 2, pulldown on and deinterlace off.
constexpr ConvModeRow kConvModes[31] = {
    {0, 2, 0, 0}, {0, 3, 0, 0}, {1, 2, 0, 0}, {1, 3, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 0, 0}, {3, 1, 0, 0},
    {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 2, 0, 0}, {0, 2, 1, 0}, {0, 2, 0, 0}, {0, 2, 0, 0}, {0, 2, 1, 0},
    {0, 2, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {2, 2, 0, 0},
    {3, 3, 0, 0}, {2, 2, 0, 1}, {3, 3, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {4, 1, 0, 0},
};

// Standard pairs that name a conversion mode when read back.
struct ConvPair
{
    uint32_t inStandard, outStandard, mode;
};
// Several modes share a standard pair, so a mode written may read back as another: mode 25 writes
// 2 and 2, which this table reads as 23. Pairs such as 0 and 1 have no entry.
constexpr ConvPair kConvPairs[] = {{0, 2, 0},  {0, 3, 1},  {1, 2, 2},  {1, 3, 3},  {2, 0, 4}, {2, 1, 5},
                                   {2, 2, 23}, {3, 0, 6},  {3, 1, 7},  {3, 3, 24}, {4, 1, 30}};

// Analog output modes: DAC mode field and DAC standard field.
struct ConvDacRow
{
    uint32_t dacMode, standard;
};
constexpr ConvDacRow kConvDacModes[15] = {{12, 2}, {8, 2}, {9, 2}, {10, 2}, {1, 2}, {2, 2}, {12, 3}, {8, 3},
                                          {0, 3},  {12, 0}, {12, 0}, {12, 1}, {8, 0}, {8, 0}, {8, 1}};

// Lies past the last settable mode, 30, so SetConversionMode refuses it if a caller passes it
// back.
constexpr uint32_t kConvNoMode = 37;

}  // namespace

bool CKVX3Card::SetConversionMode(KVX3ConversionMode mode)
{
    if (uint32_t(mode) > 30)
        return false;
    // The results of the setters below are ignored; the return value rests on this scope, so it
    // must be opened before the first of them. A failed step doesn't stop the later ones.
    KVX3FailedAccessScope failures;
    const ConvModeRow& row = kConvModes[mode];
    SetConverterInStandard(KVX3Standard(row.inStandard));
    SetConverterOutStandard(KVX3Standard(row.outStandard));
    if (KVX3DeviceGetUFCVersion(GetDeviceID()) == 2)
    {
        SetConverterInRate(GetKVX3FrameRateFromVideoFormat(GetInputForConversionMode(mode)));
        SetConverterOutRate(GetKVX3FrameRateFromVideoFormat(GetOutputForConversionMode(mode)));
    }
    SetConverterPulldown(row.pulldown);
    SetDeinterlaceMode(row.deinterlace);
    return !failures.anyFailed();
}

bool CKVX3Card::GetConversionMode(KVX3ConversionMode& mode)
{
    KVX3Standard in = KVX3_STANDARD_INVALID, out = KVX3_STANDARD_INVALID;
    const bool ok = GetConverterInStandard(in) && GetConverterOutStandard(out);
    // Set before the checks, so the caller's mode is overwritten even when the read fails. A pair
    // without an entry still returns true with this value.
    mode = KVX3ConversionMode(kConvNoMode);
    // A failed read leaves no standard to compare.
    if (!ok || uint32_t(in) > 4)
        return false;
    for (const ConvPair& pair : kConvPairs)
        if (pair.inStandard == uint32_t(in) && pair.outStandard == uint32_t(out))
            mode = KVX3ConversionMode(pair.mode);
    return true;
}

bool CKVX3Card::SetWexelVideoDACMode(KVX3VideoDACMode mode)
{
    if (uint32_t(mode) > 14)
        return false;
    const ConvDacRow& row = kConvDacModes[mode];
    // The argument type picks the overload that writes only the DAC mode field. If the standard
    // write then fails, the new mode field stays in place.
    if (!SetWexelVideoDACMode(KVX3WexelVideoDACMode(row.dacMode)))
        return false;
    return SetWexelVideoDACStandard(KVX3Standard(row.standard));
}

bool CKVX3Card::GetWexelVideoDACMode(KVX3VideoDACMode& mode)
{
    KVX3WexelVideoDACMode dacMode = KVX3WexelVideoDACMode(0);
    KVX3Standard standard = KVX3_STANDARD_INVALID;
    if (!GetWexelVideoDACMode(dacMode) || !GetWexelVideoDACStandard(standard))
        return false;
    // The first matching row answers, so modes 10 and 13 read back as 9 and 12.
    for (uint32_t m = 0; m < 15; ++m)
        if (kConvDacModes[m].dacMode == uint32_t(dacMode) && kConvDacModes[m].standard == uint32_t(standard))
        {
            mode = KVX3VideoDACMode(m);
            return true;
        }
    // A field combination with no row, such as DAC mode 1 with standard 3, fails and leaves mode
    // unchanged.
    return false;
}
