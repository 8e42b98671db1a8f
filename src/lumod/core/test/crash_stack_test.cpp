// A lumod test program that crashes names the crashing thread's stack on standard error and
// still ends by the signal.
#include "crash_stack.h"

#include <gtest/gtest.h>

#include <csignal>

#ifndef ORVU_TEST_SANITIZED
namespace {

[[noreturn]] void crashHere()
{
    std::raise(SIGSEGV);
    std::abort();
}

} // namespace
#endif

TEST(CrashStack, ACrashWritesTheStackAndEndsByTheSignal)
{
#ifdef ORVU_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizer writes its own report";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(crashHere(), ::testing::KilledBySignal(SIGSEGV),
                "the crashing thread's stack:\n.+");
#endif
}
