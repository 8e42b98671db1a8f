// Bitfile catalogue over a generated folder: what is catalogued, which stream is served.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "bitfilegen.h"
#include "driver_fixture.h"
#include "kvx3bitfilemanager.h"

using bitfilegen::spec;

namespace {

// Bitfiles must hold at least 512 bytes; the body lengths differ by the small number.
constexpr int kBodyBase = 1000;

// A bitfile spec with the UserID packed from its four identifiers and the given flag text;
// its body length tells the files apart.
std::string catalogueSpec(const std::string& path, uint32_t design, uint32_t designVersion, uint32_t bitfile,
                          uint32_t version, const std::string& flags, int body)
{
    char userID[16];
    std::snprintf(userID, sizeof(userID), "0x%02X%02X%02X%02X", design, designVersion, bitfile, version);
    const std::string text = "tavo_ve_cfg1;UserID=" + std::string(userID) + flags;
    return spec(path, "\"design\": " + bitfilegen::quoted(text) + ", \"body\": " + std::to_string(kBodyBase + body));
}

class BitfileManagerTest : public drivertest::DebugRingTest
{
protected:
    void SetUp() override
    {
        DebugRingTest::SetUp();
        ORVUDebug::SetDestination(ORVU_DebugUnit_Firmware, 1);
    }

    // Body length of the stream served, -1 when none (8 sync bytes come first).
    int served(uint32_t version, uint32_t flags, uint32_t design = 3, uint32_t designVersion = 1, uint32_t bitfile = 17)
    {
        KVX3Buffer out;
        if (!mManager.GetBitStream(out, design, designVersion, bitfile, version, flags))
            return -1;
        return int(out.GetByteCount()) - 8 - kBodyBase;
    }

    bitfilegen::TempDir mDir;
    CKVX3BitfileManager mManager;
};

}  // namespace

TEST_F(BitfileManagerTest, CataloguesAFolderAndSelectsStreams)
{
    ASSERT_TRUE(bitfilegen::generate({
        catalogueSpec(mDir.file("a_v3.bit"), 3, 1, 17, 3, ";PARTIAL=TRUE", 103),
        catalogueSpec(mDir.file("b_v5.bit"), 3, 1, 17, 5, ";PARTIAL=TRUE", 105),
        catalogueSpec(mDir.file("c_v5_again.bit"), 3, 1, 17, 5, ";PARTIAL=TRUE", 205),
        catalogueSpec(mDir.file("d_clear.BIT"), 3, 1, 17, 9, ";CLEAR=TRUE", 109),
        catalogueSpec(mDir.file("e_tandem.bit"), 3, 1, 17, 7, ";TANDEM=TRUE;PARTIAL=TRUE", 107),
        catalogueSpec(mDir.file("f_noflags.bit"), 3, 1, 17, 1, "", 101),
        catalogueSpec(mDir.file("g_design0.bit"), 0, 1, 17, 1, ";PARTIAL=TRUE", 101),
        catalogueSpec(mDir.file("h_design255.bit"), 255, 1, 17, 1, ";PARTIAL=TRUE", 101),
        catalogueSpec(mDir.file("i_max.bit"), 3, 254, 254, 254, ";PARTIAL=TRUE", 254),
        catalogueSpec(mDir.file("j_version255.bit"), 3, 1, 17, 255, ";PARTIAL=TRUE", 101),
        catalogueSpec(mDir.file("k_unknownpair.bit"), 3, 1, 25, 1, ";PARTIAL=TRUE", 101),
        catalogueSpec(mDir.file("not_a_bitfile.txt"), 3, 1, 17, 1, ";PARTIAL=TRUE", 101),
    }));
    ASSERT_TRUE(mManager.AddDirectory(mDir.path()));
    // a, b, c, d (capital extension), e, i and k (an unknown pair is all ones, not zero).
    ASSERT_EQ(mManager.GetNumBitfiles(), 7u) << allReports();
    const KVX3BitfileInfoList& list = mManager.GetBitfileInfoList();
    EXPECT_EQ(list[3].bitfilePath, mDir.file("d_clear.BIT"));
    EXPECT_EQ(list[3].bitfileFlags, 4u);
    EXPECT_EQ(list[4].bitfileFlags, 1u);
    EXPECT_EQ(list[0].deviceID, DEVICE_ID_TAVO_VE1);
    EXPECT_EQ(list[0].designName, "tavo_ve_cfg1");
    EXPECT_EQ(countReports("AddDirectory: 7 bitfile(s) added from directory '" + mDir.path() + "'"), 1u);
    EXPECT_EQ(countReports("AddFile: No flags set for bitfile '" + mDir.file("f_noflags.bit") + "'"), 1u);
    EXPECT_EQ(countReports("AddFile: Invalid design ID 0x00000000 for bitfile"), 1u);
    EXPECT_EQ(countReports("AddFile: Invalid design ID 0x000000FF for bitfile"), 1u);
    EXPECT_EQ(countReports("AddFile: Invalid bitfile version 0x000000FF for bitfile"), 1u);

    struct Selection
    {
        uint32_t version, flags;
        int body;
    } selections[] = {
        {0xFF, 2, 105},  // newest partial; of two version 5 entries the first
        {3, 2, 103},     {5, 2, 105},  {4, 2, -1},  // candidates exist, but no version 4
        {0xFF, 4, 109},  {0xFF, 6, 109}, {9, 6, 109}, {3, 6, 103},
        {0xFF, 1, 107},  {0xFF, 0, -1},
    };
    for (const Selection& s : selections)
        EXPECT_EQ(served(s.version, s.flags), s.body) << "version " << s.version << " flags " << s.flags;
    EXPECT_EQ(served(0xFF, 2, 3, 254, 254), 254);
    EXPECT_EQ(served(0xFF, 2, 4), -1);
    EXPECT_EQ(countReports("GetBitStream: No bitstream found for designID=0x00000004 designVers=0x00000001 "
                           "bitfileID=0x00000011 bitfileVers=0x000000FF"),
              1u);

    // A second request is served from the cache, also after the file is gone.
    ASSERT_EQ(std::remove(mDir.file("b_v5.bit").c_str()), 0);
    EXPECT_EQ(served(5, 2), 105);
    // A stream never read fails once its file is gone, and leaves the slot to try again.
    ASSERT_EQ(std::remove(mDir.file("k_unknownpair.bit").c_str()), 0);
    EXPECT_EQ(served(1, 2, 3, 1, 25), -1);
    EXPECT_EQ(countReports("ReadBitstream: Bitfile '" + mDir.file("k_unknownpair.bit") + "' failed to open"), 1u);

    clearReports();
    mManager.Clear();
    EXPECT_EQ(mManager.GetNumBitfiles(), 0u);
    EXPECT_EQ(countReports("Clear: 7 bitfile(s), 6 cached bitstream(s) cleared"), 1u) << allReports();
    EXPECT_EQ(served(0xFF, 2), -1);
    clearReports();
    mManager.Clear();
    EXPECT_EQ(countReports("Clear:"), 0u);
}

TEST_F(BitfileManagerTest, FileAndDirectoryRefusals)
{
    EXPECT_FALSE(mManager.AddFile(mDir.file("none.bit")));
    EXPECT_EQ(countReports("AddFile: Bitfile path '" + mDir.file("none.bit") + "' not found"), 1u);
    EXPECT_FALSE(mManager.AddDirectory(mDir.file("nowhere")));
    EXPECT_EQ(countReports("AddDirectory: Bitfile directory '" + mDir.file("nowhere") + "' not found"), 1u);
    EXPECT_TRUE(mManager.AddDirectory(mDir.path()));
    EXPECT_EQ(countReports("AddDirectory: 0 bitfile(s) added from directory"), 1u);

    ASSERT_TRUE(bitfilegen::generate({catalogueSpec(mDir.file("x.bit"), 3, 1, 17, 2, ";PARTIAL=TRUE", 50)}));
    EXPECT_TRUE(mManager.AddFile(mDir.file("x.bit")));
    EXPECT_TRUE(mManager.AddFile(mDir.file("x.bit")));
    EXPECT_EQ(mManager.GetNumBitfiles(), 2u);
    EXPECT_EQ(served(2, 2), 50);
}
