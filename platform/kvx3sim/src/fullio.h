// Whole-file helpers for the board's side files (blobs, bitstream); errno-style results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvx3sim {

int WriteFileAtomically(const std::string& path, const void* data, size_t bytes);
int AppendFile(const std::string& path, const void* data, size_t bytes, bool truncate);
// ENOENT when there is no file; EFBIG when it holds more than maxBytes.
int ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes);
// `bytes` bytes from an open file's current position; EIO when it ends before them.
int ReadAll(int fd, std::vector<uint8_t>& out, size_t bytes);
int WriteAll(int fd, const void* data, size_t bytes);

}  // namespace kvx3sim
