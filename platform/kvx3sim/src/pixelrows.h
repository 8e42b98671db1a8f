// Whole frames split by rows over worker threads: each block's pixel loop runs on up to the
// machine's cores, in contiguous ranges of whole rows, so a loop over pixel pairs never has a
// pair cut between two workers (rows are whole pairs). Small frames stay on the caller.
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

namespace kvx3sim {

// How many workers a loop over `items` pixels gets: 1 below a worthwhile share each.
unsigned PixelWorkers(size_t items);

// Calls fn(first, end) over [0, rows * rowItems) in at most PixelWorkers ranges that start
// and end on row boundaries; returns when all are done.
template <typename Fn>
void ForEachRowRange(size_t rows, size_t rowItems, const Fn& fn) {
    const size_t items = rows * rowItems;
    const unsigned workers = rows ? PixelWorkers(items) : 1;
    if (workers <= 1 || rows < workers) {
        fn(size_t(0), items);
        return;
    }
    std::vector<std::thread> threads;
    size_t done = 0;  // rows handed out
    for (unsigned w = 0; w < workers; ++w) {
        const size_t first = done;
        done = rows * (w + 1) / workers;
        const size_t begin = first * rowItems, end = done * rowItems;
        if (w + 1 == workers) {
            fn(begin, end);
            break;
        }
        try {
            threads.emplace_back([&fn, begin, end] { fn(begin, end); });
        } catch (...) {  // no thread to be had: the caller does this share itself
            fn(begin, end);
        }
    }
    for (std::thread& t : threads)
        t.join();
}

}  // namespace kvx3sim
