/*
 * Translates a Velia configuration resource into the model's plain settings and into one overlay
 * line. Both functions only read the resource and share no state, so they can be called in either
 * order.
 */
#include "velia_settings.h"

#include "tavosupportcard.h"
#include "tavosupport.h"

namespace velia {

using namespace OpenAPI;

VeliaSettings settingsOf(const OAIVeliaConfig& c)
{
    VeliaSettings s;
    s.enabled = c.isEnabled();
    s.gammaComp = c.isGammaComp();
    // The enumeration number is passed on unchanged, so the model must count as the schema does:
    // "SDR to PQ" arrives as 5.
    s.conversion = static_cast<int>(c.getConversion().getValue());
    s.mode = static_cast<int>(c.getMode().getValue());
    s.method = static_cast<int>(c.getMethod().getValue());
    s.sdrEotf = static_cast<int>(c.getSdrEotf().getValue());
    s.clamping = static_cast<int>(c.getClamping().getValue());
    s.implementation = static_cast<int>(c.getImplementation().getValue());
    s.hdrRef = c.getHdrRef();
    s.sdrRef = c.getSdrRef();
    s.hdrPeak = c.getHdrPeak();
    s.preKnee = c.getPreKnee();
    s.postKnee = c.getPostKnee();
    s.preAmount = c.getPreAmount();
    s.postAmount = c.getPostAmount();
    return s;
}

QString overlayText(const OAIVeliaConfig& config)
{
    // A conversion that is configured but not enabled is not named.
    const QString value = config.isEnabled()
                              ? QString::fromStdString(TavoSupport::veliaConversionToString(config.getConversion()))
                              : QString("Disabled");
    return TavoSupport::overlayLine("Convert Mode:", value);
}

} // namespace velia
