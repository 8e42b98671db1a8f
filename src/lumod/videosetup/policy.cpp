// The three rows of the video set-up: what the LUT family, Colorfront and Velia do differently.
#include "videosetup.h"

namespace videosetup {

namespace {

// The LUT family's seven-node pipeline between the input and the output converter.
constexpr Crosspoint kLutFixed[] = {
    {KVX3_XptDualLinkIn1Input, KVX3_XptSDIIn1},
    {KVX3_XptDualLinkIn1DSInput, KVX3_XptSDIIn1DS2},
    {KVX3_XptLUT1Input, KVX3_XptCSC1VidRGB},
    {KVX3_XptCSC2VidInput, KVX3_XptLUT1Out},
    {KVX3_XptLUT2Input, KVX3_XptCSC2VidRGB},
    {KVX3_Xpt3DLUT1Input, KVX3_XptLUT2Out},
    {KVX3_XptLUT3Input, KVX3_Xpt3DLUT1RGB},
    {KVX3_XptCSC3VidInput, KVX3_XptLUT3Out},
    {KVX3_XptLUT4Input, KVX3_XptCSC3VidRGB},
    {KVX3_XptMixer1BGVidInput, KVX3_XptLUT4Out},
    {KVX3_XptMixer1FGVidInput, KVX3_XptFrameBuffer2RGB},
    {KVX3_XptCSC4VidInput, KVX3_XptMixer1VidRGB},
};

// Colorfront and Velia: the 3D LUT alone; the two make the mixer connections in opposite order.
constexpr Crosspoint kColorfrontFixed[] = {
    {KVX3_XptDualLinkIn1Input, KVX3_XptSDIIn1},
    {KVX3_XptDualLinkIn1DSInput, KVX3_XptSDIIn1DS2},
    {KVX3_Xpt3DLUT1Input, KVX3_XptCSC1VidRGB},
    {KVX3_XptMixer1FGVidInput, KVX3_XptFrameBuffer2RGB},
    {KVX3_XptMixer1BGVidInput, KVX3_Xpt3DLUT1RGB},
    {KVX3_XptCSC4VidInput, KVX3_XptMixer1VidRGB},
};

// Only the two mixer lines are swapped against kColorfrontFixed. No input occurs twice in either
// list, so the resulting crosspoints are the same.
constexpr Crosspoint kVeliaFixed[] = {
    {KVX3_XptDualLinkIn1Input, KVX3_XptSDIIn1},
    {KVX3_XptDualLinkIn1DSInput, KVX3_XptSDIIn1DS2},
    {KVX3_Xpt3DLUT1Input, KVX3_XptCSC1VidRGB},
    {KVX3_XptMixer1BGVidInput, KVX3_Xpt3DLUT1RGB},
    {KVX3_XptMixer1FGVidInput, KVX3_XptFrameBuffer2RGB},
    {KVX3_XptCSC4VidInput, KVX3_XptMixer1VidRGB},
};

// Takes the array by reference so that the length comes from its type: 12 for kLutFixed, 6 for the
// other two. A plain pointer does not compile here.
template <std::size_t N>
constexpr int countOf(const Crosspoint (&)[N])
{
    return static_cast<int>(N);
}

} // namespace

// The initialisers are positional, so two neighbouring bools swapped by mistake would still
// compile. With LUT1 as the pipeline head, a picture from frame buffer 2 still runs through the
// whole LUT chain.
const TavoVideoPolicy kLutFamilyPolicy = {
    Personality::LutFamily,
    false, kLutFixed, countOf(kLutFixed), KVX3_XptLUT1Input, KVX3_XptCSC4VidRGB,
    "Input MatrixType = ", "Output Matrix Type ",
    true,
    true, "Reference = SDI input", true, false, false, nullptr, false,
};

// The head is the 3D LUT's own input, the first processing step here. The device test counts log
// lines by these texts, so their exact spelling matters.
const TavoVideoPolicy kColorfrontPolicy = {
    Personality::Colorfront,
    true, kColorfrontFixed, countOf(kColorfrontFixed), KVX3_Xpt3DLUT1Input, KVX3_XptCSC4VidRGB,
    "Input Matrix Type ", "Output Matrix Type ",
    false,
    false, "Reference = SDI input", false, true, true, "Changing Bitfile", true,
};

// RGB output is taken straight from the mixer, so converter 4 serves only the YCbCr output.
const TavoVideoPolicy kVeliaPolicy = {
    Personality::Velia,
    true, kVeliaFixed, countOf(kVeliaFixed), KVX3_Xpt3DLUT1Input, KVX3_XptMixer1VidRGB,
    "Input MatrixType = ", "Output Matrix Type ",
    false,
    true, "Reference = SDI Input", false, true, true, nullptr, true,
};

const TavoVideoPolicy& policyFor(Personality personality)
{
    switch (personality) {
    case Personality::Colorfront:
        return kColorfrontPolicy;
    case Personality::Velia:
        return kVeliaPolicy;
    // Leaves the switch for the final return, so a value outside the enumerators also gets the LUT
    // row. Without a default label the compiler can warn about an enumerator not handled here.
    case Personality::LutFamily:
        break;
    }
    return kLutFamilyPolicy;
}

} // namespace videosetup
