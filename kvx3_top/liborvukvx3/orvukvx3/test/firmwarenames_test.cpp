// Firmware file names, the reverse lookup, bitfile-type texts, the library version and the
// printers of model lists.
#include "kvx3utils.h"

#include <gtest/gtest.h>

#include <sstream>

// A model's bitfile name must match exactly, case included, and the reverse lookup is a separate
// table rather than the inverse of the forward one.
TEST(FirmwareNames, FileNamesFollowTheModel)
{
    // Adding n - 1 to the first VE identifier relies on the seven VE identifiers having
    // consecutive values: n = 3 gives VE1 + 2 and must name tavo_ve_cfg3.bit.
    for (uint32_t n = 1; n <= 7; ++n)
    {
        EXPECT_EQ(KVX3GetBitfileName(KVX3DeviceID(DEVICE_ID_TAVO_VE1 + n - 1)),
                  "tavo_ve_cfg" + std::to_string(n) + ".bit");
        // The second argument asks for the _tprom name here, while the Pexa5 3DLUT below has that
        // suffix without it.
        EXPECT_EQ(KVX3GetBitfileName(KVX3DeviceID(DEVICE_ID_PEXA5_VE1 + n - 1), true),
                  "pexa5_ve_cfg" + std::to_string(n) + "_tprom.bit");
    }
    EXPECT_EQ(KVX3GetBitfileName(DEVICE_ID_TAVO_3DLUT), "tavo_3dlut.bit");
    EXPECT_EQ(KVX3GetBitfileName(DEVICE_ID_TAVO_DIAGS), "tavo_diags.bit");
    EXPECT_EQ(KVX3GetBitfileName(DEVICE_ID_PEXA5_3DLUT), "pexa5_3d_lut_tprom.bit");
    EXPECT_EQ(KVX3GetBitfileName(KVX3DeviceID(0x10922408)), "");
    EXPECT_EQ(KVX3GetBitfileName(DEVICE_ID_NOTFOUND), "");
    for (KVX3DeviceID id : KVX3GetSupportedDevices())
    {
        const std::string name = KVX3GetBitfileName(id);
        EXPECT_TRUE(KVX3IsCompatibleBitfileName(name, id)) << name;
        std::string upper = name;
        // Each name contains lower-case letters, so the upper-case copy always differs and shows
        // that the comparison respects case.
        for (char& c : upper)
            c = char(toupper(c));
        EXPECT_FALSE(KVX3IsCompatibleBitfileName(upper, id)) << upper;
        // The reverse table holds none of this product's names.
        EXPECT_EQ(KVX3GetDeviceIDFromBitfileName(name), KVX3DeviceID(0)) << name;
    }
    // An ID without a bitfile has the empty name, so an empty string counts as compatible with it.
    EXPECT_TRUE(KVX3IsCompatibleBitfileName("", KVX3DeviceID(0x10922408)));
    EXPECT_FALSE(KVX3IsCompatibleBitfileName("tavo_3dlut.bit", DEVICE_ID_TAVO_VE1));
    // The two failures differ: an empty name gives DEVICE_ID_NOTFOUND, an unmatched one gives 0. A
    // caller has to test for both.
    EXPECT_EQ(KVX3GetDeviceIDFromBitfileName(""), DEVICE_ID_NOTFOUND);
    EXPECT_EQ(KVX3GetDeviceIDFromBitfileName("unknown.bit"), KVX3DeviceID(0));
    EXPECT_EQ(KVX3GetFirmwareFolderPath(), "/opt/orvu/firmware");
}

TEST(FirmwareNames, BitfileTypesAndVersion)
{
    struct Row
    {
        uint32_t type;
        bool display;
        std::string text;
    };
    // With display true the readable text is expected, with false the enumerator's name. Type 89
    // lies between two known types and still gets the fallback text, so a plain range check would
    // not do.
    const Row rows[] = {{0, true, "(Invalid)"},
                        {64, true, "Pexa5 3D LUT Main"},
                        {70, false, "KVX3_BITFILE_PEXA5_VE4_MAIN"},
                        {87, true, "TAVO VE7 Main"},
                        {88, true, "TAVO 3DLUT Main"},
                        {90, false, "KVX3_BITFILE_TAVO_DIAGS_MAIN"},
                        {91, true, "(Illegal)"},
                        {1, true, "(bad bitfile type)"},
                        {92, false, "(bad bitfile type)"},
                        {89, true, "(bad bitfile type)"}};
    for (const Row& r : rows)
        EXPECT_EQ(KVX3BitfileTypeToString(KVX3BitfileType(r.type), r.display), r.text) << r.type;
    EXPECT_EQ(KVX3GetSDKVersionComponent(0), 17);
    for (int i : {1, 2, 3, 4, -1})
        EXPECT_EQ(KVX3GetSDKVersionComponent(i), 0) << i;
    EXPECT_EQ(KVX3GetVersionString(), "17.0.0 d0");
    // rfind with position 0 can match only at the start, which makes this a prefix test; the build
    // time after it varies.
    EXPECT_EQ(KVX3GetVersionString(true).rfind("17.0.0 d0 built on ", 0), 0u);
}

TEST(FirmwareNames, ModelListPrinters)
{
    std::ostringstream empty, two, set;
    empty << KVX3DeviceIDList{};
    two << KVX3DeviceIDList{DEVICE_ID_TAVO_VE2, DEVICE_ID_PEXA5_3DLUT};
    // Pexa5-VE1 is listed second but printed first: a set prints in its own order, a list in the
    // order given.
    set << KVX3DeviceIDSet{DEVICE_ID_TAVO_3DLUT, DEVICE_ID_PEXA5_VE1};
    EXPECT_EQ(empty.str(), "");
    EXPECT_EQ(two.str(), "TAVO-VE2, Pexa5-3DLUT");
    EXPECT_EQ(set.str(), "Pexa5-VE1, TAVO-3DLUT");
}
