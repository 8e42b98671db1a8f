// Opening a device from a specification text: the local forms find the simulated board
// through the device scanner; a bad text is refused with the parser's first message.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "kvx3card.h"

using drivertest::SimBoardFixture;

class OpenByTextTest : public SimBoardFixture
{
};

TEST_F(OpenByTextTest, LocalFormsOpenTheBoard)
{
    for (const char* spec : {"0", "kvx3local://0", "12345678", "kvx3local://12345678", "0X10922400"})
    {
        SCOPED_TRACE(spec);
        CKVX3Card card;
        ASSERT_TRUE(card.Open(std::string(spec))) << allReports();
        EXPECT_TRUE(card.IsOpen());
        EXPECT_FALSE(card.IsRemote());
        EXPECT_EQ(card.GetIndexNumber(), 0);
        EXPECT_EQ(card.GetDeviceID(), KVX3DeviceID(0x10922400));
        EXPECT_TRUE(card.Close());
    }
}

TEST_F(OpenByTextTest, BadOrMissingDevicesAreRefused)
{
    CKVX3Card card;
    EXPECT_FALSE(card.Open(std::string("kvx3local://")));
    EXPECT_EQ(countReports("::OpenRemote: Bad device specification 'kvx3local://': Invalid local device "
                           "specification",
                           ORVU_DebugSeverity_Error),
              1u)
        << allReports();
    // Index 1 has no board.
    EXPECT_FALSE(card.Open(std::string("kvx3local://1")));
    EXPECT_EQ(countReports("::OpenRemote: Failed to open local device 1", ORVU_DebugSeverity_Error), 1u)
        << allReports();
    EXPECT_FALSE(card.Open(std::string("87654321")));
    EXPECT_FALSE(card.IsOpen());
}
