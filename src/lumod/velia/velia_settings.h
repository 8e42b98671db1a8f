// The "veliaConfig" resource in the terms of the Velia model, and its overlay line.
#pragma once

#include "OAIVeliaConfig.h"
#include "velia_model.h"

#include <QString>

namespace velia {

VeliaSettings settingsOf(const OpenAPI::OAIVeliaConfig& config);

// "Convert Mode:" and the conversion's name, or "Disabled".
QString overlayText(const OpenAPI::OAIVeliaConfig& config);

} // namespace velia
