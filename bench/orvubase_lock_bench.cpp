// ORVULock (recursive, counted, timed) against a plain pthread mutex: uncontended lock and
// unlock, a nested re-entry, and contended use from several threads.
#include <benchmark/benchmark.h>

#include <pthread.h>

#include "system/orvulock.h"

namespace {

ORVULock gLock;
pthread_mutex_t gMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t gRecursiveMutex;

void initRecursive()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&gRecursiveMutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void BM_ORVULock_LockUnlock(benchmark::State& state)
{
    for (auto _ : state) {
        gLock.Lock();
        gLock.Unlock();
    }
}

void BM_ORVUAutoLock_Scope(benchmark::State& state)
{
    for (auto _ : state) {
        ORVUAutoLock guard(&gLock);
        benchmark::ClobberMemory();
    }
}

void BM_ORVULock_Nested(benchmark::State& state)
{
    for (auto _ : state) {
        gLock.Lock();
        gLock.Lock();
        gLock.Unlock();
        gLock.Unlock();
    }
}

void BM_PthreadMutex_LockUnlock(benchmark::State& state)
{
    for (auto _ : state) {
        pthread_mutex_lock(&gMutex);
        pthread_mutex_unlock(&gMutex);
    }
}

void BM_PthreadRecursiveMutex_Nested(benchmark::State& state)
{
    if (state.thread_index() == 0)
        initRecursive();
    for (auto _ : state) {
        pthread_mutex_lock(&gRecursiveMutex);
        pthread_mutex_lock(&gRecursiveMutex);
        pthread_mutex_unlock(&gRecursiveMutex);
        pthread_mutex_unlock(&gRecursiveMutex);
    }
}

}  // namespace

BENCHMARK(BM_ORVULock_LockUnlock)->Threads(1)->Threads(2)->Threads(4);
BENCHMARK(BM_PthreadMutex_LockUnlock)->Threads(1)->Threads(2)->Threads(4);
BENCHMARK(BM_ORVUAutoLock_Scope)->Threads(1);
BENCHMARK(BM_ORVULock_Nested)->Threads(1);
BENCHMARK(BM_PthreadRecursiveMutex_Nested)->Threads(1);

BENCHMARK_MAIN();
