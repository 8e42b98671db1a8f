// Per-model capability answers. The product's board answers under 17 IDs that fall into two
// profiles (3D-LUT and engine); everything else is an unknown model with default answers.
#include "kvx3devicefeatures.h"

#include "kvx3formatdescriptor.h"
#include "kvx3utils.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

namespace {

// Turns the rows of kvx3devicefeatures.def into array positions. The same table is included again
// to fill the profiles and to define the accessor functions, so one row yields a slot, its value
// per profile and the function that reads it, and the three cannot drift apart.
enum BoolCapIndex : size_t
{
#define KVX3_BOOL_CAP(name, lut, engine) kBoolCap_##name,
// Expands to nothing, so numeric rows take up no slot among the flags.
#define KVX3_NUM_CAP(name, bits, lut, engine)
#include "kvx3devicefeatures.def"
#undef KVX3_BOOL_CAP
#undef KVX3_NUM_CAP
    // Follows the last row's enumerator and therefore equals the number of boolean rows; it sizes
    // ModelProfile::flags.
    kBoolCapCount
};

// Counterpart for the numeric rows, numbered from 0 on its own; a kNumCap_ index is valid for
// counts, not for flags.
enum NumCapIndex : size_t
{
#define KVX3_BOOL_CAP(name, lut, engine)
#define KVX3_NUM_CAP(name, bits, lut, engine) kNumCap_##name,
#include "kvx3devicefeatures.def"
#undef KVX3_BOOL_CAP
#undef KVX3_NUM_CAP
    kNumCapCount
};

// Bit set over a small enumeration, usable in constant expressions.
template <size_t Bits>
struct CapBitSet
{
    std::array<uint64_t, (Bits + 63) / 64> words{};

    // The range test comes first, so an out-of-range value answers false without touching words.
    // Example: value 70 reads bit 6 of words[1].
    constexpr bool Has(uint32_t value) const
    {
        return value < Bits && ((words[value / 64] >> (value % 64)) & 1u) != 0;
    }
    // Has no range test of its own: the value must be below Bits. A larger value is either outside
    // words or stored where Has ignores it.
    constexpr CapBitSet& Add(uint32_t value)
    {
        words[value / 64] |= uint64_t(1) << (value % 64);
        return *this;
    }
    // Both ends are included, so AddRange(1, 20) sets 20 bits. Returning the set lets ranges be
    // chained.
    constexpr CapBitSet& AddRange(uint32_t first, uint32_t last)
    {
        for (uint32_t v = first; v <= last; ++v)
            Add(v);
        return *this;
    }
};

// Everything the single-model and membership questions can be answered from. Value-initialized
// members mean that a profile nobody fills answers false and 0 throughout.
struct ModelProfile
{
    std::array<bool, kBoolCapCount> flags{};
    std::array<uint32_t, kNumCapCount> counts{};
    // Each set is sized by an enumerator that ends or invalidates its enumeration, so that
    // enumerator and anything above it are never members.
    CapBitSet<KVX3_FORMAT_END> videoFormats{};
    CapBitSet<KVX3_FBF_INVALID> pixelFormats{};
    CapBitSet<KVX3_WgtNone> widgets{};
    CapBitSet<KVX3_NUM_INPUTSOURCES> inputSources{};
};

enum class ProfileKind
{
    Lut,
    Engine
};

// Builds a whole profile in a constant expression, picking the lut or engine column of each table
// row, then adding the memberships the table does not hold.
constexpr ModelProfile MakeProductProfile(ProfileKind kind)
{
    const bool lut = kind == ProfileKind::Lut;
    ModelProfile p{};
#define KVX3_BOOL_CAP(name, lutValue, engineValue) \
    p.flags[kBoolCap_##name] = lut ? (lutValue) : (engineValue);
// Counts are stored as 32 bits whatever the row's bits column says; the accessor narrows them on
// the way out.
#define KVX3_NUM_CAP(name, bits, lutValue, engineValue) \
    p.counts[kNumCap_##name] = lut ? uint32_t(lutValue) : uint32_t(engineValue);
#include "kvx3devicefeatures.def"
#undef KVX3_BOOL_CAP
#undef KVX3_NUM_CAP
    // Raw KVX3VideoFormat values, both ends included; the gaps (21 and 22, 31 to 109, 117 to 199,
    // 213 to 249) stay unsupported. KVX3_FORMAT_END must be above 264 for the last range to count
    // in full.
    p.videoFormats.AddRange(1, 20).AddRange(23, 30).AddRange(110, 116).AddRange(200, 212).AddRange(
        250, 264);
    // These ranges depend on enumerator order: a pixel format inserted between two ends becomes
    // supported by both profiles without a change here.
    p.pixelFormats.AddRange(KVX3_FBF_10BIT_YCBCR, KVX3_FBF_10BIT_DPX)
        .AddRange(KVX3_FBF_24BIT_RGB, KVX3_FBF_24BIT_BGR)
        .AddRange(KVX3_FBF_10BIT_DPX_LE, KVX3_FBF_12BIT_RGB_PACKED);
    // Widgets common to both profiles. The connector questions further down are answered from this
    // list, so adding an SDI widget here also changes their results.
    for (KVX3WidgetID w : {KVX3_WgtFrameBuffer1, KVX3_WgtFrameBuffer2, KVX3_WgtCSC1, KVX3_WgtCSC2,
                           KVX3_WgtCSC3, KVX3_WgtCSC4, KVX3_WgtDualLinkV2In1, KVX3_WgtDualLinkV2Out2,
                           KVX3_WgtMixer1, KVX3_Wgt12GSDIIn1, KVX3_Wgt12GSDIIn2, KVX3_Wgt12GSDIOut1,
                           KVX3_Wgt12GSDIOut2, KVX3_WgtHDMIOut1v4})
        p.widgets.Add(w);
    // The profiles differ in widgets only here: the 3D-LUT design adds its LUTs and a dual-link
    // output, the engine design a single widget.
    if (lut)
    {
        for (KVX3WidgetID w : {KVX3_WgtLUT1, KVX3_WgtLUT2, KVX3_WgtLUT3, KVX3_WgtLUT4,
                               KVX3_Wgt3DLUT1, KVX3_WgtDualLinkV2Out1})
            p.widgets.Add(w);
    }
    else
    {
        p.widgets.Add(KVX3_WgtVE1);
    }
    p.inputSources.Add(KVX3_INPUTSOURCE_SDI1).Add(KVX3_INPUTSOURCE_SDI2);
    return p;
}

// Works on a by-value copy, so the profile passed in keeps its own bank count.
constexpr ModelProfile WithLUTBanks(ModelProfile p, uint32_t banks)
{
    p.counts[kNumCap_GetNumLUTBanks] = banks;
    return p;
}

constexpr ModelProfile kLutProfile = MakeProductProfile(ProfileKind::Lut);
// The card-native ID of the 3D-LUT design has a single LUT bank.
constexpr ModelProfile kLutSingleBankProfile = WithLUTBanks(kLutProfile, 1);
constexpr ModelProfile kEngineProfile = MakeProductProfile(ProfileKind::Engine);
// Also serves as a marker: IsProductID recognizes an unknown model by the address of this object,
// so ProfileOf must return this very object and not an equal copy.
constexpr ModelProfile kUnknownProfile{};

// The one place where an ID is tied to a profile. An ID without a case here gets default answers
// everywhere, and its sized frame count is 0.
constexpr const ModelProfile& ProfileOf(KVX3DeviceID id)
{
    switch (id)
    {
    case DEVICE_ID_TAVO_3DLUT:
    case DEVICE_ID_TAVO_DIAGS:
        return kLutProfile;
    case DEVICE_ID_PEXA5_3DLUT:
        return kLutSingleBankProfile;
    case DEVICE_ID_TAVO_VE1:
    case DEVICE_ID_TAVO_VE2:
    case DEVICE_ID_TAVO_VE3:
    case DEVICE_ID_TAVO_VE4:
    case DEVICE_ID_TAVO_VE5:
    case DEVICE_ID_TAVO_VE6:
    case DEVICE_ID_TAVO_VE7:
    case DEVICE_ID_PEXA5_VE1:
    case DEVICE_ID_PEXA5_VE2:
    case DEVICE_ID_PEXA5_VE3:
    case DEVICE_ID_PEXA5_VE4:
    case DEVICE_ID_PEXA5_VE5:
    case DEVICE_ID_PEXA5_VE6:
    case DEVICE_ID_PEXA5_VE7:
        return kEngineProfile;
    default:
        return kUnknownProfile;
    }
}

bool IsProductID(KVX3DeviceID id)
{
    // Compares addresses, not contents; a product profile would still count as a product if its
    // values were all defaults.
    return &ProfileOf(id) != &kUnknownProfile;
}

} // namespace

// The bits column is pasted onto KVX3_CAP_UINT_ to choose the return type: 16 gives uint16_t, 32
// gives uint32_t. Other widths need a macro of their own.
#define KVX3_CAP_UINT_16 uint16_t
#define KVX3_CAP_UINT_32 uint32_t
#define KVX3_BOOL_CAP(name, lut, engine) \
    bool KVX3Device##name(KVX3DeviceID id) { return ProfileOf(id).flags[kBoolCap_##name]; }
// Values of 16-bit rows must not exceed 65535, because the cast keeps only the low 16 bits.
#define KVX3_NUM_CAP(name, bits, lut, engine)                                  \
    KVX3_CAP_UINT_##bits KVX3Device##name(KVX3DeviceID id)                     \
    {                                                                          \
        return static_cast<KVX3_CAP_UINT_##bits>(ProfileOf(id).counts[kNumCap_##name]); \
    }
#include "kvx3devicefeatures.def"
#undef KVX3_BOOL_CAP
#undef KVX3_NUM_CAP
#undef KVX3_CAP_UINT_16
#undef KVX3_CAP_UINT_32

// ---- Membership -------------------------------------------------------------------------------

bool KVX3DeviceCanDoVideoFormat(KVX3DeviceID id, KVX3VideoFormat format)
{
    // Has rejects values from KVX3_FORMAT_END up, so callers may pass such a value unchecked.
    return ProfileOf(id).videoFormats.Has(format);
}

bool KVX3DeviceCanDoFrameBufferFormat(KVX3DeviceID id, KVX3FrameBufferFormat format)
{
    return ProfileOf(id).pixelFormats.Has(format);
}

bool KVX3DeviceCanDoWidget(KVX3DeviceID id, KVX3WidgetID widget)
{
    return ProfileOf(id).widgets.Has(widget);
}

bool KVX3DeviceCanDoInputSource(KVX3DeviceID id, KVX3InputSource source)
{
    return ProfileOf(id).inputSources.Has(source);
}

// A constant answer for all models; neither the ID nor the mode is looked at.
bool KVX3DeviceCanDoConversionMode(KVX3DeviceID, KVX3ConversionMode)
{
    return false;
}

bool KVX3DeviceCanDoDSKMode(KVX3DeviceID, KVX3DSKMode)
{
    return false;
}

// ---- Derived questions ------------------------------------------------------------------------

namespace {

// Answers whether the widget of connector `index` exists, from a list indexed by connector.
template <size_t N>
bool HasConnectorWidget(KVX3DeviceID id, uint16_t index, const KVX3WidgetID (&widgets)[N])
{
    // The index counts from 0 and is tested before the array is read, so an index past the list
    // answers false. N comes from the array itself and follows any change to a list.
    return index < N && KVX3DeviceCanDoWidget(id, widgets[index]);
}

} // namespace

// One video output is enough for a yes, even without HDMI or analog audio channels. The sum is
// reduced to 16 bits before the test.
bool KVX3DeviceCanDoAudioOut(KVX3DeviceID id)
{
    return uint16_t(KVX3DeviceGetNumVideoOutputs(id) + KVX3DeviceGetNumHDMIAudioOutputChannels(id) +
                    KVX3DeviceGetNumAnalogAudioOutputChannels(id)) != 0;
}

bool KVX3DeviceCanDoAudioIn(KVX3DeviceID id)
{
    return uint16_t(KVX3DeviceGetNumVideoInputs(id) + KVX3DeviceGetNumHDMIAudioInputChannels(id) +
                    KVX3DeviceGetNumAnalogAudioInputChannels(id)) != 0;
}

// Neither product profile contains these widgets, so the answer is currently false for every ID
// and index.
bool KVX3DeviceCanDo292Out(KVX3DeviceID id, uint16_t index)
{
    static const KVX3WidgetID w[] = {KVX3_WgtSDIOut1, KVX3_WgtSDIOut2, KVX3_WgtSDIOut3,
                                     KVX3_WgtSDIOut4};
    return HasConnectorWidget(id, index, w);
}

bool KVX3DeviceCanDo292In(KVX3DeviceID id, uint16_t index)
{
    static const KVX3WidgetID w[] = {KVX3_WgtSDIIn1, KVX3_WgtSDIIn2};
    return HasConnectorWidget(id, index, w);
}

// As with the 292 questions, no profile lists a 3G widget. A 12G connector does not make this
// true; callers have to ask the 12G question separately.
bool KVX3DeviceCanDo3GOut(KVX3DeviceID id, uint16_t index)
{
    static const KVX3WidgetID w[] = {KVX3_Wgt3GSDIOut1, KVX3_Wgt3GSDIOut2, KVX3_Wgt3GSDIOut3,
                                     KVX3_Wgt3GSDIOut4, KVX3_Wgt3GSDIOut5, KVX3_Wgt3GSDIOut6,
                                     KVX3_Wgt3GSDIOut7, KVX3_Wgt3GSDIOut8};
    return HasConnectorWidget(id, index, w);
}

bool KVX3DeviceCanDo3GIn(KVX3DeviceID id, uint16_t index)
{
    static const KVX3WidgetID w[] = {KVX3_Wgt3GSDIIn1, KVX3_Wgt3GSDIIn2, KVX3_Wgt3GSDIIn3,
                                     KVX3_Wgt3GSDIIn4, KVX3_Wgt3GSDIIn5, KVX3_Wgt3GSDIIn6,
                                     KVX3_Wgt3GSDIIn7, KVX3_Wgt3GSDIIn8};
    return HasConnectorWidget(id, index, w);
}

// Both product profiles hold the first two widgets of this list, so indexes 0 and 1 answer true
// for product IDs and 2 and 3 answer false.
bool KVX3DeviceCanDo12GOut(KVX3DeviceID id, uint16_t index)
{
    static const KVX3WidgetID w[] = {KVX3_Wgt12GSDIOut1, KVX3_Wgt12GSDIOut2, KVX3_Wgt12GSDIOut3,
                                     KVX3_Wgt12GSDIOut4};
    return HasConnectorWidget(id, index, w);
}

bool KVX3DeviceCanDo12GIn(KVX3DeviceID id, uint16_t index)
{
    static const KVX3WidgetID w[] = {KVX3_Wgt12GSDIIn1, KVX3_Wgt12GSDIIn2, KVX3_Wgt12GSDIIn3,
                                     KVX3_Wgt12GSDIIn4};
    return HasConnectorWidget(id, index, w);
}

// Accepts an input of any listed speed class for the connector. Product IDs get true for indexes 0
// and 1 through their 12G inputs.
bool KVX3DeviceCanDoLTCEmbeddedN(KVX3DeviceID id, uint16_t index)
{
    switch (index)
    {
    case 0:
        return KVX3DeviceCanDoWidget(id, KVX3_Wgt3GSDIIn1) ||
               KVX3DeviceCanDoWidget(id, KVX3_WgtSDIIn1) ||
               KVX3DeviceCanDoWidget(id, KVX3_Wgt12GSDIIn1);
    case 1:
        return KVX3DeviceCanDoWidget(id, KVX3_Wgt3GSDIIn2) ||
               KVX3DeviceCanDoWidget(id, KVX3_WgtSDIIn2) ||
               KVX3DeviceCanDoWidget(id, KVX3_Wgt12GSDIIn2);
    case 2:
        return KVX3DeviceCanDoWidget(id, KVX3_Wgt3GSDIIn3) ||
               KVX3DeviceCanDoWidget(id, KVX3_Wgt12GSDIIn3);
    case 3:
        return KVX3DeviceCanDoWidget(id, KVX3_Wgt3GSDIIn4) ||
               KVX3DeviceCanDoWidget(id, KVX3_Wgt12GSDIIn4);
    // Connectors 5 to 8 (indexes 4 to 7) exist only as 3G inputs; higher indexes answer false.
    default:
        return index < 8 && KVX3DeviceCanDo3GIn(id, index);
    }
}

bool KVX3DeviceCanDoOutputDestination(KVX3DeviceID id, KVX3OutputDestination dest)
{
    if (dest == KVX3_OUTPUTDESTINATION_ANALOG)
        return KVX3DeviceGetNumAnalogVideoOutputs(id) != 0;
    if (dest == KVX3_OUTPUTDESTINATION_HDMI)
        return KVX3DeviceGetNumHDMIVideoOutputs(id) != 0;
    // Turns the destination into a connector number and requires at least that many outputs: SDI3
    // gives 3, which a model with two outputs fails. SDI1 to SDI8 must stay consecutive, and the
    // range test keeps the subtraction from going below zero.
    if (dest >= KVX3_OUTPUTDESTINATION_SDI1 && dest <= KVX3_OUTPUTDESTINATION_SDI8)
        return KVX3DeviceGetNumVideoOutputs(id) >= dest - KVX3_OUTPUTDESTINATION_SDI1 + 1;
    return false;
}

namespace {

// The SDI connector (1 to 8) of a VITC1, VITC2 or ATC LTC slot; 0 for other slots.
uint32_t ConnectorOfTCIndex(KVX3TCIndex index)
{
    // Positions are KVX3TCIndex values, so the table must follow the enumeration's order. Example:
    // index 9 gives connector 5, while index 13 gives connector 3.
    static const uint8_t kConnector[KVX3_MAX_NUM_TIMECODE_INDEXES] = {
        0, 1, 2, 3, 4, 1, 2, 0, 0, 5, 6, 7, 8, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    return index < KVX3_MAX_NUM_TIMECODE_INDEXES ? kConnector[index] : 0;
}

// Shared rule for both timecode questions; the caller decides which connector and LTC counts
// apply. The special slots are settled before the connector table is used, because a 0 from that
// table would pass with any connector count.
bool CanDoTCIndexWith(KVX3DeviceID id, KVX3TCIndex index, uint32_t connectors, uint32_t ltcs)
{
    if (index >= KVX3_TCINDEX_SDI1_2 && index <= KVX3_TCINDEX_SDI8_2 && !KVX3DeviceCanDoVITC2(id))
        return false;
    if (index >= KVX3_TCINDEX_INVALID)
        return false;
    // The default slot is granted to every model, unknown IDs included.
    if (index == KVX3_TCINDEX_DEFAULT)
        return true;
    if (index == KVX3_TCINDEX_LTC1)
        return ltcs >= 1;
    if (index == KVX3_TCINDEX_LTC2)
        return ltcs >= 2;
    const uint32_t k = ConnectorOfTCIndex(index);
    // Connectors 7 and 8 are granted from six connectors on.
    return connectors >= (k > 6 ? 6 : k);
}

} // namespace

bool KVX3DeviceCanDoTCIndex(KVX3DeviceID id, KVX3TCIndex index)
{
    // Takes the larger of inputs and outputs, so a slot counts as available if either direction
    // has its connector.
    const uint32_t d = std::max(KVX3DeviceGetNumVideoInputs(id), KVX3DeviceGetNumVideoOutputs(id));
    const uint32_t l = std::max(KVX3DeviceGetNumLTCInputs(id), KVX3DeviceGetNumLTCOutputs(id));
    return CanDoTCIndexWith(id, index, d, l);
}

// Looks at inputs alone and can therefore refuse a slot that KVX3DeviceCanDoTCIndex grants on the
// strength of outputs.
bool KVX3DeviceCanDoInputTCIndex(KVX3DeviceID id, KVX3TCIndex index)
{
    return CanDoTCIndexWith(id, index, KVX3DeviceGetNumVideoInputs(id),
                            KVX3DeviceGetNumLTCInputs(id));
}

// Ordinary systems are numbered from 0 to n - 1, so the value n names the one right after them:
// with 4 systems the result is 4. No systems, or a number outside the enumeration, gives
// KVX3_AUDIOSYSTEM_INVALID.
KVX3AudioSystem KVX3DeviceGetHostAudioSystem(KVX3DeviceID id)
{
    const uint16_t n = KVX3DeviceGetNumAudioSystems(id);
    return n == 0 || n >= KVX3_AUDIOSYSTEM_INVALID ? KVX3_AUDIOSYSTEM_INVALID : KVX3AudioSystem(n);
}

// Sits one place after the host system: 4 ordinary systems give host 4 and mixer 5. The limit is
// tested on n + 1, so the mixer can be invalid while the host system is still valid.
KVX3AudioSystem KVX3DeviceGetAudioMixerSystem(KVX3DeviceID id)
{
    const uint16_t n = KVX3DeviceGetNumAudioSystems(id);
    return n == 0 || n + 1u >= KVX3_AUDIOSYSTEM_INVALID ? KVX3_AUDIOSYSTEM_INVALID
                                                        : KVX3AudioSystem(n + 1u);
}

bool KVX3DeviceROMHasBankSelect(KVX3DeviceID id)
{
    const uint16_t v = KVX3DeviceGetSPIFlashVersion(id);
    return v >= 3 && v <= 5;
}

bool KVX3DeviceCanDoColorCorrection(KVX3DeviceID id)
{
    return KVX3DeviceGetNumLUTs(id) != 0;
}

bool KVX3DeviceCanDoProgrammableCSC(KVX3DeviceID id)
{
    return KVX3DeviceGetNumCSCs(id) != 0;
}

// The version questions test for an exact match, not a minimum: a version 5 flash answers false to
// v2, v3 and v4.
bool KVX3DeviceHasSPIv2(KVX3DeviceID id) { return KVX3DeviceGetSPIFlashVersion(id) == 2; }
bool KVX3DeviceHasSPIv3(KVX3DeviceID id) { return KVX3DeviceGetSPIFlashVersion(id) == 3; }
bool KVX3DeviceHasSPIv4(KVX3DeviceID id) { return KVX3DeviceGetSPIFlashVersion(id) == 4; }
bool KVX3DeviceHasSPIv5(KVX3DeviceID id) { return KVX3DeviceGetSPIFlashVersion(id) == 5; }
bool KVX3DeviceHasGenlockv2(KVX3DeviceID id) { return KVX3DeviceGetGenlockVersion(id) == 2; }
bool KVX3DeviceHasGenlockv3(KVX3DeviceID id) { return KVX3DeviceGetGenlockVersion(id) == 3; }

bool KVX3DeviceHasColorSpaceConverterOnChannel2(KVX3DeviceID id)
{
    return KVX3DeviceCanDoWidget(id, KVX3_WgtCSC2);
}

bool KVX3DeviceCanDoAudio2Channels(KVX3DeviceID id) { return KVX3DeviceGetMaxAudioChannels(id) > 1; }
bool KVX3DeviceCanDoAudio6Channels(KVX3DeviceID id) { return KVX3DeviceGetMaxAudioChannels(id) > 5; }
bool KVX3DeviceCanDoAudio8Channels(KVX3DeviceID id) { return KVX3DeviceGetMaxAudioChannels(id) > 7; }

uint16_t KVX3DeviceGetNumAudioStreams(KVX3DeviceID id)
{
    return KVX3DeviceGetNumAudioSystems(id);
}

bool KVX3DeviceCanDoAudioN(KVX3DeviceID id, uint16_t index)
{
    return index < KVX3DeviceGetNumAudioSystems(id);
}

bool KVX3DeviceCanDoLTCOutN(KVX3DeviceID id, uint16_t index)
{
    return index < KVX3DeviceGetNumLTCOutputs(id);
}

bool KVX3DeviceCanDoLTCInN(KVX3DeviceID id, uint16_t index)
{
    return index < KVX3DeviceGetNumLTCInputs(id);
}

// The channel value is used as a port number counted from 0. The unsigned cast makes a negative
// value huge, so it fails the comparison.
bool KVX3DeviceCanDoRS422N(KVX3DeviceID id, KVX3Channel channel)
{
    return uint32_t(channel) < KVX3DeviceGetNumSerialPorts(id);
}

bool KVX3DeviceCanDoFormat(KVX3DeviceID id, KVX3FrameRate rate, KVX3FrameGeometry geometry,
                           KVX3Standard standard)
{
    // Formats are compared by their geometry without VANC lines, so a taller VANC geometry has to
    // be reduced first or it would match nothing.
    const KVX3FrameGeometry normalized = GetNormalizedFrameGeometry(geometry);
    // Walks the entire enumeration, not just the model's formats; IsDefinedVideoFormat skips the
    // unused numbers in between.
    for (uint32_t v = 1; v < KVX3_FORMAT_END; ++v)
    {
        const KVX3VideoFormat f = KVX3VideoFormat(v);
        if (!IsDefinedVideoFormat(f))
            continue;
        // The first match ends the search even if the model lacks that format; a later format with
        // the same three properties is not tried.
        if (GetKVX3FrameRateFromVideoFormat(f) == rate &&
            GetKVX3StandardFromVideoFormat(f) == standard &&
            GetKVX3FrameGeometryFromVideoFormat(f) == normalized)
            return KVX3DeviceCanDoVideoFormat(id, f);
    }
    return false;
}

// ---- Frame buffers ----------------------------------------------------------------------------

namespace {

// Key for the size and count rules below. Both switches handle each value without a default, so a
// new group needs a case in both; otherwise it is treated as factor 1 and divisor 1.
enum class GeometryGroup
{
    HD,          // 1920x1080
    Large,       // the other single rasters of 1920 or 2048 pixels
    Quad1080,    // 4x1920x1080
    Quad2K,      // 4x2048x1080
    Quad4K,      // 4x3840x2160
    Quad8K,      // 4x4096x2160
    Small        // everything else
};

GeometryGroup GroupOf(KVX3FrameGeometry g)
{
    switch (g)
    {
    case KVX3_FG_1920x1080:
        return GeometryGroup::HD;
    case KVX3_FG_1920x1114:
    case KVX3_FG_2048x1114:
    case KVX3_FG_1920x1112:
    case KVX3_FG_2048x1080:
    case KVX3_FG_2048x1556:
    case KVX3_FG_2048x1588:
    case KVX3_FG_2048x1112:
        return GeometryGroup::Large;
    case KVX3_FG_4x1920x1080:
        return GeometryGroup::Quad1080;
    case KVX3_FG_4x2048x1080:
        return GeometryGroup::Quad2K;
    case KVX3_FG_4x3840x2160:
        return GeometryGroup::Quad4K;
    case KVX3_FG_4x4096x2160:
        return GeometryGroup::Quad8K;
    // Unlisted geometries start at one 8 MiB unit; ProductFrameFactor raises that if the raster
    // turns out larger.
    default:
        return GeometryGroup::Small;
    }
}

bool IsOneOf(KVX3FrameBufferFormat f, std::initializer_list<KVX3FrameBufferFormat> list)
{
    for (KVX3FrameBufferFormat m : list)
        if (m == f)
            return true;
    return false;
}

// 48-bit RGB, 12-bit packed RGB, 10-bit ARGB and 16-bit ARGB: the widest pixels.
bool IsWidePixel(KVX3FrameBufferFormat f)
{
    return IsOneOf(f, {KVX3_FBF_48BIT_RGB, KVX3_FBF_12BIT_RGB_PACKED, KVX3_FBF_10BIT_ARGB,
                       KVX3_FBF_16BIT_ARGB});
}

bool IsInFrameSizeRGBSet(KVX3FrameBufferFormat f)
{
    return IsOneOf(f, {KVX3_FBF_ARGB, KVX3_FBF_RGBA, KVX3_FBF_10BIT_RGB, KVX3_FBF_ABGR,
                       KVX3_FBF_10BIT_DPX, KVX3_FBF_10BIT_DPX_LE, KVX3_FBF_48BIT_RGB,
                       KVX3_FBF_12BIT_RGB_PACKED, KVX3_FBF_10BIT_ARGB});
}

// The model's frame-size factor before the raster check.
uint32_t ProductSizeFactor(KVX3FrameGeometry g, KVX3FrameBufferFormat f)
{
    switch (GroupOf(g))
    {
    case GeometryGroup::HD:
        // At 8 bytes a pixel, 1920x1080 takes 16,588,800 bytes and needs two units; at 4 bytes it
        // takes 8,294,400 and fits in one.
        return IsWidePixel(f) ? 2 : 1;
    case GeometryGroup::Large:
        return f == KVX3_FBF_16BIT_ARGB ? 4 : 2;
    case GeometryGroup::Quad1080:
        // 16-bit ARGB is left out of this list and starts at 4; the raster check in
        // ProductFrameFactor corrects it.
        return IsOneOf(f, {KVX3_FBF_48BIT_RGB, KVX3_FBF_12BIT_RGB_PACKED, KVX3_FBF_10BIT_ARGB}) ? 8
                                                                                              : 4;
    case GeometryGroup::Quad2K:
        return IsInFrameSizeRGBSet(f) ? 8 : 4;
    case GeometryGroup::Quad4K:
        return IsOneOf(f, {KVX3_FBF_48BIT_RGB, KVX3_FBF_12BIT_RGB_PACKED, KVX3_FBF_10BIT_ARGB}) ? 32
                                                                                              : 16;
    case GeometryGroup::Quad8K:
        return IsInFrameSizeRGBSet(f) ? 32 : 16;
    case GeometryGroup::Small:
        break;
    }
    return 1;
}

// The model's frame-count divisor before the memory check.
uint32_t ProductCountDivisor(KVX3FrameGeometry g, KVX3FrameBufferFormat f)
{
    uint32_t d = 1;
    switch (GroupOf(g))
    {
    case GeometryGroup::HD:
        d = IsWidePixel(f) ? 2 : 1;
        break;
    case GeometryGroup::Large:
        d = f == KVX3_FBF_16BIT_ARGB ? 4 : 2;
        break;
    case GeometryGroup::Quad1080:
        d = IsWidePixel(f) ? 8 : 4;
        break;
    case GeometryGroup::Quad2K:
        d = f == KVX3_FBF_16BIT_ARGB ? 16 : 8;
        break;
    case GeometryGroup::Quad4K:
    case GeometryGroup::Quad8K:
        d = 16;
        break;
    case GeometryGroup::Small:
        d = 1;
        break;
    }
    // Doubles on top of the group's divisor, so these two formats can get fewer frames than their
    // size alone allows: 1920x1080 in 48-bit RGB has size factor 2 but divisor 4.
    if (f == KVX3_FBF_48BIT_RGB || f == KVX3_FBF_12BIT_RGB_PACKED)
        d *= 2;
    return d;
}

// A frame never holds less than its raster. Where the model's factor is too small, the 8 MiB
// factor of the raster takes over, and where even that falls short, the raster rounded up.
uint32_t ProductFrameFactor(KVX3FrameGeometry g, KVX3FrameBufferFormat f)
{
    const uint64_t raster =
        KVX3FormatDescriptor(GetStandardFromGeometry(g, true), f, GetVANCModeForGeometry(g))
            .GetTotalBytes();
    // Example: a 3840x2160 raster in 16-bit ARGB takes 66,355,200 bytes. The model's factor 4
    // covers 33,554,432, so the 8 MiB table's 8 is used, which covers 67,108,864.
    uint32_t factor = ProductSizeFactor(g, f);
    if (uint64_t(factor) * KVX3_FRAMEBUFFER_BASE_SIZE < raster)
        factor = std::max(factor, Get8MBFrameSizeFactor(g, f));
    // Rounds up to whole units; a raster of 10,000,000 bytes would need 2.
    if (uint64_t(factor) * KVX3_FRAMEBUFFER_BASE_SIZE < raster)
        factor = uint32_t((raster + KVX3_FRAMEBUFFER_BASE_SIZE - 1) / KVX3_FRAMEBUFFER_BASE_SIZE);
    return factor;
}

} // namespace

uint32_t KVX3DeviceGetFrameBufferSize(KVX3DeviceID)
{
    return KVX3_FRAMEBUFFER_BASE_SIZE;
}

uint32_t KVX3DeviceGetFrameBufferSize(KVX3DeviceID id, KVX3FrameGeometry geometry,
                                      KVX3FrameBufferFormat format)
{
    if (!IsProductID(id))
        return KVX3_FRAMEBUFFER_BASE_SIZE;
    return KVX3_FRAMEBUFFER_BASE_SIZE * ProductFrameFactor(geometry, format);
}

uint32_t KVX3DeviceGetNumberFrameBuffers(KVX3DeviceID id)
{
    if (!KVX3DeviceCanDoStackedAudio(id))
        return 0;
    // Shifting by 23 divides by the 8 MiB base size, so this counts base frames and must change
    // together with KVX3_FRAMEBUFFER_BASE_SIZE.
    const uint32_t frames = KVX3DeviceGetActiveMemorySize(id) >> 23;
    const uint32_t perSystem = KVX3DeviceCanDo12gRouting(id) ? 4 : 1;
    // Frames reserved for audio come off the total. For instance, 256 base frames, four audio
    // systems and 12G routing leave 256 - 16 = 240.
    return frames - perSystem * KVX3DeviceGetNumAudioSystems(id);
}

uint32_t KVX3DeviceGetNumberFrameBuffers(KVX3DeviceID id, KVX3FrameGeometry geometry,
                                         KVX3FrameBufferFormat format)
{
    if (!IsProductID(id))
        return 0;
    // Base frames after the audio reserve; both divisions below round down. With n = 100,
    // 1920x1080 in 48-bit RGB gives min(25, 50) = 25, and 4x3840x2160 in 10-bit ARGB gives min(6,
    // 3) = 3.
    const uint32_t n = KVX3DeviceGetNumberFrameBuffers(id);
    // The count must also leave every frame inside the frame memory.
    return std::min(n / ProductCountDivisor(geometry, format),
                    n / ProductFrameFactor(geometry, format));
}

uint32_t KVX3DeviceGetAudioFrameBuffer(KVX3DeviceID id)
{
    return KVX3DeviceGetNumberFrameBuffers(id) - KVX3DeviceGetNumAudioSystems(id);
}

uint32_t KVX3DeviceGetAudioFrameBuffer2(KVX3DeviceID id)
{
    return KVX3DeviceGetNumberFrameBuffers(id) - 2;
}

// Frames are numbered from 0, so count - 1 is the last frame of this size; the companion below
// yields the one before it.
uint32_t KVX3DeviceGetAudioFrameBuffer(KVX3DeviceID id, KVX3FrameGeometry geometry,
                                       KVX3FrameBufferFormat format)
{
    return KVX3DeviceGetNumberFrameBuffers(id, geometry, format) - 1;
}

uint32_t KVX3DeviceGetAudioFrameBuffer2(KVX3DeviceID id, KVX3FrameGeometry geometry,
                                        KVX3FrameBufferFormat format)
{
    return KVX3DeviceGetNumberFrameBuffers(id, geometry, format) - 2;
}

uint32_t Get8MBFrameSizeFactor(KVX3FrameGeometry g, KVX3FrameBufferFormat f)
{
    const bool wide = IsWidePixel(f);
    switch (g)
    {
    case KVX3_FG_1920x1080:
        return wide ? 2 : 1;
    case KVX3_FG_1920x1114:
    case KVX3_FG_2048x1114:
    case KVX3_FG_1920x1112:
    case KVX3_FG_2048x1080:
    case KVX3_FG_2048x1112:
        return f == KVX3_FBF_16BIT_ARGB ? 4 : 2;
    // Split from the rasters above because of their height: 2048x1556 at 6 bytes a pixel takes
    // 19,120,128 bytes, more than two units hold, whereas 2048x1114 takes 13,688,832.
    case KVX3_FG_2048x1556:
    case KVX3_FG_2048x1588:
        return wide ? 4 : 2;
    case KVX3_FG_4x1920x1080:
        return wide ? 8 : 4;
    case KVX3_FG_4x2048x1080:
        return f == KVX3_FBF_16BIT_ARGB ? 16 : 8;
    // From here on the factors are not all powers of two. 7680x4320 at 6 bytes a pixel is
    // 199,065,600 bytes, just under 24 units.
    case KVX3_FG_4x3840x2160:
        if (f == KVX3_FBF_48BIT_RGB || f == KVX3_FBF_12BIT_RGB_PACKED)
            return 24;
        if (f == KVX3_FBF_10BIT_ARGB)
            return 22;
        return f == KVX3_FBF_16BIT_ARGB ? 32 : 16;
    case KVX3_FG_4x4096x2160:
        if (f == KVX3_FBF_48BIT_RGB || f == KVX3_FBF_12BIT_RGB_PACKED)
            return 26;
        if (f == KVX3_FBF_10BIT_ARGB)
            return 23;
        if (f == KVX3_FBF_16BIT_ARGB)
            return 34;
        // At 4 bytes a pixel, 8192x4320 takes 141,557,760 bytes, slightly more than 16 units,
        // hence 17.
        if (IsOneOf(f, {KVX3_FBF_ARGB, KVX3_FBF_RGBA, KVX3_FBF_10BIT_RGB, KVX3_FBF_ABGR,
                        KVX3_FBF_10BIT_DPX, KVX3_FBF_10BIT_YCBCRA, KVX3_FBF_10BIT_DPX_LE,
                        KVX3_FBF_10BIT_RGB_PACKED}))
            return 17;
        return 16;
    default:
        return 1;
    }
}
