/*
 * Applies a BBC configuration through the shared LUT-set base, which needs the previous one for
 * comparison, so bbcConfig is replaced only after that call.
 */
#include "TavoBbcDevice.h"

namespace {

const LutSetPolicy kBbcPolicy{lutsets::LutSetKind::Bbc, "BBC LUT:", true, true};

} // namespace

TavoBbcDevice::TavoBbcDevice(const QMap<QString, QVariant>& settings) : TavoLutSetDevice(settings, kBbcPolicy) {}

TavoBbcDevice::~TavoBbcDevice() = default;

void TavoBbcDevice::setBbcConfig(const OpenAPI::OAIBbcConfig& config)
{
    const QString text = applyLutSetConfig(lutSetStagesOf(config), lutSetStagesOf(bbcConfig));
    bbcConfig = config;
    emit setPipelineConfig(pipelineOutputConfig, text);
}
