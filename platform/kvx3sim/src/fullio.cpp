/*
 * Wraps POSIX file calls so that callers see either the whole transfer or an errno value, with 0
 * for success. WriteAll and ReadAll repeat short or interrupted calls; the path-based functions
 * open, delegate to them and close.
 */
#include "fullio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kvx3sim {

int WriteAll(int fd, const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (bytes) {
        const ssize_t n = ::write(fd, p, bytes);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A short write is normal: after 100 of 300 bytes the loop goes on with the other 200.
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return 0;
}

int WriteFileAtomically(const std::string& path, const void* data, size_t bytes) {
    // Beside the target, so the rename stays within one file system and readers see the old file
    // or the new one; the process id keeps processes apart.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    int rc = WriteAll(fd, data, bytes);
    // Close can report a late write error, but an earlier one is kept.
    if (::close(fd) != 0 && rc == 0)
        rc = errno;
    if (rc == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        rc = errno;
    if (rc != 0)
        ::unlink(temp.c_str());
    return rc;
}

int AppendFile(const std::string& path, const void* data, size_t bytes, bool truncate) {
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0644);
    if (fd < 0)
        return errno;
    int rc = WriteAll(fd, data, bytes);
    if (::close(fd) != 0 && rc == 0)
        rc = errno;
    return rc;
}

int ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The size is checked against the limit before the buffer grows to it.
    struct stat st {};
    int rc = 0;
    if (::fstat(fd, &st) != 0)
        rc = errno;
    else if (static_cast<uint64_t>(st.st_size) > maxBytes)
        rc = EFBIG;
    else
        rc = ReadAll(fd, out, static_cast<size_t>(st.st_size));
    ::close(fd);
    return rc;
}

int ReadAll(int fd, std::vector<uint8_t>& out, size_t bytes) {
    out.resize(bytes);
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early, which sets no errno.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace kvx3sim
