// Writing a whole block to a file descriptor. Async-signal-safe.
#pragma once

#include <cstddef>

namespace orvu {

// write(2) until everything is written or an error other than EINTR occurs.
bool writeFully(int fd, const char* data, size_t size);

} // namespace orvu
