/*
 * Picks a configuration by library version: the built-in one from 2.3.0 on, otherwise one parsed
 * from text on first use and shared by later calls.
 */
#include "referenceconfig.h"

#include <sstream>

namespace amf {

namespace OCIO = OCIO_NAMESPACE;

const char* const kStudioConfigName = "studio-config-v2.1.0_aces-v1.3_ocio-v2.3";

namespace {
constexpr int kFirstBuiltinConfigVersion = 0x02030000; // 2.3.0
} // namespace

bool hasBuiltinStudioConfig(int versionHex)
{
    return versionHex >= kFirstBuiltinConfigVersion;
}

OCIO::ConstConfigRcPtr referenceConfig()
{
#if OCIO_VERSION_HEX >= 0x02030000
    // The preprocessor test covers the headers compiled against, this one the library loaded at
    // run time.
    if (hasBuiltinStudioConfig(OCIO::GetVersionHex()))
        return OCIO::Config::CreateFromBuiltinConfig(kStudioConfigName);
#endif
    // Built once: the shipped text does not change while the program runs.
    static const OCIO::ConstConfigRcPtr shipped = [] {
        std::istringstream text(shippedConfigText());
        return OCIO::Config::CreateFromStream(text);
    }();
    return shipped;
}

} // namespace amf
