// The "colorfrontConfig" resource in engine terms: the settings of each mode as the
// engine mapping takes them, the overlay text, and where the engine's LUT set lives.
#pragma once

#include "OAIColorfrontConfig.h"
#include "colorfront_mapping.h"

#include <QString>

namespace colorfront {

TvSettings tvSettingsOf(const OpenAPI::OAIColorfrontTvMode& tv);
LiveSettings liveSettingsOf(const OpenAPI::OAIColorfrontLiveMode& live);

// The two overlay lines: the input and output range/gamut, "Disabled" when off.
QString overlayText(const OpenAPI::OAIColorfrontConfig& config);

// The folder of the engine's LUT set: LUMOD_COLORFRONT_LUT_DIR, by default
// "/opt/orvu/extra/ColorfrontEngineLUTs/"; always ends with a separator.
QString engineFolder();

} // namespace colorfront
