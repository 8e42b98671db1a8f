#include "buildinfo.h"

namespace orvu {
namespace tintora {

const BuildInfo* getBuildInfo()
{
    static const BuildInfo info = {
        "portad", PORTAD_APP_VERSION, PORTAD_SOURCE_REVISION, __DATE__, __TIME__,
        PORTAD_BUILD_MACHINE, PORTAD_BUILD_TYPE,
    };
    return &info;
}

} // namespace tintora
} // namespace orvu
