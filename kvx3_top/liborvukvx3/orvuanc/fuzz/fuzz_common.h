// Helpers of the anc fuzz targets: seeds from the test fixtures, aborts on broken invariants.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "anc_fixtures.h"
#include "orvu_fuzz_seeds.h"

namespace ancfuzz {

inline void require(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

template <typename T> std::string bytesOf(const std::vector<T>& values)
{
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

} // namespace ancfuzz
