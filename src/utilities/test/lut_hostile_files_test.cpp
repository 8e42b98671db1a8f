// Hostile LUT files: truncated, huge declared sizes, non-finite values, wrong
// counts. Each gets its error, and no table is allocated from a size the file
// does not back.
#include "lut_handler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>

#include <vector>

using testsupport::TempDir;

namespace {

// Every line ends in a newline, the last included, so more text can be appended directly; a count
// of 0 gives an empty array.
QByteArray repeat(int count, const QByteArray& line)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += line + '\n';
    return out;
}

// The extension in name picks the reader, and code is the errorCode expected from it.
struct HostileCase
{
    const char* name;
    QByteArray content;
    unsigned int code;
};

} // namespace

TEST(LutHostileFiles, EachGetsItsError)
{
    // Code 3 is the parser error and 4 the size error. truncated.cube declares 33 * 33 * 33 =
    // 35,937 rows and brings 100. 1e400 is beyond the range of a double, so it cannot be read as a
    // finite number. garbage.3dl starts with a zero byte, so its length of 12 is passed
    // explicitly; without it the array would end before the first byte. toolarge.spi3d sits one
    // step above the largest edge, 65.
    const HostileCase cases[] = {
        {"truncated.cube", "LUT_3D_SIZE 33\n" + repeat(100, "0 0 0"), 3},
        {"huge.cube", "LUT_3D_SIZE 2000000000\n" + repeat(8, "0 0 0"), 3},
        {"huge1d.cube", "LUT_1D_SIZE 2147483647\nLUT_3D_SIZE 2\n" + repeat(8, "0 0 0"), 3},
        {"nan.cube", "LUT_3D_SIZE 2\nnan 0 0\n" + repeat(7, "0 0 0"), 3},
        {"inf.cube", "LUT_3D_SIZE 2\n0 -inf 0\n" + repeat(7, "0 0 0"), 3},
        {"overflow.cube", "LUT_3D_SIZE 2\n0 0 1e400\n" + repeat(7, "0 0 0"), 3},
        {"empty.3dl", "", 4},
        // (its lines of two numbers are no triplets)
        {"garbage.3dl", QByteArray("\x00\xff\x01 binary\x7f\n", 12) + repeat(10, "1 2"), 3},
        {"hugemesh.lut", "Mesh 40 16\n" + repeat(8, "0 0 0"), 4},
        {"bigmesh.lut", "Mesh 7 16\n" + repeat(8, "0 0 0"), 4},
        {"shortmesh.lut", "Mesh 6 16\n" + repeat(8, "0 0 0"), 4},
        {"hugevertices.txt", "vertices 1000000\n" + repeat(4097, "0 0 0"), 4},
        {"negativevertices.txt", "vertices -5\n" + repeat(4097, "0 0 0"), 4},
        {"nanmax.txt", "vertices 17\nmax x nan\n" + repeat(4913, "0 0 0"), 3},
        {"nan1d.txt", repeat(1023, "0 0 0") + "nan 0 0\n", 3},
        {"inf.spi1d", "Version 1\nLength 1024\n{\n" + repeat(1023, "0") + "inf\n}\n", 3},
        {"nandomain.spi1d", "Version 1\nFrom 0 nan\nLength 1024\n{\n" + repeat(1024, "0") + "}\n", 3},
        {"hugelength.spi1d", "Version 1\nLength 2000000000\n{\n" + repeat(4, "0"), 4},
        {"huge.spi3d", "SPILUT 1.0\n3 3\n2000000 2000000 2000000\n" + repeat(8, "0 0 0 1 1 1"), 4},
        {"toolarge.spi3d", "SPILUT 1.0\n3 3\n66 66 66\n" + repeat(8, "0 0 0 1 1 1"), 4},
        {"truncated.spi3d", "SPILUT 1.0\n3 3\n65 65 65\n" + repeat(10, "0 0 0 1 1 1"), 3},
        {"negative.spi3d", "SPILUT 1.0\n3 3\n-2 -2 -2\n", 3},
        {"nan.spi3d", "SPILUT 1.0\n3 3\n1 1 1\n0 0 0 nan 0 0\n", 3},
        {"headeronly.spi3d", "SPILUT 1.0\n", 3},
    };
    TempDir dir;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path(QLatin1String(c.name));
        ASSERT_TRUE(testsupport::writeFile(path, c.content));
        // A new handler for each case keeps sizes and codes from an earlier failure out of this
        // one.
        CLUTHandler h;
        EXPECT_FALSE(h.readLUTFile(path));
        EXPECT_EQ(h.errorCode, c.code) << h.getFileErrorString().toStdString();
        EXPECT_LE(h.lut3D.size(), 65 * 65 * 65) << "no table beyond what the file holds";
        // Nothing unsafe follows from a failed read either.
        std::vector<RGBValues<unsigned short>> table3D(65 * 65 * 65);
        RGBValues<short> table1D[4096];
        // Rendering uses whatever edge the failed read left behind, but only up to 65, the most
        // table3D has room for.
        if (h.lut3DSize >= 1 && h.lut3DSize <= 65)
            h.render3DLut(table3D.data(), h.lut3DSize);
        // Where no 1D size was left, a length of 1 still exercises the call.
        h.render1DLut(table1D, h.lut1DSize > 0 ? h.lut1DSize : 1);
    }
}

TEST(LutHostileFiles, MissingFileAndDirectory)
{
    TempDir dir;
    // One name per extension: each reader reports a missing file with the same code 1.
    for (const char* name : {"none.cube", "none.3dl", "none.lut", "none.txt", "none.spi1d", "none.spi3d"}) {
        CLUTHandler h;
        EXPECT_FALSE(h.readLUTFile(dir.path(QLatin1String(name))));
        EXPECT_EQ(h.errorCode, 1u) << name;
        EXPECT_EQ(h.getFileErrorString(), QStringLiteral("File not opened"));
    }
    // A folder with a matching name exists but cannot be opened as a file, so it counts as not
    // opened rather than as a parser error.
    ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("folder.cube"))));
    CLUTHandler h;
    EXPECT_FALSE(h.readLUTFile(dir.path(QStringLiteral("folder.cube"))));
    EXPECT_EQ(h.errorCode, 1u);
}
