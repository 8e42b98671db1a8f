/*
 * Checks the LUT handler piece by piece: its initial state, how a path picks a reader, the texts
 * for types and errors, the helper functions, bounds of indexed uploads, and the writers. Most
 * tests set the handler's public fields directly and then call one method, so little file parsing
 * is involved. Where a method must leave a field alone, the field is first given a distinctive
 * value and compared afterwards. Files are written into a temporary directory that lasts for one
 * test.
 */
#include "lut_handler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using testsupport::TempDir;

namespace {

// An identity cube with red changing fastest: the second row is pure red and the fifth pure blue.
const QByteArray kCube2 =
    "LUT_3D_SIZE 2\n"
    "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

} // namespace

TEST(LutHandler, NewHandlerIsEmpty)
{
    CLUTHandler h;
    // Together with the next check this separates an empty string from a null one; QString tells
    // the two apart.
    EXPECT_FALSE(h.fileName.isNull());
    EXPECT_TRUE(h.fileName.isEmpty());
    EXPECT_EQ(h.fileType, CLUTHandler::LutFileTypeNone);
    EXPECT_EQ(h.errorCode, 0u);
    EXPECT_EQ(h.lut3DSize, 0);
    EXPECT_EQ(h.lut1DSize, 0);
    EXPECT_TRUE(h.lut3D.isEmpty());
    // The tables hold no entries yet but have room reserved for the largest ones, 65 * 65 * 65 =
    // 274,625 entries in 3D.
    EXPECT_GE(h.lut3D.capacity(), 65 * 65 * 65);
    EXPECT_GE(h.lut1D.capacity(), 4096);
}

TEST(LutHandler, ReaderIsChosenByFirstExtensionInSearchOrder)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        bool read;
        int fileType;
    };
    // The .cube content is valid only for the .cube reader.
    const Case cases[] = {
        {"LUT.CUBE", true, CLUTHandler::LutFileTypeResolveCube},
        {"a.cube.txt", true, CLUTHandler::LutFileTypeResolveCube},
        {"grade.3dl.txt", false, CLUTHandler::LutFileTypeNone}, // read as .3dl: 8 triplets
    };
    // All three files get the same bytes, so a different outcome can only come from the name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path(QLatin1String(c.name));
        ASSERT_TRUE(testsupport::writeFile(path, kCube2));
        CLUTHandler h;
        EXPECT_EQ(h.readLUTFile(path), c.read);
        EXPECT_EQ(h.fileType, c.fileType);
    }
    CLUTHandler grade;
    // Reads the file left by the loop again, because the loop compares only the result and the
    // type, not the error code.
    grade.readLUTFile(dir.path(QStringLiteral("grade.3dl.txt")));
    EXPECT_EQ(grade.errorCode, 4u) << "the .3dl reader ran and found no supported size";

    CLUTHandler unknown;
    unknown.fileType = CLUTHandler::LutFileType3dl;
    // The file is never created, yet the code is 2 and not 1: the extension is judged before any
    // attempt to open the file.
    EXPECT_FALSE(unknown.readLUTFile(dir.path(QStringLiteral("table.csv"))));
    EXPECT_EQ(unknown.errorCode, 2u);
    EXPECT_EQ(unknown.getFileErrorString(), QStringLiteral("Unknown or invalid file type"));
    EXPECT_EQ(unknown.fileType, CLUTHandler::LutFileType3dl) << "left as it was";

    // An empty file is a valid .lut but not a valid .spi3d: the folder's name decides.
    ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("x.lut"))));
    // The path contains both .lut and .spi3d. The whole path is searched, and .lut is tried before
    // .spi3d.
    const QString nested = dir.path(QStringLiteral("x.lut/file.spi3d"));
    ASSERT_TRUE(testsupport::writeFile(nested, QByteArray()));
    CLUTHandler path;
    EXPECT_TRUE(path.readLUTFile(nested));
    EXPECT_EQ(path.fileType, CLUTHandler::LutFileTypeLut);
}

TEST(LutHandler, TypeAndErrorTexts)
{
    CLUTHandler h;
    const std::pair<int, const char*> types[] = {
        {0, "Cube File Type"}, {1, "Cube File Type"}, {2, "3dl File Type"}, {3, "Lut File Type"},
        {4, "Not supported  File type"}, {5, "Txt File Type"}, {6, "Not supported  File type"},
        {7, "Spi1D File Type"}, {8, "Not supported  File type"}, {9, "Color Transform Format File Type"},
        {10, "Academy/ASC Common LUT Format File Type"}, {11, "Not supported  File type"},
        {42, "Not supported  File type"}};
    for (const auto& t : types) {
        h.fileType = static_cast<CLUTHandler::LutFileType>(t.first);
        EXPECT_EQ(h.getFileTypeString(), QLatin1String(t.second)) << t.first;
    }
    const char* errors[] = {"OK", "File not opened", "Unknown or invalid file type", "File parser error",
                            "File size error", "Wrong version", "Not implemented", "Divide by zero",
                            "Unknown Error", "Unknown Error"};
    // The code is also the index into errors, so the order of the texts matters. Codes 8 and 9
    // share the fallback text.
    for (unsigned int code = 0; code < 10; ++code) {
        h.errorCode = code;
        EXPECT_EQ(h.getFileErrorString(), QLatin1String(errors[code])) << code;
    }
}

TEST(LutHandler, FileTypeFromExtension)
{
    // Extensions are given without the dot and match in either case; with the dot, ".cube" falls
    // through to 11 like an unknown one.
    const std::pair<const char*, int> cases[] = {
        {"cube", 0}, {"3dl", 2}, {"LUT", 3}, {"spi1d", 7}, {"spi3d", 6}, {"clf", 10},
        {"CTF", 9},  {"txt", 11}, {".cube", 11}, {"", 11}, {"csp", 11}};
    for (const auto& c : cases) {
        CLUTHandler h;
        h.setFileTypeFromExtension(QLatin1String(c.first));
        EXPECT_EQ(h.fileType, c.second) << c.first;
    }
}

TEST(LutHandler, FreeFunctions)
{
    // Pairs of largest code value and expected depth, placed on both sides of each switch: 511 is
    // still 8 bits and 512 already 10, 2047 and 2048 part 10 from 12, 8191 and 8192 part 12 from
    // 16. Negative input gives -1.
    const std::pair<int, int> depths[] = {{-5, -1},      {0, 8},       {511, 8},     {512, 10},
                                          {1023, 10},    {2047, 10},   {2048, 12},   {4095, 12},
                                          {8191, 12},    {8192, 16},   {16383, 16},  {65535, 16},
                                          {131071, 16},  {200000, 16}, {2147483647, 16}};
    for (const auto& d : depths)
        EXPECT_EQ(GetLikelyLutBitDepth(d.first), d.second) << d.first;

    // Only exact cubes of the supported edges count: 17 * 17 * 17 = 4913 gives 17, while 32769,
    // one more than 32 cubed, gives 0. So does 8, although it is 2 cubed.
    const std::pair<unsigned int, int> edges[] = {{4096, 16},   {4913, 17},   {32768, 32},  {35937, 33},
                                                  {262144, 64}, {274625, 65}, {32769, 0},   {35936, 0},
                                                  {0, 0},       {8, 0}};
    for (const auto& e : edges)
        EXPECT_EQ(get3DLutSizeFromLineCount(e.first), e.second) << e.first;

    EXPECT_TRUE(areSame(0.5, 0.5));
    // This pair and the next bracket the tolerance: 1e-17 counts as equal, 1e-15 does not.
    EXPECT_TRUE(areSame(0.0, 1e-17));
    EXPECT_FALSE(areSame(0.0, 1e-15));
    // A quarter of the way from 1 to 3: 1 + 0.25 * 2 = 1.5.
    EXPECT_DOUBLE_EQ(getInterpolatedValue(1.0, 3.0, 0.25), 1.5);
}

TEST(LutHandler, SingleChannelAndFilterLists)
{
    CLUTHandler h;
    EXPECT_TRUE(h.singleChannel1DLUT()) << "an empty table";
    h.lut1D = {{0.5, 0.5, 0.5}, {0.0, 0.0, 1e-17}};
    EXPECT_TRUE(h.singleChannel1DLUT());
    // One entry whose channels differ by more than the tolerance is enough to end the
    // single-channel verdict.
    h.lut1D.append({0.0, 0.0, 1e-15});
    EXPECT_FALSE(h.singleChannel1DLUT());

    EXPECT_EQ(h.get3DFilterList(), QStringList({".cube", ".3dl", ".txt", ".lut", ".spi3d"}));
    EXPECT_EQ(h.get1DFilterList(), QStringList({".cube", ".txt", ".lut", ".spi1d"}));
}

TEST(LutHandler, UploadByIndexStaysInsideTheTable)
{
    CLUTHandler h;
    // The declared edge and the vector are set separately; here they agree, 2 cubed being 8, so
    // indexes 0 to 7 are valid.
    h.lut3DSize = 2;
    h.lut3D.resize(8);
    h.lut1DSize = 3;
    h.lut1D.resize(3);
    const RGBValues<double> v{0.1, 0.2, 0.3};
    EXPECT_FALSE(h.upload3DLutbyIndex(v, -1));
    EXPECT_FALSE(h.upload3DLutbyIndex(v, 8));
    EXPECT_TRUE(h.upload3DLutbyIndex(v, 7));
    EXPECT_DOUBLE_EQ(h.lut3D[7].g, 0.2);
    EXPECT_FALSE(h.upload1DLutbyIndex(v, 3));
    EXPECT_TRUE(h.upload1DLutbyIndex(v, 2));
    EXPECT_DOUBLE_EQ(h.lut1D[2].b, 0.3);

    // A size larger than the vector holds never lets a write past its end.
    h.lut3DSize = 3;
    // Edge 3 claims 27 entries, so index 20 passes the declared size and is refused only by the
    // vector's real length of 8.
    EXPECT_FALSE(h.upload3DLutbyIndex(v, 20));

    RGBValues<unsigned short> t3[8];
    RGBValues<short> t1[3];
    // Both whole-table uploads return false and must not replace this preset code.
    h.errorCode = 5;
    EXPECT_FALSE(h.upload3DLut(t3, 2));
    EXPECT_FALSE(h.upload1DLut(t1, 3));
    EXPECT_EQ(h.errorCode, 5u);
}

TEST(LutHandler, OnlyCubeIsWritten)
{
    TempDir dir;
    CLUTHandler h;
    using Writer = bool (CLUTHandler::*)(QString);
    const Writer unimplemented[] = {&CLUTHandler::writeFileFormat3dl, &CLUTHandler::writeFileFormatLut,
                                    &CLUTHandler::writeFileFormatTxt, &CLUTHandler::writeFileFormatSpi1d,
                                    &CLUTHandler::writeFileFormatSpi3d};
    for (Writer w : unimplemented) {
        // Reset on each pass, so the 6 checked below comes from this writer and not the one
        // before.
        h.errorCode = 0;
        const QString path = dir.path(QStringLiteral("never"));
        EXPECT_FALSE((h.*w)(path));
        EXPECT_EQ(h.errorCode, 6u);
        EXPECT_FALSE(QFile::exists(path));
    }
    const QString out = dir.path(QStringLiteral("written.3dl"));
    EXPECT_TRUE(h.writeLUTFile(out, CLUTHandler::LutFileType3dl));
    EXPECT_EQ(testsupport::readFile(out), QByteArray("TITLE \"Generated by Orvu Video\"\n"));
}
