// The files of an AMF library entry as the ACES personality reads them.
#include "amfentry.h"
#include "lutset_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace lutsets;
using testsupport::writeFile;

TEST(AmfEntryFolder, EntryPaddedToTwoDigits)
{
    struct Row {
        int entry;
        const char* folder;
    };
    const Row rows[] = {{3, "/lib/library/amf/03/"}, {0, "/lib/library/amf/00/"}, {42, "/lib/library/amf/42/"},
                        {100, "/lib/library/amf/100/"}};
    for (const Row& row : rows)
        EXPECT_EQ(amfEntryFolder(QStringLiteral("/lib"), row.entry), QString::fromLatin1(row.folder)) << row.entry;
}

TEST(AmfEntryFiles, NameOfTheAmfFileInTheFolder)
{
    testsupport::TempDir dir;
    const QString folder = dir.path(QStringLiteral("03/"));
    EXPECT_TRUE(amfFileName(folder).isEmpty()); // no folder

    ASSERT_TRUE(lutsettest::makeFolder(folder + QStringLiteral("sub.amf")));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("binary"), "x"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("info"), "x"));
    EXPECT_TRUE(amfFileName(folder).isEmpty()); // a folder named .amf is not a file

    ASSERT_TRUE(writeFile(folder + QStringLiteral("Show Look.amf"), "<x/>"));
    EXPECT_EQ(amfFileName(folder), QStringLiteral("Show Look.amf"));
}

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
        if (!row.info.isNull()) {
            ASSERT_TRUE(writeFile(path, row.info));
        }
        testsupport::MessageCapture log;
        EXPECT_EQ(infoAsksForLogC4Decoder(path), row.wanted) << row.what;
        if (row.wanted) {
            EXPECT_TRUE(log.contains(QStringLiteral("Input ColorSpace ARRI LogC4"))) << row.what;
        }
    }
    EXPECT_FALSE(infoAsksForLogC4Decoder(QString()));
}
