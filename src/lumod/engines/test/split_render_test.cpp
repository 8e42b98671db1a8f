// The render workers: every slice rendered once, and a render that does not wait for helper
// threads a busy machine has not run yet.
#include "split_render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

TEST(RenderSlices, EverySliceOnceAndNoWaitForHelpersThatHaveNotRun)
{
    constexpr int kSlices = 200;
    std::vector<std::atomic<int>> runs(kSlices);
    const auto render = [&runs](int slice) { ++runs[static_cast<std::size_t>(slice)]; };
    ASSERT_TRUE(engines::runSlices(kSlices, render));
    for (int i = 0; i < kSlices; ++i)
        ASSERT_EQ(runs[static_cast<std::size_t>(i)].exchange(0), 1) << i;

    // Helpers held back: the caller renders every slice and returns without them.
    engines::holdSliceHelpers(true);
    std::thread::id caller;
    std::atomic<int> offCaller{0};
    auto call = std::async(std::launch::async, [&] {
        caller = std::this_thread::get_id();
        return engines::runSlices(kSlices, [&](int slice) {
            if (std::this_thread::get_id() != caller)
                ++offCaller;
            render(slice);
        });
    });
    const bool returned = call.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    engines::holdSliceHelpers(false);
    ASSERT_TRUE(returned) << "the render waited for helpers that had not started";
    EXPECT_TRUE(call.get());
    EXPECT_EQ(offCaller.load(), 0);
    for (int i = 0; i < kSlices; ++i)
        EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << i;
}

} // namespace
