// 10-bit DPX words against Debian's ImageMagick: ImageMagick writes a 10-bit DPX and reads it
// back to 16-bit RGB; our unpacker must read the file's words as ImageMagick does, and our
// packer must turn those values back into the file's words.
#include "kvx3utilspixels.h"
#include "pythonpeer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// Prints the image words (the data after the header's image-offset field, as stored) and
// ImageMagick's reading of them scaled to 10 bits, red green blue per pixel.
const char* const kDpxPeer = R"PY(
import sys, os, struct, subprocess, numpy as np
base = sys.stdin.read().strip()
w, h = 64, 4
rng = np.random.default_rng(11)
a = rng.integers(0, 65536, (h, w, 3)).astype('>u2')
with open(base + '.ppm', 'wb') as f:
    f.write(b'P6\n%d %d\n65535\n' % (w, h) + a.tobytes())
im = '/usr/bin/convert-im6.q16'
subprocess.run([im, base + '.ppm', '-depth', '10', base + '.dpx'], check=True)
subprocess.run([im, '-set', 'colorspace', 'sRGB', base + '.dpx', '-depth', '16', base + '.back.ppm'],
               check=True)
d = open(base + '.dpx', 'rb').read()
offset = struct.unpack('>I', d[4:8])[0]
words = np.frombuffer(d[offset:offset + w * h * 4], dtype='<u4')
body = open(base + '.back.ppm', 'rb').read().split(b'\n', 3)[3]
v = np.frombuffer(body, dtype='>u2').astype(np.int64).reshape(-1, 3)
v10 = (v * 1023 + 32767) // 65535
for p in (base + '.ppm', base + '.dpx', base + '.back.ppm'):
    os.remove(p)
print(' '.join(str(x) for x in words))
print(' '.join(str(x) for x in v10.ravel()))
)PY";

TEST(DpxPeer, UnpackAndPackMatchImageMagick)
{
    if (access("/usr/bin/convert-im6.q16", X_OK) != 0)
        GTEST_SKIP() << "Debian's ImageMagick is not installed";
    bool ok = false;
    const std::string out =
        pythonpeer::run(kDpxPeer, "/tmp/orvukvx3-dpx-" + std::to_string(getpid()), ok);
    ASSERT_TRUE(ok) << out;
    std::istringstream in(out);
    std::string wordLine, valueLine;
    std::getline(in, wordLine);
    std::getline(in, valueLine);
    std::vector<uint32_t> words;
    std::vector<uint16_t> values;
    {
        std::istringstream w(wordLine);
        uint32_t x;
        while (w >> x)
            words.push_back(x);
        std::istringstream v(valueLine);
        uint16_t y;
        while (v >> y)
            values.push_back(y);
    }
    ASSERT_EQ(words.size(), 256u);
    ASSERT_EQ(values.size(), 3 * words.size());

    // The file is big-endian: our unpacker with the big-endian flag.
    std::vector<RGBAlpha10BitPixel> pixels(words.size());
    UnPack10BitDPXtoRGBAlpha10BitPixel(pixels.data(), words.data(), uint32_t(words.size()), true);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        ASSERT_EQ(pixels[i].Red, values[3 * i]) << i;
        ASSERT_EQ(pixels[i].Green, values[3 * i + 1]) << i;
        ASSERT_EQ(pixels[i].Blue, values[3 * i + 2]) << i;
    }

    // And back: the packer writes the file's words (in place over the pixels).
    PackRGB10BitFor10BitDPX(pixels.data(), uint32_t(pixels.size()), true);
    const uint32_t* packed = reinterpret_cast<const uint32_t*>(pixels.data());
    for (size_t i = 0; i < words.size(); ++i)
        ASSERT_EQ(packed[i], words[i]) << i;
}

} // namespace
