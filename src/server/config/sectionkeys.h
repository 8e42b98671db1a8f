// Key paths of the store's sections.
#pragma once

namespace keys {

// From here to kBuildInfo the sections belong to the primary store. A constant carries only the
// key; the getter and the insert in TavoConfig each name the store, and the two must agree.
constexpr const char* kPipelineStages = "pipelineStages";
constexpr const char* kRouting = "routing";
constexpr const char* kFrameStore = "frameStore";
constexpr const char* kOverlay = "overlay";
constexpr const char* kSdiInputConfig = "sdiInputConfig";
constexpr const char* kOutputConfig = "outputConfig";
constexpr const char* kCalibrationPattern = "calibrationPattern";
constexpr const char* kAncCaptureFilter = "ancCaptureFilter";
constexpr const char* kAcesConfig = "acesConfig";
constexpr const char* kBbcConfig = "bbcConfig";
constexpr const char* kNbcConfig = "nbcConfig";
constexpr const char* kColorfrontConfig = "colorfrontConfig";
constexpr const char* kVeliaConfig = "veliaConfig";
constexpr const char* kBuildInfo = "buildInfo";
// This key and the next two belong to the secondary store, so a preset recall, which replaces the
// primary store, leaves them alone.
constexpr const char* kSystemConfig = "system/config";
constexpr const char* kWifiConfig = "wifiConfig";
constexpr const char* kNetDevices = "net/devices";
// From here on the sections belong to the status store. TavoConfig::storeFor also compares this
// key and kOutputStatus with the caller's key to choose the store.
constexpr const char* kSdiInputStatus = "sdiInputStatus";
constexpr const char* kOutputStatus = "outputStatus";
constexpr const char* kLibraryControl = "libraryControl";
constexpr const char* kSystemStatus = "system/status";
constexpr const char* kWifiStatus = "wifiStatus";
constexpr const char* kStatus = "status";
constexpr const char* kDiscovers = "discovers";
constexpr const char* kPreview = "preview";

} // namespace keys
