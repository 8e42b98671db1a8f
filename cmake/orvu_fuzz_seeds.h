#ifndef ORVU_FUZZ_SEEDS_H
#define ORVU_FUZZ_SEEDS_H

// Seed corpus support for fuzz targets: a target lists its seeds (built by
// the same fixture code its tests use) and, when the environment variable
// ORVU_FUZZ_SEEDS names a folder, writes them there and exits.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace orvufuzz {

using Seeds = std::vector<std::pair<std::string, std::string>>;

inline void writeSeedsAndExitIfAsked(const Seeds &seeds)
{
    const char *dir = std::getenv("ORVU_FUZZ_SEEDS");
    if (!dir || !*dir)
        return;
    for (const auto &seed : seeds) {
        const std::string path = std::string(dir) + "/" + seed.first;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(seed.second.data(), 1, seed.second.size(), f) != seed.second.size()) {
            std::perror(path.c_str());
            std::exit(1);
        }
        std::fclose(f);
    }
    std::exit(0);
}

} // namespace orvufuzz

#endif
