// Allocator facade of the device library: heap blocks, aligned heap blocks and named POSIX
// shared-memory blocks. Misuse is reported through the debug log and answered with null.
#pragma once

#include <cstddef>

class ORVUMemory
{
public:
    ORVUMemory() {}
    virtual ~ORVUMemory() {}

    static void* Allocate(size_t size);
    static void Free(void* block);

    // The alignment must be a power of two and a multiple of the pointer size.
    static void* AllocateAligned(size_t size, size_t alignment);
    static void FreeAligned(void* block);

    // Maps the named shared block (created for owner and group when absent), at least *size
    // bytes rounded up to whole pages, and writes the mapped size back. A second request of
    // the same name in this process shares the first mapping. The flag has no effect.
    static void* AllocateShared(size_t* size, const char* name, bool unused = false);
    // Drops one reference; the last one unmaps. The shared object itself is never removed.
    static void FreeShared(void* address);
};
