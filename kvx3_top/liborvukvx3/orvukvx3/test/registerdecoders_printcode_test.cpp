// Register decoders end to end: the register printer's code lines carry the decoded value
// after "  // " with its lines joined by ", ", and registers programmed through the card on
// the simulated board decode to what was set.
#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "kvx3messages.h"
#include "kvx3registerexpert.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Decoded register text is checked here by two routes. The first prints a register and value
// through KVX3RegInfo::PrintCode and cuts the decoded part out of the line with Comment. The
// second sets modes, formats and standards through CKVX3Card, reads the raw words back with peek
// and hands them to CKVX3RegisterExpert::GetDisplayValue with the card's own device ID.
std::string Code(uint32_t reg, uint32_t value, uint32_t device = 0xFFFFFFFF)
{
    std::ostringstream out;
    KVX3RegInfo(reg, value).PrintCode(out, 16, device);
    return out.str();
}

// What follows the printed code and the register's name.
std::string Comment(const std::string& line)
{
    // The marker is five characters long, two spaces, two slashes and a space, hence at + 5. A
    // line without it yields an empty string.
    const size_t at = line.find("  // ");
    return at == std::string::npos ? std::string() : line.substr(at + 5);
}

TEST(RegisterPrinterCode, DecodedValueFollowsTheCode)
{
    // The bytes read from the most significant down: 0x41 is 'A' and 0x44 is 'D'.
    EXPECT_EQ(Comment(Code(10185, 0x41424344)), "'ABCD'");
    // The low byte 0x7B is the build number 123.
    EXPECT_EQ(Comment(Code(10000, 0x4402007B)),
              "Driver Version: 16.2.0b123, Major Version: 16, Minor Version: 2, "
              "Point Version: 0, Build Type: Beta, Build Number: 123");
    EXPECT_EQ(Comment(Code(5, 0x01100001)),
              "Mode: Capture, Format: KVX3_FBF_10BIT_YCBCR, Channel: Enabled, "
              "Viper Squeeze: Normal, Flip Vertical: Normal, DRT Display: Off, "
              "Frame Buffer Mode: Frame, Dither: No dithering, Frame Size: 4 MB, "
              "RGB Range: Black = 0x40, VANC Data Shift: Normal 8 bit conversion");
    // The device decides the device-dependent lines.
    EXPECT_EQ(Comment(Code(310, 0)), "(SDI bypass relays not supported)");
    const std::string withSizing = Comment(Code(1, 0x20000000, DEVICE_ID_TAVO_3DLUT));
    // The commas on both sides show that the entry sits inside the joined list. The same value
    // printed with the default device ID must lack it, so only the device makes the difference.
    EXPECT_NE(withSizing.find(", Frame Size Override: Enabled, "), std::string::npos);
    EXPECT_EQ(Comment(Code(1, 0x20000000)).find("Frame Size Override"), std::string::npos);
    // No decoder of its own: no comment.
    const std::string plain = Code(2, 0x12345678);
    EXPECT_EQ(plain.find("  // "), std::string::npos);
    // The name still ends the line, but without the two leading spaces that mark a decoded value.
    // The text must have at least eight characters, or substr throws.
    EXPECT_EQ(plain.substr(plain.size() - 8), "// Reg 2");
}

class DecodedBoardRegisters : public drivertest::CardRegisterTest
{
};

// Two rounds of settings are decoded, so a text that merely matches a default or a stale register
// value fails in one of them.
TEST_F(DecodedBoardRegisters, ProgrammedSettingsDecode)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetFrameBufferFormat(KVX3_CHANNEL1, KVX3_FBF_10BIT_RGB));
    ASSERT_TRUE(card.SetMode(KVX3_CHANNEL1, KVX3_MODE_CAPTURE));
    ASSERT_TRUE(card.SetSDIOutputStandard(1, KVX3_STANDARD_720));
    const KVX3DeviceID device = card.GetDeviceID();

    const std::string channel = CKVX3RegisterExpert::GetDisplayValue(1, peek(1), device);
    // No newline is required before the mode, so it may be the first line. The format is matched
    // with a newline on both sides, which rules out a longer name that merely begins the same way.
    EXPECT_NE(channel.find("Mode: Capture\n"), std::string::npos) << channel;
    EXPECT_NE(channel.find("\nFormat: KVX3_FBF_10BIT_RGB\n"), std::string::npos) << channel;

    const std::string output = CKVX3RegisterExpert::GetDisplayValue(130, peek(130), device);
    // Only the first line is compared, so the lines after it may vary.
    EXPECT_EQ(output.substr(0, output.find('\n')), "Video Standard: 720p") << output;

    ASSERT_TRUE(card.SetFrameBufferFormat(KVX3_CHANNEL1, KVX3_FBF_48BIT_RGB));
    ASSERT_TRUE(card.SetMode(KVX3_CHANNEL1, KVX3_MODE_DISPLAY));
    ASSERT_TRUE(card.SetSDIOutputStandard(1, KVX3_STANDARD_1080p));
    const std::string changed = CKVX3RegisterExpert::GetDisplayValue(1, peek(1), device);
    EXPECT_NE(changed.find("Mode: Display\n"), std::string::npos) << changed;
    EXPECT_NE(changed.find("\nFormat: KVX3_FBF_48BIT_RGB\n"), std::string::npos) << changed;
    const std::string progressive = CKVX3RegisterExpert::GetDisplayValue(130, peek(130), device);
    EXPECT_EQ(progressive.substr(0, progressive.find('\n')), "Video Standard: 1080p");
}

} // namespace
