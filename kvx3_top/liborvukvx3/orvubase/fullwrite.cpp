/*
 * Loops because write(2) may take only part of the block; EINTR retries the remainder, and size 0
 * succeeds without a call.
 */
#include "fullwrite.h"

#include <cerrno>
#include <unistd.h>

namespace orvu {

bool writeFully(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

} // namespace orvu
