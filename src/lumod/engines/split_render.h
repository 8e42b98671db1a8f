// Runs the parts of a rendering concurrently and returns when all are done.
#ifndef LUMOD_ENGINES_SPLIT_RENDER_H
#define LUMOD_ENGINES_SPLIT_RENDER_H

#include <functional>

namespace engines {

// The first half runs on a new thread, the second on another; a thread that
// cannot be created leaves its half to the calling thread. An exception thrown
// by a half is caught where it runs; the result is false then.
bool runSplit(const std::function<void()>& first, const std::function<void()>& second);

// The number of render workers: the machine's cores, at least 2 and at most 8.
int renderWorkers();

// Renders `count` slices (rows of a cube, say) on renderWorkers() workers: one on the
// calling thread, the others on new threads, each taking the next slice not yet taken until
// none is left. Returns when every slice is done; a worker that a busy machine starts late
// finds nothing left and is not waited for. A thread that cannot be created leaves its share
// to the others. An exception thrown by a slice is caught where it runs and makes the result
// false; the other slices still render.
bool runSlices(int count, const std::function<void(int slice)>& render);

// Test seam: the next `count` thread creations fail as if the system refused them.
void failNextThreadStarts(int count);
// Test seam: while set, runSlices' helper threads wait before they take a slice, as a busy
// machine that does not run them yet.
void holdSliceHelpers(bool hold);

} // namespace engines

#endif
