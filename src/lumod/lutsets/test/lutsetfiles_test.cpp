// LUT-set folders, tables and "iosetup.json" as the BBC and NBCU 3D source reads them.
#include "lutset_fixture.h"
#include "lutsetfiles.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lutsets;
using lutsettest::makeFolder;
using lutsettest::writeIoSetup;
using lutsettest::writeTable;

// The padding is a minimum width and not a limit: 7 gives "0007", while 12345 keeps all five
// digits. The result ends in a slash, which the fixture tests below rely on when they append a
// file name to it directly.
TEST(LutSetFolder, EntryPaddedToFourDigitsBelowExtra)
{
    struct Row {
        int entry;
        const char* folder;
    };
    const Row rows[] = {
        {3004, "/data/extra/3004/"}, {2000, "/data/extra/2000/"}, {7, "/data/extra/0007/"}, {12345, "/data/extra/12345/"}};
    for (const Row& row : rows)
        EXPECT_EQ(lutSetFolder(QStringLiteral("/data"), row.entry), QString::fromLatin1(row.folder)) << row.entry;
}

// Both ends of each range are tried from inside and outside, because 2999 and 3000 are neighbours
// that belong to different kinds: Nbc takes 2999 and refuses 3000, Bbc the other way round. A
// bound that is off by one would let one kind read the other's folder.
TEST(LutSetFolder, EachPersonalityHasItsOwnThousand)
{
    struct Row {
        LutSetKind kind;
        int entry;
        bool inRange;
    };
    const Row rows[] = {
        {LutSetKind::Bbc, 2999, false}, {LutSetKind::Bbc, 3000, true}, {LutSetKind::Bbc, 3999, true},
        {LutSetKind::Bbc, 4000, false}, {LutSetKind::Bbc, 2001, false}, {LutSetKind::Nbc, 1999, false},
        {LutSetKind::Nbc, 2000, true}, {LutSetKind::Nbc, 2999, true}, {LutSetKind::Nbc, 3000, false},
        {LutSetKind::Nbc, 0, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(inLutSetRange(row.kind, row.entry), row.inRange) << row.entry;
}

namespace {

class LutSetFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
        // write into a directory that was not created.
        ASSERT_TRUE(dir.isValid());
        table = std::make_unique<Tavo3DLUTContainer>();
        // Marker values for entry 0. The "index" table holds 0 in all three channels there, so 11
        // and 33 still being present after a read shows that nothing was copied over them.
        table->lut[0] = {11, 22, 33};
    }

    // This is the root handed to lutSetFolder and readLutSet, which add the "extra" level
    // themselves: folder(3004) ends in "root/extra/3004/".
    QString extra() const { return dir.path(QStringLiteral("root")); }
    QString folder(int entry) const { return lutSetFolder(extra(), entry); }

    testsupport::TempDir dir;
    std::unique_ptr<Tavo3DLUTContainer> table;
};

} // namespace

// A set that is refused must not disturb the table the caller already has, so the folder, the
// number of tables and the file size all have to be settled before anything is stored in it.
TEST_F(LutSetFiles, FolderAndTableFaultsLeaveTheTableAlone)
{
    struct Row {
        const char* what;
        QStringList tables;  // names in the folder
        int bytes;           // size of each, -1 the real size
        bool makeTheFolder;
        LutSet::Outcome outcome;
        bool tablePathEmpty;
    };
    // The accepted size is 33 * 33 * 33 entries of three 16-bit values, 35937 * 6 = 215622 bytes,
    // so the last three rows miss it by -1, +1 and +2. Two tables in one folder are refused just
    // as none is, and a name counts only if it ends in the table extension.
    const Row rows[] = {
        {"no folder", {}, -1, false, LutSet::NoFolder, true},
        {"empty folder", {}, -1, true, LutSet::CannotOpen, true},
        {"two tables", {"a.bin16b3d", "b.bin16b3d"}, -1, true, LutSet::CannotOpen, true},
        {"other extension only", {"a.bin16b3d.old"}, -1, true, LutSet::CannotOpen, true},
        {"one byte short", {"a.bin16b3d"}, 215621, true, LutSet::WrongSize, false},
        {"one byte long", {"a.bin16b3d"}, 215623, true, LutSet::WrongSize, false},
        {"with padding", {"a.bin16b3d"}, 215624, true, LutSet::WrongSize, false},
    };
    // Raised before use, so the rows take 3001 to 3007. With a folder of its own, no row can count
    // a table left by the row before.
    int entry = 3000;
    for (const Row& row : rows) {
        ++entry;
        // Leaving the folder out in the first row separates NoFolder from CannotOpen, which is the
        // outcome for a folder that exists but does not hold exactly one table.
        if (row.makeTheFolder) {
            ASSERT_TRUE(makeFolder(folder(entry)));
        }
        for (const QString& name : row.tables)
            ASSERT_TRUE(writeTable(folder(entry) + name, QStringLiteral("index"), row.bytes));
        const LutSet set = readLutSet(extra(), entry, *table);
        EXPECT_EQ(set.outcome, row.outcome) << row.what;
        // The folder is reported even when it does not exist, whereas the table path is filled in
        // once a single table has been found, and so also when its size is then wrong.
        EXPECT_EQ(set.folder, folder(entry)) << row.what;
        EXPECT_EQ(set.tablePath.isEmpty(), row.tablePathEmpty) << row.what;
        EXPECT_FALSE(set.hasIoSetup) << row.what;
        EXPECT_EQ(table->lut[0].r, 11) << row.what;
        EXPECT_EQ(table->lut[0].b, 33) << row.what;
    }
}

// The file is found by its extension, whatever its base name. Its entries keep their order in
// memory, where the index is r + 33 * g + 1089 * b.
TEST_F(LutSetFiles, TableIsReadInFileOrderRedFastest)
{
    ASSERT_TRUE(makeFolder(folder(2003)));
    ASSERT_TRUE(writeTable(folder(2003) + QStringLiteral("SDR_PQ.bin16b3d"), QStringLiteral("index")));
    const LutSet set = readLutSet(extra(), 2003, *table);
    ASSERT_EQ(set.outcome, LutSet::Loaded);
    EXPECT_EQ(set.tablePath, folder(2003) + QStringLiteral("SDR_PQ.bin16b3d"));
    // Entry n holds (n, 7n, 13n) modulo 65536.
    EXPECT_EQ(table->lut[0].r, 0);
    EXPECT_EQ(table->lut[1].r, 1);
    EXPECT_EQ(table->lut[1].g, 7);
    EXPECT_EQ(table->lut[1].b, 13);
    EXPECT_EQ(table->lut[33].r, 33); // (r 0, g 1, b 0)
    // The last entry, 33 * 33 * 33 - 1, shows that the read reaches the end. 7 * 35936 = 251552
    // leaves 54944 after three wraps of 65536, and 13 * 35936 = 467168 leaves 8416 after seven.
    EXPECT_EQ(table->lut[35936].r, 35936);
    EXPECT_EQ(table->lut[35936].g, 54944);
    EXPECT_EQ(table->lut[35936].b, 8416);
    // The description is optional: without the file the set still counts as loaded.
    EXPECT_FALSE(set.hasIoSetup);
}

// Each property differs between input and output, so a reader that swapped the two ends, or filled
// both from one, would fail here.
TEST_F(LutSetFiles, IoSetupBesideTheTableDescribesBothEnds)
{
    ASSERT_TRUE(makeFolder(folder(3004)));
    ASSERT_TRUE(writeTable(folder(3004) + QStringLiteral("t.bin16b3d"), QStringLiteral("identity")));
    ASSERT_TRUE(writeIoSetup(folder(3004) + QStringLiteral("iosetup.json"),
                             {QStringLiteral("input colorimetry=BT.709"), QStringLiteral("input rgbRange=SMPTE Narrow"),
                              QStringLiteral("input transfer=SDR"), QStringLiteral("output colorimetry=BT.2020"),
                              QStringLiteral("output rgbRange=SMPTE Full"), QStringLiteral("output transfer=HLG")}));
    const LutSet set = readLutSet(extra(), 3004, *table);
    ASSERT_EQ(set.outcome, LutSet::Loaded);
    ASSERT_TRUE(set.hasIoSetup);
    EXPECT_TRUE(set.ioSetupError.isEmpty());
    EXPECT_EQ(set.ioSetupPath, folder(3004) + QStringLiteral("iosetup.json"));
    // The numbers are the enum values of the generated API types: BT.709 is 2 and BT.2020 is 3,
    // SMPTE Full is 2 and SMPTE Narrow is 3, SDR is 2 and HLG is 3.
    EXPECT_EQ(set.ioSetup.inColorimetry.getValue(), 2);
    EXPECT_EQ(set.ioSetup.inRgbRange.getValue(), 3);
    EXPECT_EQ(set.ioSetup.inTransfer.getValue(), 2);
    EXPECT_EQ(set.ioSetup.outColorimetry.getValue(), 3);
    EXPECT_EQ(set.ioSetup.outRgbRange.getValue(), 2);
    EXPECT_EQ(set.ioSetup.outTransfer.getValue(), 3);
    // Identity: lattice point 32 on every axis is full scale.
    EXPECT_EQ(table->lut[35936].g, 65535);
}

TEST_F(LutSetFiles, IoSetupTextUpToTheFirstNul)
{
    ASSERT_TRUE(makeFolder(folder(2001)));
    ASSERT_TRUE(writeTable(folder(2001) + QStringLiteral("t.bin16b3d"), QStringLiteral("identity")));
    ASSERT_TRUE(writeIoSetup(folder(2001) + QStringLiteral("iosetup.json"),
                             {QStringLiteral("output transfer=PQ"), QStringLiteral("--nul-tail"),
                              QStringLiteral("garbage } {")}));
    const LutSet set = readLutSet(extra(), 2001, *table);
    ASSERT_TRUE(set.hasIoSetup);
    // The trailing text is not valid JSON, so an empty error shows that parsing stopped ahead of
    // it.
    EXPECT_TRUE(set.ioSetupError.isEmpty()) << set.ioSetupError.toStdString();
    EXPECT_EQ(set.ioSetup.outTransfer.getValue(), 4);
    // A member the file does not name stays at 0, the enum's "no value", which is distinct from
    // Auto at 1.
    EXPECT_EQ(set.ioSetup.inTransfer.getValue(), 0);
}

TEST(IoSetupText, MembersAndFaults)
{
    struct Row {
        const char* what;
        QByteArray text;
        int inColorimetry, inRange, inTransfer, outColorimetry, outRange, outTransfer;
        bool error;
    };
    // An unknown string or a value of another type leaves its field at 0 without an error; the
    // error is kept for text that is not a JSON object. Text that breaks off yields nothing at
    // all: its complete BT.2020 member gives 0 and not 3. The explicit length in the last row is
    // needed because QByteArray would otherwise stop at the leading NUL.
    const Row rows[] = {
        {"all six",
         R"({"input colorimetry":"BT.2020","input rgbRange":"SMPTE Full","input transfer":"PQ",)"
         R"("output colorimetry":"BT.709","output rgbRange":"SMPTE Narrow","output transfer":"SDR"})",
         3, 2, 4, 2, 3, 2, false},
        {"Auto is a value", R"({"input colorimetry":"Auto","output transfer":"Auto"})", 1, 0, 0, 0, 0, 1, false},
        {"letter case ignored", R"({"input transfer":"hlg","output rgbRange":"smpte narrow"})", 0, 0, 3, 0, 3, 0, false},
        {"unknown strings", R"({"input colorimetry":"BT.601","output transfer":"Log"})", 0, 0, 0, 0, 0, 0, false},
        {"not strings", R"({"input colorimetry":2,"output transfer":true})", 0, 0, 0, 0, 0, 0, false},
        {"empty object", "{}", 0, 0, 0, 0, 0, 0, false},
        {"bad JSON", R"({"input colorimetry":"BT.2020",)", 0, 0, 0, 0, 0, 0, true},
        {"an array", R"(["BT.2020"])", 0, 0, 0, 0, 0, 0, true},
        {"empty file", "", 0, 0, 0, 0, 0, 0, true},
        {"NUL first", QByteArray("\0{\"input transfer\":\"PQ\"}", 25), 0, 0, 0, 0, 0, 0, true},
    };
    for (const Row& row : rows) {
        // Declared inside the loop so that an error from one row cannot be taken for the next
        // row's.
        QString error;
        const IoSetup io = parseIoSetup(row.text, &error);
        EXPECT_EQ(io.inColorimetry.getValue(), row.inColorimetry) << row.what;
        EXPECT_EQ(io.inRgbRange.getValue(), row.inRange) << row.what;
        EXPECT_EQ(io.inTransfer.getValue(), row.inTransfer) << row.what;
        EXPECT_EQ(io.outColorimetry.getValue(), row.outColorimetry) << row.what;
        EXPECT_EQ(io.outRgbRange.getValue(), row.outRange) << row.what;
        EXPECT_EQ(io.outTransfer.getValue(), row.outTransfer) << row.what;
        EXPECT_EQ(!error.isEmpty(), row.error) << row.what;
    }
}

// applyIoSetup overwrites colorimetry, range and transfer even where the set names no value, so a
// value from an earlier set cannot linger in the description.
TEST(IoSetupText, SetsTheThreeColourFieldsOfEachDescription)
{
    const IoSetup io = parseIoSetup(R"({"input colorimetry":"BT.2020","output transfer":"HLG"})");
    OpenAPI::OAISDI in;
    OpenAPI::OAISDI out;
    OpenAPI::OAIVideoFormat format;
    // Any value other than 0 would do: it only has to be recognisable after the call.
    format.setValue(static_cast<OpenAPI::OAIVideoFormat::eOAIVideoFormat>(5));
    in.setFormat(format);
    applyIoSetup(io, in, out);
    EXPECT_EQ(in.getColorimetry().getValue(), 3);
    EXPECT_TRUE(in.is_rgb_range_Set()); // set, to no value
    EXPECT_EQ(in.getRgbRange().getValue(), 0);
    EXPECT_EQ(in.getFormat().getValue(), 5); // other fields kept
    EXPECT_EQ(out.getTransfer().getValue(), 3);
    EXPECT_EQ(out.getColorimetry().getValue(), 0);
    EXPECT_FALSE(out.is_format_Set());
}

TEST(IoSetupText, ASetsRangeGoesToTheDescriptionsAsItStands)
{
    // "SMPTE Full" (2) is the 64..940 video range in the set as in the descriptions.
    const struct {
        const char* set;
        int description;
    } rows[] = {{"SMPTE Full", 2}, {"SMPTE Narrow", 3}, {"Auto", 1}, {"", 0}};
    for (const auto& row : rows) {
        // One arg() call fills both ends, since QString replaces every occurrence of the same
        // place marker.
        const IoSetup io = parseIoSetup(QStringLiteral(R"({"input rgbRange":"%1","output rgbRange":"%1"})")
                                            .arg(QLatin1String(row.set))
                                            .toUtf8());
        OpenAPI::OAISDI in;
        OpenAPI::OAISDI out;
        applyIoSetup(io, in, out);
        EXPECT_EQ(in.getRgbRange().getValue(), row.description) << row.set;
        EXPECT_EQ(out.getRgbRange().getValue(), row.description) << row.set;
    }
}
