// Builds firmware packages for the flash tests with srec_cat, the peer that writes Intel hex as
// the packaging tools do.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bitfilegen.h"

namespace mcspackage {

using Part = std::pair<uint32_t, std::vector<uint8_t>>;

// An MCS package in `dir` from (linear address, bytes) parts, in that order; returns its path.
inline std::string build(const bitfilegen::TempDir& dir, const std::string& name, const std::vector<Part>& parts)
{
    std::ostringstream command;
    command << "srec_cat";
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const std::string part = dir.file(name + ".part" + std::to_string(i));
        std::ofstream(part, std::ios::binary)
            .write(reinterpret_cast<const char*>(parts[i].second.data()), std::streamsize(parts[i].second.size()));
        command << " '" << part << "' -binary -offset 0x" << std::hex << parts[i].first << std::dec;
    }
    const std::string path = dir.file(name + ".mcs");
    command << " -o '" << path << "' -intel -Output_Block_Size=16 -disable=exec_start_address";
    EXPECT_EQ(std::system(command.str().c_str()), 0) << command.str();
    return path;
}

}  // namespace mcspackage
