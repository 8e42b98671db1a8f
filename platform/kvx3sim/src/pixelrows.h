// Whole frames split by rows over worker threads: each block's pixel loop runs on up to the
// machine's cores, in ranges of whole rows, so a loop over pixel pairs never has a pair cut
// between two workers (rows are whole pairs). Small frames stay on the caller.
#pragma once

#include <cstddef>
#include <functional>

namespace kvx3sim {

// How many workers a loop over `items` pixels gets: 1 below a worthwhile share each.
unsigned PixelWorkers(size_t items);

// Calls fn(first, end) over [0, rows * rowItems) in ranges that start and end on row
// boundaries; returns when all are done. The caller and up to PixelWorkers - 1 threads take
// ranges of a few rows each, the next not yet taken, until none is left: a worker that a busy
// machine holds back leaves its rows to the others, and one that starts only after the last
// range was taken is not waited for.
void ForEachRowRangeOf(size_t rows, size_t rowItems, const std::function<void(size_t, size_t)>& fn);

template <typename Fn>
void ForEachRowRange(size_t rows, size_t rowItems, const Fn& fn) {
    const size_t items = rows * rowItems;
    if (!rows || PixelWorkers(items) <= 1) {
        fn(size_t(0), items);
        return;
    }
    ForEachRowRangeOf(rows, rowItems, fn);
}

}  // namespace kvx3sim
