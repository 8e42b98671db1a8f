// Input and output colour-space converters (CSC 1, channel 0, and CSC 4, channel 3): the preset
// choice from the input, the user's overrides and the personality's own colour description, the
// down-conversion flags, and the hand-over to the output set-up.
#include "videosetup.h"

#include "colorfront_mapping.h"
#include "enumvalues.h"
#include "tavosupport.h"
#include "tavosupportcard.h"

#include <QDebug>

namespace videosetup {

namespace {

// program() also compares against this channel to decide on which side of the matrix a gain is
// multiplied.
constexpr KVX3Channel kInputConverter = KVX3_CHANNEL1;
constexpr KVX3Channel kOutputConverter = KVX3_CHANNEL4;
// Colorfront's TV mode works on 100/109 of the input and gives back 1.09 on the output.
constexpr double kTvInputGain = 100.0 / 109.0;
// The two gains cancel: 100/109 on the way in times 1.09 on the way out is 1.
constexpr double kTvOutputGain = 1.09;

int statusRange(const TavoVideoSetupView& v)
{
    return num(v.sdiInputStatus.getRgbRange());
}

// The range the input is taken to have. With a status of full (2), an override of narrow (3) gives
// 3, while Auto (1) or an unset override gives 2.
int sourceRange(const TavoVideoSetupView& v)
{
    return overrideOr(v.sdiInputConfig.is_rgb_range_Set(), v.sdiInputConfig.getRgbRange(), statusRange(v));
}

// Falls back to the detected input range, not to sourceRange(), so overriding the input's range
// leaves the output's range alone.
int outputRange(const TavoVideoSetupView& v)
{
    return overrideOr(v.outputConfig.is_rgb_range_Set(), v.outputConfig.getRgbRange(), statusRange(v));
}

// Any other colour space, including "no value" (0), is handled as YCbCr.
bool inputIsRgb(const TavoVideoSetupView& v)
{
    return num(v.sdiInputStatus.getColorSpace()) == kColorSpaceRgb;
}

// The LUT family's pipeline descriptions: the pipeline's own unless bypassed or not in use.
const OAISDI& pipelineDescription(const TavoVideoSetupView& v, const OAISDI* pipeline)
{
    // A null pipeline, a null or false use flag, or bypass each lead back to the detected input.
    // The result is a reference into the view or to the caller's object, so it must not outlive
    // them.
    const bool use = pipeline && v.usePipelineConfig && *v.usePipelineConfig && !bypassEnabled(v.routing);
    return use ? *pipeline : v.sdiInputStatus;
}

// Colorfront reads its TV or Live choice of the direction.
bool colorfrontTv(const OAIColorfrontConfig& c)
{
    // A mode that is not TV, including an unset one, is read as Live.
    return num(c.getMode()) == kColorfrontModeTv;
}

} // namespace

// TV and Live each have their own gamut setting and their own lookup, so the number must come from
// the same mode as the function that reads it.
colorfront::ColourDescription colorfrontInputDescription(const OAIColorfrontConfig& c)
{
    return colorfrontTv(c) ? colorfront::tvInputDescription(num(c.getTvMode().getInDynRangeGamut()))
                           : colorfront::liveInputDescription(num(c.getLiveMode().getInDynRangeGamut()));
}

colorfront::ColourDescription colorfrontOutputDescription(const OAIColorfrontConfig& c)
{
    return colorfrontTv(c) ? colorfront::tvOutputDescription(num(c.getTvMode().getOutDynRangeGamut()))
                           : colorfront::liveOutputDescription(num(c.getLiveMode().getOutDynRangeGamut()));
}

namespace {

// The input matrix for a pipe that is narrow or not (the two range readings of the presets).
int inputMatrix(bool rgb, bool pipeNarrow, bool bt2020, int source)
{
    // For RGB only the ranges matter: a full source into a narrow pipe gives 16, a source that is
    // not full into a wide pipe gives 15, and matching ranges give 3. A source of 0 counts as not
    // full. For YCbCr the source range is ignored and the pipe range and gamut decide.
    if (rgb) {
        if (pipeNarrow && source == kRangeFull)
            return 16;
        if (!pipeNarrow && source != kRangeFull)
            return 15;
        return 3;
    }
    if (pipeNarrow)
        return bt2020 ? 19 : 9;
    return bt2020 ? 20 : 11;
}

// The mirror of inputMatrix(): for RGB, 16 now leads from a wide pipe to an output that is not
// full, and 15 from a narrow pipe to a full output. The YCbCr numbers differ from the input's, so
// the two tables cannot be shared.
int outputMatrix(bool rgb, bool pipeNarrow, bool bt2020, int output)
{
    if (rgb) {
        if (output != kRangeFull && !pipeNarrow)
            return 16;
        if (output == kRangeFull && pipeNarrow)
            return 15;
        return 3;
    }
    if (!pipeNarrow)
        return bt2020 ? 18 : 7;
    return bt2020 ? 17 : 5;
}

// Bypass overrides the personality's own switch, so a bypassed transform is described like a
// disabled one.
bool colourActive(bool enabled, const TavoVideoSetupView& v)
{
    return enabled && !bypassEnabled(v.routing);
}

// Collects the formats, matrix and filter settings in a local object and hands them to the card in
// one go at the end. Changes made to the object after SendToHardware() would not reach the
// converter.
void program(CKVX3Card& card, KVX3Channel channel, const CscChoice& c, const char* text)
{
    CKVX3EnhancedCSC csc;
    card.SetColorSpaceUseCustomCoefficient(0, channel);
    csc.SetInputPixelFormat(c.inputFormat);
    csc.SetOutputPixelFormat(c.outputFormat);
    qDebug().nospace() << text << c.matrixType;
    csc.Matrix().InitMatrix(static_cast<KVX3ColorSpaceMatrixType>(c.matrixType));
    // The gain is multiplied into the preset, so it has to follow InitMatrix(), which sets the
    // matrix anew.
    if (c.gain != 1.0) {
        CKVX3CSCMatrix gain;
        gain.SetGain(c.gain, c.gain, c.gain);
        if (channel == kInputConverter)
            csc.Matrix().PostMultiply(gain);
        else
            csc.Matrix().PreMultiply(gain);
    }
    csc.SetChromaFilterSelect(KVX3_EnhCSC_ChromaFilter_None);
    csc.SetChromaEdgeControl(KVX3_EnhCSC_ChromaEdge_Black);
    csc.SendToHardware(card, channel);
}

} // namespace

// Decides without touching the card. Each personality supplies its reading of the pipe's range and
// gamut, and the matrix follows from these and the source range. The converter delivers RGB in
// every case, which is what the output converter takes in.
CscChoice chooseInputCsc(const TavoVideoSetupView& v, const TavoVideoPolicy& policy)
{
    CscChoice c;
    const bool rgb = inputIsRgb(v);
    c.inputFormat = rgb ? KVX3_EnhCSC_PixelFormat_RGB444 : KVX3_EnhCSC_PixelFormat_YCbCr422;
    c.outputFormat = KVX3_EnhCSC_PixelFormat_RGB444;
    const int source = sourceRange(v);
    const bool statusBt2020 = num(v.sdiInputStatus.getColorimetry()) == kColorimetryBT2020;

    switch (policy.personality) {
    case Personality::LutFamily: {
        const OAISDI& pipe = pipelineDescription(v, v.pipelineInputConfig);
        c.matrixType = inputMatrix(rgb, num(pipe.getRgbRange()) == kRangeNarrow,
                                   num(pipe.getColorimetry()) == kColorimetryBT2020, source);
        break;
    }
    case Personality::Colorfront: {
        // Stands in for an absent configuration. It is declared before the reference because the
        // reference may bind to it.
        const OAIColorfrontConfig none;
        const OAIColorfrontConfig& cf = v.colorfrontConfig ? *v.colorfrontConfig : none;
        const colorfront::ColourDescription in = colorfrontInputDescription(cf);
        // These comparisons only log; the matrix is chosen below regardless of their result.
        if (num(v.sdiInputStatus.getTransfer()) != in.transfer)
            qWarning().noquote() << "InputTransfer forced to match Colorfront Transform ";
        if (num(v.sdiInputStatus.getColorimetry()) != in.colorimetry)
            qWarning().noquote() << "InputColorimetry forced to match Colorfront Colorimetry ";
        // Starting point for an inactive transform: the pipe simply follows the source. An active
        // one replaces both values with what it expects.
        bool notNarrow = source != kRangeNarrow;
        bool bt2020 = statusBt2020;
        if (colourActive(cf.isEnabled(), v)) {
            // TV counts as narrow whatever its description says. A full RGB source in TV mode
            // therefore gets matrix 16, and a narrow one in Live mode with a wide description gets
            // 15.
            notNarrow = !colorfrontTv(cf) && in.wideRange;
            bt2020 = in.colorimetry == kColorimetryBT2020;
        }
        c.matrixType = inputMatrix(rgb, !notNarrow, bt2020, source);
        // The output converter tests the same condition for its gain. Changing one side alone
        // would leave the picture scaled by 100/109 or 1.09.
        if (colorfrontTv(cf))
            c.gain = kTvInputGain;
        break;
    }
    case Personality::Velia: {
        const OAIVeliaConfig none;
        const OAIVeliaConfig& vc = v.veliaConfig ? *v.veliaConfig : none;
        const int conversion = num(vc.getConversion());
        // The overridden transfer and colorimetry serve only the warnings below; the matrix does
        // not depend on them.
        const int transfer = overrideOr(v.sdiInputConfig.is_transfer_Set(), v.sdiInputConfig.getTransfer(),
                                        num(v.sdiInputStatus.getTransfer()));
        const int colorimetry = overrideOr(v.sdiInputConfig.is_colorimetry_Set(), v.sdiInputConfig.getColorimetry(),
                                           num(v.sdiInputStatus.getColorimetry()));
        if (transfer != velia::getInputTransfer(conversion))
            qWarning().noquote() << "InputTransfer forced to match Velia Transform ";
        if (colorimetry != velia::getInputColorimetry(conversion))
            qWarning().noquote() << "InputColorimetry forced to match Velia Colorimetry ";
        // An active Velia works on a wide pipe, so these are the numbers inputMatrix() gives for a
        // pipe that is not narrow. The gamut is the conversion's, not the detected one.
        if (colourActive(vc.isEnabled(), v)) {
            if (rgb)
                c.matrixType = source != kRangeFull ? 15 : 3;
            else
                c.matrixType = velia::getInputColorimetry(conversion) == kColorimetryBT2020 ? 20 : 11;
        } else {
            // The pipe keeps the detected range while the source may be overridden: a narrow RGB
            // input gives 3, and 16 once the user overrides its range to full.
            c.matrixType = inputMatrix(rgb, statusRange(v) == kRangeNarrow, statusBt2020, source);
        }
        break;
    }
    }
    return c;
}

// Works out the pipe's colour first and the matrix from it. The colour is also handed out when the
// pointer is not null: setupOutputCSC() uses both results, describeOutput() only the colour. Like
// the input choice it does not touch the card.
CscChoice chooseOutputCsc(const TavoVideoSetupView& v, const TavoVideoPolicy& policy, OutputColour* colour)
{
    CscChoice c;
    const bool rgb = inputIsRgb(v);
    c.inputFormat = KVX3_EnhCSC_PixelFormat_RGB444;
    c.outputFormat = rgb ? KVX3_EnhCSC_PixelFormat_RGB444 : KVX3_EnhCSC_PixelFormat_YCbCr422;

    OutputColour out;
    // Not active: the input's description, with any range other than narrow read as full.
    const int inactiveRange = statusRange(v) == kRangeNarrow ? kRangeNarrow : kRangeFull;
    switch (policy.personality) {
    case Personality::LutFamily: {
        // The address of a member is never null, so here only the use flag and bypass decide.
        const OAISDI& pipe = pipelineDescription(v, &v.pipelineOutputConfig);
        out = {num(pipe.getRgbRange()), num(pipe.getColorimetry()), num(pipe.getTransfer())};
        break;
    }
    case Personality::Colorfront: {
        const OAIColorfrontConfig none;
        const OAIColorfrontConfig& cf = v.colorfrontConfig ? *v.colorfrontConfig : none;
        if (colourActive(cf.isEnabled(), v)) {
            const colorfront::ColourDescription d = colorfrontOutputDescription(cf);
            // The same TV and Live reading of the range as in chooseInputCsc(); the two must agree
            // or the converters would assume different ranges for one pipe.
            out = {!colorfrontTv(cf) && d.wideRange ? kRangeFull : kRangeNarrow, d.colorimetry, d.transfer};
        } else {
            out = {inactiveRange, num(v.sdiInputStatus.getColorimetry()), num(v.sdiInputStatus.getTransfer())};
        }
        if (colorfrontTv(cf))
            c.gain = kTvOutputGain;
        break;
    }
    case Personality::Velia: {
        const OAIVeliaConfig none;
        const OAIVeliaConfig& vc = v.veliaConfig ? *v.veliaConfig : none;
        if (colourActive(vc.isEnabled(), v)) {
            const int conversion = num(vc.getConversion());
            // Full matches the wide pipe that the input side assumes for an active Velia.
            out = {kRangeFull, velia::getOutputColorimetry(conversion), velia::getOutputTransfer(conversion)};
        } else {
            out = {inactiveRange, num(v.sdiInputStatus.getColorimetry()), num(v.sdiInputStatus.getTransfer())};
        }
        break;
    }
    }
    // With an active Velia, an RGB output set to narrow gives 16, and a YCbCr output in BT.2020
    // gives 18.
    c.matrixType = outputMatrix(rgb, out.pipeRange == kRangeNarrow, out.colorimetry == kColorimetryBT2020,
                                outputRange(v));
    if (colour)
        *colour = out;
    return c;
}

// SDI and HDMI are decided separately. A request for 2K takes effect only when GetDownConvert()
// finds a target for the format; otherwise the flag keeps its initial value and the output format
// stays the SDI format.
DownConversion chooseDownConversion(const TavoVideoSetupView& v)
{
    DownConversion dc;
    dc.sdiFormat = TavoSupport::convertToSDI(v.videoFormat, TavoSupport::is3GbMode(v.sdiInputStatus.getSdiMode3g()));
    dc.sdiOutFormat = dc.sdiFormat;
    dc.hdmiOutFormat = dc.sdiFormat;
    KVX3VideoFormat converted = KVX3_FORMAT_UNKNOWN;
    if (num(v.outputConfig.getSdiDownConvert()) == kDownConvert2K
        && TavoSupport::GetDownConvert(dc.sdiFormat, converted)) {
        dc.sdiActive = true;
        dc.sdiOutFormat = converted;
    }
    if (num(v.outputConfig.getHdmiDownConvert()) == kDownConvert2K
        && TavoSupport::GetDownConvert(dc.sdiFormat, converted)) {
        dc.hdmiActive = true;
        dc.hdmiOutFormat = converted;
    }
    return dc;
}

void setupInputCSC(TavoVideoSetupView& v, const TavoVideoPolicy& policy)
{
    if (!v.card.IsOpen())
        return;
    program(v.card, kInputConverter, chooseInputCsc(v, policy), policy.inputMatrixText);
}

void setupOutputCSC(TavoVideoSetupView& v, const TavoVideoPolicy& policy)
{
    if (!v.card.IsOpen())
        return;
    OutputColour colour;
    const CscChoice choice = chooseOutputCsc(v, policy, &colour);
    program(v.card, kOutputConverter, choice, policy.outputMatrixText);
    // The LUT family reads this description as its own input in chooseOutputCsc(), so it must not
    // be overwritten there. The other personalities store what they derived.
    if (policy.personality != Personality::LutFamily) {
        v.pipelineOutputConfig.setRgbRange(TavoSupport::oaiEnum<OpenAPI::OAIRgbRange>(colour.pipeRange));
        v.pipelineOutputConfig.setColorimetry(TavoSupport::oaiEnum<OpenAPI::OAIColorimetry>(colour.colorimetry));
        v.pipelineOutputConfig.setTransfer(TavoSupport::oaiEnum<OpenAPI::OAITransfer>(colour.transfer));
    }

    TavoSupport::setDownConverter(v.card, inputIsRgb(v), outputRange(v) == kRangeFull);
    const DownConversion dc = chooseDownConversion(v);
    // The flags are stored before the output set-up, and setupDevice() calls setupRouting() after
    // this function, so routing runs with the current values in the view.
    v.sdiDownConvertActive = dc.sdiActive;
    v.hdmiDownConvertActive = dc.hdmiActive;
    // Ancillary data is passed through only while the frame store is off.
    setupOutput(v, policy, describeOutput(v, policy, dc), !v.frameStore.isEnabled());
}

} // namespace videosetup
