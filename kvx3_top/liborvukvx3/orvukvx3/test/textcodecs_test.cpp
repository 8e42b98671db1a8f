// HDR metadata values against the published chromaticities; serial-number text; percent
// encoding against Python's urllib.
#include "kvx3utils.h"
#include "pythonpeer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace {

// Chromaticities as the standards publish them (ITU-R BT.2020, SMPTE RP 431-2, D65).
struct Published
{
    // The order is green, blue, red, and the constants below are filled by position. Reordering
    // these fields would silently swap primaries: the first pair of kBT2020, 0.170 and 0.797, is
    // green.
    double greenX, greenY, blueX, blueY, redX, redY;
};
constexpr Published kBT2020 = {0.170, 0.797, 0.131, 0.046, 0.708, 0.292};
constexpr Published kDCIP3 = {0.265, 0.690, 0.150, 0.060, 0.680, 0.320};
constexpr double kD65X = 0.3127;
constexpr double kD65Y = 0.3290;

// Chromaticity registers count in steps of 0.00002, so 0.708 becomes 35400 and 1.0 becomes 50000,
// which still fits 16 bits. Rounding is needed because the quotient may fall just below the whole
// number, and a plain cast would then lose one.
uint16_t Units(double v)
{
    return uint16_t(std::lround(v / 0.00002));
}

// Covers what both default sets have in common as well as their primaries: the D65 white point,
// the minimum luminance, the transfer function and the descriptor. The maximum luminance differs
// between them and is checked by the caller.
void ExpectPrimaries(const HDRRegValues& r, const Published& p)
{
    EXPECT_EQ(r.greenPrimaryX, Units(p.greenX));
    EXPECT_EQ(r.greenPrimaryY, Units(p.greenY));
    EXPECT_EQ(r.bluePrimaryX, Units(p.blueX));
    EXPECT_EQ(r.bluePrimaryY, Units(p.blueY));
    EXPECT_EQ(r.redPrimaryX, Units(p.redX));
    EXPECT_EQ(r.redPrimaryY, Units(p.redY));
    EXPECT_EQ(r.whitePointX, Units(kD65X));
    EXPECT_EQ(r.whitePointY, Units(kD65Y));
    EXPECT_EQ(r.minMasteringLuminance, 50); // 0.005 cd/m2
    EXPECT_EQ(r.electroOpticalTransferFunction, 2);
    EXPECT_EQ(r.staticMetadataDescriptorID, 0);
}

} // namespace

TEST(HDRMetadata, DefaultsArePublishedChromaticities)
{
    HDRRegValues r{};
    setHDRDefaultsForBT2020(r);
    ExpectPrimaries(r, kBT2020);
    EXPECT_EQ(r.maxMasteringLuminance, 10000);
    // The same structure is used again without clearing, so any primary that this call failed to
    // set would still hold its BT.2020 value and be caught.
    setHDRDefaultsForDCIP3(r);
    ExpectPrimaries(r, kDCIP3);
    EXPECT_EQ(r.maxMasteringLuminance, 744);
}

TEST(HDRMetadata, RoundTripAndRanges)
{
    HDRRegValues defaults{};
    setHDRDefaultsForBT2020(defaults);
    HDRFloatValues f{};
    ASSERT_TRUE(convertHDRRegisterToFloatValues(defaults, f));
    EXPECT_FLOAT_EQ(f.redPrimaryX, 0.708f);
    EXPECT_FLOAT_EQ(f.whitePointY, 0.329f);
    EXPECT_FLOAT_EQ(f.minMasteringLuminance, 0.005f);
    HDRRegValues back{};
    ASSERT_TRUE(convertHDRFloatToRegisterValues(f, back));
    // Comparing the whole structure also covers the fields that are not checked by name above.
    EXPECT_EQ(std::memcmp(&back, &defaults, sizeof back), 0);

    // Single-precision division: 0.708 / 0.00002 is 35400, not 35399.
    HDRFloatValues g = f;
    g.redPrimaryX = 0.708f;
    ASSERT_TRUE(convertHDRFloatToRegisterValues(g, back));
    EXPECT_EQ(back.redPrimaryX, 35400);

    struct Row
    {
        float chroma, minLum;
        bool ok;
        uint16_t chromaReg, minLumReg;
    };
    // The rows sit on both sides of the limits. Chromaticity may run from 0 to 1.0, which is 50000
    // steps. Luminance counts in steps of 0.0001, so 6.5535 is 65535, the largest 16-bit value,
    // while 6.6 would need 66000 and is refused.
    const Row rows[] = {{1.0f, 6.5535f, true, 50000, 65535},
                        {1.0001f, 0.0f, false, 0, 0},
                        {-0.0001f, 0.0f, false, 0, 0},
                        {0.5f, 6.6f, false, 0, 0},
                        {0.0f, 0.0f, true, 0, 0}};
    for (const Row& row : rows)
    {
        HDRFloatValues in = f;
        in.greenPrimaryY = row.chroma;
        in.minMasteringLuminance = row.minLum;
        // Starting from the defaults, not zeros, makes a partly written result visible when the
        // conversion refuses its input.
        HDRRegValues out = defaults;
        EXPECT_EQ(convertHDRFloatToRegisterValues(in, out), row.ok) << row.chroma;
        if (row.ok)
        {
            EXPECT_EQ(out.greenPrimaryY, row.chromaReg);
            EXPECT_EQ(out.minMasteringLuminance, row.minLumReg);
        }
        else
        {
            EXPECT_EQ(std::memcmp(&out, &defaults, sizeof out), 0) << "output left as it was";
        }
    }
    HDRRegValues wide = defaults;
    // One step above 1.0 is refused in this direction too, and the float output keeps its zeros.
    // Luminance has no such limit below the full 16 bits, so 65535 is accepted further down.
    wide.bluePrimaryY = 50001;
    HDRFloatValues untouched{};
    EXPECT_FALSE(convertHDRRegisterToFloatValues(wide, untouched));
    EXPECT_EQ(untouched.bluePrimaryY, 0.0f);
    wide.bluePrimaryY = 50000;
    wide.minMasteringLuminance = 65535;
    ASSERT_TRUE(convertHDRRegisterToFloatValues(wide, untouched));
    EXPECT_FLOAT_EQ(untouched.bluePrimaryY, 1.0f);
    EXPECT_NEAR(untouched.minMasteringLuminance, 6.5535f, 1e-6);
}

TEST(SerialText, ConversionsBothWays)
{
    uint64_t v = 1;
    EXPECT_TRUE(StringToSerialNum64("AB12-3 Z", v));
    // The first character goes into the lowest byte: 'A' is 0x41 at the bottom and 'Z' is 0x5A at
    // the top. A nine-character text gives the same number once its leading character is dropped.
    EXPECT_EQ(v, 0x5A20332D32314241u);
    EXPECT_EQ(SerialNum64ToString(v), "AB12-3 Z");
    EXPECT_TRUE(StringToSerialNum64("XAB12-3 Z", v));
    EXPECT_EQ(v, 0x5A20332D32314241u);
    // Seven characters, ten characters, an underscore and an empty text are all refused, and the
    // output is cleared to 0 instead of keeping the 7.
    for (const char* bad : {"AB12-3Z", "AB12-3 Z12", "AB12_3 Z", ""})
    {
        v = 7;
        EXPECT_FALSE(StringToSerialNum64(bad, v)) << bad;
        EXPECT_EQ(v, 0u);
    }
    EXPECT_EQ(SerialNum64ToString(0), "");
    // Text ends at the first zero byte, so the 0xFF bytes above it do not matter. In the next line
    // the byte 0x01 comes before any zero, and one unprintable character empties the whole result,
    // not just the rest of it.
    EXPECT_EQ(SerialNum64ToString(0xFFFFFFFFFFFF0041u), "A");
    EXPECT_EQ(SerialNum64ToString(0x0000000000014141u), "");
}

TEST(PercentText, AgreesWithUrllib)
{
    const std::vector<std::string> samples = {
        "a b/c~", "plain-text_1.2~", "100% sure?", "key=value&x=y", "\xC3\xA9t\xC3\xA9",
        std::string("nul\0byte", 8), "\x01\x7F\xFF", ""};
    std::ostringstream input;
    for (const std::string& s : samples)
    {
        // Samples travel as hex, one per line, so that NUL and bytes above 0x7F survive the pipe.
        // The unsigned type matters: a signed char such as 0xC3 would print as a negative int with
        // extra digits.
        for (unsigned char c : s)
            input << std::hex << (c < 16 ? "0" : "") << int(c) << std::dec;
        input << "\n";
    }
    const char* script = R"(
import sys, urllib.parse
for line in sys.stdin.read().split('\n')[:-1]:
    raw = bytes.fromhex(line)
    enc = urllib.parse.quote(raw, safe='')
    print(enc + ' ' + urllib.parse.unquote_to_bytes(enc).hex())
)";
    bool ok = false;
    const std::string out = pythonpeer::run(script, input.str(), ok);
    ASSERT_TRUE(ok) << out;
    std::istringstream lines(out);
    for (const std::string& s : samples)
    {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        // For the empty sample the line starts with the separating space, so the encoded text is
        // correctly empty.
        const std::string encoded = line.substr(0, line.find(' '));
        EXPECT_EQ(PercentEncode(s), encoded);
        EXPECT_EQ(PercentDecode(encoded), s);
    }
    struct Row
    {
        std::string in, out;
    };
    // Unescaped characters that an encoder would not have left in, such as the space and the plus,
    // are dropped. An escape cut short by the end of the text adds nothing: "ab%4" gives "ab".
    const Row rows[] = {{"%41%42", "AB"}, {"a b+c", "abc"}, {"ab%4", "ab"}, {"%", ""},
                        {"%4", ""},       {"%41x", "Ax"},   {"%e9", "\xE9"}};
    for (const Row& r : rows)
        EXPECT_EQ(PercentDecode(r.in), r.out) << r.in;
}

// An escape with a digit that is not hexadecimal adds no byte at all.
TEST(PercentText, MalformedEscapeAddsNothing)
{
    // Both characters after the percent sign are used up even when they are not hex digits. In
    // "%4g%41" the g disappears with its escape and decoding goes on at the next one, giving "A".
    EXPECT_EQ(PercentDecode("%zz"), "");
    EXPECT_EQ(PercentDecode("a%zzb"), "ab");
    EXPECT_EQ(PercentDecode("%4g%41"), "A");
}
