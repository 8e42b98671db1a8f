// Line converters: YCbCr/RGB against a numpy model of the published BT.601/BT.709 matrices,
// the byte reorders and packers, and the dispatcher.
#include "kvx3utilspixels.h"
#include "pythonpeer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

// Per pixel: the luma, the pair's chroma for even pixels and the truncated average with the
// next pair's chroma for odd ones (the pair's own for the last pair), through the matrix.
// Prints, for SD full, SD SMPTE, HD full, HD SMPTE, R G B of every pixel for 8-bit output,
// then the same for 10-bit output.
const char* const kYCbCrToRGBModel = R"PY(
import sys, numpy as np
c = np.frombuffer(sys.stdin.buffer.read(), dtype='<u2').astype(np.int64)
cb, y0, cr, y1 = c[0::4], c[1::4], c[2::4], c[3::4]
def odd(v):
    nxt = np.append(v[1:], v[-1])
    return (v + nxt) >> 1
n = len(c) // 2
Y = np.empty(n); Y[0::2] = y0; Y[1::2] = y1
CB = np.empty(n); CB[0::2] = cb; CB[1::2] = odd(cb)
CR = np.empty(n); CR[0::2] = cr; CR[1::2] = odd(cr)
out = []
for scale, top in ((255, 255), (1020, 1023)):
    for kr, kb in ((0.299, 0.114), (0.2126, 0.0722)):
        kg = 1 - kr - kb
        yn = (Y - 64) / 876; pb = (CB - 512) / 896; pr = (CR - 512) / 896
        r = yn + 2 * (1 - kr) * pr
        b = yn + 2 * (1 - kb) * pb
        g = yn - 2 * kr * (1 - kr) / kg * pr - 2 * kb * (1 - kb) / kg * pb
        for smpte in (False, True):
            for v in (r, g, b):
                s = v * scale * 219 / 255 + scale * 16 / 255 if smpte else v * scale
                out.append(np.clip(np.rint(s), 0, top).astype(int))
print(' '.join(str(x) for a in out for x in a))
)PY";

// Sends the components to Python as raw bytes and parses the printed integers. The script reads
// little-endian 16-bit values, so the host has to store them that way. A failed run is reported
// with EXPECT, because ASSERT cannot be used in a function that returns a value.
std::vector<int> RunModel(const std::vector<uint16_t>& comps)
{
    bool ok = false;
    // The explicit byte length keeps zero bytes inside the string; a plain C string would end at
    // the first one.
    const std::string input(reinterpret_cast<const char*>(comps.data()), comps.size() * 2);
    const std::string out = pythonpeer::run(kYCbCrToRGBModel, input, ok);
    EXPECT_TRUE(ok) << out;
    std::istringstream in(out);
    std::vector<int> values;
    int v;
    // Parsing stops at the first text that is not a number, so a Python error message gives a
    // short list, which the caller's size check catches.
    while (in >> v)
        values.push_back(v);
    return values;
}

// A ramp in luma and both chroma components, with a jump every eight pixels so that the
// averaging of neighbouring chroma pairs matters.
std::vector<uint16_t> RampLine(uint32_t pixels)
{
    // Two components per pixel, in the order Cb, Y0, Cr, Y1 for each pixel pair.
    std::vector<uint16_t> comps(size_t(pixels) * 2);
    // The loop counts pairs, so the pixel count should be even; with an odd one the last two
    // components would stay 0.
    for (uint32_t i = 0; i < pixels / 2; ++i)
    {
        // The modulo keeps chroma within 64 to 959 and luma within 64 to 940. The i % 4 term makes
        // the jump: pair 3 has Cb 64 + 87 + 600 = 751, and pair 4 falls back to 64 + 116 = 180.
        comps[4 * i] = uint16_t(64 + (i * 29 + (i % 4) * 200) % 896);
        comps[4 * i + 1] = uint16_t(64 + (i * 17) % 877);
        comps[4 * i + 2] = uint16_t(64 + (i * 41 + (i % 3) * 300) % 896);
        comps[4 * i + 3] = uint16_t(64 + (i * 23 + 400) % 877);
    }
    return comps;
}

TEST(YCbCrToRGB, MatchesPublishedMatricesWithinOneCode)
{
    const uint32_t pixels = 64;
    const std::vector<uint16_t> comps = RampLine(pixels);
    const std::vector<int> model = RunModel(comps);
    // Two depths, four matrix and range choices and three channels of 64 pixels make 1536 values.
    ASSERT_EQ(model.size(), size_t(2 * 4 * 3 * pixels));
    size_t at = 0;
    // The loops must nest in the order the model prints: depth outermost, then SD before HD, then
    // full range before SMPTE. Otherwise the running offset would compare different conversions.
    for (int depth = 0; depth < 2; ++depth)
        for (bool sd : {true, false})
            for (bool smpte : {false, true})
            {
                std::vector<int> ours[3];
                if (depth == 0)
                {
                    std::vector<RGBAlphaPixel> px(pixels);
                    ConvertLinetoRGB(comps.data(), px.data(), pixels, sd, smpte);
                    for (const RGBAlphaPixel& p : px)
                    {
                        ours[0].push_back(p.Red);
                        ours[1].push_back(p.Green);
                        ours[2].push_back(p.Blue);
                    }
                }
                else
                {
                    std::vector<RGBAlpha10BitPixel> px(pixels);
                    ConvertLineto10BitRGB(comps.data(), px.data(), pixels, sd, smpte);
                    for (const RGBAlpha10BitPixel& p : px)
                    {
                        ours[0].push_back(p.Red);
                        ours[1].push_back(p.Green);
                        ours[2].push_back(p.Blue);
                    }
                }
                // 10-bit output carries the 8-bit coefficients' precision: one 8-bit code.
                const int tolerance = depth == 0 ? 1 : 4;
                // The model stores a whole channel before the next one. For 8-bit HD SMPTE the
                // block starts at 3 * 192 = 576, so green of pixel 5 is at 576 + 64 + 5 = 645.
                for (int ch = 0; ch < 3; ++ch)
                    for (uint32_t i = 0; i < pixels; ++i)
                        ASSERT_LE(std::abs(ours[ch][i] - model[at + ch * pixels + i]), tolerance)
                            << "depth " << depth << " sd " << sd << " smpte " << smpte << " channel "
                            << ch << " pixel " << i;
                at += 3 * pixels;
            }
}

// RGB to 8-bit 4:2:2 through the published matrices: Y' in 219 codes from 16, chroma in 224
// codes about 128, chroma of the even pixels.
const char* const kRGBToYCbCrModel = R"PY(
import sys, numpy as np
p = np.frombuffer(sys.stdin.buffer.read(), dtype=np.uint8).reshape(-1, 4).astype(float)
b, g, r = p[:, 0], p[:, 1], p[:, 2]
out = []
for kr, kb in ((0.299, 0.114), (0.2126, 0.0722)):
    kg = 1 - kr - kb
    y = kr * r + kg * g + kb * b
    cb = (b - y) / (2 * (1 - kb)); cr = (r - y) / (2 * (1 - kr))
    line = np.empty(len(p) * 2)
    line[1::2] = 16 + y * 219 / 255
    line[0::4] = 128 + cb[0::2] * 224 / 255
    line[2::4] = 128 + cr[0::2] * 224 / 255
    out.append(np.rint(line).astype(int))
print(' '.join(str(x) for a in out for x in a))
)PY";

TEST(RGBToYCbCr, MatchesPublishedMatricesWithinOneCode)
{
    // With 256 pixels red runs through each 8-bit value once. Green and blue do too, in another
    // order, because their factors 97 and 31 are odd.
    const uint32_t pixels = 256;
    std::vector<RGBAlphaPixel> px(pixels);
    for (uint32_t i = 0; i < pixels; ++i)
    {
        px[i].Red = uint8_t(i);
        px[i].Green = uint8_t((i * 97) % 256);
        px[i].Blue = uint8_t(255 - (i * 31) % 256);
    }
    bool ok = false;
    // The pixels go over as raw memory, and the model takes the bytes of each as blue, green, red
    // and one it ignores. A change to the layout of RGBAlphaPixel has to be matched in the script.
    const std::string out = pythonpeer::run(
        kRGBToYCbCrModel, std::string(reinterpret_cast<const char*>(px.data()), pixels * 4), ok);
    ASSERT_TRUE(ok) << out;
    std::istringstream in(out);
    std::vector<int> model;
    int v;
    while (in >> v)
        model.push_back(v);
    // Two lines of 512 components, SD first and then HD.
    ASSERT_EQ(model.size(), size_t(pixels) * 4);
    for (bool sd : {true, false})
    {
        std::vector<uint8_t> line(pixels * 2);
        ConvertLineToYCbCr422(px.data(), line.data(), pixels, 0, sd);
        // The HD line begins after the 512 SD values, so base is 0 or 512.
        const size_t base = sd ? 0 : pixels * 2;
        for (size_t i = 0; i < line.size(); ++i)
            ASSERT_LE(std::abs(int(line[i]) - model[base + i]), 1) << "sd " << sd << " at " << i;
    }
}

TEST(YCbCrToRGB, BlackWhiteAndAlpha)
{
    std::vector<uint16_t> black(8), white(8);
    Make10BitBlackLine(black.data(), 4);
    Make10BitWhiteLine(white.data(), 4);
    RGBAlphaPixel px[4];
    ConvertLinetoRGB(black.data(), px, 4, false, false);
    // The components are unsigned, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(px[3].Red + px[3].Green + px[3].Blue, 0);
    ConvertLinetoRGB(black.data(), px, 4, false, true);
    // In SMPTE range black sits at code 16, not 0.
    EXPECT_EQ(px[0].Red, 16);
    EXPECT_EQ(px[0].Green, 16);
    EXPECT_EQ(px[0].Blue, 16);
    ConvertLinetoRGB(white.data(), px, 4, true, false, true);
    EXPECT_EQ(px[1].Red, 255);
    EXPECT_EQ(px[1].Green, 255);
    EXPECT_EQ(px[1].Blue, 255);
    // With the last argument set, alpha carries the luma reduced to 8 bits: white is 940 in 10
    // bits, which gives 235.
    EXPECT_EQ(px[1].Alpha, 940 >> 2);
}

TEST(RGBToYCbCr, WhiteBlackAndStartPixel)
{
    RGBAlphaPixel px[2];
    px[0].Red = px[0].Green = px[0].Blue = 255;
    px[1] = px[0];
    uint8_t out[8] = {};
    ConvertLineToYCbCr422(px, out, 2, 0, true);
    // The bytes run Cb, Y, Cr, Y, so luma is at the odd indexes. White is 16 + 219 = 235, and a
    // grey pixel has neutral chroma, 128.
    EXPECT_EQ(out[1], 235);
    EXPECT_EQ(out[3], 235);
    EXPECT_EQ(out[0], 128);
    // No component is assigned here, so the test relies on a default-constructed pixel being
    // black.
    RGBAlphaPixel blackPx[2];
    // Start pixel 3 is odd, yet bytes 4 and 5, the place of pixel 2, must receive chroma 128 and
    // luma 16. Output therefore begins on a pair boundary, which keeps chroma and luma in their
    // places.
    ConvertLineToYCbCr422(blackPx, out, 2, 3, false);
    EXPECT_EQ(std::vector<uint8_t>(out + 4, out + 6), (std::vector<uint8_t>{128, 16}));
    uint16_t comps[4];
    // The 16-bit overload yields 10-bit codes, four times the 8-bit ones: 128 becomes 512 and 16
    // becomes 64.
    ConvertLineToYCbCr422(blackPx, comps, 2, 0, true);
    EXPECT_EQ(std::vector<uint16_t>(comps, comps + 4), (std::vector<uint16_t>{512, 64, 512, 64}));
}

TEST(LineReorders, PartExamples)
{
    const uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
    uint32_t word = 0;
    // Colours are shifted left by 2, so 0x11 becomes 0x44. Alpha has only two bits and keeps its
    // top ones: 0x44 >> 6 = 1.
    ASSERT_TRUE(ConvertLine_8bitABGR_to_10bitABGR(bytes, &word, 1));
    EXPECT_EQ(word & 0x3FF, 0x044u);
    EXPECT_EQ((word >> 10) & 0x3FF, 0x088u);
    EXPECT_EQ((word >> 20) & 0x3FF, 0x0CCu);
    EXPECT_EQ(word >> 30, 1u);
    // A null output or a pixel count of 0 is refused with false.
    EXPECT_FALSE(ConvertLine_8bitABGR_to_10bitABGR(bytes, nullptr, 1));
    EXPECT_FALSE(ConvertLine_8bitABGR_to_10bitABGR(bytes, &word, 0));

    uint8_t p[4];
    std::memcpy(p, bytes, 4);
    // The conversion works in place and reverses the four bytes. The source is copied again before
    // the next one, since p has been overwritten.
    ConvertARGBYCbCrToRGBA(p, 1);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    std::memcpy(p, bytes, 4);
    // Here the first and third bytes change places and the second and fourth stay.
    ConvertARGBYCbCrToABGR(p, 1);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x44}));

    // In place ARGB to RGB over two pixels.
    uint8_t two[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Each pixel shrinks from four bytes to three, so writing stays behind the next pixel to be
    // read. Within a pixel the order is reversed, so its bytes must be read before they are
    // overwritten.
    ConvertARGBToRGB(two, two, 2);
    EXPECT_EQ(std::vector<uint8_t>(two, two + 6), (std::vector<uint8_t>{3, 2, 1, 7, 6, 5}));

    // 48-bit RGB: the low bytes are 0.
    uint16_t rgb48[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    ASSERT_TRUE(ConvertLine_8bitABGR_to_48bitRGB(bytes, rgb48, 1));
    EXPECT_EQ(std::vector<uint16_t>(rgb48, rgb48 + 3), (std::vector<uint16_t>{0x1100, 0x2200, 0x3300}));

    RGBAlpha10BitPixel px10;
    px10.Blue = 0x111;
    px10.Green = 0x222;
    px10.Red = 0x333;
    // The first three bytes hold the upper eight bits of blue, green and red: 0x111 >> 2 = 0x44,
    // then 0x88 and 0xCC. The last byte collects the low bit pairs 1, 2 and 3 from the bottom up:
    // 1 + (2 << 2) + (3 << 4) = 0x39.
    PackRGB10BitFor10BitRGBPacked(&px10, 1);
    uint8_t packed[4];
    std::memcpy(packed, &px10, 4);
    EXPECT_EQ(std::vector<uint8_t>(packed, packed + 4), (std::vector<uint8_t>{0x44, 0x88, 0xCC, 0x39}));

    RGBAlpha16BitPixel px16;
    px16.Red = 0x9ABC;
    px16.Green = 0x5678;
    px16.Blue = 0x1234;
    uint8_t nibbles[5] = {};
    // Each component keeps its upper 12 bits, giving 9AB, 567 and 123 in the order red, green,
    // blue. One pixel takes 36 bits, so the fifth byte ends with a zero nibble.
    Convert16BitARGBTo12BitRGBPacked(&px16, nibbles, 1);
    EXPECT_EQ(std::vector<uint8_t>(nibbles, nibbles + 5),
              (std::vector<uint8_t>{0x9A, 0xB5, 0x67, 0x12, 0x30}));
}

TEST(LineReorders, V210And2vuy)
{
    std::vector<uint8_t> line(24);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = uint8_t(i * 10);
    // The v210 layout puts 6 pixels into four words, so 12 pixels need 8.
    uint32_t words[8];
    ASSERT_TRUE(ConvertLine_2vuy_to_v210(line.data(), words, 12));
    UByteSequence back;
    // The sequence overload sizes its output itself; back is empty before the call.
    ASSERT_TRUE(ConvertLine_v210_to_2vuy(words, back, 12));
    EXPECT_EQ(back, line);
    // A refused call also empties the sequence, so data from the earlier conversion cannot be
    // taken for its result.
    EXPECT_FALSE(ConvertLine_v210_to_2vuy(nullptr, back, 12));
    EXPECT_TRUE(back.empty());
    uint16_t yuy2[12];
    ASSERT_TRUE(ConvertLine_2vuy_to_yuy2(line.data(), yuy2, 12));
    // The byte order in each pair is swapped: the source starts with chroma 0 and luma 10, and
    // luma comes first afterwards.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(yuy2)[0], 10);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(yuy2)[1], 0);
}

TEST(LineReorders, TwoVuyToV210PastSixteenBitPositions)
{
    // 40000 pixels: byte positions pass 65535.
    const uint32_t pixels = 40002;
    std::vector<uint8_t> line(size_t(pixels) * 2);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = uint8_t(i * 7);
    // The row size is in bytes; dividing by 4 gives the number of 32-bit words.
    std::vector<uint32_t> words(CalcRowBytesForFormat(KVX3_FBF_10BIT_YCBCR, pixels) / 4);
    ASSERT_TRUE(ConvertLine_2vuy_to_v210(line.data(), words.data(), pixels));
    std::vector<uint8_t> back(line.size());
    ASSERT_TRUE(ConvertLine_v210_to_2vuy(words.data(), back.data(), pixels));
    EXPECT_EQ(back, line);
}

TEST(Dispatcher, MatrixChoiceAndRowBounds)
{
    // 1280 pixels take the HD matrix, 1279 the SD one: a saturated red-ish colour differs.
    for (uint32_t pixels : {1279u, 1280u})
    {
        // The two extra components leave room for a complete last pair when the pixel count is
        // odd, as with 1279.
        std::vector<uint16_t> comps(size_t(pixels) * 2 + 2);
        MakeUnPacked10BitYCbCrBuffer(comps.data(), 300, 400, 900, pixels);
        std::vector<uint32_t> row(pixels);
        ConvertUnpacked10BitYCbCrToPixelFormat(comps.data(), row.data(), pixels, KVX3_FBF_ARGB);
        std::vector<RGBAlphaPixel> expect(pixels);
        // The direct converter gets the matrix choice as an argument, while the dispatcher has to
        // derive the same choice from the width.
        ConvertLinetoRGB(comps.data(), expect.data(), pixels, pixels < 1280, false);
        EXPECT_EQ(0, std::memcmp(row.data(), expect.data(), size_t(pixels) * 4)) << pixels;
    }

    // Every format writes at most its row bytes.
    const uint32_t pixels = 100;
    std::vector<uint16_t> comps(pixels * 2);
    Make10BitWhiteLine(comps.data(), pixels);
    for (int f = 0; f < int(KVX3_FBF_INVALID); ++f)
    {
        const auto format = KVX3FrameBufferFormat(f);
        const uint32_t rowBytes = CalcRowBytesForFormat(format, pixels);
        // The 64 bytes after the row act as a guard: a converter that runs past its row bytes into
        // them changes the 0xA5 fill.
        std::vector<uint8_t> row(rowBytes + 64, 0xA5);
        ConvertUnpacked10BitYCbCrToPixelFormat(comps.data(), reinterpret_cast<uint32_t*>(row.data()),
                                               pixels, format);
        for (size_t i = rowBytes; i < row.size(); ++i)
            ASSERT_EQ(row[i], 0xA5) << "format " << f;
    }
}

TEST(Dispatcher, YCbCrDPXPacksTheLineFirst)
{
    const uint32_t pixels = 48;
    std::vector<uint16_t> comps(pixels * 2);
    // The largest value is 95 * 9 = 855, so the ramp stays within 10 bits.
    for (size_t i = 0; i < comps.size(); ++i)
        comps[i] = uint16_t(i * 9);
    std::vector<uint32_t> expect(CalcRowBytesForFormat(KVX3_FBF_10BIT_YCBCR_DPX, pixels) / 4);
    // The expected row is built by the two separate steps, packing first and rearranging the
    // packed words second; the dispatcher has to give the same words in one call.
    PackLine_16BitYUVto10BitYUV(comps.data(), expect.data(), pixels);
    RePackLineDataForYCbCrDPX(expect.data(), uint32_t(expect.size()));
    // The fill value differs from a zeroed row, so words the dispatcher does not write are noticed
    // in the comparison.
    std::vector<uint32_t> row(expect.size(), 0x12345678);
    ConvertUnpacked10BitYCbCrToPixelFormat(comps.data(), row.data(), pixels, KVX3_FBF_10BIT_YCBCR_DPX);
    EXPECT_EQ(row, expect);
}

} // namespace
