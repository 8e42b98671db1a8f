// Every lumod test program writes the crashing thread's stack on a fatal signal (crash_stack.cpp)
// unless it carries the address sanitizer, which writes its own report.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ORVU_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVU_TEST_SANITIZED 1
#endif
#endif
