// The shared debug log: layout (read back by an independent Python reader), posting rules,
// ring wrap, names, mask files and concurrent use from several processes and threads.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "child_process.h"
#include "run_command.h"
#include "debug_area.h"
#include "orvudebug.h"

namespace {

// Size of the area itself, as TotalBytes and GetPrivateDataLen report it. The shared object is
// larger, because it is rounded up to whole 4096-byte pages: 4704824 / 4096 is about 1148.6, so
// 1149 pages, or 4706304 bytes.
constexpr size_t kAreaBytes = 4704824;
constexpr size_t kObjectBytes = 4706304;

// Takes the share name without its leading slash. If the script prints something that is not JSON,
// fromJson gives a null document and object() an empty object, so a caller must check isEmpty()
// before trusting single fields.
QJsonObject readAreaWithPython(const std::string& name)
{
    const std::string output = runCommand(
        "/usr/bin/python3 " ORVUBASE_TEST_DIR "/debug_area_reader.py " + name);
    return QJsonDocument::fromJson(QByteArray::fromStdString(output)).object();
}

// Creates a shared object of the area's size by hand, for areas the log did not create.
struct RawArea
{
    // A new object grown by ftruncate reads as zeros, so a test writes only the bytes it cares
    // about. If shm_open or ftruncate fails, bytes stays null; tests assert on that before calling
    // put or get.
    explicit RawArea(const std::string& name)
        : path("/" + name)
    {
        fd = shm_open(path.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd >= 0 && ftruncate(fd, kObjectBytes) == 0)
            bytes = static_cast<unsigned char*>(
                mmap(nullptr, kObjectBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    }
    // Unmaps and closes but does not unlink. The name belongs to the fixture, whose TearDown
    // removes it.
    ~RawArea()
    {
        if (bytes)
            munmap(bytes, kObjectBytes);
        if (fd >= 0)
            close(fd);
    }
    // memcpy lets a value go to any offset, whatever its alignment. There is no bounds check:
    // offset plus the size of T must stay within kObjectBytes. T decides how many bytes are
    // written, so callers spell it out.
    template <typename T>
    void put(size_t offset, T value) { std::memcpy(bytes + offset, &value, sizeof value); }
    template <typename T>
    T get(size_t offset) const
    {
        T value;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    }

    std::string path;
    int fd = -1;
    unsigned char* bytes = nullptr;
};

} // namespace

using DebugLog = DebugAreaTest;

// Posts three accepted messages and one ignored one, then checks the same area twice: through the
// Python reader, which shares no code with the library, and through the library's getters. A
// change of layout that the library applies to both its writing and its reading would still show
// up in the first check.
TEST_F(DebugLog, NewAreaLayoutAsSeenByAnIndependentReader)
{
    openWithActiveUnit(70);
    // Unit 300 needs a mask of its own, since a unit without one is inactive and its messages are
    // only counted as ignored. The two bits come back as destination 3 in the third message.
    ASSERT_EQ(ORVUDebug::SetDestination(300, 0x3), ORVU_STATUS_SUCCESS);
    const std::string longText(600, 'x');
    const std::string longFile(700, 'f');

    ORVUDebug::Report(70, 6, "alpha.cpp", 42, "value %d of %s", 7, "seven");
    // Three substitutions in one call: severity 9 is outside 0 to 7 and is stored as 4, the null
    // file name becomes "unknown", and the 600 characters are cut to 511, which leaves room for
    // the terminator in a field of 512.
    ORVUDebug::Report(70, 9, nullptr, 1, longText);
    // Severity -1 also becomes 4, so both ends of the range are covered, and the file name is cut
    // from 700 to 511 characters like the text above.
    ORVUDebug::Report(300, -1, longFile.c_str(), 2, std::string("custom unit"));
    ORVUDebug::Report(71, 3, "ignored.cpp", 3, "inactive unit"); // counted as ignored

    struct stat st;
    // Looks at the object through a separate read-only descriptor, so size and mode are what
    // another process would find.
    const int fd = shm_open(("/" + mName).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    EXPECT_EQ(st.st_size, off_t(kObjectBytes));
    // shm_open applies the umask to the mode it is given, so under a umask such as 022 a plain
    // creation mode of 0660 would end up as 0640 here.
    EXPECT_EQ(st.st_mode & 0777, 0660u);

    const QJsonObject area = readAreaWithPython(mName);
    ASSERT_FALSE(area.isEmpty());
    EXPECT_EQ(area["magic"].toDouble(), double(0x44425547));
    // The magic number is stored in little-endian order: 0x44425547 lies in memory as 47 55 42 44,
    // which reads "GUBD".
    EXPECT_EQ(area["magicBytes"].toString(), "GUBD");
    EXPECT_EQ(area["version"].toInt(), 110);
    EXPECT_EQ(area["clients"].toInt(), 1);
    EXPECT_EQ(area["ringCapacity"].toInt(), 4096);
    EXPECT_EQ(area["textCapacity"].toInt(), 512);
    EXPECT_EQ(area["fileCapacity"].toInt(), 512);
    EXPECT_EQ(area["unitCount"].toInt(), 65536);
    EXPECT_EQ(area["reserved"].toInt(), 0);
    EXPECT_EQ(area["statCapacity"].toInt(), 256);
    EXPECT_EQ(area["statChanges"].toInt(), 0);
    EXPECT_EQ(area["statBits"].toArray(), QJsonArray({0, 0, 0, 0}));
    EXPECT_TRUE(area["reservedZero"].toBool());
    EXPECT_TRUE(area["statsZero"].toBool());
    // The write index is the number of the last stored message, not of the last call: the fourth
    // Report raised only the ignored counter.
    EXPECT_EQ(area["writeIndex"].toInt(), 3);
    EXPECT_EQ(area["accepted"].toInt(), 3);
    EXPECT_EQ(area["ignored"].toInt(), 1);
    // Unit 1 was not touched by this test; a new area starts with mask 2 for it. Units 70 and 300
    // carry what was set above.
    EXPECT_EQ(area["masks"].toObject(), QJsonObject({{"1", 2}, {"70", 1}, {"300", 3}}));

    const QJsonArray messages = area["messages"].toArray();
    ASSERT_EQ(messages.size(), 3);
    const QJsonObject first = messages[0].toObject();
    // Numbering starts at 1 and a message goes to the slot of its number modulo 4096, so the first
    // one lands in slot 1, not slot 0.
    EXPECT_EQ(first["slot"].toInt(), 1);
    EXPECT_EQ(first["seq"].toInt(), 1);
    EXPECT_EQ(first["unit"].toInt(), 70);
    EXPECT_EQ(first["destination"].toInt(), 1);
    EXPECT_EQ(first["severity"].toInt(), 6);
    EXPECT_EQ(first["line"].toInt(), 42);
    EXPECT_EQ(first["pid"].toInt(), int(getpid()));
    EXPECT_GT(first["tid"].toInt(), 0);
    EXPECT_EQ(first["file"].toString(), "alpha.cpp");
    EXPECT_EQ(first["text"].toString(), "value 7 of seven");
    // Both clocks get a tolerance of five seconds, the second one in microseconds, because the
    // message was posted before the Python process ran.
    EXPECT_NEAR(first["wall"].toDouble(), double(time(nullptr)), 5.0);
    EXPECT_NEAR(first["usec"].toDouble(), double(ORVUDebug::DebugTime()), 5e6);

    const QJsonObject second = messages[1].toObject();
    EXPECT_EQ(second["severity"].toInt(), 4);
    EXPECT_EQ(second["file"].toString(), "unknown");
    EXPECT_EQ(second["text"].toString().toStdString(), longText.substr(0, 511));

    const QJsonObject third = messages[2].toObject();
    EXPECT_EQ(third["unit"].toInt(), 300);
    EXPECT_EQ(third["destination"].toInt(), 3);
    EXPECT_EQ(third["severity"].toInt(), 4);
    EXPECT_EQ(third["file"].toString().toStdString(), longFile.substr(0, 511));

    // The library's own readers agree.
    std::string text;
    // Starts at -1, a value the log does not store, so a getter that succeeds without writing
    // would be noticed.
    int32_t unit = -1;
    ASSERT_EQ(ORVUDebug::GetMessageText(1, text), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(text, "value 7 of seven");
    ASSERT_EQ(ORVUDebug::GetMessageGroup(3, unit), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(unit, 300);
    EXPECT_EQ(ORVUDebug::TotalBytes(), kAreaBytes);
    EXPECT_EQ(ORVUDebug::GetPrivateDataLen(), kAreaBytes);
    EXPECT_NE(ORVUDebug::GetPrivateDataLoc(), nullptr);
}

// Report accepts a unit outside 0 to 65535 and files the message under unit 0. SetDestination and
// Enable treat such units differently and answer ORVU_STATUS_RANGE, as DestinationMasks shows.
TEST_F(DebugLog, OutOfRangeUnitsFoldToUnitZero)
{
    // Unit 0 has to be active, because the folded message is then judged by the mask of unit 0.
    openWithActiveUnit(0);
    for (int32_t unit : {70000, -1}) {
        ORVUDebug::Report(unit, 3, "f", 1, std::string("folded"));
        int32_t stored = -1;
        ASSERT_EQ(ORVUDebug::GetMessageGroup(sequence(), stored), ORVU_STATUS_SUCCESS);
        EXPECT_EQ(stored, 0) << unit;
    }
    ORVUDebug::Report(4, 3, "f", 1, "unit 4 is inactive");
    // Only the two folded messages were stored; the one for unit 4 took no sequence number.
    EXPECT_EQ(sequence(), 2u);
    ASSERT_EQ(ORVUDebug::SetDestination(4, 8), ORVU_STATUS_SUCCESS);
    // The cast picks the const char* overload. Null text is replaced by a fixed message, both here
    // and in the call with an extra argument, where the null pointer would be the format.
    ORVUDebug::Report(4, 3, "f", 1, static_cast<const char*>(nullptr));
    EXPECT_EQ(lastText(), "no message");
    ORVUDebug::Report(4, 3, "f", 1, static_cast<const char*>(nullptr), 1);
    EXPECT_EQ(lastText(), "no message");
    // Without further arguments the text must not go through printf formatting: "% li" inside it
    // is a valid conversion and would read an argument that was not passed.
    ORVUDebug::Report(4, 3, "f", 1, "100% literal");
    EXPECT_EQ(lastText(), "100% literal");
}

// Two conditions are tested in order. With no registered client a message leaves no trace, not
// even in the ignored counter; with a client but an inactive unit it is counted as ignored.
TEST_F(DebugLog, StoresOnlyWithClientsAndActiveUnits)
{
    // Open(false) attaches without registering, so the client count stays 0 although the area is
    // mapped and unit 5 is active.
    ASSERT_EQ(ORVUDebug::Open(false), ORVU_STATUS_SUCCESS);
    ASSERT_EQ(ORVUDebug::SetDestination(5, 1), ORVU_STATUS_SUCCESS);
    ORVUDebug::Report(5, 3, "f", 1, "no client");
    // Both start at 9 so that the zeros expected below can only come from the getters.
    uint64_t accepted = 9, ignored = 9;
    ORVUDebug::GetMessagesAccepted(accepted);
    ORVUDebug::GetMessagesIgnored(ignored);
    EXPECT_EQ(sequence(), 0u);
    EXPECT_EQ(accepted, 0u);
    EXPECT_EQ(ignored, 0u);
    EXPECT_TRUE(ORVUDebug::IsActive(5)); // does not look at the client count

    // Sets the count directly instead of opening again, so this process stays attached and the
    // next Report gets as far as the unit check.
    ASSERT_EQ(ORVUDebug::SetClientReferenceCount(1), ORVU_STATUS_SUCCESS);
    ORVUDebug::Report(6, 3, "f", 1, "inactive");
    ORVUDebug::GetMessagesAccepted(accepted);
    ORVUDebug::GetMessagesIgnored(ignored);
    EXPECT_EQ(sequence(), 0u);
    EXPECT_EQ(accepted, 0u);
    EXPECT_EQ(ignored, 1u);

    // A count of 0 or below also detaches this process.
    ASSERT_EQ(ORVUDebug::SetClientReferenceCount(0), ORVU_STATUS_SUCCESS);
    EXPECT_FALSE(ORVUDebug::IsOpen());
}

TEST_F(DebugLog, OpenRegistersOnceAndCloseNeverGoesBelowZero)
{
    int32_t clients = -1;
    ASSERT_EQ(ORVUDebug::Open(true), ORVU_STATUS_SUCCESS);
    // The second Open(true) succeeds but does not register this process again, so one Close(true)
    // is enough to undo both.
    ASSERT_EQ(ORVUDebug::Open(true), ORVU_STATUS_SUCCESS);
    ORVUDebug::GetClientReferenceCount(clients);
    EXPECT_EQ(clients, 1);
    ASSERT_EQ(ORVUDebug::Close(true), ORVU_STATUS_SUCCESS);
    EXPECT_FALSE(ORVUDebug::IsOpen());
    EXPECT_EQ(ORVUDebug::Close(true), ORVU_STATUS_SUCCESS); // closed: nothing to do

    ASSERT_EQ(ORVUDebug::Open(false), ORVU_STATUS_SUCCESS);
    ORVUDebug::GetClientReferenceCount(clients);
    EXPECT_EQ(clients, 0);
    // This process was attached without registering and the count is already 0. Close(true) must
    // leave it there rather than wrap or go to -1; the count can only be read after opening again.
    ASSERT_EQ(ORVUDebug::Close(true), ORVU_STATUS_SUCCESS);
    ASSERT_EQ(ORVUDebug::Open(false), ORVU_STATUS_SUCCESS);
    ORVUDebug::GetClientReferenceCount(clients);
    EXPECT_EQ(clients, 0);
    EXPECT_EQ(ORVUDebug::GroupName(84), "ORVU_DebugUnit_Unused_84");
}

// Relies on SetUp choosing a name without opening it. Queries that return a value give zero, null
// or false, and calls that return a status give ORVU_STATUS_INITIALIZE.
TEST_F(DebugLog, EverythingAnswersSafelyWhileClosed)
{
    uint64_t u64 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    std::string text;
    const char* pointer = nullptr;
    EXPECT_FALSE(ORVUDebug::IsOpen());
    EXPECT_EQ(ORVUDebug::Version(), 0u);
    EXPECT_EQ(ORVUDebug::TotalBytes(), 0u);
    EXPECT_EQ(ORVUDebug::GetPrivateDataLoc(), nullptr);
    EXPECT_EQ(ORVUDebug::GetPrivateDataLen(), 0u);
    EXPECT_EQ(ORVUDebug::MessageRingCapacity(), 0u);
    EXPECT_FALSE(ORVUDebug::IsActive(1));
    EXPECT_EQ(ORVUDebug::GetClientReferenceCount(i32), ORVU_STATUS_INITIALIZE);
    EXPECT_EQ(ORVUDebug::SetClientReferenceCount(1), ORVU_STATUS_INITIALIZE);
    EXPECT_EQ(ORVUDebug::SetDestination(1, 1), ORVU_STATUS_INITIALIZE);
    EXPECT_EQ(ORVUDebug::GetDestination(1, u32), ORVU_STATUS_INITIALIZE);
    EXPECT_EQ(ORVUDebug::Enable(1, 1), ORVU_STATUS_INITIALIZE);
    EXPECT_EQ(ORVUDebug::GetSequenceNumber(u64), ORVU_STATUS_INITIALIZE);
    EXPECT_EQ(ORVUDebug::GetMessageText(0, text), ORVU_STATUS_INITIALIZE);
    EXPECT_EQ(ORVUDebug::GetMessageFileName(0, &pointer), ORVU_STATUS_INITIALIZE);
    EXPECT_EQ(ORVUDebug::GetMessagesAccepted(u64), ORVU_STATUS_INITIALIZE);
    // The path cannot be written either, so ORVU_STATUS_INITIALIZE rather than a file error shows
    // that the open check comes first.
    EXPECT_EQ(ORVUDebug::SaveState("/nonexistent/state"), ORVU_STATUS_INITIALIZE);
    ORVUDebug::Report(1, 1, "f", 1, "closed");
    // The name is placed after a leading "/" to form the shared memory name, so it must be
    // non-empty and hold no further slash. These calls fail on the name itself, not because the
    // log is closed.
    EXPECT_EQ(ORVUDebug::SetShareName(""), ORVU_STATUS_BAD_PARAM);
    EXPECT_EQ(ORVUDebug::SetShareName("a/b"), ORVU_STATUS_BAD_PARAM);
}

// Message 4097 falls on slot 4097 % 4096 = 1 and replaces message 1, while messages 2 to 4096 are
// still there.
TEST_F(DebugLog, RingWrapsAfter4096Messages)
{
    openWithActiveUnit(5);
    for (int i = 1; i <= 4097; ++i)
        ORVUDebug::Report(5, 6, "wrap.cpp", i, "message %d", i);
    uint64_t n = 0;
    // Asking for an overwritten number succeeds and returns the newer message in that slot. A
    // reader finds out by comparing the returned sequence number with the one it asked for, here
    // 4097 against 1.
    ASSERT_EQ(ORVUDebug::GetMessageSequenceNumber(1, n), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(n, 4097u);
    ASSERT_EQ(ORVUDebug::GetMessageSequenceNumber(4096, n), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(n, 4096u);
    // Number 4098 has not been posted yet. It is refused, although its slot, 2, does hold a
    // message.
    EXPECT_EQ(ORVUDebug::GetMessageSequenceNumber(4098, n), ORVU_STATUS_RANGE);
    std::string text;
    ORVUDebug::GetMessageText(1, text);
    EXPECT_EQ(text, "message 4097");
    int32_t line = 0;
    ORVUDebug::GetMessageLineNumber(4097, line);
    EXPECT_EQ(line, 4097);
    const char* pointer = nullptr;
    // The cast selects the overload with a pointer result; a null place for that result is
    // reported as ORVU_STATUS_NULL.
    EXPECT_EQ(ORVUDebug::GetMessageText(1, static_cast<const char**>(nullptr)), ORVU_STATUS_NULL);
    ASSERT_EQ(ORVUDebug::GetMessageText(2, &pointer), ORVU_STATUS_SUCCESS);
    EXPECT_STREQ(pointer, "message 2");
}

// Names exist for units 0 to 84 only, far fewer than the 65536 units that have a mask. Outside
// that range the two lookups differ on purpose in this table: GroupName gives "<bad index>" and
// GetGroupString gives "index range error".
TEST_F(DebugLog, UnitAndSeverityNames)
{
    // Before the first Open of the process the name table may be empty; after it, full.
    ASSERT_EQ(ORVUDebug::Open(false), ORVU_STATUS_SUCCESS);
    const struct
    {
        int32_t unit;
        const char* name;
        const char* label;
    } units[] = {
        {0, "ORVU_DebugUnit_Unknown", "ORVU_DebugUnit_Unknown"},
        {22, "ORVU_DebugUnit_CC608DecodeChannel", "ORVU_DebugUnit_CC608DecodeChannel"},
        {58, "ORVU_DebugUnit_Firmware", "ORVU_DebugUnit_Firmware"},
        {59, "ORVU_DebugUnit_Unused_59", "ORVU_DebugUnit_Unused_59"},
        {84, "ORVU_DebugUnit_Unused_84", "ORVU_DebugUnit_Unused_84"},
        {85, "<bad index>", "index range error"},
        {37000, "<bad index>", "index range error"},
        {-1, "<bad index>", "index range error"},
    };
    for (const auto& c : units) {
        EXPECT_EQ(ORVUDebug::GroupName(c.unit), c.name) << c.unit;
        EXPECT_STREQ(ORVUDebug::GetGroupString(c.unit), c.label) << c.unit;
    }
    const char* severities[] = {"emergency", "alert", "assert", "error",
                                "warning", "notice", "info", "debug"};
    for (int32_t s = 0; s < 8; ++s) {
        EXPECT_EQ(ORVUDebug::SeverityName(s), severities[s]);
        EXPECT_STREQ(ORVUDebug::GetSeverityString(s), severities[s]);
    }
    // Just outside both ends of 0 to 7. SeverityName answers with an empty string,
    // GetSeverityString with an error text, so the two are not interchangeable for callers.
    for (int32_t s : {8, -1}) {
        EXPECT_EQ(ORVUDebug::SeverityName(s), "");
        EXPECT_STREQ(ORVUDebug::GetSeverityString(s), "severity range error");
    }
    // Label pointers stay valid across a re-open.
    const char* label = ORVUDebug::GetGroupString(70);
    ORVUDebug::Close(false);
    ASSERT_EQ(ORVUDebug::Open(false), ORVU_STATUS_SUCCESS);
    EXPECT_STREQ(label, "ORVU_DebugUnit_Unused_70");
}

// Enable adds bits and Disable removes them, leaving the others alone: 0x5 and 0x8 give 0xD, and
// taking away 0x1 leaves 0xC.
TEST_F(DebugLog, DestinationMasks)
{
    ASSERT_EQ(ORVUDebug::Open(false), ORVU_STATUS_SUCCESS);
    uint32_t mask = 0;
    ASSERT_EQ(ORVUDebug::GetDestination(1, mask), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(mask, 2u);
    EXPECT_EQ(ORVUDebug::Enable(9, 0x5), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(ORVUDebug::Enable(9, 0x8), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(ORVUDebug::Disable(9, 0x1), ORVU_STATUS_SUCCESS);
    ORVUDebug::GetDestination(9, mask);
    EXPECT_EQ(mask, 0xCu);
    // Units run from 0 to 65535, so 65536 is the first one refused. IsActive has no status to
    // return and answers false for it.
    EXPECT_EQ(ORVUDebug::SetDestination(65536, 1), ORVU_STATUS_RANGE);
    EXPECT_EQ(ORVUDebug::GetDestination(-1, mask), ORVU_STATUS_RANGE);
    EXPECT_EQ(ORVUDebug::Enable(65536, 1), ORVU_STATUS_RANGE);
    EXPECT_FALSE(ORVUDebug::IsActive(65536));
}

TEST_F(DebugLog, MaskStateFileRoundTrip)
{
    ASSERT_EQ(ORVUDebug::Open(false), ORVU_STATUS_SUCCESS);
    ORVUDebug::SetDestination(70, 0x10);
    ORVUDebug::SetDestination(300, 0x3);
    const std::string path = ::testing::TempDir() + "/orvu-debug-state-" + mName;
    ASSERT_EQ(ORVUDebug::SaveState(path), ORVU_STATUS_SUCCESS);
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    // Units with mask 0 are left out, masks are written as eight hexadecimal digits, and unit 300
    // gets the "Custom" keyword where unit 70 does not. Unit 1 appears through its default mask.
    EXPECT_EQ(content.str(), "ORVUDebugVersion: 110\n"
                             "ORVUDebugStateFileVersion: 510\n"
                             "GroupDestination:      1 : 00000002\n"
                             "GroupDestination:     70 : 00000010\n"
                             "CustomGroupDestination:    300 : 00000003\n");

    // Clears the saved units first, so that the values found after RestoreState must come from the
    // file.
    ORVUDebug::SetDestination(1, 0);
    ORVUDebug::SetDestination(70, 0);
    ORVUDebug::SetDestination(300, 0);
    ORVUDebug::SetDestination(12, 0x7); // not in the file: kept
    ASSERT_EQ(ORVUDebug::RestoreState(path), ORVU_STATUS_SUCCESS);
    for (const auto& expected : {std::pair<int, uint32_t>{1, 2}, {70, 0x10}, {300, 3}, {12, 7}}) {
        uint32_t mask = 0;
        ORVUDebug::GetDestination(expected.first, mask);
        EXPECT_EQ(mask, expected.second) << expected.first;
    }

    // A file of another layout version changes nothing.
    std::ofstream(path) << "ORVUDebugVersion: 109\nORVUDebugStateFileVersion: 510\n"
                        << "GroupDestination:      5 : 00000001\n";
    // The temporary ofstream is destroyed at the end of its statement, which flushes and closes
    // the file before it is read here.
    EXPECT_EQ(ORVUDebug::RestoreState(path), ORVU_STATUS_FAIL);
    EXPECT_FALSE(ORVUDebug::IsActive(5));
    // Lines after the first unreadable one are not applied; what came before is kept.
    std::ofstream(path) << "ORVUDebugVersion: 110\nORVUDebugStateFileVersion: 510\n"
                        << "GroupDestination: 5 : 1\ngarbage\nGroupDestination: 6 : 1\n";
    // Stopping at a malformed line still counts as success, so the status does not tell a caller
    // that the whole file was applied. The lines here also show that the padding SaveState writes
    // is not needed for reading.
    EXPECT_EQ(ORVUDebug::RestoreState(path), ORVU_STATUS_SUCCESS);
    EXPECT_TRUE(ORVUDebug::IsActive(5));
    EXPECT_FALSE(ORVUDebug::IsActive(6));
    EXPECT_EQ(ORVUDebug::RestoreState(path + ".missing"), ORVU_STATUS_FAIL);
    std::remove(path.c_str());
}

// Open has to check the version before it writes anything. Even registering a client would change
// a byte, which is why the test opens with true.
TEST_F(DebugLog, AreaOfAnotherVersionIsRefusedAndLeftUntouched)
{
    RawArea raw(mName);
    ASSERT_NE(raw.bytes, nullptr);
    // Fills the start of the area with changing bytes, so a stray write there is unlikely to go
    // unnoticed. The version is put in afterwards, because the loop covers offset 4 too.
    for (size_t i = 0; i < 4096; ++i)
        raw.bytes[i] = static_cast<unsigned char>(i * 7);
    raw.put<uint32_t>(4, 109);
    const std::vector<unsigned char> before(raw.bytes, raw.bytes + kObjectBytes);
    EXPECT_EQ(ORVUDebug::Open(true), ORVU_STATUS_FAIL);
    EXPECT_FALSE(ORVUDebug::IsOpen());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), raw.bytes));
}

// A process that sets up an area leaves its process id at offset 36 and the version at 0 until it
// is done. The test builds that state by hand with the id of a process that no longer exists, and
// Open must start over instead of waiting for it.
TEST_F(DebugLog, SetUpLeftUnfinishedByADeadProcessIsTakenOver)
{
    pid_t dead = fork();
    // _exit ends the child at once, without running the parent's exit handlers or any more tests
    // in the copy.
    if (dead == 0)
        _exit(0);
    // The child must be reaped before its id is used: until then it remains as a zombie, and its
    // id still counts as existing.
    ASSERT_EQ(testsupport::waitExit(dead), 0);
    RawArea raw(mName);
    ASSERT_NE(raw.bytes, nullptr);
    raw.put<uint32_t>(36, uint32_t(dead)); // claim of the dead process, version still 0
    raw.put<uint32_t>(1000, 0xDEADBEEF);   // half-written junk
    ASSERT_EQ(ORVUDebug::Open(false), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(raw.get<uint32_t>(4), 110u);
    EXPECT_EQ(raw.get<uint32_t>(36), 0u);
    // Offset 1000 lies in the mask table, which starts at 568 with four bytes per unit: (1000 -
    // 568) / 4 = 108. Junk left there would make unit 108 active.
    EXPECT_EQ(raw.get<uint32_t>(1000), 0u);
    // The mask of unit 1 is back at its default of 2, so the takeover ran the full set-up and did
    // not just clear the area.
    EXPECT_EQ(raw.get<uint32_t>(568 + 4), 2u);
}

// Child side of the multi-process tests; does nothing unless started by them.
TEST(DebugLogChild, Run)
{
    // The share name comes from the parent through the environment. An ordinary run of the whole
    // suite has no such variable and skips here.
    const std::string share = testsupport::envOr("ORVU_DEBUG_CHILD_SHARE");
    if (share.empty())
        GTEST_SKIP() << "runs only as a child of the multi-process tests";
    ASSERT_EQ(ORVUDebug::SetShareName(share), ORVU_STATUS_SUCCESS);
    const std::string mode = testsupport::envOr("ORVU_DEBUG_CHILD_MODE");
    if (mode == "open") {
        ASSERT_EQ(ORVUDebug::Open(true), ORVU_STATUS_SUCCESS);
        // Version 110 directly after Open shows that a process which lost the race to set up the
        // area does not get it half finished.
        ASSERT_EQ(ORVUDebug::Version(), 110u);
        return; // exits without deregistering
    }
    const int process = std::stoi(testsupport::envOr("ORVU_DEBUG_CHILD_INDEX", "0"));
    const int threads = std::stoi(testsupport::envOr("ORVU_DEBUG_CHILD_THREADS", "1"));
    const int messages = std::stoi(testsupport::envOr("ORVU_DEBUG_CHILD_MESSAGES", "1"));
    // Attaches without registering. Messages are stored all the same, because the parent
    // registered itself and activated unit 5 before starting the children.
    ASSERT_EQ(ORVUDebug::Open(false), ORVU_STATUS_SUCCESS);
    std::vector<std::thread> workers;
    // The lambda copies process, t and messages, since t changes while the threads are already
    // running. The three numbers make each text unique over all children.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([=] {
            for (int m = 0; m < messages; ++m)
                ORVUDebug::Report(5, 6, __FILE__, __LINE__, "p%d t%d m%d", process, t, m);
        });
    // The threads must be finished before Close detaches the area they write to, and a std::thread
    // destroyed while still joinable would end the process.
    for (std::thread& worker : workers)
        worker.join();
    ORVUDebug::Close(false);
}

TEST_F(DebugLog, ConcurrentFirstOpenSetsUpTheAreaOnce)
{
    constexpr int kChildren = 6;
    std::vector<pid_t> children;
    // Starts the whole group before waiting for any of them, so that their first Open calls can
    // overlap.
    for (int i = 0; i < kChildren; ++i)
        children.push_back(testsupport::spawnSelf(
            "DebugLogChild.Run", {{"ORVU_DEBUG_CHILD_SHARE", mName}, {"ORVU_DEBUG_CHILD_MODE", "open"}}));
    for (pid_t child : children) {
        ASSERT_GT(child, 0);
        EXPECT_EQ(testsupport::waitExit(child), 0);
    }
    // The parent attaches without registering, so the count shows the children alone: each one
    // registered once and exited without closing, which gives 6. A second set-up of the area would
    // have reset earlier registrations.
    ASSERT_EQ(ORVUDebug::Open(false), ORVU_STATUS_SUCCESS);
    int32_t clients = 0;
    ORVUDebug::GetClientReferenceCount(clients);
    EXPECT_EQ(clients, kChildren);
    const QJsonObject area = readAreaWithPython(mName);
    EXPECT_EQ(area["version"].toInt(), 110);
    EXPECT_EQ(area["reserved"].toInt(), 0);
    EXPECT_EQ(area["masks"].toObject(), QJsonObject({{"1", 2}}));
}

TEST_F(DebugLog, ReportFromManyProcessesAndThreads)
{
    // The total of 4 * 4 * 250 must stay at or below 4096. Beyond that, early messages would be
    // overwritten and the check of each sequence number below would fail.
    constexpr int kProcesses = 4, kThreads = 4, kMessages = 250; // 4,000 fit in the ring
    // Has to come before the children start, because they neither register nor set a mask; without
    // it their messages would not be stored.
    openWithActiveUnit(5);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p)
        children.push_back(testsupport::spawnSelf(
            "DebugLogChild.Run", {{"ORVU_DEBUG_CHILD_SHARE", mName},
                                  {"ORVU_DEBUG_CHILD_MODE", "report"},
                                  {"ORVU_DEBUG_CHILD_INDEX", std::to_string(p)},
                                  {"ORVU_DEBUG_CHILD_THREADS", std::to_string(kThreads)},
                                  {"ORVU_DEBUG_CHILD_MESSAGES", std::to_string(kMessages)}}));
    for (pid_t child : children) {
        ASSERT_GT(child, 0);
        EXPECT_EQ(testsupport::waitExit(child), 0);
    }

    const uint64_t total = kProcesses * kThreads * kMessages;
    uint64_t accepted = 0;
    ORVUDebug::GetMessagesAccepted(accepted);
    EXPECT_EQ(sequence(), total);
    EXPECT_EQ(accepted, total);

    std::set<std::string> texts;
    std::set<uint64_t> pids, tids;
    // Numbers are handed out from 1 without gaps, so each slot up to the total must hold exactly
    // the number asked for. A lost or doubly used number would break this.
    for (uint64_t n = 1; n <= total; ++n) {
        uint64_t stored = 0, pid = 0, tid = 0;
        std::string text;
        ASSERT_EQ(ORVUDebug::GetMessageSequenceNumber(n, stored), ORVU_STATUS_SUCCESS);
        ASSERT_EQ(stored, n);
        ORVUDebug::GetMessageText(n, text);
        ORVUDebug::GetProcessId(n, pid);
        ORVUDebug::GetThreadId(n, tid);
        texts.insert(text);
        pids.insert(pid);
        tids.insert(tid);
    }
    EXPECT_EQ(texts.size(), total); // every message arrived once, none overwrote another
    // The parent posts nothing itself, so only the four children appear.
    EXPECT_EQ(pids.size(), size_t(kProcesses));
    EXPECT_EQ(tids.size(), size_t(kProcesses * kThreads));
    EXPECT_EQ(texts.count("p3 t3 m249"), 1u);
}

// A forked child inherits the open area and any ids the library may have remembered. Its message
// must carry its own ids, not the parent's.
TEST_F(DebugLog, ProcessAndThreadIdsAreFreshAfterFork)
{
    openWithActiveUnit(5);
    // Posted before the fork, so that ids kept from an earlier call, if there are any, would be in
    // place and show up in the child.
    ORVUDebug::Report(5, 6, "f", 1, "parent");
    uint64_t tid = 0;
    std::thread([&] {
        ORVUDebug::Report(5, 6, "f", 2, "thread");
        ORVUDebug::GetThreadId(sequence(), tid);
    }).join();
    // On Linux the main thread's id equals the process id, so a second thread must have a
    // different one. The join above makes tid safe to read here.
    EXPECT_NE(tid, uint64_t(getpid()));
    const pid_t child = fork();
    if (child == 0) {
        ORVUDebug::Report(5, 6, "f", 3, "child");
        _exit(0);
    }
    ASSERT_EQ(testsupport::waitExit(child), 0);
    uint64_t pid = 0;
    // The child wrote into the same shared mapping, so its message follows the parent's two as
    // number 3.
    ASSERT_EQ(sequence(), 3u);
    ORVUDebug::GetProcessId(3, pid);
    ORVUDebug::GetThreadId(3, tid);
    EXPECT_EQ(pid, uint64_t(child));
    EXPECT_EQ(tid, uint64_t(child)); // the child's only thread
    ORVUDebug::GetProcessId(1, pid);
    ORVUDebug::GetThreadId(1, tid);
    EXPECT_EQ(pid, uint64_t(getpid()));
    EXPECT_EQ(tid, uint64_t(getpid()));
}
