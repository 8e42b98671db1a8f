// The five system calls of the Linux binding, behind one port. The real side is libc on
// the device node; the simulated side answers them from a simulated board. Both follow
// the libc conventions: -1 (or MAP_FAILED) with errno set on failure.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <string>

// The driver's device node of card `index`.
inline std::string KVX3DeviceNodePath(unsigned index)
{
    return "/dev/orvukvx3" + std::to_string(index);
}

struct KVX3SyscallPort {
    int (*open)(const char* path, int flags);
    int (*ioctl)(int fd, unsigned long request, void* arg);
    void* (*mmap)(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
    int (*munmap)(void* addr, size_t length);
    int (*close)(int fd);
};

// The libc side.
const KVX3SyscallPort& KVX3RealSyscallPort();

// The port in force for this process: one installed with KVX3InstallSyscallPort, else
// the simulated board's when the setting ORVU_KVX3_SIM (environment) names a simulation
// folder, else the libc side.
const KVX3SyscallPort& KVX3CurrentSyscallPort();

// Installs a port for this process (tests); nullptr returns to the setting.
void KVX3InstallSyscallPort(const KVX3SyscallPort* port);

// The simulated board's side (platform/kvx3sim): "/dev/orvukvx3N" (any folder prefix)
// opens board N of the simulation folder that ORVU_KVX3_SIM names.
const KVX3SyscallPort& KVX3SimulatedSyscallPort();
