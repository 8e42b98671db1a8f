// The calling process's id and a liveness test for other process ids.
#pragma once

#include <cstdint>

class ORVUProcessImpl;

class ORVUProcess
{
public:
    ORVUProcess();
    virtual ~ORVUProcess();

    ORVUProcess(const ORVUProcess&) = delete;
    ORVUProcess& operator=(const ORVUProcess&) = delete;

    static uint64_t GetPid();
    // True when a signal-0 probe of pid succeeds: it exists and the caller may signal it.
    // 0 addresses the caller's own process group.
    static bool IsValid(uint64_t pid);
    // No behaviour on this platform; both return 0.
    static int32_t Activate(uint64_t handle);
    static int32_t Activate(const char* name);

private:
    ORVUProcessImpl* mpImpl;
};
