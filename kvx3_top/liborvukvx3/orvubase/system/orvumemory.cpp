#include "system/orvumemory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "system/orvubasereport.h"
#include "system/orvulock.h"

namespace {

constexpr size_t kPageSize = 4096;
// Shared blocks are for the processes of the owning user and group only.
constexpr mode_t kSharedMode = 0660;

struct SharedEntry
{
    std::string name;
    void* address;
    size_t size;
    int32_t refCount;
    int32_t fd;
};

std::vector<SharedEntry> sSharedList;
ORVULock sSharedLock;

// Sets the object's length to at least `size`. An object that is already longer keeps its
// length: shrinking it would cut off pages that other processes may have mapped.
bool ensureLength(int fd, size_t size)
{
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size >= 0 && size_t(st.st_size) >= size)
        return true;
    return ftruncate(fd, off_t(size)) == 0;
}

} // namespace

void* ORVUMemory::Allocate(size_t size)
{
    if (size == 0) {
        ORVU_BASE_REPORT_ERROR("ORVUMemory::Allocate\t size is 0");
        return nullptr;
    }
    void* block = std::malloc(size);
    if (!block)
        ORVU_BASE_REPORT_ERROR("ORVUMemory::Allocate\t allocation failed");
    return block;
}

void ORVUMemory::Free(void* block)
{
    if (!block) {
        ORVU_BASE_REPORT_ERROR("ORVUMemory::Free\t memory address is NULL");
        return;
    }
    std::free(block);
}

void* ORVUMemory::AllocateAligned(size_t size, size_t alignment)
{
    if (size == 0) {
        ORVU_BASE_REPORT_ERROR("ORVUMemory::AllocateAligned\tsize is 0");
        return nullptr;
    }
    // The platform demands a power of two that is a multiple of the pointer size.
    const bool validAlignment = alignment != 0 && (alignment & (alignment - 1)) == 0 &&
                                alignment % sizeof(void*) == 0;
    void* block = nullptr;
    if (!validAlignment || posix_memalign(&block, alignment, size) != 0 || !block) {
        ORVU_BASE_REPORT_ERROR("ORVUMemory::AllocateAligned\tallocation failed size=%d alignment=%d",
                               int32_t(size), int32_t(alignment));
        return nullptr;
    }
    return block;
}

void ORVUMemory::FreeAligned(void* block)
{
    if (!block) {
        ORVU_BASE_REPORT_ERROR("ORVUMemory::FreeAligned\tmemory address is NULL");
        return;
    }
    std::free(block);
}

void* ORVUMemory::AllocateShared(size_t* size, const char* name, bool)
{
    // Before this unit's static initialisation (or after exit) the registry is not usable.
    if (!sSharedLock.IsValid())
        return nullptr;
    ORVUAutoLock guard(&sSharedLock);

    if (!size) {
        ORVU_BASE_REPORT_ERROR("ORVUMemory::AllocateShared  size is NULL");
        return nullptr;
    }
    if (*size == 0) {
        ORVU_BASE_REPORT_ERROR("ORVUMemory::AllocateShared  size is 0");
        return nullptr;
    }
    if (!name) {
        ORVU_BASE_REPORT_ERROR("ORVUMemory::AllocateShared  share name is NULL");
        return nullptr;
    }
    if (!*name) {
        ORVU_BASE_REPORT_ERROR("ORVUMemory::AllocateShared  share name is empty");
        return nullptr;
    }

    const std::string objectName = std::string("/") + name;
    for (SharedEntry& entry : sSharedList) {
        if (entry.name == objectName) {
            ++entry.refCount;
            *size = entry.size;
            return entry.address;
        }
    }

    const int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kSharedMode);
    if (fd < 0) {
        syslog(LOG_ERR, "ORVUMemory::AllocateShared -- shm_open failed");
        return nullptr;
    }
    // The creation mode is masked by the process's umask; set it exactly. This only succeeds
    // for the object's owner, which is the only one who may change it anyway.
    fchmod(fd, kSharedMode);

    const size_t rounded = (*size + kPageSize - 1) / kPageSize * kPageSize;
    if (!ensureLength(fd, rounded)) {
        // A mapping longer than the object would fault on first touch: fail instead.
        syslog(LOG_ERR, "ORVUMemory::AllocateShared -- ftruncate failed\n");
        close(fd);
        return nullptr;
    }

    void* address = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        const int error = errno;
        const std::string line = "ORVUMemory::AllocateShared: 'mmap' failed, '" + objectName +
                                 "' fd=" + std::to_string(fd) + " size=" +
                                 std::to_string(rounded) + " trunc=Y errno=" +
                                 std::to_string(error) + " -- " + std::strerror(error);
        syslog(LOG_ERR, "%s\n", line.c_str());
        close(fd);
        return nullptr;
    }

    sSharedList.push_back(SharedEntry{objectName, address, rounded, 1, fd});
    *size = rounded;
    return address;
}

void ORVUMemory::FreeShared(void* address)
{
    if (!sSharedLock.IsValid())
        return;
    ORVUAutoLock guard(&sSharedLock);
    for (auto it = sSharedList.begin(); it != sSharedList.end(); ++it) {
        if (it->address != address)
            continue;
        if (--it->refCount > 0)
            return;
        munmap(it->address, it->size);
        close(it->fd);
        sSharedList.erase(it);
        return;
    }
    ORVU_BASE_REPORT_ERROR("ORVUMemory::FreeShared  memory not found");
}
