/*
 * Implements the ORVUAtomic overloads with two templates over the compiler's __atomic builtins,
 * one for the swap and one for both counting directions.
 */
#include "system/orvuatomic.h"

#include <type_traits>

namespace {

template <typename T>
T exchange(volatile T* target, T value)
{
    // Acquire keeps later accesses from moving ahead of the swap; it does not publish writes made
    // before it.
    return __atomic_exchange_n(target, value, __ATOMIC_ACQUIRE);
}

// Signed wrap-around is done in the unsigned type of the same width, where it is defined.
template <typename T>
T addOne(volatile T* target, bool up)
{
    using U = std::make_unsigned_t<T>;
    volatile U* u = reinterpret_cast<volatile U*>(target);
    // The result comes from the atomic operation itself, not from a second read, so two threads
    // decrementing 2 at once get 1 and 0. At the limits it wraps: an int32_t 2147483647 goes up to
    // -2147483648, and a uint32_t 0 goes down to 4294967295.
    const U result = up ? __atomic_add_fetch(u, U(1), __ATOMIC_ACQ_REL)
                        : __atomic_sub_fetch(u, U(1), __ATOMIC_ACQ_REL);
    return T(result);
}

}  // namespace

void* ORVUAtomic::Exchange(void* volatile* target, void* value) { return exchange(target, value); }
int32_t ORVUAtomic::Exchange(volatile int32_t* target, int32_t value) { return exchange(target, value); }
uint32_t ORVUAtomic::Exchange(volatile uint32_t* target, uint32_t value) { return exchange(target, value); }
int64_t ORVUAtomic::Exchange(volatile int64_t* target, int64_t value) { return exchange(target, value); }
uint64_t ORVUAtomic::Exchange(volatile uint64_t* target, uint64_t value) { return exchange(target, value); }

int32_t ORVUAtomic::Increment(volatile int32_t* target) { return addOne(target, true); }
uint32_t ORVUAtomic::Increment(volatile uint32_t* target) { return addOne(target, true); }
int64_t ORVUAtomic::Increment(volatile int64_t* target) { return addOne(target, true); }
uint64_t ORVUAtomic::Increment(volatile uint64_t* target) { return addOne(target, true); }

int32_t ORVUAtomic::Decrement(volatile int32_t* target) { return addOne(target, false); }
uint32_t ORVUAtomic::Decrement(volatile uint32_t* target) { return addOne(target, false); }
int64_t ORVUAtomic::Decrement(volatile int64_t* target) { return addOne(target, false); }
uint64_t ORVUAtomic::Decrement(volatile uint64_t* target) { return addOne(target, false); }
