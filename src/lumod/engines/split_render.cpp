#include "split_render.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace engines {

namespace {

std::atomic<int> g_refusedStarts{0};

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

bool runSlices(int count, const std::function<void(int slice)>& render)
{
    std::atomic<bool> ok{true};
    std::atomic<int> next{0};
    const std::function<void()> worker = [&render, &next, count] {
        for (int slice = next++; slice < count; slice = next++)
            render(slice);
    };
    std::vector<std::thread> threads(static_cast<std::size_t>(std::max(std::min(renderWorkers(), count) - 1, 0)));
    std::vector<bool> started(threads.size());
    for (std::size_t i = 0; i < threads.size(); ++i)
        started[i] = startThread(threads[i], worker, ok);
    guarded(worker, ok);
    for (std::size_t i = 0; i < threads.size(); ++i)
        if (started[i])
            threads[i].join();
    return ok;
}

} // namespace engines
