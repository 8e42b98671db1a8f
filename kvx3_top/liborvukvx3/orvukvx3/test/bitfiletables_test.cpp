// Design tables: pair look-ups, design-name maps and which bitfiles may go into a model's flash.
#include <gtest/gtest.h>

#include <thread>

#include "bitfilegen.h"
#include "kvx3bitfile.h"

// Checks both directions of the pair table, which are not exact inverses: several pairs can lead
// to one device, but a device gives back a single pair.
TEST(BitfileTables, PairLookups)
{
    // 1/4 and 3/4 both lead to the same device, while 3/25, 0/0 and 2/0 belong to none.
    struct Case
    {
        uint32_t designID, bitfileID;
        KVX3DeviceID device;
    } cases[] = {
        {3, 24, DEVICE_ID_TAVO_3DLUT}, {3, 17, DEVICE_ID_TAVO_VE1},   {3, 23, DEVICE_ID_TAVO_VE7},
        {3, 25, DEVICE_ID_NOTFOUND},   {0, 0, DEVICE_ID_NOTFOUND},     {1, 4, DEVICE_ID_PEXA5_3DLUT},
        {3, 4, DEVICE_ID_PEXA5_3DLUT}, {3, 11, DEVICE_ID_PEXA5_VE7},   {2, 0, DEVICE_ID_NOTFOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKVX3Bitfile::ConvertToDeviceID(c.designID, c.bitfileID), c.device)
            << c.designID << "/" << c.bitfileID;

    // Of the two pairs for DEVICE_ID_PEXA5_3DLUT the answer is 1/4, whereas DEVICE_ID_PEXA5_VE2
    // answers with design 3. A device without a pair gives 0/0, which the forward look-up maps to
    // DEVICE_ID_NOTFOUND.
    struct Back
    {
        KVX3DeviceID device;
        uint32_t designID, bitfileID;
    } backs[] = {
        {DEVICE_ID_TAVO_VE7, 3, 23},   {DEVICE_ID_TAVO_DIAGS, 0, 0}, {DEVICE_ID_NOTFOUND, 0, 0},
        {DEVICE_ID_PEXA5_3DLUT, 1, 4}, {DEVICE_ID_PEXA5_VE1, 1, 5},  {DEVICE_ID_PEXA5_VE2, 3, 6},
    };
    for (const Back& b : backs)
    {
        EXPECT_EQ(CKVX3Bitfile::ConvertToDesignID(b.device), b.designID) << std::hex << b.device;
        EXPECT_EQ(CKVX3Bitfile::ConvertToBitfileID(b.device), b.bitfileID) << std::hex << b.device;
    }
}

// The two name look-ups differ in case handling: DesignNameToID wants the exact spelling, and
// GetDeviceIDFromHardwareDesignName also accepts capitals. An empty name finds nothing in either.
TEST(BitfileTables, DesignNameLookups)
{
    EXPECT_EQ(CKVX3Bitfile::GetPrimaryHardwareDesignName(DEVICE_ID_NOTFOUND), "");
    EXPECT_EQ(CKVX3Bitfile::GetPrimaryHardwareDesignName(DEVICE_ID_PEXA5_3DLUT), "pexa5_3d_lut");
    EXPECT_EQ(CKVX3Bitfile::GetPrimaryHardwareDesignName(DEVICE_ID_TAVO_DIAGS), "tavo_diags");
    EXPECT_EQ(CDesignNameToIDMapMaker::DesignNameToID("tavo_ve_cfg3"), DEVICE_ID_TAVO_VE3);
    EXPECT_EQ(CDesignNameToIDMapMaker::DesignNameToID("TAVO_VE_CFG3"), DEVICE_ID_NOTFOUND);
    EXPECT_EQ(CKVX3Bitfile::GetDeviceIDFromHardwareDesignName("TAVO_VE_CFG3"), DEVICE_ID_TAVO_VE3);
    EXPECT_EQ(CDesignNameToIDMapMaker::DesignNameToID(""), DEVICE_ID_NOTFOUND);
    EXPECT_EQ(CKVX3Bitfile::GetDeviceIDFromHardwareDesignName(""), DEVICE_ID_NOTFOUND);
}

TEST(BitfileTables, FirstUseFromManyThreadsBuildsOneTable)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates and each thread writes just
    // its own element, without a lock. Odd threads use the pair 3/20 and even ones the name; both
    // must arrive at DEVICE_ID_TAVO_VE4.
    std::vector<KVX3DeviceID> answers(8, DEVICE_ID_NOTFOUND);
    for (size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&answers, i]() {
            answers[i] = i % 2 ? CKVX3Bitfile::ConvertToDeviceID(3, 20)
                               : CKVX3Bitfile::GetDeviceIDFromHardwareDesignName("tavo_ve_cfg4");
        });
    // The answers may be read only after every thread has been joined.
    for (std::thread& t : threads)
        t.join();
    for (KVX3DeviceID id : answers)
        EXPECT_EQ(id, DEVICE_ID_TAVO_VE4);
}

TEST(BitfileTables, CanFlashDevice)
{
    // A target takes its own design, and the pexa5 rows show pexa5_ve_cfg1 accepted for VE3 but
    // pexa5_ve_cfg2 refused. The "_tprom" form of cfg5 is accepted for VE3 where plain cfg5 is
    // not, yet the diags target refuses its own "_tprom" form. PARTIAL or CLEAR rules a file out
    // even when the name matches.
    struct Case
    {
        const char* design;
        KVX3DeviceID target;
        bool allowed;
    } cases[] = {
        {"tavo_ve_cfg3;x=1", DEVICE_ID_TAVO_VE3, true},
        {"tavo_ve_cfg5_tprom;x=1", DEVICE_ID_TAVO_VE3, true},
        {"pexa5_ve_cfg1;x=1", DEVICE_ID_TAVO_VE3, true},
        {"pexa5_3d_lut;x=1", DEVICE_ID_TAVO_3DLUT, true},
        {"tavo_ve_cfg5;x=1", DEVICE_ID_TAVO_VE3, false},
        {"pexa5_ve_cfg2;x=1", DEVICE_ID_TAVO_VE3, false},
        {"tavo_diags;x=1", DEVICE_ID_TAVO_VE3, false},
        {"tavo_ve_cfg3;PARTIAL=TRUE", DEVICE_ID_TAVO_VE3, false},
        {"tavo_ve_cfg3;CLEAR=TRUE", DEVICE_ID_TAVO_VE3, false},
        {"tavo_diags;x=1", DEVICE_ID_TAVO_DIAGS, true},
        {"tavo_diags_tprom;x=1", DEVICE_ID_TAVO_DIAGS, false},
        {"tavo_3dlut;x=1", DEVICE_ID_NOTFOUND, false},
    };
    bitfilegen::TempDir dir;
    std::vector<std::string> specs;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        specs.push_back(bitfilegen::spec(dir.file(std::to_string(i) + ".bit"),
                                         "\"design\": " + bitfilegen::quoted(cases[i].design)));
    ASSERT_TRUE(bitfilegen::generate(specs));
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        CKVX3Bitfile reader;
        ASSERT_TRUE(reader.Open(dir.file(std::to_string(i) + ".bit"))) << reader.GetLastError();
        EXPECT_EQ(reader.CanFlashDevice(cases[i].target), cases[i].allowed)
            << cases[i].design << " -> " << std::hex << cases[i].target;
    }
    // A reader that has opened nothing has no design to match, so it must refuse.
    CKVX3Bitfile empty;
    EXPECT_FALSE(empty.CanFlashDevice(DEVICE_ID_TAVO_3DLUT));
    EXPECT_FALSE(empty.CanFlashDevice(DEVICE_ID_PEXA5_VE1));
}
