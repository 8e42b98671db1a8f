// Atomic exchange, increment and decrement on 32- and 64-bit integers and pointers.
// Each is one hardware read-modify-write, so it is safe on memory shared between processes.
#pragma once

#include <cstdint>

class ORVUAtomic
{
public:
    // Swap with acquire ordering; returns the previous value.
    static void* Exchange(void* volatile* target, void* value);
    static int32_t Exchange(volatile int32_t* target, int32_t value);
    static uint32_t Exchange(volatile uint32_t* target, uint32_t value);
    static int64_t Exchange(volatile int64_t* target, int64_t value);
    static uint64_t Exchange(volatile uint64_t* target, uint64_t value);

    // Add or subtract 1 with acquire-release ordering; return the new value. Wraps around.
    static int32_t Increment(volatile int32_t* target);
    static uint32_t Increment(volatile uint32_t* target);
    static int64_t Increment(volatile int64_t* target);
    static uint64_t Increment(volatile uint64_t* target);

    static int32_t Decrement(volatile int32_t* target);
    static uint32_t Decrement(volatile uint32_t* target);
    static int64_t Decrement(volatile int64_t* target);
    static uint64_t Decrement(volatile uint64_t* target);
};
