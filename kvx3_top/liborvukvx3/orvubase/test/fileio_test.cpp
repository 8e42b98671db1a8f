/*
 * Runs ORVUFileIO against real files and directories that each test creates in its own TempDir.
 * The instance tests follow one stream from Open or SetHandle through reading, writing and seeking
 * to Close, and check what calls return while nothing is open. The static helpers are tested for
 * existence, deletion, path splitting, pattern listing and the choice of a temporary directory.
 * EnvGuard changes process-wide environment variables for the last of these, so that test must not
 * run beside other threads that use the environment.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "system/orvufileio.h"
#include "tempdir.h"

namespace {

using Strings = std::vector<std::string>;

// Sets an environment variable for one scope and restores it afterwards.
class EnvGuard
{
public:
    // A null value removes the variable, while an empty string sets it to empty; the temporary
    // directory test relies on the difference. The name is kept as a pointer and must outlive the
    // guard, which string literals do.
    EnvGuard(const char* name, const char* value) : mName(name)
    {
        // The old value is copied before the variable changes, because setenv or unsetenv may
        // invalidate the pointer that getenv returned.
        const char* old = std::getenv(name);
        mHad = old != nullptr;
        if (mHad)
            mOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard()
    {
        // Guards on the same name nest: they are destroyed in reverse order, so the oldest one
        // puts back the value from before the test.
        if (mHad)
            setenv(mName, mOld.c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    // Not owned; the destructor still reads it.
    const char* mName;
    // Tells a variable that was unset from one that was set but empty, which mOld alone cannot do.
    bool mHad = false;
    std::string mOld;
};

// Each row opens a ten-byte file with one flag combination, tries to write two bytes and deduces
// the mode from the resulting size.
TEST(ORVUFileIO, OpenModesFromCreateFlags)
{
    TempDir dir;
    const std::string path = dir.write("data.bin", "0123456789");
    struct Case
    {
        int32_t flags;
        ORVUStatus open;
        bool keepsContent;
        bool writable;
        bool appends;
    };
    // eOpenAlways needs eAppend or eTruncate or eWriteOnly beside it, and truncation beats
    // appending when both are given. Flags with neither eReadOnly, eNewFile nor eOpenAlways are
    // rejected.
    const Case cases[] = {
        {eReadOnly, ORVU_STATUS_SUCCESS, true, false, false},
        {eReadOnly | eNewFile, ORVU_STATUS_SUCCESS, true, false, false},  // read-only wins
        {eNewFile | eWriteOnly, ORVU_STATUS_SUCCESS, false, true, false},
        {eNewFile, ORVU_STATUS_SUCCESS, false, true, false},
        {eOpenAlways | eWriteOnly, ORVU_STATUS_SUCCESS, false, true, false},
        {eOpenAlways | eAppend | eTruncate, ORVU_STATUS_SUCCESS, false, true, false},
        {eOpenAlways | eAppend, ORVU_STATUS_SUCCESS, true, true, true},
        {eOpenAlways | eTruncate, ORVU_STATUS_SUCCESS, false, true, false},
        {eOpenAlways, ORVU_STATUS_BAD_PARAM, true, false, false},
        {0, ORVU_STATUS_BAD_PARAM, true, false, false},
        {eAppend | eTruncate, ORVU_STATUS_BAD_PARAM, true, false, false},
    };
    for (const Case& c : cases) {
        // Restores the ten bytes, since an earlier row may have truncated or extended the file.
        dir.write("data.bin", "0123456789");
        ORVUFileIO file;
        ASSERT_EQ(file.Open(path, c.flags, 0), c.open) << c.flags;
        // A rejected combination must leave the object closed. The remaining columns matter only
        // for rows that open.
        if (c.open != ORVU_STATUS_SUCCESS) {
            EXPECT_FALSE(file.IsOpen());
            continue;
        }
        EXPECT_EQ(file.Write(std::string("AB")) == 2, c.writable) << c.flags;
        // The file is closed before its size is taken, because written bytes may still be buffered
        // until then.
        EXPECT_EQ(file.Close(), ORVU_STATUS_SUCCESS);
        // A read-only open leaves 10 bytes, appending gives 10 + 2 = 12, and a truncated file
        // holds just the 2 new ones.
        const auto size = std::filesystem::file_size(path);
        if (!c.writable)
            EXPECT_EQ(size, 10u) << c.flags;
        else if (c.appends)
            EXPECT_EQ(size, 12u) << c.flags;
        else
            EXPECT_EQ(size, c.keepsContent ? 10u : 2u) << c.flags;
    }
}

// An empty path and a missing file both fail and leave the object closed. Opening again while a
// stream is held fails too, and the read that follows shows the first stream still works from its
// start.
TEST(ORVUFileIO, OpenFailuresKeepFirstStream)
{
    TempDir dir;
    const std::string path = dir.write("a.txt", "hello");
    ORVUFileIO file;
    EXPECT_EQ(file.Open(std::string(), eReadOnly, 0), ORVU_STATUS_FAIL);
    EXPECT_EQ(file.Open(dir.file("missing"), eReadOnly, 0), ORVU_STATUS_FAIL);
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(file.Open(path, eReadOnly, eRequireDescriptor), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(file.Open(path, eReadOnly, 0), ORVU_STATUS_FAIL);
    std::string data;
    EXPECT_EQ(file.Read(data, 5), 5u);
    EXPECT_EQ(data, "hello");
    EXPECT_EQ(file.Close(), ORVU_STATUS_SUCCESS);
    // Closing is not repeatable: the second call has no stream left and reports failure.
    EXPECT_EQ(file.Close(), ORVU_STATUS_FAIL);
}

TEST(ORVUFileIO, ReadWriteSeekTellTruncate)
{
    TempDir dir;
    const std::string path = dir.file("f.bin");
    ORVUFileIO file;
    // Before Open there is no stream, so Tell and Read give 0 and the calls that return a status
    // give ORVU_STATUS_FAIL.
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.Seek(0, eFileSeekSet), ORVU_STATUS_FAIL);
    EXPECT_EQ(file.Read(nullptr, 4), 0u);
    EXPECT_EQ(file.Sync(), ORVU_STATUS_FAIL);
    EXPECT_EQ(file.Truncate(0), ORVU_STATUS_FAIL);

    ASSERT_EQ(file.Open(path, eNewFile, 0), ORVU_STATUS_SUCCESS);
    std::vector<uint8_t> bytes(130);
    // Each byte holds its own offset, so the value read back tells where the stream was
    // positioned.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    EXPECT_EQ(file.Write(bytes.data(), uint32_t(bytes.size())), 130u);
    EXPECT_EQ(file.Tell(), 130);
    // An origin outside the known set is a bad parameter, unlike the valid origin with an
    // impossible target further down, which is a plain failure.
    EXPECT_EQ(file.Seek(0, ORVUFileSetFlag(3)), ORVU_STATUS_BAD_PARAM);
    EXPECT_EQ(file.Seek(0, ORVUFileSetFlag(-1)), ORVU_STATUS_BAD_PARAM);
    // The target is 130 - 30 = 100, so a request for 100 bytes returns the 30 that remain and the
    // first of them has the value 100.
    EXPECT_EQ(file.Seek(-30, eFileSeekEnd), ORVU_STATUS_SUCCESS);
    std::vector<uint8_t> in(100);
    EXPECT_EQ(file.Read(in.data(), 100), 30u);
    EXPECT_EQ(in[0], 100);
    // The read ended at 130, so going back 30 returns to 100 and the string overload sees the same
    // 30 bytes. It shrinks the string to what was read instead of leaving it at the requested 100.
    EXPECT_EQ(file.Seek(-30, eFileSeekCurrent), ORVU_STATUS_SUCCESS);
    std::string text;
    EXPECT_EQ(file.Read(text, 100), 30u);
    EXPECT_EQ(text.size(), 30u);
    EXPECT_EQ(file.Read(text, 10), 0u);  // end of file
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(file.Seek(-1, eFileSeekSet), ORVU_STATUS_FAIL);

    // Cuts the file from 130 to 40 bytes while it is still open; FileInfo below must report the
    // new length.
    EXPECT_EQ(file.Truncate(40), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(file.Sync(), ORVU_STATUS_SUCCESS);
    // Negative starting values make sure that the checks below see results stored by FileInfo and
    // not leftovers.
    int64_t created = -1, modified = -1, size = -1;
    std::string where;
    EXPECT_EQ(file.FileInfo(created, modified, size, where), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(size, 40);
    EXPECT_GT(modified, 0);
    EXPECT_GT(created, 0);
    // canonical resolves symbolic links, so the reported path has to be the resolved one as well.
    EXPECT_EQ(where, std::filesystem::canonical(path).string());
    EXPECT_EQ(file.FileInfo(created, modified, size), ORVU_STATUS_SUCCESS);
    file.Close();
    // On a closed object the call fails and also resets its outputs, so the size of 40 and the old
    // path do not survive in the caller's variables.
    EXPECT_EQ(file.FileInfo(created, modified, size, where), ORVU_STATUS_FAIL);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(where.empty());
}

// A stream opened with fopen is handed over, after which IsOpen and Read behave as they do after
// Open.
TEST(ORVUFileIO, SetHandleAdoptsStream)
{
    TempDir dir;
    const std::string path = dir.write("h.txt", "xyz");
    ORVUFileIO file;
    ASSERT_EQ(file.SetHandle(std::fopen(path.c_str(), "r")), ORVU_STATUS_SUCCESS);
    ASSERT_TRUE(file.IsOpen());
    std::string data;
    EXPECT_EQ(file.Read(data, 3), 3u);
    EXPECT_EQ(data, "xyz");
}

TEST(ORVUFileIO, ExistenceAndDelete)
{
    TempDir dir;
    const std::string path = dir.write("x", "1");
    EXPECT_TRUE(ORVUFileIO::FileExists(path));
    // FileExists accepts a directory as well, whereas DoesDirectoryExist below refuses a regular
    // file.
    EXPECT_TRUE(ORVUFileIO::FileExists(dir.path()));
    EXPECT_FALSE(ORVUFileIO::FileExists(std::string()));
    // Widening character by character gives the same path as long as it is plain ASCII.
    EXPECT_TRUE(ORVUFileIO::FileExists(std::wstring(path.begin(), path.end())));
    EXPECT_EQ(ORVUFileIO::DoesDirectoryExist(dir.path()), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(ORVUFileIO::DoesDirectoryExist(path), ORVU_STATUS_FAIL);
    EXPECT_EQ(ORVUFileIO::DoesDirectoryExist(std::string()), ORVU_STATUS_FAIL);
    EXPECT_TRUE(ORVUFileIO::DirectoryExists(dir.path()));
    EXPECT_FALSE(ORVUFileIO::DirectoryExists(dir.file("none")));

    EXPECT_EQ(ORVUFileIO::Delete(std::string()), ORVU_STATUS_FAIL);
    EXPECT_EQ(ORVUFileIO::Delete(dir.path()), ORVU_STATUS_FAIL);  // not a directory remover
    EXPECT_EQ(ORVUFileIO::Delete(path), ORVU_STATUS_SUCCESS);
    EXPECT_FALSE(ORVUFileIO::FileExists(path));
    // The file is already gone, so deleting it again is reported as a failure and not ignored.
    EXPECT_EQ(ORVUFileIO::Delete(path), ORVU_STATUS_FAIL);
}

// The split happens at the last slash, which belongs to neither part. A file in the root therefore
// has an empty directory, and a trailing slash gives an empty file name.
TEST(ORVUFileIO, PathSplitting)
{
    struct Case
    {
        const char* path;
        ORVUStatus status;
        const char* directory;
        const char* fileName;
    };
    const Case cases[] = {
        {"/a/b/c.txt", ORVU_STATUS_SUCCESS, "/a/b", "c.txt"},
        {"/c.txt", ORVU_STATUS_SUCCESS, "", "c.txt"},
        {"/a/b/", ORVU_STATUS_SUCCESS, "/a/b", ""},
        {"c.txt", ORVU_STATUS_NOT_FOUND, "", ""},
    };
    for (const Case& c : cases) {
        // The outputs start with junk, so the row without a slash also shows that both strings are
        // cleared when ORVU_STATUS_NOT_FOUND is returned.
        std::string directory = "stale", fileName = "stale";
        EXPECT_EQ(ORVUFileIO::GetDirectoryName(c.path, directory), c.status) << c.path;
        EXPECT_EQ(directory, c.directory) << c.path;
        EXPECT_EQ(ORVUFileIO::GetFileName(c.path, fileName), c.status) << c.path;
        EXPECT_EQ(fileName, c.fileName) << c.path;
    }
    std::wstring wideName;
    // Characters outside ASCII must come through the wide overload unchanged.
    EXPECT_EQ(ORVUFileIO::GetFileName(std::wstring(L"/d/\u00e9t\u00e9.bit"), wideName), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(wideName, L"\u00e9t\u00e9.bit");
}

TEST(ORVUFileIO, WorkingDirectoryAndExecutable)
{
    std::string cwd;
    EXPECT_EQ(ORVUFileIO::GetWorkingDirectory(cwd), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(cwd, std::filesystem::current_path().string());
    std::string exe;
    EXPECT_EQ(ORVUFileIO::GetExecutablePath(exe), ORVU_STATUS_SUCCESS);
    // Ties the test to the name of its executable; renaming the binary means changing this string.
    EXPECT_NE(exe.find("orvubase_tests"), std::string::npos);
    std::wstring wideExe;
    EXPECT_EQ(ORVUFileIO::GetExecutablePath(wideExe), ORVU_STATUS_SUCCESS);
    // Equal lengths rely on a path with one byte per character, as plain ASCII has.
    EXPECT_EQ(wideExe.size(), exe.size());
}

TEST(ORVUFileIO, ReadDirectoryFiltersCaseInsensitivelyAndSkipsHidden)
{
    TempDir dir;
    dir.write("fw/a.bit", "");
    dir.write("fw/B.Bit", "");
    dir.write("fw/.c.bit", "");
    dir.write("fw/readme.txt", "");
    // A directory whose name fits the pattern is listed like a file.
    std::filesystem::create_directories(dir.file("fw/sub.bit"));

    const std::string folder = dir.file("fw/");
    // The existing entry shows that results are appended and the list is not cleared first.
    Strings list = {"kept"};
    EXPECT_EQ(ORVUFileIO::ReadDirectory(folder, "*.BIT", list), ORVU_STATUS_SUCCESS);
    // Entries come in the platform's collation order (in the C locale upper case sorts first).
    Strings names = {"a.bit", "B.Bit", "sub.bit"};
    // Sorting with strcoll follows the locale in force, so the expected order is not tied to one
    // fixed collation.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return std::strcoll(a.c_str(), b.c_str()) < 0; });
    Strings expected = {"kept"};
    // The folder already ends in a slash and another one is added, so the expected names contain a
    // double slash, as in "fw//a.bit".
    for (const std::string& name : names)
        expected.push_back(folder + "/" + name);
    EXPECT_EQ(list, expected);

    Strings questions;
    EXPECT_EQ(ORVUFileIO::ReadDirectory(dir.file("fw"), "?.bit", questions), ORVU_STATUS_SUCCESS);
    // One character before the dot matches a.bit and B.Bit; sub.bit is too long and .c.bit is
    // hidden.
    EXPECT_EQ(questions.size(), 2u);
    Strings brackets;
    EXPECT_EQ(ORVUFileIO::ReadDirectory(dir.file("fw"), "[ab].*", brackets), ORVU_STATUS_SUCCESS);
    // The lower case set also takes in B.Bit, so case is ignored inside brackets too.
    EXPECT_EQ(brackets.size(), 2u);
    Strings hidden;
    EXPECT_EQ(ORVUFileIO::ReadDirectory(dir.file("fw"), ".*", hidden), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(hidden.size(), 3u);  // ".", ".." and ".c.bit"

    // Backslashes are resolved for the lookup but kept in the reported names.
    std::string backslashed = dir.path() + "\\fw";
    Strings viaBackslash;
    EXPECT_EQ(ORVUFileIO::ReadDirectory(backslashed, "a.bit", viaBackslash), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(viaBackslash, Strings{backslashed + "/a.bit"});

    // One list is shared by the three failing calls and must still be empty after the last.
    Strings none;
    EXPECT_EQ(ORVUFileIO::ReadDirectory(dir.file("missing"), "*", none), ORVU_STATUS_FAIL);
    EXPECT_EQ(ORVUFileIO::ReadDirectory(std::string(), "*", none), ORVU_STATUS_FAIL);
    EXPECT_EQ(ORVUFileIO::ReadDirectory(folder, std::string(), none), ORVU_STATUS_FAIL);
    EXPECT_TRUE(none.empty());

    std::vector<std::wstring> wideList;
    EXPECT_EQ(ORVUFileIO::ReadDirectory(std::wstring(folder.begin(), folder.end()), std::wstring(L"*.bit"), wideList),
              ORVU_STATUS_SUCCESS);
    // The same three names as in the first listing: a.bit, B.Bit and sub.bit.
    EXPECT_EQ(wideList.size(), 3u);
}

TEST(ORVUFileIO, DirectoryContainAndEmpty)
{
    TempDir dir;
    dir.write("one/only.txt", "");
    dir.write("two/a.txt", "");
    dir.write("two/b.txt", "");
    std::filesystem::create_directories(dir.file("zero"));

    // The two calls are pinned as opposites for existing directories: with one file the first
    // gives FAIL and the second SUCCESS, with two files both results flip.
    EXPECT_EQ(ORVUFileIO::DoesDirectoryContain(dir.file("one"), "*"), ORVU_STATUS_FAIL);
    EXPECT_EQ(ORVUFileIO::IsDirectoryEmpty(dir.file("one")), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(ORVUFileIO::DoesDirectoryContain(dir.file("two"), "*.TXT"), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(ORVUFileIO::IsDirectoryEmpty(dir.file("two")), ORVU_STATUS_FAIL);
    EXPECT_EQ(ORVUFileIO::IsDirectoryEmpty(dir.file("zero")), ORVU_STATUS_SUCCESS);
    // A missing directory gives the same answer as one without entries.
    EXPECT_EQ(ORVUFileIO::IsDirectoryEmpty(dir.file("missing")), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(ORVUFileIO::DoesDirectoryContain(std::string(), "*"), ORVU_STATUS_FAIL);
    EXPECT_EQ(ORVUFileIO::DoesDirectoryContain(dir.file("two"), std::string()), ORVU_STATUS_FAIL);
}

TEST(ORVUFileIO, TempDirectoryOrderOfVariables)
{
    TempDir dir;
    // An empty TMPDIR is passed over and the directory named by TMP is taken. TEMP and TEMPDIR are
    // removed so that the user's own settings cannot affect the result. The guards are declared
    // after dir and so are undone before it is destroyed.
    EnvGuard tmpdir("TMPDIR", "");
    EnvGuard tmp("TMP", dir.path().c_str());
    EnvGuard temp("TEMP", nullptr);
    EnvGuard tempdir("TEMPDIR", nullptr);
    std::string path;
    EXPECT_EQ(ORVUFileIO::TempDirectory(path), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(path, dir.path());

    // A second guard on TMP replaces the value set by the first. The directory it names does not
    // exist, so the search ends at the fixed fallback /tmp.
    EnvGuard missing("TMP", dir.file("missing").c_str());
    EXPECT_EQ(ORVUFileIO::TempDirectory(path), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(path, "/tmp");
    std::wstring widePath;
    EXPECT_EQ(ORVUFileIO::TempDirectory(widePath), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(widePath, L"/tmp");
}

}  // namespace
