// The program's build-information record, fixed at build time.
#pragma once

namespace orvu {
namespace tintora {

struct BuildInfo
{
    const char* projectName;
    const char* appVersion;
    const char* sourceRevision;
    const char* buildDate;
    const char* buildTime;
    const char* buildMachine;
    const char* buildType;
};

// Never null.
const BuildInfo* getBuildInfo();

} // namespace tintora
} // namespace orvu
