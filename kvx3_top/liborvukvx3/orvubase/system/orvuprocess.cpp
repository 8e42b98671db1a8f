/*
 * Answers process queries through static calls to getpid and kill, where signal 0 checks the
 * target without delivering anything; instances merely own an ORVUProcessImpl.
 */
#include "system/orvuprocess.h"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include "system/linux/orvuprocessimpl.h"

ORVUProcess::ORVUProcess()
    : mpImpl(new ORVUProcessImpl)
{
}

ORVUProcess::~ORVUProcess()
{
    delete mpImpl;
}

uint64_t ORVUProcess::GetPid()
{
    return uint64_t(getpid());
}

bool ORVUProcess::IsValid(uint64_t pid)
{
    return kill(pid_t(pid), 0) == 0;
}

int32_t ORVUProcess::Activate(uint64_t)
{
    return 0;
}

int32_t ORVUProcess::Activate(const char*)
{
    return 0;
}
