#include "pixelrows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace kvx3sim {

namespace {

constexpr size_t kMinPixelsPerWorker = 1u << 16;  // below this a thread costs more than it saves
constexpr size_t kPixelsPerRange = 1u << 15;      // a range: short enough to share the rows out evenly
constexpr unsigned kMaxPixelWorkers = 16;

// What the workers of one loop share. A helper that starts late touches only this, which it
// keeps alive; it reaches fn only through a range it took, and the caller waits for those.
struct RowRanges {
    RowRanges(size_t rows, size_t rowItems, const std::function<void(size_t, size_t)>& fn)
        : rows(rows), rowItems(rowItems), rowsPerRange(std::max<size_t>(1, kPixelsPerRange / std::max<size_t>(1, rowItems))),
          ranges((rows + rowsPerRange - 1) / rowsPerRange), fn(&fn) {}
    const size_t rows, rowItems, rowsPerRange, ranges;
    const std::function<void(size_t, size_t)>* fn;
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable allDone;
    size_t done = 0;

    // The pixel loops do not throw; one that did would end the process, as on any thread.
    void Work() noexcept {
        for (size_t range = next++; range < ranges; range = next++) {
            const size_t first = range * rowsPerRange, end = std::min(rows, first + rowsPerRange);
            (*fn)(first * rowItems, end * rowItems);
            std::lock_guard<std::mutex> guard(lock);
            if (++done == ranges)
                allDone.notify_all();
        }
    }
};

}  // namespace

unsigned PixelWorkers(size_t items) {
    static const unsigned cores = std::max(1u, std::min(kMaxPixelWorkers, std::thread::hardware_concurrency()));
    const size_t wanted = items / kMinPixelsPerWorker;
    return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(cores, wanted)));
}

void ForEachRowRangeOf(size_t rows, size_t rowItems, const std::function<void(size_t, size_t)>& fn) {
    auto state = std::make_shared<RowRanges>(rows, rowItems, fn);
    const size_t helpers = std::min<size_t>(PixelWorkers(rows * rowItems), state->ranges) - 1;
    for (size_t i = 0; i < helpers; ++i) {
        try {
            std::thread([state] { state->Work(); }).detach();
        } catch (...) {  // no thread to be had: the others take its rows
        }
    }
    state->Work();
    std::unique_lock<std::mutex> guard(state->lock);
    state->allDone.wait(guard, [&state] { return state->done == state->ranges; });
}

}  // namespace kvx3sim
