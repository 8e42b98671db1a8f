// Placeholder bodies of the operations not built yet.
#include "TavoLutDevice.h"

void TavoLutDevice::setSdiInputState(const OpenAPI::OAISDI& state) { sdiInputState = state; }
void TavoLutDevice::setSdiInputConfig(const OpenAPI::OAISDI& config) { sdiInputConfig = config; }
void TavoLutDevice::setOutputConfig(const OpenAPI::OAIOutputConfig& config) { outputConfig = config; }
void TavoLutDevice::setRouting(const OpenAPI::OAIRouting& r) { routing = r; }
void TavoLutDevice::setupDevice(bool) {}
void TavoLutDevice::setupRouting() {}
void TavoLutDevice::setupInputCSC() {}
void TavoLutDevice::setupOutputCSC() {}
bool TavoLutDevice::checkFirmware() { return false; }
