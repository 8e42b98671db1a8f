// Malformed LUT and matrix files: each is refused with the line and what was expected, where
// OpenColorIO refuses it too; the harmless variants OpenColorIO reads are still taken.
#include "fixture_files.h"
#include "lut_handler.h"
#include "mtx_handler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using fixturefiles::cube2Data;
using fixturefiles::lines;
using testsupport::TempDir;

namespace {

// What OpenColorIO (Debian's 2.1) does with a file: reads it, refuses it, or has no reader for it.
enum class Peer { Reads, Refuses, None };

struct Case
{
    const char* name;
    QByteArray content;
    Peer peer;
    unsigned int code;
    const char* report; // getFileErrorReport()
};

QByteArray replaceLine(QByteArray text, int line, const QByteArray& by)
{
    QList<QByteArray> all = text.split('\n');
    all[line - 1] = by;
    return all.join('\n');
}

// A 17-point .3dl, blue fastest, with integer codes up to maxValue; its shaper line first when
// asked for.
QByteArray threeDl(int maxValue, bool shaper)
{
    QByteArray out;
    auto code = [maxValue](int i) { return QByteArray::number((i * maxValue + 8) / 16); };
    if (shaper) {
        for (int i = 0; i < 17; ++i)
            out += code(i) + (i < 16 ? " " : "\n");
    }
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                out += code(r) + ' ' + code(g) + ' ' + code(b) + '\n';
    return out;
}

// A 17-point .3dl of 12-bit codes with a uniform shaper line and a grade in its table (the
// channels mix), so that a shaper read wrongly shows in the picture.
QByteArray gradedThreeDl()
{
    QByteArray out;
    auto code = [](double u) { return QByteArray::number(static_cast<int>(std::lround(u * 4095))); };
    for (int i = 0; i < 17; ++i)
        out += code(i / 16.0) + (i < 16 ? " " : "\n");
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b) {
                const double ur = r / 16.0, ug = g / 16.0, ub = b / 16.0;
                out += code(0.1 + 0.8 * ur * ur) + ' ' + code((ug + ub) / 2) + ' ' + code(0.9 * std::sqrt(ub * ur))
                    + '\n';
            }
    return out;
}

// The graded .3dl with one point of its shaper line replaced by word.
QByteArray shaperWord(const QByteArray& word)
{
    QByteArray text = gradedThreeDl();
    QList<QByteArray> shaper = text.left(text.indexOf('\n')).split(' ');
    shaper[5] = word;
    return replaceLine(text, 1, shaper.join(' '));
}

// The 17-point .3dl with its shaper line given twice.
QByteArray twoShaperLines()
{
    const QByteArray text = threeDl(1023, true);
    return text.left(text.indexOf('\n') + 1) + text;
}

// The same identity written with real numbers 0..1, as a .cube would hold it.
QByteArray threeDlReals()
{
    QByteArray out;
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                out += QByteArray::number(r / 16.0) + ' ' + QByteArray::number(g / 16.0) + ' '
                    + QByteArray::number(b / 16.0) + '\n';
    return out;
}

QByteArray spi1d()
{
    QByteArray out = "Version 1\nFrom 0.0 1.0\nLength 1024\nComponents 1\n{\n";
    for (int i = 0; i < 1024; ++i)
        out += "  " + QByteArray::number(i / 1023.0) + '\n';
    return out + "}\n";
}

QByteArray spi3d()
{
    QByteArray out = "SPILUT 1.0\n3 3\n5 5 5\n";
    for (int r = 0; r < 5; ++r)
        for (int g = 0; g < 5; ++g)
            for (int b = 0; b < 5; ++b)
                out += QByteArray::number(r) + ' ' + QByteArray::number(g) + ' ' + QByteArray::number(b) + ' '
                    + QByteArray::number(r / 4.0) + ' ' + QByteArray::number(g / 4.0) + ' '
                    + QByteArray::number(b / 4.0) + '\n';
    return out;
}

// A 3D .txt table (more than 4,096 lines) of 17 points a side.
QByteArray txt3D(const QByteArray& maxLine)
{
    return "vertices 17\n" + maxLine + "\n" + lines(4913, "4095 0 4095");
}

QByteArray cube2() { return "LUT_3D_SIZE 2\n" + cube2Data(); }

// A 1D .cube of two entries with a gain in it.
QByteArray cube1D2() { return "LUT_1D_SIZE 2\n0 0 0\n0.5 0.75 1\n"; }

// Line ends of carriage returns alone.
QByteArray crOnly(QByteArray text) { return text.replace('\n', '\r'); }

// The text in UTF-16: little-endian with its byte-order mark, as editors on other systems save
// it, or big-endian without one.
QByteArray utf16(const QByteArray& text, bool littleEndianWithMark = true)
{
    QByteArray out = littleEndianWithMark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (char c : text) {
        const char pair[2] = {littleEndianWithMark ? c : '\0', littleEndianWithMark ? '\0' : c};
        out.append(pair, 2);
    }
    return out;
}

// Writes each case's content into a file of its name in dir and hands case and path to check.
template <typename Cases, typename Check>
void forEachFile(const TempDir& dir, const Cases& cases, Check check)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path(QLatin1String(c.name));
        ASSERT_TRUE(testsupport::writeFile(path, c.content));
        check(c, path);
    }
}

// Whether OpenColorIO loads each file: "ok" or "refused".
QList<QByteArray> peerVerdicts(const QStringList& paths)
{
    const auto r = testsupport::runPython(QStringLiteral("ocio_loads.py"), paths);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QList<QByteArray> verdicts = r.out.split('\n');
    verdicts.removeAll(QByteArray());
    return verdicts;
}

} // namespace

TEST(LutRefusals, MalformedFilesAreRefusedWithTheLineAndTheReason)
{
    const Case cases[] = {
        {"word.cube", replaceLine(cube2(), 3, "0.5 abc 0.5"), Peer::Refuses, 3,
         "File parser error: line 3: 'abc' is not a number"},
        // OpenColorIO reads a number up to the NUL; a NUL inside a value is a corrupt download.
        {"nul.cube", replaceLine(cube2(), 3, QByteArray("0.5\0 0 0", 8)), Peer::Reads, 3,
         "File parser error: line 3: '0.5\\x00' is not a number"},
        // OpenColorIO 2.3 refuses the mix (2.1 takes it); which range applies is anyone's guess.
        {"mix.cube", "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_INPUT_RANGE 0 1\n" + cube2(), Peer::Reads, 3,
         "File parser error: line 3: DOMAIN_MIN/DOMAIN_MAX (line 1) and an input range (line 3) cannot both be "
         "given"},
        {"word.3dl", replaceLine(threeDl(1023, true), 3, "0 abc 0"), Peer::Refuses, 3,
         "File parser error: line 3: 'abc' is not a number (.3dl values are integer codes)"},
        {"nul.3dl", replaceLine(threeDl(1023, true), 3, QByteArray("0 12\0 0", 7)), Peer::Refuses, 3,
         "File parser error: line 3: '12\\x00' is not a number (.3dl values are integer codes)"},
        {"reals.3dl", threeDlReals(), Peer::Refuses, 3,
         "File parser error: line 2: '0.0625' is not a whole number (.3dl values are integer codes)"},
        {"small.3dl", threeDl(100, false), Peer::Refuses, 3,
         "File parser error: the largest value is 100; .3dl codes of 8 to 16 bits reach 128 or more"},
        // Scaled by its own largest, a shaper line of zeros would take every input to the
        // table's first point: a black picture.
        {"zeroshaper.3dl", replaceLine(threeDl(1023, true), 1, lines(17, "0").replace('\n', ' ').trimmed()),
         Peer::Refuses, 3,
         "File parser error: line 1: the shaper line's largest value is 0; .3dl codes of 8 to 16 bits reach 128 or "
         "more"},
        // A line of numbers that is no triplet is named where it stands, not counted out.
        {"minus.3dl", replaceLine(threeDl(1023, true), 201, "-1 0 0"), Peer::Reads, 3,
         "File parser error: line 201: '-1 0 0' is not a triplet of codes (whole numbers 0 or more, in digits "
         "alone)"},
        {"pair.3dl", replaceLine(threeDl(1023, true), 201, "0 0"), Peer::Refuses, 3,
         "File parser error: line 201: '0 0' has 2 values; a triplet has 3 (red, green and blue codes)"},
        // A line of more than three numbers is the shaper line only ahead of the triplets, once.
        {"four.3dl", replaceLine(threeDl(1023, true), 201, "1 2 3 4"), Peer::Refuses, 3,
         "File parser error: line 201: '1 2 3 4' has 4 values; a triplet has 3 (red, green and blue codes)"},
        {"four-noshaper.3dl", replaceLine(threeDl(1023, false), 200, "1 2 3 4"), Peer::Refuses, 3,
         "File parser error: line 200: '1 2 3 4' has 4 values; a triplet has 3 (red, green and blue codes)"},
        {"twoshapers.3dl", twoShaperLines(), Peer::Refuses, 3,
         "File parser error: line 2: a second shaper line (the first is line 1); a .3dl file has one"},
        // A range's end that is no finite number is named on its own line, as written.
        {"inf.cube", "# by hand\nDOMAIN_MIN -inf -inf -inf\nDOMAIN_MAX 1 1 1\n" + cube2(), Peer::Reads, 3,
         "File parser error: line 2: '-inf' is not a finite number"},
        {"nan.cube", "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 nan 1\n" + cube2(), Peer::Reads, 3,
         "File parser error: line 2: 'nan' is not a finite number"},
        {"huge.cube", "# by hand\nLUT_3D_INPUT_RANGE 0 1e999\n" + cube2(), Peer::Reads, 3,
         "File parser error: line 2: '1e999' is not a finite number"},
        // A size of 0 declares no table: data lines after it are named with it.
        {"zero.cube", "LUT_1D_SIZE 0\n0 0 0\n1 1 1\n", Peer::Refuses, 3,
         "File parser error: line 1: LUT_1D_SIZE 0 declares no table, yet line 2 is a data line (a table has 2 "
         "points or more)"},
        {"zero3d.cube", "# by hand\nLUT_3D_SIZE 0\n" + cube2Data(), Peer::Refuses, 3,
         "File parser error: line 2: LUT_3D_SIZE 0 declares no table, yet line 3 is a data line (a table has 2 "
         "points or more)"},
        // OpenColorIO takes sizes after the data; read first, they bound what the file costs.
        {"nosize.cube", "# by hand\n" + cube2Data() + "LUT_3D_SIZE 2\n", Peer::Reads, 3,
         "File parser error: line 2: a data line before LUT_1D_SIZE or LUT_3D_SIZE"},
        // OpenColorIO takes it and divides by nothing.
        {"range.cube", "# by hand\nLUT_3D_INPUT_RANGE 0.5 0.5\n" + cube2(), Peer::Reads, 3,
         "File parser error: line 2: the input range's ends must be finite and differ in every component"},
        {"five.spi3d", replaceLine(spi3d(), 11, "0 1 2 0.5 0.5"), Peer::Refuses, 3,
         "File parser error: 124 grid entries, a grid of 5 points a side has 125 (the grid point 0 1 2 is not "
         "given); line 11 has 5 fields, a grid entry has 6"},
        {"word.spi1d", replaceLine(spi1d(), 8, "abc"), Peer::Refuses, 3,
         "File parser error: line 8: 'abc' is not a number"},
        {"nul.spi1d", replaceLine(spi1d(), 8, QByteArray("0.5\0", 4)), Peer::Reads, 3,
         "File parser error: line 8: '0.5\\x00' is not a number"},
        {"word.spi3d", replaceLine(spi3d(), 11, "0 1 2 0.5 abc 0.5"), Peer::Refuses, 3,
         "File parser error: line 11: 'abc' is not a number"},
        {"outside.spi3d", replaceLine(spi3d(), 11, "9 9 9 0.5 0.5 0.5"), Peer::Refuses, 3,
         "File parser error: line 11: the grid point 9 9 9 lies outside the 5-point grid"},
        // One grid point given twice leaves another one out: the line count alone matches.
        {"twice.spi3d", replaceLine(spi3d(), 11, "0 0 0 0.5 0.5 0.5"), Peer::Refuses, 3,
         "File parser error: line 11: the grid point 0 0 0 is given twice (first on line 4)"},
        // OpenColorIO takes a word in a shaper line; read as 0 it would bend the grade.
        {"abc.3dl", shaperWord("abc"), Peer::Reads, 3,
         "File parser error: line 1: 'abc' is not a number (.3dl values are integer codes)"},
        {"nan.3dl", shaperWord("nan"), Peer::Reads, 3,
         "File parser error: line 1: 'nan' is not a whole number (.3dl values are integer codes)"},
        {"exponent.3dl", shaperWord("3.2e2"), Peer::Reads, 3,
         "File parser error: line 1: '3.2e2' is not a whole number (.3dl values are integer codes)"},
        {"suffix.3dl", shaperWord("320x"), Peer::Reads, 3,
         "File parser error: line 1: '320x' is not a number (.3dl values are integer codes)"},
        // One entry turns every input into one value.
        {"one.cube", "LUT_1D_SIZE 1\n0.5 0.5 0.5\n", Peer::Refuses, 3,
         "File parser error: LUT_1D_SIZE 1 has no interpolation range (2 points or more)"},
        // Text that is not lines of UTF-8 or ASCII: each reader would have found something else wrong.
        {"utf16.cube", utf16(cube2()), Peer::Refuses, 3,
         "File parser error: the file is UTF-16 text; it must be text in UTF-8 or ASCII"},
        {"utf16.3dl", utf16(gradedThreeDl()), Peer::Refuses, 3,
         "File parser error: the file is UTF-16 text; it must be text in UTF-8 or ASCII"},
        {"utf16be.spi3d", utf16(spi3d(), false), Peer::Refuses, 3,
         "File parser error: the file is UTF-16 text; it must be text in UTF-8 or ASCII"},
        {"cr.cube", crOnly(cube2()), Peer::Refuses, 3,
         "File parser error: the lines end in a carriage return alone; they must end in a line feed (LF or CR LF)"},
        // OpenColorIO reads the whole file as one shaper line and makes a table of nothing.
        {"cr.3dl", crOnly(gradedThreeDl()), Peer::Reads, 3,
         "File parser error: the lines end in a carriage return alone; they must end in a line feed (LF or CR LF)"},
        {"cr.spi3d", crOnly(spi3d()), Peer::Refuses, 3,
         "File parser error: the lines end in a carriage return alone; they must end in a line feed (LF or CR LF)"},
        {"cr.spi1d", crOnly(spi1d()), Peer::Refuses, 3,
         "File parser error: the lines end in a carriage return alone; they must end in a line feed (LF or CR LF)"},
        // A count that makes no table is named where it shows: the last triplet, or the first
        // one past the nearest table size.
        {"short.3dl", gradedThreeDl().chopped(1).left(gradedThreeDl().chopped(1).lastIndexOf('\n') + 1),
         Peer::Refuses, 4, "File size error: line 4913: the triplets end at 4912; a table of 17 points a side takes "
                           "4913 (1 missing)"},
        {"long.3dl", gradedThreeDl() + "0 0 0\n", Peer::Refuses, 4,
         "File size error: line 4915: triplet 4914 is one more than a table of 17 points a side takes (4913); the "
         "file has 4914"},
        {"negative.spi3d", replaceLine(spi3d(), 3, "-2 -2 -2"), Peer::Refuses, 3,
         "File parser error: line 3: the grid size -2 -2 -2 is negative; it gives the points a side"},
        {"inside.spi1d", QByteArray(spi1d()).replace("Length 1024\n", "").replace("{\n", "{\nLength 1024\n"),
         Peer::Refuses, 4,
         "File size error: line 4: '{' opens the entries before a Length line (1024 or 4096) has given their number"},
        {"maxfields.txt", txt3D("max 4095"), Peer::None, 3, "File parser error: line 2: 'max' takes 3 fields, found 2"},
        {"word.txt", replaceLine(txt3D("max 0 4095"), 5, "4095 abc 0"), Peer::None, 3,
         "File parser error: line 5: 'abc' is not a number"},
        {"word.lut", "3DMESH\nMesh 1 12\n0 2048 4095\n" + lines(7, "0 0 0") + "0 0 O\n", Peer::None, 3,
         "File parser error: line 11: 'O' is not a number"},
    };
    TempDir dir;
    QStringList peerFiles;
    QList<Peer> expected;
    forEachFile(dir, cases, [&](const Case& c, const QString& path) {
        CLUTHandler h;
        EXPECT_FALSE(h.readLUTFile(path));
        EXPECT_EQ(h.errorCode, c.code);
        EXPECT_EQ(h.fileType, CLUTHandler::LutFileTypeNone);
        EXPECT_EQ(h.getFileErrorReport().toStdString(), c.report);
        if (c.peer != Peer::None) {
            peerFiles << path;
            expected << c.peer;
        }
    });
    const QList<QByteArray> verdicts = peerVerdicts(peerFiles);
    ASSERT_EQ(verdicts.size(), peerFiles.size());
    for (int i = 0; i < verdicts.size(); ++i)
        EXPECT_EQ(verdicts[i], expected[i] == Peer::Reads ? "ok" : "refused") << peerFiles[i].toStdString();
}

TEST(LutRefusals, HarmlessVariantsAreTakenAsThePlainFile)
{
    struct Variant
    {
        const char* plain;
        const char* name;
        QByteArray content;
        bool peerReads;
    };
    const QByteArray plain3dl = threeDl(1023, true);
    const QByteArray crlf3dl = QByteArray(plain3dl).replace("\n", "\r\n");
    const Variant variants[] = {
        // OpenColorIO 2.1 does not skip a byte-order mark in a .cube; editors on other systems write one.
        {"plain.cube", "bom.cube", "\xEF\xBB\xBF" + cube2(), false},
        {"plain.cube", "notes.cube", "# made by hand\n\nTITLE \"t\"\n\n" + cube2().replace("\n0 1 0\n", "\n\n# half\n0 1 0\n"),
         true},
        {"plain.cube", "crlf.cube", QByteArray(cube2()).replace("\n", "\r\n"), true},
        {"plain.cube", "twice.cube", "LUT_3D_SIZE 2\n" + cube2(), true},
        // A 1D size of 0 beside a 3D table: no 1D table.
        {"plain.cube", "zero1d.cube", "LUT_1D_SIZE 0\n" + cube2(), true},
        {"plain.3dl", "crlf.3dl", "# baked\r\n\r\n" + crlf3dl, true},
        {"plain.3dl", "bom.3dl", "\xEF\xBB\xBF" + plain3dl, true},
        {"plain.spi3d", "crlf.spi3d", QByteArray(spi3d()).replace("\n", "\r\n"), true},
    };
    TempDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.path(QStringLiteral("plain.cube")), cube2()));
    ASSERT_TRUE(testsupport::writeFile(dir.path(QStringLiteral("plain.3dl")), plain3dl));
    ASSERT_TRUE(testsupport::writeFile(dir.path(QStringLiteral("plain.spi3d")), spi3d()));
    QStringList paths;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const QString path = dir.path(QLatin1String(v.name));
        ASSERT_TRUE(testsupport::writeFile(path, v.content));
        paths << path;
        CLUTHandler plain, variant;
        ASSERT_TRUE(plain.readLUTFile(dir.path(QLatin1String(v.plain))));
        ASSERT_TRUE(variant.readLUTFile(path)) << variant.getFileErrorReport().toStdString();
        ASSERT_EQ(variant.lut3DSize, plain.lut3DSize);
        ASSERT_EQ(variant.lut3D.size(), plain.lut3D.size());
        for (int i = 0; i < plain.lut3D.size(); ++i) {
            const RGBValues<double>& a = variant.lut3D[i];
            const RGBValues<double>& b = plain.lut3D[i];
            ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "entry " << i;
        }
    }
    const QList<QByteArray> verdicts = peerVerdicts(paths);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (int i = 0; i < verdicts.size(); ++i)
        EXPECT_EQ(verdicts[i], variants[i].peerReads ? "ok" : "refused") << variants[i].name;
}

// The whole files the refusals above were made from are taken, and give what OpenColorIO gives.
TEST(LutRefusals, WholeVersionsOfRefusedFilesGiveOpenColorIOsTables)
{
    const struct
    {
        const char* name;
        QByteArray content;
        bool threeD;
    } cases[] = {
        {"graded.3dl", gradedThreeDl(), true},
        {"whole.spi3d", spi3d(), true},
        {"two.cube", cube1D2(), false},
    };
    TempDir dir;
    forEachFile(dir, cases, [](const auto& c, const QString& path) {
        const auto r = testsupport::runPython(
            QStringLiteral("ocio_reference.py"),
            {QLatin1String(c.threeD ? "apply" : "apply1d"), path, QLatin1String(c.threeD ? "33" : "4096")});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        CLUTHandler h;
        ASSERT_TRUE(h.readLUTFile(path)) << h.getFileErrorReport().toStdString();
        testsupport::expectHardwareTable(h, c.threeD, testsupport::parseTriples(r.out));
    });
}

TEST(LutRefusals, SizeAndKindErrorsSayWhatWasExpected)
{
    const struct
    {
        const char* name;
        QByteArray content;
        const char* report;
    } cases[] = {
        {"short.cube", "LUT_3D_SIZE 2\n" + lines(7, "0 0 0"), "File parser error: LUT_3D_SIZE 2 declares 8 data lines, "
                                                               "the file has 7"},
        {"both.cube", "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n" + lines(9, "0 0 0"),
         "File parser error: LUT_1D_SIZE 2 and LUT_3D_SIZE 2 declare 10 data lines, the file has 9"},
        {"size.cube", "LUT_3D_SIZE 33 x\n", "File parser error: line 1: LUT_3D_SIZE takes one number, found 2"},
        {"count.3dl", lines(100, "0 512 1023"), "File size error: line 100: the triplets end at 100; a table of 16 "
                                                "points a side takes 4096 (3996 missing)"},
        {"empty.3dl", "# nothing\n", "File size error: line 1: the file ends without a triplet (three integer "
                                       "codes)"},
        {"depth.lut", "Mesh 1 11\n" + lines(8, "0 0 0"), "Divide by zero: line 1: the output bit depth 11 is not 10, "
                                                         "12 or 16"},
        {"length.spi1d", "Version 1\nLength 2048\n{\n", "File size error: line 2: Length 2048: a 1D table has 1024 "
                                                        "or 4096 entries"},
        {"nolength.spi1d", "Version 1\nFrom 0.0 1.0\n", "File size error: line 2: the file ends without a Length "
                                                          "line (1024 or 4096)"},
        {"version.spi1d", "Version 2\nLength 1024\n{\n", "Wrong version: line 1: version 2, only 1 is read"},
        {"few.spi3d", "SPILUT 1.0\n3 3\n2 2 2\n0 0 0 0 0 0\n1 0 0 1 0 0\n0 1 0 0 1 0\n0 0 1 0 0 1\n1 0 1 1 0 1\n"
                      "0 1 1 0 1 1\n1 1 1 1 1 1\n",
         "File parser error: 7 grid entries, a grid of 2 points a side has 8 (the grid point 1 1 0 is not given)"},
        // A data line gone wrong is named, not only counted.
        {"pair.cube", "by hand\n" + replaceLine(cube2(), 4, "0 1"),
         "File parser error: LUT_3D_SIZE 2 declares 8 data lines, the file has 7; line 5 has 2 fields, a data line "
         "has 3"},
        {"table.csv", "0 0 0\n", "Unknown or invalid file type: the name has none of the extensions .cube .3dl .lut "
                                 ".txt .spi1d .spi3d"},
    };
    TempDir dir;
    forEachFile(dir, cases, [](const auto& c, const QString& path) {
        CLUTHandler h;
        EXPECT_FALSE(h.readLUTFile(path));
        EXPECT_EQ(h.getFileErrorReport().toStdString(), c.report);
        EXPECT_EQ(h.getFileErrorString(), h.getFileErrorReport().section(QLatin1Char(':'), 0, 0))
            << "the code's own text comes first";
    });
}

TEST(LutRefusals, MatrixFilesSayWhatIsWrong)
{
    const struct
    {
        const char* name;
        QByteArray content;
        const char* detail;
    } cases[] = {
        {"word.spimtx", "1 0 0 0\n0 one 0 0\n0 0 1 0\n", "line 2: 'one' is not a number"},
        {"count.spimtx", "1 0 0 0\n0 1 0 0\n0 0 1\n", "11 numbers, a .spimtx file has 12 (three lines of four)"},
        {"lines.spimtx", "1 0 0 0\n0 1 0 0\n0 0 1 0\n\n", "line 4: a .spimtx file has three lines of four numbers"},
        {"row.orvumtx", "3X3_SIZE 3\n1 0 0\n0 1\n0 0 1\n", "line 3: matrix row 2: 3 numbers expected, found 2 fields"},
        {"offset.orvumtx", "PRE_OFFSET\n0 x 0\n", "line 2: the offsets: 'x' is not a number"},
        {"size.orvumtx", "3X3_SIZE 4\n", "line 1: 3X3_SIZE takes the size 3"},
        {"empty.orvumtx", "# nothing\n", "no PRE_OFFSET, POST_OFFSET or 3X3_SIZE block"},
        {"utf16.spimtx", utf16("1 0 0 0\n0 1 0 0\n0 0 1 0\n"), "the file is UTF-16 text; it must be text in UTF-8 or ASCII"},
        // A .spimtx of such lines is one line of twelve numbers; the product's format needs its lines.
        {"cr.orvumtx", "3X3_SIZE 3\r1 0 0\r0 1 0\r0 0 1\r", "the lines end in a carriage return alone; they must "
                                                           "end in a line feed (LF or CR LF)"},
        // What the matrix stage's converter cannot hold, as the live matrix path refuses it.
        {"huge.spimtx", "1 0 0 0\n0 1e300 0 0\n0 0 -1e300 0\n",
         "line 2: the coefficient 1e+300 is beyond what the converter holds (-128 up to, not including, 128)"},
        {"edge.spimtx", "1 0 0 0\n0 1 0 0\n0 0 128 0\n",
         "line 3: the coefficient 128 is beyond what the converter holds (-128 up to, not including, 128)"},
        {"offset.spimtx", "1 0 0 0\n0 1 0 65535\n0 0 1 1e12\n",
         "line 3: the offset 1e+12 (6.24857e+10 12-bit codes) is beyond what the converter holds (-4096 up to, not "
         "including, 4096 codes)"},
        {"row.orvumtx", "3X3_SIZE 3\n1 0 0\n0 -128.5 0\n0 0 1\n",
         "line 3: the coefficient -128.5 is beyond what the converter holds (-128 up to, not including, 128)"},
        // Just past a bound: shown with the digits that tell it from the bound.
        {"below.spimtx", "1 0 0 0\n0 1 0 0\n0 0 -128.000001 0\n",
         "line 3: the coefficient -128.000001 is beyond what the converter holds (-128 up to, not including, 128)"},
        {"below.orvumtx", "3X3_SIZE 3\n1 0 0\n0 -128.000001 0\n0 0 1\n",
         "line 3: the coefficient -128.000001 is beyond what the converter holds (-128 up to, not including, 128)"},
        {"above.orvumtx", "3X3_SIZE 3\n1 0 0\n0 1 0\n0 0 128.0000000001\n",
         "line 4: the coefficient 128.0000000001 is beyond what the converter holds (-128 up to, not including, 128)"},
        {"past.orvumtx", "PRE_OFFSET\n0 4096.0000001 0\n",
         "line 2: the offset 4096.0000001 (4096.0000001 12-bit codes) is beyond what the converter holds (-4096 up "
         "to, not including, 4096 codes)"},
        {"near.spimtx", "1 0 0 0\n0 1 0 65551.004\n0 0 1 0\n",
         "line 2: the offset 65551.004 (4096.00002 12-bit codes) is beyond what the converter holds (-4096 up to, "
         "not including, 4096 codes)"},
        {"low.orvumtx", "POST_OFFSET\n0 0 -4096.125\n",
         "line 2: the offset -4096.125 (-4096.125 12-bit codes) is beyond what the converter holds (-4096 up to, not "
         "including, 4096 codes)"},
        {"offset.orvumtx", "POST_OFFSET\n0 4096 0\n",
         "line 2: the offset 4096 (4096 12-bit codes) is beyond what the converter holds (-4096 up to, not including, "
         "4096 codes)"},
    };
    TempDir dir;
    forEachFile(dir, cases, [](const auto& c, const QString& path) {
        CMtxHandler m;
        EXPECT_FALSE(m.readMTXFile(path));
        EXPECT_EQ(m.errorDetail.toStdString(), c.detail);
    });
    // The converter's edges themselves are taken.
    const struct
    {
        const char* name;
        QByteArray content;
    } edges[] = {
        {"edges.spimtx", "-128 0 0 -65535\n0 127.99 0 0\n0 0 1 65535\n"},
        {"edges.orvumtx", "PRE_OFFSET\n-4096 0 4095.875\n3X3_SIZE 3\n-128 0 0\n0 127.99 0\n0 0 1\n"},
    };
    forEachFile(dir, edges, [](const auto&, const QString& path) {
        CMtxHandler m;
        EXPECT_TRUE(m.readMTXFile(path)) << m.errorDetail.toStdString();
    });
}
