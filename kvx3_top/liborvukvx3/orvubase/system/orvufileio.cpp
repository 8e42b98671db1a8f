/*
 * Wraps one stdio stream in an object and adds static helpers for paths, directories and file
 * checks. Open turns the create flags into an fopen mode and keeps the stream in mpFile, which the
 * other instance methods share until Close or the destructor gives it up. With no stream held,
 * transfers return zero, while Close, Seek and the descriptor calls fail. The wide forms convert
 * their arguments, run the narrow form and convert any text that comes back, so behaviour is
 * decided in the narrow code. Transfers are buffered, whereas Sync, Truncate and FileInfo go
 * straight to the descriptor.
 */
#include "system/orvufileio.h"

#include <dirent.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "orvustringutils.h"

namespace {

constexpr std::size_t kPathBufferSize = 4096;

// The stream mode selected by the create flags, or null when they select none.
const char* streamMode(int32_t flags)
{
    // The tests run in order of precedence, so eReadOnly wins over whatever else is set: 0x28
    // (eReadOnly with eOpenAlways) gives "r", which does not create a missing file.
    if (flags & eReadOnly)
        return "r";
    if (flags & eNewFile)
        return (flags & eWriteOnly) ? "w" : "w+";
    if (flags & eOpenAlways) {
        if (flags & eWriteOnly)
            return "w+";
        if (flags & eAppend)
            return (flags & eTruncate) ? "w+" : "a+";
        if (flags & eTruncate)
            return "w+";
    }
    // Reached, for example, by eOpenAlways alone, by eWriteOnly alone and by 0; Open answers the
    // null with ORVU_STATUS_BAD_PARAM before it touches the file system.
    return nullptr;
}

std::string narrow(const std::wstring& text)
{
    std::string out;
    orvu::wstring_to_string(text, out);
    return out;
}

std::wstring wide(const std::string& text)
{
    std::wstring out;
    orvu::string_to_wstring(text, out);
    return out;
}

std::string readLink(const std::string& link)
{
    char buffer[kPathBufferSize] = {};
    // readlink does not terminate its result, so the text is built from the returned count. A
    // target longer than 4095 bytes is cut there, and an error (-1) becomes an empty text.
    const ssize_t n = readlink(link.c_str(), buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

// Splits at the last '/' and drops that slash: "/a/b.txt" gives "/a" or "b.txt", and "a/b/" gives
// "a/b" or an empty name. A path with no slash leaves the output empty and returns
// ORVU_STATUS_NOT_FOUND.
ORVUStatus splitAtLastSlash(const std::string& path, std::string& out, bool wantDirectory)
{
    out.clear();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ORVU_STATUS_NOT_FOUND;
    out = wantDirectory ? path.substr(0, slash) : path.substr(slash + 1);
    return ORVU_STATUS_SUCCESS;
}

// Runs a narrow helper that yields one text and converts its result to wide text.
template <typename Fn>
ORVUStatus wideResult(std::wstring& out, Fn narrowCall)
{
    std::string result;
    const ORVUStatus status = narrowCall(result);
    // Converted whatever the status, so a helper that clears its text on failure leaves the wide
    // text empty too, and no old content survives.
    out = wide(result);
    return status;
}

}  // namespace

ORVUFileIO::ORVUFileIO()
    : mpFile(nullptr), mIOMode(0)
{
}

ORVUFileIO::~ORVUFileIO()
{
    // This also closes a stream adopted through SetHandle. The status is lost here, so a caller
    // who must know that the last buffered bytes were written has to call Close itself.
    Close();
}

ORVUStatus ORVUFileIO::Open(const std::string& path, int32_t createFlags, int32_t properties)
{
    // An object holds one stream at a time; opening again without Close is refused, which keeps
    // the current stream from being overwritten.
    if (mpFile || path.empty())
        return ORVU_STATUS_FAIL;
    const char* mode = streamMode(createFlags);
    if (!mode)
        return ORVU_STATUS_BAD_PARAM;
    mpFile = std::fopen(path.c_str(), mode);
    if (!mpFile)
        return ORVU_STATUS_FAIL;
    if ((properties & eRequireDescriptor) && fileno(mpFile) < 0)
        return ORVU_STATUS_FAIL;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUFileIO::Open(const std::wstring& path, int32_t createFlags, int32_t properties)
{
    return Open(narrow(path), createFlags, properties);
}

ORVUStatus ORVUFileIO::Close()
{
    if (!mpFile)
        return ORVU_STATUS_FAIL;
    const int rc = std::fclose(mpFile);
    // After fclose the stream may not be used again, even when it reported an error, so the
    // pointer is cleared before the result is judged.
    mpFile = nullptr;
    return rc == 0 ? ORVU_STATUS_SUCCESS : ORVU_STATUS_FAIL;
}

ORVUStatus ORVUFileIO::SetHandle(FILE* stream)
{
    mpFile = stream;
    return ORVU_STATUS_SUCCESS;
}

uint32_t ORVUFileIO::Read(uint8_t* buffer, uint32_t length)
{
    if (!mpFile || !buffer)
        return 0;
    // With an item size of 1, the item count returned by fread is a byte count; it falls short of
    // length at end of file or on an error.
    return uint32_t(std::fread(buffer, 1, length, mpFile));
}

uint32_t ORVUFileIO::Read(std::string& data, uint32_t length)
{
    data.resize(length);
    const uint32_t n = length ? Read(reinterpret_cast<uint8_t*>(&data[0]), length) : 0;
    // Cuts the text back to what arrived: a request for 100 bytes with 40 left gives a text of 40,
    // and a closed file gives an empty one.
    data.resize(n);
    return n;
}

uint32_t ORVUFileIO::Write(const uint8_t* data, uint32_t length) const
{
    if (!mpFile || !data)
        return 0;
    return uint32_t(std::fwrite(data, 1, length, mpFile));
}

uint32_t ORVUFileIO::Write(const std::string& data) const
{
    return Write(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()));
}

int64_t ORVUFileIO::Tell()
{
    if (!mpFile)
        return 0;
    return int64_t(ftello(mpFile));
}

ORVUStatus ORVUFileIO::Seek(int64_t offset, ORVUFileSetFlag origin) const
{
    if (!mpFile)
        return ORVU_STATUS_FAIL;
    // The unsigned cast lets one comparison reject negative values as well: -1 becomes 4294967295.
    // Only 0 to 2 may index kWhence, whose order has to match ORVUFileSetFlag.
    if (uint32_t(origin) > 2)
        return ORVU_STATUS_BAD_PARAM;
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return fseeko(mpFile, off_t(offset), kWhence[origin]) == 0 ? ORVU_STATUS_SUCCESS : ORVU_STATUS_FAIL;
}

ORVUStatus ORVUFileIO::Sync()
{
    const int fd = mpFile ? fileno(mpFile) : -1;
    if (fd < 0)
        return ORVU_STATUS_FAIL;
    return fsync(fd) == 0 ? ORVU_STATUS_SUCCESS : ORVU_STATUS_FAIL;
}

ORVUStatus ORVUFileIO::Truncate(int32_t size)
{
    const int fd = mpFile ? fileno(mpFile) : -1;
    if (fd < 0)
        return ORVU_STATUS_FAIL;
    // The length changes through the descriptor, so the stream position stays where it was. A
    // negative size, or a stream opened with "r", makes ftruncate fail.
    return ftruncate(fd, off_t(size)) == 0 ? ORVU_STATUS_SUCCESS : ORVU_STATUS_FAIL;
}

ORVUStatus ORVUFileIO::FileInfo(int64_t& createTime, int64_t& modTime, int64_t& size, std::string& filePath)
{
    createTime = modTime = size = 0;
    filePath.clear();
    if (!mpFile)
        return ORVU_STATUS_FAIL;
    const int fd = fileno(mpFile);
    struct stat st{};
    if (fd < 0 || fstat(fd, &st) != 0)
        return ORVU_STATUS_FAIL;
    size = int64_t(st.st_size);
    // On Linux st_ctime is the time of the last status change, such as a new mode or owner, and
    // not the time the file was created.
    createTime = int64_t(st.st_ctime);
    modTime = int64_t(st.st_mtime);
    // The path comes from the kernel's link for the descriptor, so it is available for adopted
    // streams too. If the link can't be read, the size and times stay filled in beside
    // ORVU_STATUS_NOT_FOUND.
    filePath = readLink("/proc/self/fd/" + orvu::to_string(fd));
    return filePath.empty() ? ORVU_STATUS_NOT_FOUND : ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUFileIO::FileInfo(int64_t& createTime, int64_t& modTime, int64_t& size)
{
    std::string unused;
    return FileInfo(createTime, modTime, size, unused);
}

bool ORVUFileIO::FileExists(const std::string& path)
{
    struct stat st{};
    // stat succeeds for directories as well and follows symbolic links, so a dangling link counts
    // as absent. TempDirectory relies on directories being accepted.
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool ORVUFileIO::FileExists(const std::wstring& path)
{
    return FileExists(narrow(path));
}

ORVUStatus ORVUFileIO::Delete(const std::string& path)
{
    if (path.empty())
        return ORVU_STATUS_FAIL;
    return unlink(path.c_str()) == 0 ? ORVU_STATUS_SUCCESS : ORVU_STATUS_FAIL;
}

ORVUStatus ORVUFileIO::Delete(const std::wstring& path)
{
    return Delete(narrow(path));
}

ORVUStatus ORVUFileIO::DoesDirectoryExist(const std::string& path)
{
    if (path.empty())
        return ORVU_STATUS_FAIL;
    // Opening is the test, so a regular file fails, and so does a directory the caller may not
    // read.
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return ORVU_STATUS_FAIL;
    closedir(dir);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUFileIO::DoesDirectoryExist(const std::wstring& path)
{
    return DoesDirectoryExist(narrow(path));
}

bool ORVUFileIO::DirectoryExists(const std::string& path)
{
    return DoesDirectoryExist(path) == ORVU_STATUS_SUCCESS;
}

bool ORVUFileIO::DirectoryExists(const std::wstring& path)
{
    return DirectoryExists(narrow(path));
}

ORVUStatus ORVUFileIO::GetWorkingDirectory(std::string& path)
{
    char buffer[kPathBufferSize] = {};
    // The status is success either way; an empty path is the sign that getcwd failed.
    path = getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUFileIO::GetWorkingDirectory(std::wstring& path)
{
    return wideResult(path, [](std::string& out) { return GetWorkingDirectory(out); });
}

ORVUStatus ORVUFileIO::GetDirectoryName(const std::string& path, std::string& directory)
{
    return splitAtLastSlash(path, directory, true);
}

ORVUStatus ORVUFileIO::GetDirectoryName(const std::wstring& path, std::wstring& directory)
{
    const std::string narrowPath = narrow(path);
    return wideResult(directory, [&](std::string& out) { return GetDirectoryName(narrowPath, out); });
}

ORVUStatus ORVUFileIO::GetFileName(const std::string& path, std::string& fileName)
{
    return splitAtLastSlash(path, fileName, false);
}

ORVUStatus ORVUFileIO::GetFileName(const std::wstring& path, std::wstring& fileName)
{
    const std::string narrowPath = narrow(path);
    return wideResult(fileName, [&](std::string& out) { return GetFileName(narrowPath, out); });
}

ORVUStatus ORVUFileIO::GetExecutablePath(std::string& path)
{
    path = readLink("/proc/self/exe");
    return path.empty() ? ORVU_STATUS_NOT_FOUND : ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUFileIO::GetExecutablePath(std::wstring& path)
{
    path.clear();
    std::string narrowPath;
    if (GetExecutablePath(narrowPath) != ORVU_STATUS_SUCCESS)
        return ORVU_STATUS_NOT_FOUND;
    path = wide(narrowPath);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUFileIO::ReadDirectory(const std::string& directory, const std::string& filter,
                                     std::vector<std::string>& fileList)
{
    if (directory.empty() || filter.empty())
        return ORVU_STATUS_FAIL;
    std::string dirCopy = directory;
    // Backslashes are changed only in the copy used to find the directory. Results keep the
    // caller's spelling: "logs\old" with "*.txt" can give "logs\old/a.txt".
    std::replace(dirCopy.begin(), dirCopy.end(), '\\', '/');
    std::string pattern = filter;
    orvu::upper(pattern);

    char resolved[PATH_MAX] = {};
    if (!realpath(dirCopy.c_str(), resolved))
        return ORVU_STATUS_FAIL;

    // scandir allocates the array and each entry in it, so both levels have to be freed here.
    dirent** entries = nullptr;
    const int count = scandir(resolved, &entries, nullptr, alphasort);
    if (count <= 0) {
        free(entries);
        return ORVU_STATUS_FAIL;
    }
    for (int i = 0; i < count; ++i) {
        std::string name = entries[i]->d_name;
        std::string upperName = name;
        orvu::upper(upperName);
        // Both sides are in upper case, so "*.txt" matches "a.Txt" as "*.TXT" against "A.TXT".
        // FNM_PERIOD keeps wildcards from matching a leading dot, which leaves ".", ".." and
        // hidden names out of "*".
        if (fnmatch(pattern.c_str(), upperName.c_str(), FNM_PERIOD) == 0)
            fileList.push_back(directory + "/" + name);
        free(entries[i]);
    }
    free(entries);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUFileIO::ReadDirectory(const std::wstring& directory, const std::wstring& filter,
                                     std::vector<std::wstring>& fileList)
{
    std::vector<std::string> narrowList;
    const ORVUStatus status = ReadDirectory(narrow(directory), narrow(filter), narrowList);
    for (const std::string& entry : narrowList)
        fileList.push_back(wide(entry));
    return status;
}

ORVUStatus ORVUFileIO::DoesDirectoryContain(const std::string& directory, const std::string& filter)
{
    if (directory.empty() || filter.empty())
        return ORVU_STATUS_FAIL;
    std::vector<std::string> list;
    if (ReadDirectory(directory, filter, list) != ORVU_STATUS_SUCCESS || list.size() < 2)
        return ORVU_STATUS_FAIL;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUFileIO::DoesDirectoryContain(const std::wstring& directory, const std::wstring& filter)
{
    return DoesDirectoryContain(narrow(directory), narrow(filter));
}

ORVUStatus ORVUFileIO::IsDirectoryEmpty(const std::string& directory)
{
    return DoesDirectoryContain(directory, "*") == ORVU_STATUS_SUCCESS ? ORVU_STATUS_FAIL : ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUFileIO::IsDirectoryEmpty(const std::wstring& directory)
{
    return IsDirectoryEmpty(narrow(directory));
}

ORVUStatus ORVUFileIO::TempDirectory(std::string& path)
{
    path.clear();
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        // An unset, empty or nonexistent setting falls through to the next variable, so the order
        // of the list is the order of preference.
        if (value && *value && FileExists(std::string(value))) {
            path = value;
            return ORVU_STATUS_SUCCESS;
        }
    }
    if (FileExists(std::string("/tmp"))) {
        path = "/tmp";
        return ORVU_STATUS_SUCCESS;
    }
    return ORVU_STATUS_NOT_FOUND;
}

ORVUStatus ORVUFileIO::TempDirectory(std::wstring& path)
{
    return wideResult(path, [](std::string& out) { return TempDirectory(out); });
}
