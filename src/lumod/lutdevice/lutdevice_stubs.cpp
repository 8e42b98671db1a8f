// Placeholder bodies of the operations not built yet.
#include "TavoLutDevice.h"

// Only the five configuration setters do any work: each copies its argument into the matching
// member, with no call to the card and no signal. The other bodies ignore their arguments, which
// is why those parameters are unnamed. Void operations return without effect, text builders give
// back empty text, and bool operations report false, so a caller that checks the result treats the
// step as not done.
void TavoLutDevice::setSdiInputState(const OpenAPI::OAISDI& state) { sdiInputState = state; }
void TavoLutDevice::setSdiInputConfig(const OpenAPI::OAISDI& config) { sdiInputConfig = config; }
void TavoLutDevice::setOutputConfig(const OpenAPI::OAIOutputConfig& config) { outputConfig = config; }
void TavoLutDevice::setRouting(const OpenAPI::OAIRouting& r) { routing = r; }
void TavoLutDevice::setStages(const OpenAPI::OAIPipelineStages& s) { stages = s; }
void TavoLutDevice::setLutFromWebSocket(QByteArray) {}
// Emits nothing, so whoever waits for an expected value gets no answer from this body.
void TavoLutDevice::requestRGBTripletExpectedValue(const QJsonObject&) {}
void TavoLutDevice::setupDevice(bool) {}
void TavoLutDevice::setup1DLUT(KVX3Channel, const OpenAPI::OAIStage&) {}
void TavoLutDevice::setup3DLUT(const OpenAPI::OAIStage&) {}
void TavoLutDevice::setup3x3MatrixData(KVX3Channel, const OpenAPI::OAIStage&) {}
std::string TavoLutDevice::stageEnableString(const OpenAPI::OAIStage&) const { return {}; }
std::string TavoLutDevice::stage1DLUTString(const OpenAPI::OAIStage&) const { return {}; }
std::string TavoLutDevice::stage3x3MatrixString(const OpenAPI::OAIStage&) const { return {}; }
std::string TavoLutDevice::stage3DLUTString(const OpenAPI::OAIStage&) const { return {}; }
// An empty initialiser makes a null QString, for which both isNull() and isEmpty() hold.
QString TavoLutDevice::pipelineString(const OpenAPI::OAIPipelineStages&) const { return {}; }
void TavoLutDevice::setupRouting() {}
void TavoLutDevice::setupInputCSC() {}
void TavoLutDevice::setupOutputCSC() {}
bool TavoLutDevice::checkFirmware() { return false; }
bool TavoLutDevice::initialize1DLUT(KVX3Channel) { return false; }
bool TavoLutDevice::set1DLUTData(KVX3Channel, const RGBValues<short>*) { return false; }
bool TavoLutDevice::write1DLUTtoHW(KVX3Channel) { return false; }
bool TavoLutDevice::initialize3DLUT() { return false; }
bool TavoLutDevice::set3DLUTData(const RGBValues<unsigned short>*) { return false; }
bool TavoLutDevice::write3DLUTtoHW() { return false; }
// The pointer is not read, so even null just yields false, and luts.matrix keeps its contents.
bool TavoLutDevice::setMatrixData(KVX3Channel, const TavoMatrixContainer*) { return false; }
bool TavoLutDevice::setDynamicMatrixData(KVX3Channel, const TavoDynamicMatrix*) { return false; }
bool TavoLutDevice::initializeCSC(KVX3Channel) { return false; }
void TavoLutDevice::doProcAmp(KVX3Channel, const OpenAPI::OAIProcAmp&) {}
void TavoLutDevice::doColorCorrector(KVX3Channel, const OpenAPI::OAIColorCorrector&) {}
// False is also what a transfer reports when the card refuses a step, so callers need no separate
// case.
bool TavoLutDevice::transfer1DTable(KVX3Channel, const Tavo1DLUTContainer&) { return false; }
bool TavoLutDevice::transfer3DTable(const Tavo3DLUTContainer&) { return false; }
bool TavoLutDevice::apply1DTable(KVX3Channel, const Tavo1DLUTContainer&) { return false; }
bool TavoLutDevice::apply3DTable(const Tavo3DLUTContainer&) { return false; }
