// Copies between the caller's memory and the board, as a driver would: a bad host pointer
// fails with EFAULT instead of crashing (process_vm_readv/writev on the own process).
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

namespace kvx3sim {

// Host memory at `host` into `local`, and `local` out to host memory; 0 or EFAULT.
int ReadHost(uint64_t host, void* local, size_t bytes);
int WriteHost(uint64_t host, const void* local, size_t bytes);

// Segment i: `bytes` at local + i * localPitch and host + i * hostPitch.
struct StridedCopy {
    uint8_t* local;
    uint64_t host;
    uint64_t localPitch;
    uint64_t hostPitch;
    uint32_t segments;
    uint64_t bytes;
};
// Host to local; `changed` (when given) is set when local memory may have changed.
int ReadHostStrided(const StridedCopy& copy, bool* changed = nullptr);
int WriteHostStrided(const StridedCopy& copy);  // local to host

// Copies `bytes` from `from` to `to`, writing only the pages of `to` whose bytes differ: card
// memory is a shared file, and a page left as it was is not dirtied, so a steady picture
// written again and again costs a comparison and no write-back of the file. True when a page
// was written.
bool StoreChanged(uint8_t* to, const uint8_t* from, size_t bytes);

}  // namespace kvx3sim
