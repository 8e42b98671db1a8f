/*
 * Translates the colorfront configuration from its API objects into plain settings for the engine,
 * and into text for the overlay. The device picks tvSettingsOf or liveSettingsOf by mode and
 * passes the result to the engine mapping, while gradingOf fills the part common to both. Nothing
 * is range-checked here: values are converted and handed on as they come. engineFolder tells the
 * device where to look for the engine's tables.
 */
#include "colorfront_settings.h"

#include "tavosupportcard.h"
#include "tavosupport.h"

namespace colorfront {

using namespace OpenAPI;

namespace {

// The grading controls both modes hold under the same names.
template <class Mode>
Grading gradingOf(const Mode& m)
{
    // Written as a template because the two modes are separate classes; a control added here must
    // have a getter in both or the code will not compile. Values are narrowed to float without
    // clamping.
    Grading g;
    g.exposure = static_cast<float>(m.getExposure());
    g.colorTemp = static_cast<float>(m.getColorTemp());
    g.tint = static_cast<float>(m.getTint());
    g.liftMaster = static_cast<float>(m.getLiftMaster());
    g.liftRed = static_cast<float>(m.getLiftRed());
    g.liftGreen = static_cast<float>(m.getLiftGreen());
    g.liftBlue = static_cast<float>(m.getLiftBlue());
    g.gainMaster = static_cast<float>(m.getGainMaster());
    g.gainRed = static_cast<float>(m.getGainRed());
    g.gainGreen = static_cast<float>(m.getGainGreen());
    g.gainBlue = static_cast<float>(m.getGainBlue());
    g.gammaMaster = static_cast<float>(m.getGammaMaster());
    g.gammaRed = static_cast<float>(m.getGammaRed());
    g.gammaGreen = static_cast<float>(m.getGammaGreen());
    g.gammaBlue = static_cast<float>(m.getGammaBlue());
    g.saturation = static_cast<float>(m.getSaturation());
    return g;
}

} // namespace

TvSettings tvSettingsOf(const OAIColorfrontTvMode& tv)
{
    TvSettings s;
    // The enum choices travel as bare integers, so the numbering of the API enums must agree with
    // what the engine mapping expects. Reordering either side would silently select another range
    // or engine.
    s.inDynRangeGamut = static_cast<int>(tv.getInDynRangeGamut().getValue());
    s.outDynRangeGamut = static_cast<int>(tv.getOutDynRangeGamut().getValue());
    s.engine = static_cast<int>(tv.getEngine().getValue());
    s.clampToLegal = tv.isClampToLegal();
    s.roundtrip = tv.isRoundtrip();
    // The shared controls are copied in one step; the four values after it exist for TV mode
    // alone.
    s.grading = gradingOf(tv);
    s.superHighlight = static_cast<float>(tv.getSuperHighlight());
    s.brightness = static_cast<float>(tv.getBrightness());
    s.colorfulness = static_cast<float>(tv.getColorfulness());
    s.highlight = static_cast<float>(tv.getHighlight());
    return s;
}

LiveSettings liveSettingsOf(const OAIColorfrontLiveMode& live)
{
    LiveSettings s;
    s.inDynRangeGamut = static_cast<int>(live.getInDynRangeGamut().getValue());
    // As in TV mode, the numeric enum value is the contract with the engine mapping.
    s.outDynRangeGamut = static_cast<int>(live.getOutDynRangeGamut().getValue());
    s.engine = static_cast<int>(live.getEngine().getValue());
    s.sdrPreview = live.isSdrPreview();
    s.p3ColorspaceClamp = live.isP3ColorspaceClamp();
    // Exposure, lift, gain, gamma and the other shared controls come from the live object here, so
    // the two modes can hold different grades.
    s.grading = gradingOf(live);
    s.sdrSoftness = static_cast<float>(live.getSdrSoftness());
    s.ambLightComp = static_cast<float>(live.getAmbLightComp());
    s.hdrAmount = static_cast<float>(live.getHdrAmount());
    s.hdrLogLook = static_cast<float>(live.getHdrLogLook());
    // Carried as a float like the amounts around it, although its name speaks of a mode.
    s.bt2408Mode = static_cast<float>(live.getBt2408Mode());
    s.pqOutputNitLevel = static_cast<float>(live.getPqOutputNitLevel());
    return s;
}

QString overlayText(const OAIColorfrontConfig& config)
{
    // These texts stay in place when the configuration is off, so the overlay keeps both of its
    // lines.
    QString in = "Disabled";
    QString out = "Disabled";
    if (config.isEnabled()) {
        // Same test as in the device's transform, so the overlay names the mode whose settings are
        // rendered. The two must change together.
        if (static_cast<int>(config.getMode().getValue()) == ModeTV) {
            in = QString::fromStdString(
                TavoSupport::colorfrontRangeGamutTvInToString(config.getTvMode().getInDynRangeGamut()));
            out = QString::fromStdString(
                TavoSupport::colorfrontRangeGamutTvOutToString(config.getTvMode().getOutDynRangeGamut()));
        } else {
            in = QString::fromStdString(
                TavoSupport::colorfrontRangeGamutLiveInToString(config.getLiveMode().getInDynRangeGamut()));
            out = QString::fromStdString(
                TavoSupport::colorfrontRangeGamutLiveOutToString(config.getLiveMode().getOutDynRangeGamut()));
        }
    }
    // The input line comes first, and both are joined into one string.
    return TavoSupport::overlayLine("Range/Gamut In:", in) + TavoSupport::overlayLine("Range/Gamut Out:", out);
}

QString engineFolder()
{
    // The environment is read on every call, so the result is not cached between initialize and a
    // later error message.
    QString folder = qEnvironmentVariable("LUMOD_COLORFRONT_LUT_DIR", "/opt/orvu/extra/ColorfrontEngineLUTs/");
    // The default applies when the variable is not set.
    if (!folder.endsWith('/'))
        folder += '/';
    // "/data/luts" comes back as "/data/luts/", while a path that already ends in a slash is
    // unchanged.
    return folder;
}

} // namespace colorfront
