// Byte reorders between the card's 8-bit layouts against ffmpeg's pixel formats:
// bgra = ARGB, argb = RGBA, rgba = ABGR (and the 8bitABGR lines), rgb24, bgr24, rgb48le,
// uyvy422 = 2vuy, yuyv422 = YUY2.
#include "kvx3utilspixels.h"
#include "pythonpeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kPixels = 64; // 32 x 2

// Converts the picture in <base>.in (format given) into each listed format, <base>.<format>.
const char* const kConvertScript = R"PY(
import sys, subprocess
base, src, targets = sys.stdin.read().split(None, 2)
for t in targets.split():
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'rawvideo', '-pix_fmt', src, '-s', '32x2',
                    '-i', base + '.in', '-sws_flags', 'accurate_rnd+full_chroma_int+bitexact',
                    '-f', 'rawvideo', '-pix_fmt', t, base + '.' + t], check=True)
print('ok')
)PY";

class FfmpegReorders : public ::testing::Test
{
protected:
    std::string mBase = "/tmp/orvukvx3-reorder-" + std::to_string(getpid());
    std::vector<std::string> mMade;

    void TearDown() override
    {
        std::remove((mBase + ".in").c_str());
        for (const std::string& f : mMade)
            std::remove((mBase + "." + f).c_str());
    }
    // ffmpeg's conversion of `input` (in pixel format src) to each target.
    void Convert(const std::vector<uint8_t>& input, const std::string& src,
                 const std::vector<std::string>& targets)
    {
        std::ofstream(mBase + ".in", std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
        std::string list;
        for (const std::string& t : targets)
            list += t + " ";
        mMade.insert(mMade.end(), targets.begin(), targets.end());
        bool ok = false;
        const std::string out = pythonpeer::run(kConvertScript, mBase + " " + src + " " + list, ok);
        ASSERT_TRUE(ok) << out;
    }
    std::vector<uint8_t> Read(const std::string& format) const
    {
        std::ifstream in(mBase + "." + format, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static std::vector<uint8_t> Picture(size_t bytes)
    {
        std::vector<uint8_t> p(bytes);
        for (size_t i = 0; i < bytes; ++i)
            p[i] = uint8_t((i * 151 + 7) % 256);
        return p;
    }
};

TEST_F(FfmpegReorders, FromARGB)
{
    const std::vector<uint8_t> argb = Picture(kPixels * 4);
    Convert(argb, "bgra", {"argb", "rgba", "rgb24", "bgr24"});

    std::vector<uint8_t> p = argb;
    ConvertARGBYCbCrToRGBA(p.data(), kPixels);
    EXPECT_EQ(p, Read("argb"));
    p = argb;
    ConvertARGBYCbCrToABGR(p.data(), kPixels);
    EXPECT_EQ(p, Read("rgba"));
    std::vector<uint8_t> rgb(kPixels * 3);
    ConvertARGBToRGB(argb.data(), rgb.data(), kPixels);
    EXPECT_EQ(rgb, Read("rgb24"));
    ConvertARGBToBGR(argb.data(), rgb.data(), kPixels);
    EXPECT_EQ(rgb, Read("bgr24"));
    // In place, through the pixel-record forms.
    p = argb;
    ConvertRGBALineToRGB(reinterpret_cast<RGBAlphaPixel*>(p.data()), kPixels);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + kPixels * 3), Read("rgb24"));
}

TEST_F(FfmpegReorders, From8bitABGRLines)
{
    // The 8bitABGR lines are ffmpeg's rgba (red, green, blue, alpha in memory).
    const std::vector<uint8_t> abgr = Picture(kPixels * 4);
    Convert(abgr, "rgba", {"rgb24", "bgr24", "rgb48le"});
    std::vector<uint8_t> rgb(kPixels * 3);
    ASSERT_TRUE(ConvertLine_8bitABGR_to_24bitRGB(abgr.data(), rgb.data(), kPixels));
    EXPECT_EQ(rgb, Read("rgb24"));
    ASSERT_TRUE(ConvertLine_8bitABGR_to_24bitBGR(abgr.data(), rgb.data(), kPixels));
    EXPECT_EQ(rgb, Read("bgr24"));

    // 48-bit: our high bytes are the 8-bit values and the low bytes 0; ffmpeg scales to the
    // full 16 bits, so its high byte is within one of ours.
    std::vector<uint16_t> rgb48(kPixels * 3, 0xFFFF);
    ASSERT_TRUE(ConvertLine_8bitABGR_to_48bitRGB(abgr.data(), rgb48.data(), kPixels));
    const std::vector<uint8_t> peer = Read("rgb48le");
    ASSERT_EQ(peer.size(), rgb48.size() * 2);
    for (size_t i = 0; i < rgb48.size(); ++i)
    {
        EXPECT_EQ(rgb48[i] & 0xFF, 0) << i;
        EXPECT_LE(std::abs(int(rgb48[i] >> 8) - int(peer[2 * i + 1])), 1) << i;
    }
}

TEST_F(FfmpegReorders, TwoVuyToYUY2)
{
    const std::vector<uint8_t> uyvy = Picture(kPixels * 2);
    Convert(uyvy, "uyvy422", {"yuyv422"});
    std::vector<uint8_t> p = uyvy;
    Convert8BitYCbCrToYUY2(p.data(), kPixels);
    EXPECT_EQ(p, Read("yuyv422"));
    std::vector<uint16_t> yuy2(kPixels);
    ASSERT_TRUE(ConvertLine_2vuy_to_yuy2(uyvy.data(), yuy2.data(), kPixels));
    EXPECT_EQ(0, std::memcmp(yuy2.data(), Read("yuyv422").data(), kPixels * 2));
}

} // namespace
