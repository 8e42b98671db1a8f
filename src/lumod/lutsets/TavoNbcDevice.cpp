/*
 * Applies an NBCU configuration through the shared LUT-set base, which compares it with the
 * previous one, so nbcConfig is replaced only after that call.
 */
#include "TavoNbcDevice.h"

namespace {

const LutSetPolicy kNbcPolicy{lutsets::LutSetKind::Nbc, "NBC LUT:", false, false};

} // namespace

TavoNbcDevice::TavoNbcDevice(const QMap<QString, QVariant>& settings) : TavoLutSetDevice(settings, kNbcPolicy) {}

TavoNbcDevice::~TavoNbcDevice() = default;

void TavoNbcDevice::setNbcConfig(const OpenAPI::OAINbcConfig& config)
{
    const QString text = applyLutSetConfig(lutSetStagesOf(config), lutSetStagesOf(nbcConfig));
    nbcConfig = config;
    emit setPipelineConfig(pipelineOutputConfig, text);
}
