// The two sides of the system-call port and the choice between them.
#include "kvx3syscallport.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "system/orvuplatformroot.h"

namespace {

// Holds the libc side of the port and picks the port in force. The choice is made anew on each
// query: an installed port wins, then a non-empty simulator setting where that is built in, then
// libc. Opening places the path under the platform root and adds O_CLOEXEC, so the descriptor does
// not survive an exec.
int realOpen(const char* path, int flags)
{
    // The device node lives under the platform root ("/" on the appliance).
    const std::string placed = orvu::platformPath(path ? path : "");
    return ::open(placed.c_str(), flags | O_CLOEXEC);
}

int realIoctl(int fd, unsigned long request, void* arg)
{
    return ::ioctl(fd, request, arg);
}

void* realMmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    return ::mmap(addr, length, prot, flags, fd, offset);
}

int realMunmap(void* addr, size_t length)
{
    return ::munmap(addr, length);
}

int realClose(int fd)
{
    return ::close(fd);
}

const KVX3SyscallPort kRealPort = {realOpen, realIoctl, realMmap, realMunmap, realClose};

std::atomic<const KVX3SyscallPort*> gInstalledPort{nullptr};

}  // namespace

const KVX3SyscallPort& KVX3RealSyscallPort()
{
    return kRealPort;
}

const KVX3SyscallPort& KVX3CurrentSyscallPort()
{
    if (const KVX3SyscallPort* installed = gInstalledPort.load(std::memory_order_acquire))
        return *installed;
#ifdef ORVUKVX3_HAVE_KVX3SIM
    const char* sim = std::getenv("ORVU_KVX3_SIM");
    if (sim && *sim)
        return KVX3SimulatedSyscallPort();
#endif
    return kRealPort;
}

void KVX3InstallSyscallPort(const KVX3SyscallPort* port)
{
    // Only the pointer is stored, so the port must outlive its use. Release pairs with the acquire
    // load, making its contents visible to other threads.
    gInstalledPort.store(port, std::memory_order_release);
}
