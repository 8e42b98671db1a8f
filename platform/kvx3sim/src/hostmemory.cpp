#include "hostmemory.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kvx3sim {

namespace {

constexpr uint32_t kIovBatch = 512;

// One process_vm call moves at most this much per iovec in practice; larger pieces are split.
constexpr uint64_t kMaxPiece = 1ull << 30;

// The kernel's query of one mapping of a process (an ioctl on its /proc maps file, Linux 6.11
// and later); older kernels refuse the request and every copy takes the checked path.
struct MappingQuery {
    uint64_t size;
    uint64_t queryFlags;
    uint64_t queryAddress;
    uint64_t start;  // the mapping holding queryAddress: [start, end)
    uint64_t end;
    uint64_t flags;
    uint64_t pageSize;
    uint64_t fileOffset;
    uint64_t inode;  // 0: no file behind the mapping
    uint32_t deviceMajor;
    uint32_t deviceMinor;
    uint32_t nameSize;
    uint32_t buildIdSize;
    uint64_t nameAddress;
    uint64_t buildIdAddress;
};
static_assert(sizeof(MappingQuery) == 104, "the kernel's record");
constexpr unsigned long kQueryMapping = _IOWR('f', 17, MappingQuery);
constexpr uint64_t kMappingReadable = 0x01;
constexpr uint64_t kMappingWritable = 0x02;

// This process's maps file, opened once; the process id beside it tells a forked child that the
// inherited descriptor describes its parent's memory. High half: pid; low half: descriptor.
std::atomic<uint64_t> g_maps{0};

int MapsFile() {
    const uint64_t pid = static_cast<uint32_t>(::getpid());
    uint64_t held = g_maps.load(std::memory_order_acquire);
    if (held >> 32 == pid)
        return static_cast<int32_t>(held & 0xFFFFFFFFu);
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    const uint64_t mine = pid << 32 | static_cast<uint32_t>(fd);
    if (g_maps.compare_exchange_strong(held, mine, std::memory_order_acq_rel)) {
        const int inherited = static_cast<int32_t>(held & 0xFFFFFFFFu);
        if (held != 0 && inherited >= 0)
            ::close(inherited);
        return fd;
    }
    // Another thread of this process opened it first.
    if (fd >= 0)
        ::close(fd);
    return held >> 32 == pid ? static_cast<int32_t>(held & 0xFFFFFFFFu) : -1;
}

// Whether [host, host + bytes) lies wholly in private anonymous memory of this process that
// allows the access: there a plain copy cannot fault, as nothing but an unmapping by the
// caller itself (a fault of the caller's) could take a page away. File-backed memory can
// fault past the file's end, so it takes the checked path.
bool PlainCopySafe(uint64_t host, uint64_t bytes, bool writeHost) {
    if (bytes == 0 || host + bytes < host)
        return false;
    const int fd = MapsFile();
    if (fd < 0)
        return false;
    const long page = ::sysconf(_SC_PAGESIZE);
    for (uint64_t at = host; at < host + bytes;) {
        MappingQuery q{};
        q.size = sizeof q;
        q.queryFlags = kMappingReadable | (writeHost ? kMappingWritable : 0);
        q.queryAddress = at;
        if (::ioctl(fd, kQueryMapping, &q) != 0 || q.inode != 0 ||
            q.pageSize != static_cast<uint64_t>(page) || q.end <= at)
            return false;
        at = q.end;
    }
    return true;
}

// True when local memory changed.
bool PlainCopy(const StridedCopy& c, bool toLocal) {
    bool changed = false;
    for (uint32_t i = 0; i < c.segments; ++i) {
        uint8_t* local = c.local + i * c.localPitch;
        auto* host = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(c.host + i * c.hostPitch));
        if (toLocal)
            changed |= StoreChanged(local, host, c.bytes);
        else
            std::memcpy(host, local, c.bytes);
    }
    return changed;
}

// The checked copy: the kernel reports a bad host range as EFAULT.
int CheckedTransfer(const StridedCopy& c, bool toLocal) {
    std::vector<struct iovec> local;
    std::vector<struct iovec> remote;
    local.reserve(kIovBatch);
    remote.reserve(kIovBatch);
    auto flush = [&]() -> int {
        if (local.empty())
            return 0;
        size_t expected = 0;
        for (const auto& v : local)
            expected += v.iov_len;
        const ssize_t n = toLocal
            ? ::process_vm_readv(::getpid(), local.data(), local.size(), remote.data(),
                                 remote.size(), 0)
            : ::process_vm_writev(::getpid(), local.data(), local.size(), remote.data(),
                                  remote.size(), 0);
        local.clear();
        remote.clear();
        return n >= 0 && static_cast<size_t>(n) == expected ? 0 : EFAULT;
    };
    for (uint32_t i = 0; i < c.segments; ++i) {
        for (uint64_t done = 0; done < c.bytes;) {
            const uint64_t piece = c.bytes - done < kMaxPiece ? c.bytes - done : kMaxPiece;
            local.push_back({c.local + i * c.localPitch + done, static_cast<size_t>(piece)});
            remote.push_back({reinterpret_cast<void*>(
                                  static_cast<uintptr_t>(c.host + i * c.hostPitch + done)),
                              static_cast<size_t>(piece)});
            done += piece;
            if (local.size() == kIovBatch)
                if (const int rc = flush())
                    return rc;
        }
    }
    return flush();
}

int Transfer(const StridedCopy& c, bool toLocal, bool* changed) {
    if (changed)
        *changed = false;
    if (c.segments == 0 || c.bytes == 0)
        return 0;
    // The host span the segments reach, first byte to last.
    uint64_t span = 0;
    const bool spanFits = !__builtin_mul_overflow(uint64_t{c.segments - 1}, c.hostPitch, &span) &&
                          !__builtin_add_overflow(span, c.bytes, &span);
    if (spanFits && PlainCopySafe(c.host, span, !toLocal)) {
        const bool written = PlainCopy(c, toLocal);
        if (changed)
            *changed = written;
        return 0;
    }
    if (changed)
        *changed = toLocal;  // the kernel's copy writes what it reaches, even when it fails
    return CheckedTransfer(c, toLocal);
}

}  // namespace

int ReadHost(uint64_t host, void* local, size_t bytes) {
    if (bytes == 0)
        return 0;
    return Transfer({static_cast<uint8_t*>(local), host, 0, 0, 1, bytes}, true, nullptr);
}

int WriteHost(uint64_t host, const void* local, size_t bytes) {
    if (bytes == 0)
        return 0;
    return Transfer({const_cast<uint8_t*>(static_cast<const uint8_t*>(local)), host, 0, 0, 1, bytes},
                    false, nullptr);
}

bool StoreChanged(uint8_t* to, const uint8_t* from, size_t bytes) {
    constexpr uintptr_t kPage = 4096;
    bool changed = false;
    for (size_t at = 0; at < bytes;) {
        // Up to the next page boundary of the destination.
        const size_t room = kPage - (reinterpret_cast<uintptr_t>(to + at) & (kPage - 1));
        const size_t n = room < bytes - at ? room : bytes - at;
        if (std::memcmp(to + at, from + at, n) != 0) {
            std::memcpy(to + at, from + at, n);
            changed = true;
        }
        at += n;
    }
    return changed;
}

int ReadHostStrided(const StridedCopy& copy, bool* changed) { return Transfer(copy, true, changed); }
int WriteHostStrided(const StridedCopy& copy) { return Transfer(copy, false, nullptr); }

}  // namespace kvx3sim
