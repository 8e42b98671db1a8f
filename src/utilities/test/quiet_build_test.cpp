// The build without debug messages (portad's) behaves the same and logs only
// information-level messages.
#include "lut_handler.h"
#include "shm_handler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

TEST(QuietBuild, StoresAndReadsWithoutDebugMessages)
{
    // Installed before the handler exists, so messages from creating or attaching the segment
    // count as well.
    testsupport::MessageCapture capture;
    TNDynLutShmHandler handler(QStringLiteral("orvu_test_%1_quiet").arg(::getpid()));
    auto luts = std::make_unique<TavoAllLutsContainer>();
    luts->padding[1] = 7;
    ASSERT_TRUE(handler.store(luts.get()));
    ASSERT_TRUE(handler.retrieve(luts.get()));

    testsupport::TempDir dir;
    const QString path = dir.path(QStringLiteral("a.cube"));
    ASSERT_TRUE(testsupport::writeFile(path, "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"));
    CLUTHandler h;
    ASSERT_TRUE(h.readLUTFile(path));
    ASSERT_TRUE(h.resize3DLut(3));
    // Comparing the whole list, not searching it, proves that storing, retrieving, reading and
    // resizing added no further message. A new information-level message in any of these steps
    // must be added here.
    EXPECT_EQ(capture.messages(), QStringList{QStringLiteral(" Not Using OpenColorIO")});
}
