// The files of an AMF library entry as the ACES personality reads them.
#include "amfentry.h"
#include "lutset_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace lutsets;
using testsupport::writeFile;

TEST(AmfEntryFiles, NameOfTheAmfFileInTheFolder)
{
    testsupport::TempDir dir;
    const QString folder = dir.path(QStringLiteral("03/"));
    EXPECT_TRUE(amfFileName(folder).isEmpty()); // no folder

    // Creates "03" as well, since parent folders are made too; the writes below depend on it.
    ASSERT_TRUE(lutsettest::makeFolder(folder + QStringLiteral("sub.amf")));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("binary"), "x"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("info"), "x"));
    EXPECT_TRUE(amfFileName(folder).isEmpty()); // a folder named .amf is not a file

    ASSERT_TRUE(writeFile(folder + QStringLiteral("Show Look.amf"), "<x/>"));
    EXPECT_EQ(amfFileName(folder), QStringLiteral("Show Look.amf"));
}

// The sought text has to stand on one line with matching case; what follows it on the line does
// not matter.
TEST(AmfEntryFiles, DecoderLineOfTheInfoText)
{
    testsupport::TempDir dir;
    struct Row {
        const char* what;
        QByteArray info; // null: no file
        bool wanted;
    };
    const Row rows[] = {
        {"no file", QByteArray(), false},
        {"empty", "", false},
        {"line present",
         "ACES Metadata File (AMF) Type\nClip Identifier A001\nInput ColorSpace ARRI LogC4\nOutput ColorSpace x\n", true},
        {"line with more after it", "Input ColorSpace ARRI LogC4 Wide Gamut 4\n", true},
        {"last line without a line feed", "Clip Identifier A001\nInput ColorSpace ARRI LogC4", true},
        {"other camera", "Input ColorSpace ARRI LogC3 (EI800)\n", false},
        {"letter case differs", "input colorspace arri logc4\n", false},
        {"split over two lines", "Input ColorSpace\nARRI LogC4\n", false},
    };
    int n = 0;
    for (const Row& row : rows) {
        const QString path = dir.path(QStringLiteral("info%1").arg(++n));
        // QByteArray() is null and "" is empty but not null, so the first row leaves the file out
        // and the second writes an empty one.
        if (!row.info.isNull()) {
            ASSERT_TRUE(writeFile(path, row.info));
        }
        // A fresh capture per row, so a message of an earlier row cannot satisfy the check.
        testsupport::MessageCapture log;
        EXPECT_EQ(infoAsksForLogC4Decoder(path), row.wanted) << row.what;
        if (row.wanted) {
            EXPECT_TRUE(log.contains(QStringLiteral("Input ColorSpace ARRI LogC4"))) << row.what;
        }
    }
    EXPECT_FALSE(infoAsksForLogC4Decoder(QString()));
}

TEST(CameraLogDecoder, FixedFileBelowTheExtraFolder)
{
    EXPECT_EQ(cameraLogDecoderPath(QStringLiteral("/opt/x")),
              QStringLiteral("/opt/x/extra/5000/WVO-to-LogC4_v1_1D_1024.cube"));
}

// The three outcomes in turn: no file, a cube without a 1D table, and a proper decoder stretched
// from 1024 to 4096 entries.
TEST(CameraLogDecoder, RendersA1024EntryCubeAt4096Entries)
{
    testsupport::TempDir dir;
    Tavo1DLUTContainer table;
    // A marker that shows whether a refused read touched the caller's table.
    table.lut[7] = {1, 2, 3};

    EXPECT_EQ(renderDecoder(dir.path(QStringLiteral("missing.cube")), table), DecoderRead::Unreadable);
    const QString cube3D = dir.path(QStringLiteral("three.cube"));
    // Size 2 needs 2 x 2 x 2 = 8 rows, so the cube is complete and is refused only for being 3D.
    ASSERT_TRUE(writeFile(cube3D, "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"));
    EXPECT_EQ(renderDecoder(cube3D, table), DecoderRead::No1DTable);
    EXPECT_EQ(table.lut[7].r, 1);

    // The decoder fixture: y = 0.05 + 0.9 x^0.6 at 1024 points.
    const QString decoder = dir.path(QStringLiteral("WVO-to-LogC4_v1_1D_1024.cube"));
    ASSERT_TRUE(lutsettest::writeDecoder(decoder));
    ASSERT_EQ(renderDecoder(decoder, table), DecoderRead::Rendered);
    EXPECT_NEAR(table.lut[0].r, 204.75, 1.0);
    EXPECT_NEAR(table.lut[4095].g, 3890.25, 1.0);
    EXPECT_NEAR(table.lut[2048].b, 2636.6, 2.0); // x = 2048/4095: 4095 (0.05 + 0.9 x^0.6)
    // The curve rises with x, so interpolation between the 1024 points must never step down;
    // ASSERT stops at the first drop.
    for (int i = 1; i < kLut1DHardwareEntries; ++i)
        ASSERT_GE(table.lut[i].r, table.lut[i - 1].r) << i;
}
