#include "pixelrows.h"

#include <algorithm>

namespace kvx3sim {

namespace {

constexpr size_t kMinPixelsPerWorker = 1u << 16;  // below this a thread costs more than it saves
constexpr unsigned kMaxPixelWorkers = 16;

}  // namespace

unsigned PixelWorkers(size_t items) {
    static const unsigned cores = std::max(1u, std::min(kMaxPixelWorkers, std::thread::hardware_concurrency()));
    const size_t wanted = items / kMinPixelsPerWorker;
    return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(cores, wanted)));
}

}  // namespace kvx3sim
