// Buffered file object and file-system helpers. Each helper has a UTF-8 narrow form and a
// wide form that converts through UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "orvustatus.h"

// Create flags of ORVUFileIO::Open (a bit set). Their combinations select the stream mode:
// ReadOnly "r"; NewFile+WriteOnly "w"; NewFile "w+"; OpenAlways with WriteOnly, or with
// Append+Truncate, or with Truncate "w+"; OpenAlways+Append "a+".
enum ORVUFileCreateFlags : int32_t
{
    eAppend = 0x01,
    eTruncate = 0x02,
    eWriteOnly = 0x04,
    eReadOnly = 0x08,
    eNewFile = 0x10,
    eOpenAlways = 0x20
};

// Open properties: only eRequireDescriptor has an effect.
enum ORVUFileProperties : int32_t
{
    eUnbuffered = 0x01,
    eRequireDescriptor = 0x02
};

enum ORVUFileSetFlag : int32_t
{
    eFileSeekSet = 0,
    eFileSeekCurrent = 1,
    eFileSeekEnd = 2
};

class ORVUFileIO
{
public:
    ORVUFileIO();
    ~ORVUFileIO();

    ORVUFileIO(const ORVUFileIO&) = delete;
    ORVUFileIO& operator=(const ORVUFileIO&) = delete;

    ORVUStatus Open(const std::string& path, int32_t createFlags, int32_t properties);
    ORVUStatus Open(const std::wstring& path, int32_t createFlags, int32_t properties);
    ORVUStatus Close();
    bool IsOpen() const { return mpFile != nullptr; }
    // Adopts a stream opened elsewhere; a stream held before is not closed.
    ORVUStatus SetHandle(FILE* stream);

    uint32_t Read(uint8_t* buffer, uint32_t length);
    uint32_t Read(std::string& data, uint32_t length);
    uint32_t Write(const uint8_t* data, uint32_t length) const;
    uint32_t Write(const std::string& data) const;
    int64_t Tell();
    ORVUStatus Seek(int64_t offset, ORVUFileSetFlag origin) const;
    // Writes the descriptor's data to storage; the stream buffer is not flushed first.
    ORVUStatus Sync();
    ORVUStatus Truncate(int32_t size);
    ORVUStatus FileInfo(int64_t& createTime, int64_t& modTime, int64_t& size, std::string& filePath);
    ORVUStatus FileInfo(int64_t& createTime, int64_t& modTime, int64_t& size);

    static bool FileExists(const std::string& path);
    static bool FileExists(const std::wstring& path);
    static ORVUStatus Delete(const std::string& path);
    static ORVUStatus Delete(const std::wstring& path);
    static ORVUStatus DoesDirectoryExist(const std::string& path);
    static ORVUStatus DoesDirectoryExist(const std::wstring& path);
    static bool DirectoryExists(const std::string& path);
    static bool DirectoryExists(const std::wstring& path);
    static ORVUStatus GetWorkingDirectory(std::string& path);
    static ORVUStatus GetWorkingDirectory(std::wstring& path);
    static ORVUStatus GetDirectoryName(const std::string& path, std::string& directory);
    static ORVUStatus GetDirectoryName(const std::wstring& path, std::wstring& directory);
    static ORVUStatus GetFileName(const std::string& path, std::string& fileName);
    static ORVUStatus GetFileName(const std::wstring& path, std::wstring& fileName);
    static ORVUStatus GetExecutablePath(std::string& path);
    static ORVUStatus GetExecutablePath(std::wstring& path);
    // Appends the entries matching the case-insensitive wildcard filter, each as the
    // directory argument, "/" and the entry's name, in locale collation order.
    static ORVUStatus ReadDirectory(const std::string& directory, const std::string& filter,
                                    std::vector<std::string>& fileList);
    static ORVUStatus ReadDirectory(const std::wstring& directory, const std::wstring& filter,
                                    std::vector<std::wstring>& fileList);
    // Success only when at least two entries match.
    static ORVUStatus DoesDirectoryContain(const std::string& directory, const std::string& filter);
    static ORVUStatus DoesDirectoryContain(const std::wstring& directory, const std::wstring& filter);
    static ORVUStatus IsDirectoryEmpty(const std::string& directory);
    static ORVUStatus IsDirectoryEmpty(const std::wstring& directory);
    static ORVUStatus TempDirectory(std::string& path);
    static ORVUStatus TempDirectory(std::wstring& path);

private:
    FILE* mpFile;
    // Always 0: all transfers go through the buffered stream.
    uint32_t mIOMode;
};
