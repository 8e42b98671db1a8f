// Runs two halves of a rendering concurrently and returns when both are done.
#ifndef LUMOD_ENGINES_SPLIT_RENDER_H
#define LUMOD_ENGINES_SPLIT_RENDER_H

#include <functional>

namespace engines {

// The first half runs on a new thread, the second on another; a thread that
// cannot be created leaves its half to the calling thread. An exception thrown
// by a half is caught where it runs; the result is false then.
bool runSplit(const std::function<void()>& first, const std::function<void()>& second);

// Test seam: the next `count` thread creations fail as if the system refused them.
void failNextThreadStarts(int count);

} // namespace engines

#endif
