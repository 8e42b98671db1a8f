// The ACES reference configuration against which AMF transform IDs are resolved: OpenColorIO's
// built-in ACES studio configuration where the library has one (2.3 and later), else the
// configuration this project ships, built from the library's builtin transforms.
#pragma once

#include <OpenColorIO/OpenColorIO.h>

namespace amf {

// Name of the built-in studio configuration of OpenColorIO 2.3.
extern const char* const kStudioConfigName;

// True when a library of this version (GetVersionHex() form) has built-in configurations.
bool hasBuiltinStudioConfig(int versionHex);

// The reference configuration; throws OpenColorIO's Exception when it cannot be loaded.
OCIO_NAMESPACE::ConstConfigRcPtr referenceConfig();

// The text of the shipped configuration.
const char* shippedConfigText();

} // namespace amf
