#include "hostmemory.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kvx3sim {

namespace {

constexpr uint32_t kIovBatch = 512;

// One process_vm call moves at most this much per iovec in practice; larger pieces are split.
constexpr uint64_t kMaxPiece = 1ull << 30;

int Transfer(const StridedCopy& c, bool toLocal) {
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

}  // namespace

int ReadHost(uint64_t host, void* local, size_t bytes) {
    if (bytes == 0)
        return 0;
    return Transfer({static_cast<uint8_t*>(local), host, 0, 0, 1, bytes}, true);
}

int WriteHost(uint64_t host, const void* local, size_t bytes) {
    if (bytes == 0)
        return 0;
    return Transfer({const_cast<uint8_t*>(static_cast<const uint8_t*>(local)), host, 0, 0, 1, bytes},
                    false);
}

int ReadHostStrided(const StridedCopy& copy) { return Transfer(copy, true); }
int WriteHostStrided(const StridedCopy& copy) { return Transfer(copy, false); }

}  // namespace kvx3sim
