// The daemon key shared by the daemons, read from the key file named by a setting.
#pragma once

#include <string>

namespace DaemonKey {

constexpr size_t kLength = 11;

// Reads the key: the file's first line without its line end, which must be 11 printable
// characters. On failure returns false and says why in error (never the key itself).
bool load(const std::string &path, std::string &key, std::string &error);

} // namespace DaemonKey
