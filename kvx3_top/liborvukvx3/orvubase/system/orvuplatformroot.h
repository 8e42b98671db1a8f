// The "platform root": the folder under which every fixed sysfs, /proc, /dev and device-tree
// path is read. "/" on the appliance; a fixture tree in tests and in the simulated run.
#pragma once

#include <string>

namespace orvu {

// The root in force: the one set with setPlatformRoot, else the environment variable
// ORVU_PLATFORM_ROOT, else "/".
std::string platformRoot();
// Overrides the environment for this process; an empty text returns to the environment.
void setPlatformRoot(const std::string& root);
// An absolute platform path ("/proc/stat") placed under the platform root.
std::string platformPath(const std::string& absolutePath);

}  // namespace orvu
