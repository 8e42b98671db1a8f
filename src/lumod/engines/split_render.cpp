#include "split_render.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace engines {

namespace {

std::atomic<int> g_refusedStarts{0};
std::atomic<bool> g_holdHelpers{false};

void guarded(const std::function<void()>& work, std::atomic<bool>& ok) noexcept
{
    try {
        work();
    } catch (...) {
        ok = false;
    }
}

bool startThread(std::thread& t, const std::function<void()>& work, std::atomic<bool>& ok)
{
    if (g_refusedStarts.load() > 0 && g_refusedStarts.fetch_sub(1) > 0)
        return false;
    try {
        t = std::thread([&work, &ok] { guarded(work, ok); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace

void failNextThreadStarts(int count)
{
    g_refusedStarts = count;
}

void holdSliceHelpers(bool hold)
{
    g_holdHelpers = hold;
}

bool runSplit(const std::function<void()>& first, const std::function<void()>& second)
{
    std::atomic<bool> ok{true};
    std::thread a;
    std::thread b;
    const bool aStarted = startThread(a, first, ok);
    const bool bStarted = startThread(b, second, ok);
    if (!aStarted)
        guarded(first, ok);
    if (!bStarted)
        guarded(second, ok);
    if (aStarted)
        a.join();
    if (bStarted)
        b.join();
    return ok;
}

int renderWorkers()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 2, 8);
}

namespace {

// What the workers of one runSlices call share. A worker may start only after the call has
// returned (a busy machine runs it late); it then finds no slice left and touches nothing but
// this state, which it keeps alive.
struct SliceState
{
    explicit SliceState(int count) : count(count) {}
    const int count;
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    std::mutex lock;
    std::condition_variable allDone;
    int done = 0;
    const std::function<void(int)>* render = nullptr; // valid while a slice is not done

    // Takes and renders slices until none is left.
    void work()
    {
        for (int slice = next++; slice < count; slice = next++) {
            try {
                (*render)(slice);
            } catch (...) {
                ok = false;
            }
            std::lock_guard<std::mutex> guard(lock);
            if (++done == count)
                allDone.notify_all();
        }
    }
};

bool startDetached(const std::shared_ptr<SliceState>& state)
{
    if (g_refusedStarts.load() > 0 && g_refusedStarts.fetch_sub(1) > 0)
        return false;
    try {
        std::thread([state] {
            while (g_holdHelpers.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            state->work();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace

bool runSlices(int count, const std::function<void(int slice)>& render)
{
    if (count <= 0)
        return true;
    auto state = std::make_shared<SliceState>(count);
    state->render = &render;
    const int helpers = std::max(std::min(renderWorkers(), count) - 1, 0);
    for (int i = 0; i < helpers; ++i)
        startDetached(state);
    state->work();
    // Every slice is taken; wait for those still on the helpers. A helper that has not started
    // yet is not waited for.
    std::unique_lock<std::mutex> guard(state->lock);
    state->allDone.wait(guard, [&state] { return state->done == state->count; });
    return state->ok;
}

} // namespace engines
