// Line converters between the card's pixel formats: YCbCr 4:2:2 to and from RGB in 16.16
// fixed point, byte reorders, the RGB and DPX packers, and the dispatcher that turns an
// unpacked 10-bit 4:2:2 line into any supported frame-buffer format.
#include "kvx3utilspixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// ---- YCbCr to RGB ---------------------------------------------------------------------------

struct YCbCrToRGBCoefficients
{
    // Gains in 16.16: ky for luma, kr for Cr into red, kb for Cb into blue, kgr and kgb for Cr and
    // Cb into green. The green gains are stored positive and subtracted. For example, 76309 is
    // 255/219, about 1.1644.
    int32_t ky, kr, kb, kgr, kgb;
};

// [set][HD][SMPTE]: set 0 is 10-bit input with 8-bit output; set 1 is 8-bit input with 8-bit
// output and 10-bit input with 10-bit output. The HD sets are the BT.709 matrix (Kr 0.2126,
// Kb 0.0722) scaled like the BT.601 sets: luma by output range / input luma range, chroma by
// output range / input chroma range.
constexpr YCbCrToRGBCoefficients kYCbCrToRGB[2][2][2] = {
    {{{19078, 26150, 33051, 13320, 6419}, {16337, 22392, 28302, 11406, 5497}},
     {{19077, 29372, 34610, 8731, 3494}, {16384, 25226, 29724, 7499, 3001}}},
    {{{76309, 104597, 132201, 53279, 25674}, {65344, 89567, 113204, 45623, 21985}},
     {{76309, 117489, 138438, 34925, 13975}, {65536, 100902, 118894, 29994, 12002}}},
};

// 16.16 to the nearest integer, halves away from zero.
inline int32_t RoundFixed(int64_t x)
{
    // Negative values are negated before the shift because shifting them directly would round
    // toward minus infinity. Thus 98304 (1.5) gives 2 and -98304 gives -2.
    return x >= 0 ? int32_t((x + 32768) >> 16) : -int32_t((32768 - x) >> 16);
}

// How a YCbCr-to-RGB conversion reads its input and shapes its output.
struct YCbCrToRGBForm
{
    // Black level subtracted from luma; it also stands in for a luma component beyond the end of
    // the line.
    int32_t lumaOffset;
    // Code of neutral chroma, subtracted from Cb and Cr; it also replaces chroma missing at the
    // end of an odd-width line.
    int32_t chromaOffset;
    // Added to each of red, green and blue, but only when SMPTE range is asked for.
    int32_t smpteOffset;
    // Upper clamp in both ranges, so SMPTE output may still exceed its nominal white.
    int32_t maxValue;
    // First index into kYCbCrToRGB; it has to match the input and output depths of the form.
    size_t coefficientSet;
};

// Set 0 has gains of about a quarter of set 1, which brings 10-bit input down to 8 bits. HD luma
// 940 gives 876 * 19077 / 65536, rounded to 255.
constexpr YCbCrToRGBForm kTenToEight = {64, 512, 16, 255, 0};
constexpr YCbCrToRGBForm kEightToEight = {16, 128, 16, 255, 1};
// Shares set 1 with the 8-bit form, so full-range white is four times the 8-bit one: luma 940
// gives 876 * 76309 / 65536, rounded to 1020, not 1023.
constexpr YCbCrToRGBForm kTenToTen = {64, 512, 64, 1023, 1};

// Walks the pixel pairs (Cb, Y0, Cr, Y1) of a 4:2:2 line; the odd pixel of a pair takes the
// averages of this pair's chroma and the next pair's (its own for the last pair). Never reads
// past 2 x pixels components. emit(pixel, r, g, b, alphaLuma).
template <typename Component, typename Emit>
void YCbCrToRGB(const Component* c, uint32_t pixels, bool useSDMatrix, bool smpteRange,
                const YCbCrToRGBForm& form, Emit emit)
{
    const YCbCrToRGBCoefficients& k = kYCbCrToRGB[form.coefficientSet][useSDMatrix ? 0 : 1][smpteRange ? 1 : 0];
    const size_t total = size_t(pixels) * 2;
    // Guards the reads that an odd width would push past the end. With 3 pixels there are 6
    // components, and the Cr of the last pixel would be component 6, so the neutral value is used.
    auto at = [&](size_t i, int32_t missing) { return i < total ? int32_t(c[i]) : missing; };
    auto convert = [&](uint32_t pixel, int32_t luma, int32_t cb, int32_t cr, uint32_t alphaLuma) {
        // The products are 64 bits wide because a 16-bit component times a gain such as 138438 can
        // overflow 32 bits.
        const int64_t y = int64_t(luma - form.lumaOffset) * k.ky;
        const int64_t b = cb - form.chromaOffset;
        const int64_t r = cr - form.chromaOffset;
        // Luma and chroma terms are summed at full precision and rounded once. With neutral chroma
        // the three results are equal.
        int32_t rgb[3] = {RoundFixed(y + k.kr * r), RoundFixed(y - k.kgr * r - k.kgb * b),
                          RoundFixed(y + k.kb * b)};
        // The offset goes in before the clamp, so SMPTE output keeps values below black and above
        // white as long as they fit between 0 and maxValue.
        for (int32_t& v : rgb)
            v = std::min(std::max(v + (smpteRange ? form.smpteOffset : 0), 0), form.maxValue);
        emit(pixel, uint32_t(rgb[0]), uint32_t(rgb[1]), uint32_t(rgb[2]), alphaLuma);
    };
    for (uint32_t pixel = 0; pixel < pixels; pixel += 2)
    {
        const size_t i = size_t(pixel) * 2;
        const int32_t cb = at(i, form.chromaOffset);
        const int32_t y0 = at(i + 1, form.lumaOffset);
        const int32_t cr = at(i + 2, form.chromaOffset);
        convert(pixel, y0, cb, cr, uint32_t(y0));
        // An odd width ends on the first pixel of a pair, which has no second luma.
        if (pixel + 1 >= pixels)
            break;
        const int32_t y1 = at(i + 3, form.lumaOffset);
        // The last pair has no following chroma to average with, so its odd pixel reuses the
        // pair's own.
        const bool last = i + 4 >= total;
        // The average truncates: 512 and 515 give 513. Components i + 4 and i + 6 are the next
        // pair's Cb and Cr; if that pair lacks its Cr, this pair's Cr is averaged with itself.
        const int32_t cb1 = last ? cb : (cb + at(i + 4, cb)) >> 1;
        const int32_t cr1 = last ? cr : (cr + at(i + 6, cr)) >> 1;
        // The first luma of the pair is passed as the alpha source for this pixel too, so both
        // pixels of a pair get the same alpha.
        convert(pixel + 1, y1, cb1, cr1, uint32_t(y0));
    }
}

// The pixel writer of the YCbCr-to-RGB conversions: components shifted left by `shift`;
// alpha is the pair's luma shifted right by alphaShift, or 0 when alphaShift is negative.
template <typename Pixel>
auto StoreRGB(Pixel* out, unsigned shift, int alphaShift)
{
    using Value = decltype(out->Red);
    // Captured by value, because the returned writer outlives this call's parameters. The pixel
    // buffer itself must stay valid while the writer is used.
    return [=](uint32_t i, uint32_t r, uint32_t g, uint32_t b, uint32_t luma) {
        out[i].Red = Value(r << shift);
        out[i].Green = Value(g << shift);
        out[i].Blue = Value(b << shift);
        // With a shift of 2, a 10-bit luma of 940 becomes an alpha of 235.
        out[i].Alpha = alphaShift < 0 ? Value(0) : Value(luma >> alphaShift);
    };
}

// ---- RGB to YCbCr ---------------------------------------------------------------------------

struct RGBToYCbCrCoefficients
{
    // 16.16 gains, all stored positive; RGBToYCbCr subtracts the two minor terms of each chroma
    // sum. In each chroma row the two subtracted gains add up to the positive one within 1, so
    // grey lands on or next to neutral.
    int32_t yR, yG, yB, cbR, cbG, cbB, crR, crG, crB;
};

// The luma gains sum to 56283, so white (255) gives 219 after rounding, and 235 once the caller
// adds 16.
constexpr RGBToYCbCrCoefficients kRGBToYCbCrSD = {16828, 33039, 6416, 9713, 19070,
                                                  28784, 28784, 24103, 4681};
// BT.709 (Kr 0.2126, Kb 0.0722) scaled to 219 luma and 224 chroma codes, like the SD set.
constexpr RGBToYCbCrCoefficients kRGBToYCbCrHD = {11966, 40254, 4064, 6596, 22189,
                                                  28784, 28784, 26145, 2639};

// emit(componentIndex, isLuma, fixedValue) for Cb, Y, Cr of even pixels and Y of odd ones.
template <typename Emit>
void RGBToYCbCr(const RGBAlphaPixel* rgba, uint32_t pixels, uint32_t startPixel, bool useSDMatrix,
                Emit emit)
{
    const RGBToYCbCrCoefficients& k = useSDMatrix ? kRGBToYCbCrSD : kRGBToYCbCrHD;
    // Pairs share four components, so an odd start is rounded down to its pair: start pixel 5
    // begins at component 8.
    size_t out = size_t(startPixel & ~1u) * 2;
    for (uint32_t i = 0; i < pixels; ++i)
    {
        // Components are 8-bit and the luma gains sum to less than 65536, so these sums fit in 32
        // bits.
        const int32_t r = rgba[i].Red, g = rgba[i].Green, b = rgba[i].Blue;
        const int32_t y = k.yR * r + k.yG * g + k.yB * b;
        // Parity is counted from the first pixel of the input, not from startPixel. Chroma comes
        // from the even pixel alone; the odd pixel adds only its luma.
        if ((i & 1) == 0)
        {
            // The second argument is 0 for luma, 1 for Cb and 2 for Cr. The writers add the luma
            // offset for 0 and the chroma offset otherwise, so the values passed here carry no
            // offset.
            emit(out, 1, k.cbB * b - k.cbG * g - k.cbR * r);
            emit(out + 1, 0, y);
            emit(out + 2, 2, k.crR * r - k.crG * g - k.crB * b);
            // Moves to the second luma of the group; the odd pixel then steps on to the next
            // group's Cb.
            out += 3;
        }
        else
        {
            emit(out, 0, y);
            out += 1;
        }
    }
}

// ---- Packing helpers ------------------------------------------------------------------------

inline uint32_t DPXWord(uint32_t r, uint32_t g, uint32_t b)
{
    // Red takes bits 31 to 22, green 21 to 12 and blue 11 to 2; the two lowest bits stay 0. White
    // (1023 each) gives 0xFFFFFFFC.
    return ((r & 0x3FF) << 22) | ((g & 0x3FF) << 12) | ((b & 0x3FF) << 2);
}

inline void StoreWord(void* p, uint32_t v)
{
    // The copy lets the in-place packers put a word into a buffer of pixel structs without
    // breaking aliasing or alignment rules. The word is stored in host byte order.
    std::memcpy(p, &v, 4);
}

// 8bitABGR memory order.
constexpr size_t kR = 0, kG = 1, kB = 2, kA = 3;

// Shared frame of the 8-bit ABGR converters: a null pointer or zero pixels returns false before
// per runs. The output is passed in only for the null test; per writes it through its own capture.
template <typename Per>
bool ForEachABGR(const uint8_t* abgr, const void* out, uint32_t pixels, Per per)
{
    if (!abgr || !out || !pixels)
        return false;
    for (uint32_t i = 0; i < pixels; ++i)
        per(i, abgr + size_t(i) * 4);
    return true;
}

// ---- Dispatcher -----------------------------------------------------------------------------

// Working line of the dispatcher for steps whose intermediate is larger than the row.
std::vector<uint8_t>& Scratch(size_t bytes)
{
    // One buffer per thread, so lines can be converted in parallel without a lock. It keeps old
    // contents, and a later, larger request on the same thread may move it, so a pointer into it
    // must not be kept across calls.
    thread_local std::vector<uint8_t> scratch;
    if (scratch.size() < bytes)
        scratch.resize(bytes);
    return scratch;
}

// Carries everything a step needs, so the table's lambdas capture nothing and can convert to plain
// function pointers.
struct DispatchArgs
{
    const uint16_t* components;
    uint32_t* destination;
    uint32_t pixels;
    KVX3FrameBufferFormat format;
    // Picks the SD matrix; the dispatcher sets it from the line width.
    bool sd;
    bool smpte;
    // Honoured by the ARGB, RGBA and ABGR entries; the other formats ignore it.
    bool alpha;
};

// Converts to 8-byte pixels in the scratch line, packs them there to 4 bytes each, then copies the
// finished row. The destination could not hold the wider intermediate.
void Copy10BitStep(const DispatchArgs& a, void (*pack)(RGBAlpha10BitPixel*, uint32_t))
{
    auto* px = reinterpret_cast<RGBAlpha10BitPixel*>(Scratch(size_t(a.pixels) * 8).data());
    ConvertLineto10BitRGB(a.components, px, a.pixels, a.sd, a.smpte);
    pack(px, a.pixels);
    // The length is the format's own row size; it must not exceed the 8 bytes per pixel requested
    // from the scratch line.
    std::memcpy(a.destination, px, CalcRowBytesForFormat(a.format, a.pixels));
}

// These two wrappers fix the byte order, because Copy10BitStep takes a packer with only a buffer
// and a count.
void DpxBigEndian(RGBAlpha10BitPixel* p, uint32_t n) { PackRGB10BitFor10BitDPX(p, n, true); }
void DpxLittleEndian(RGBAlpha10BitPixel* p, uint32_t n) { PackRGB10BitFor10BitDPX(p, n, false); }

struct DispatchEntry
{
    KVX3FrameBufferFormat format;
    void (*steps)(const DispatchArgs&);
};

// Each entry chains public converters of this module. A format gains support by getting an entry
// here; without one the dispatcher writes nothing.
const DispatchEntry kDispatch[] = {
    {KVX3_FBF_10BIT_YCBCR,
     [](const DispatchArgs& a) { PackTo10BitYCbCrBuffer(a.components, a.destination, a.pixels); }},
    {KVX3_FBF_10BIT_YCBCR_DPX,
     [](const DispatchArgs& a) {
         PackTo10BitYCbCrBuffer(a.components, a.destination, a.pixels);
         // Reorders the packed line in place, so it has to follow the packing. The count is in
         // 32-bit words, hence the division by 4.
         RePackLineDataForYCbCrDPX(a.destination, CalcRowBytesForFormat(a.format, a.pixels) / 4);
     }},
    {KVX3_FBF_8BIT_YCBCR,
     [](const DispatchArgs& a) {
         ConvertLineTo8BitYCbCr(a.components, reinterpret_cast<uint8_t*>(a.destination), a.pixels);
     }},
    {KVX3_FBF_8BIT_YCBCR_YUY2,
     [](const DispatchArgs& a) {
         auto* bytes = reinterpret_cast<uint8_t*>(a.destination);
         ConvertLineTo8BitYCbCr(a.components, bytes, a.pixels);
         Convert8BitYCbCrToYUY2(bytes, a.pixels);
     }},
    {KVX3_FBF_ARGB,
     [](const DispatchArgs& a) {
         ConvertLinetoRGB(a.components, reinterpret_cast<RGBAlphaPixel*>(a.destination), a.pixels,
                          a.sd, a.smpte, a.alpha);
     }},
    {KVX3_FBF_RGBA,
     [](const DispatchArgs& a) {
         ConvertLinetoRGB(a.components, reinterpret_cast<RGBAlphaPixel*>(a.destination), a.pixels,
                          a.sd, a.smpte, a.alpha);
         // The pixels already have their final size of 4 bytes, so the reorder runs in the
         // destination and no scratch line is needed.
         ConvertARGBYCbCrToRGBA(reinterpret_cast<uint8_t*>(a.destination), a.pixels);
     }},
    {KVX3_FBF_ABGR,
     [](const DispatchArgs& a) {
         ConvertLinetoRGB(a.components, reinterpret_cast<RGBAlphaPixel*>(a.destination), a.pixels,
                          a.sd, a.smpte, a.alpha);
         ConvertARGBYCbCrToABGR(reinterpret_cast<uint8_t*>(a.destination), a.pixels);
     }},
    {KVX3_FBF_24BIT_RGB,
     [](const DispatchArgs& a) {
         // Four bytes per pixel would overrun a 3-byte row, so the conversion goes through the
         // scratch line. Alpha is not requested because the next step drops it.
         auto* px = reinterpret_cast<RGBAlphaPixel*>(Scratch(size_t(a.pixels) * 4).data());
         ConvertLinetoRGB(a.components, px, a.pixels, a.sd, a.smpte, false);
         ConvertARGBToRGB(reinterpret_cast<uint8_t*>(px), reinterpret_cast<uint8_t*>(a.destination),
                          a.pixels);
     }},
    {KVX3_FBF_24BIT_BGR,
     [](const DispatchArgs& a) {
         auto* px = reinterpret_cast<RGBAlphaPixel*>(Scratch(size_t(a.pixels) * 4).data());
         ConvertLinetoRGB(a.components, px, a.pixels, a.sd, a.smpte, false);
         ConvertARGBToBGR(reinterpret_cast<uint8_t*>(px), reinterpret_cast<uint8_t*>(a.destination),
                          a.pixels);
     }},
    {KVX3_FBF_10BIT_RGB, [](const DispatchArgs& a) { Copy10BitStep(a, PackRGB10BitFor10BitRGB); }},
    {KVX3_FBF_10BIT_DPX, [](const DispatchArgs& a) { Copy10BitStep(a, DpxBigEndian); }},
    {KVX3_FBF_10BIT_DPX_LE, [](const DispatchArgs& a) { Copy10BitStep(a, DpxLittleEndian); }},
    {KVX3_FBF_10BIT_RGB_PACKED,
     [](const DispatchArgs& a) { Copy10BitStep(a, PackRGB10BitFor10BitRGBPacked); }},
    {KVX3_FBF_48BIT_RGB,
     [](const DispatchArgs& a) {
         auto* px = reinterpret_cast<RGBAlpha16BitPixel*>(Scratch(size_t(a.pixels) * 8).data());
         ConvertLineto16BitRGB(a.components, px, a.pixels, a.sd, a.smpte);
         Convert16BitARGBTo16BitRGB(px, reinterpret_cast<uint16_t*>(a.destination), a.pixels);
     }},
    {KVX3_FBF_12BIT_RGB_PACKED,
     [](const DispatchArgs& a) {
         // The intermediate takes 8 bytes per pixel while the packed row takes 4.5, so it cannot
         // be built in the destination.
         auto* px = reinterpret_cast<RGBAlpha16BitPixel*>(Scratch(size_t(a.pixels) * 8).data());
         ConvertLineto16BitRGB(a.components, px, a.pixels, a.sd, a.smpte);
         Convert16BitARGBTo12BitRGBPacked(px, reinterpret_cast<uint8_t*>(a.destination), a.pixels);
     }},
};

// B, G, R (and a fourth component) in, R, G, B out, for 8- and 16-bit components. Forward order
// is safe in place: the write position trails the read position.
template <typename T>
void fourToReversedThree(const T* in, T* out, uint32_t pixels)
{
    for (uint32_t i = 0; i < pixels; ++i)
    {
        // All three are read before the first write: in place, the outputs of pixel 0 overwrite
        // its own inputs.
        const T b = in[4 * i], g = in[4 * i + 1], r = in[4 * i + 2];
        out[3 * i] = r;
        out[3 * i + 1] = g;
        out[3 * i + 2] = b;
    }
}

} // namespace

// ---- YCbCr and RGB ------------------------------------------------------------------------------

void ConvertLinetoRGB(const uint16_t* components, RGBAlphaPixel* rgba, uint32_t pixels,
                      bool useSDMatrix, bool smpteRange, bool alphaFromLuma)
{
    if (!components || !rgba)
        return;
    // The shift of 2 brings 10-bit luma to 8 bits for alpha; -1 makes alpha 0.
    YCbCrToRGB(components, pixels, useSDMatrix, smpteRange, kTenToEight,
               StoreRGB(rgba, 0, alphaFromLuma ? 2 : -1));
}

void ConvertLinetoRGB(const uint8_t* line2vuy, RGBAlphaPixel* rgba, uint32_t pixels,
                      bool useSDMatrix, bool smpteRange)
{
    if (!line2vuy || !rgba)
        return;
    YCbCrToRGB(line2vuy, pixels, useSDMatrix, smpteRange, kEightToEight, StoreRGB(rgba, 0, -1));
}

void ConvertLineto10BitRGB(const uint16_t* components, RGBAlpha10BitPixel* rgba, uint32_t pixels,
                           bool useSDMatrix, bool smpteRange)
{
    if (!components || !rgba)
        return;
    YCbCrToRGB(components, pixels, useSDMatrix, smpteRange, kTenToTen, StoreRGB(rgba, 0, -1));
}

void ConvertLineto16BitRGB(const uint16_t* components, RGBAlpha16BitPixel* rgba, uint32_t pixels,
                           bool useSDMatrix, bool smpteRange)
{
    if (!components || !rgba)
        return;
    // Computes in 10 bits and shifts up by 6, so the low six bits are 0 and a full 1023 becomes
    // 65472.
    YCbCrToRGB(components, pixels, useSDMatrix, smpteRange, kTenToTen, StoreRGB(rgba, 6, -1));
}

void ConvertLineToYCbCr422(const RGBAlphaPixel* rgba, uint8_t* line2vuy, uint32_t pixels,
                           uint32_t startPixel, bool useSDMatrix)
{
    if (!rgba || !line2vuy)
        return;
    RGBToYCbCr(rgba, pixels, startPixel, useSDMatrix, [&](size_t i, int kind, int32_t v) {
        // Luma sums are not negative, so adding half and shifting rounds them; chroma can be
        // negative and goes through RoundFixed. Pure blue gives 28784 * 255 / 65536, rounded to
        // 112, so Cb is 240.
        line2vuy[i] = kind == 0 ? uint8_t(((v + 32768) >> 16) + 16) : uint8_t(RoundFixed(v) + 128);
    });
}

void ConvertLineToYCbCr422(const RGBAlphaPixel* rgba, uint16_t* components, uint32_t pixels,
                           uint32_t startPixel, bool useSDMatrix)
{
    if (!rgba || !components)
        return;
    RGBToYCbCr(rgba, pixels, startPixel, useSDMatrix, [&](size_t i, int kind, int32_t v) {
        // Shifting by 14 instead of 16 keeps two more bits, giving a 10-bit scale. Unlike the
        // 8-bit overload it does not round: the shift drops the fraction, downward for negative
        // chroma as well.
        components[i] = kind == 0 ? uint16_t((v >> 14) + 64) : uint16_t((v >> 14) + 512);
    });
}

// ---- 4:2:2 layouts ------------------------------------------------------------------------------

bool ConvertLine_2vuy_to_v210(const uint8_t* line2vuy, uint32_t* words, uint32_t pixels)
{
    if (!line2vuy || !words || !pixels)
        return false;
    std::vector<uint16_t> comps(size_t(pixels) * 2);
    // Widening to 10 bits is a shift by 2, so 235 becomes 940. The temporary line is needed
    // because the packer takes 16-bit components.
    for (size_t i = 0; i < comps.size(); ++i)
        comps[i] = uint16_t(line2vuy[i] << 2);
    PackLine_16BitYUVto10BitYUV(comps.data(), words, pixels);
    return true;
}

bool ConvertLine_2vuy_to_yuy2(const uint8_t* line2vuy, uint16_t* yuy2, uint32_t pixels)
{
    if (!line2vuy || !yuy2 || !pixels)
        return false;
    auto* out = reinterpret_cast<uint8_t*>(yuy2);
    for (uint32_t i = 0; i < pixels; ++i)
    {
        // Both bytes are read before either is written, so the output may be the same buffer.
        // Working in bytes keeps the result independent of host byte order.
        const uint8_t c = line2vuy[2 * i], y = line2vuy[2 * i + 1];
        out[2 * i] = y;
        out[2 * i + 1] = c;
    }
    return true;
}

bool ConvertLine_v210_to_2vuy(const uint32_t* words, uint8_t* line2vuy, uint32_t pixels)
{
    if (!words || !line2vuy || !pixels)
        return false;
    const size_t total = size_t(pixels) * 2;
    // Each word holds three 10-bit components, lowest bits first: component 4 sits in word 1 at
    // bits 10 to 19. Dropping the two low bits turns 940 into 235.
    for (size_t i = 0; i < total; ++i)
        line2vuy[i] = uint8_t(((words[i / 3] >> (10 * (i % 3))) & 0x3FF) >> 2);
    return true;
}

bool ConvertLine_v210_to_2vuy(const uint32_t* words, UByteSequence& line2vuy, uint32_t pixels)
{
    // Clearing comes before the checks, so a failed call leaves an empty sequence and not the
    // previous line.
    line2vuy.clear();
    if (!words || !pixels)
        return false;
    line2vuy.resize(size_t(pixels) * 2);
    return ConvertLine_v210_to_2vuy(words, line2vuy.data(), pixels);
}

void Convert8BitYCbCrToYUY2(uint8_t* line2vuy, uint32_t pixels)
{
    if (!line2vuy)
        return;
    // Swapping each chroma and luma byte is its own inverse; a second call restores the line.
    for (uint32_t i = 0; i < pixels; ++i)
        std::swap(line2vuy[2 * i], line2vuy[2 * i + 1]);
}

void ConvertLineto8BitYCbCr(const uint16_t* components, uint8_t* line2vuy, uint32_t pixels)
{
    ConvertLineTo8BitYCbCr(components, line2vuy, pixels);
}

void ConvertLineto10BitYCbCrA(const uint16_t* components, uint32_t* words, uint32_t pixels)
{
    if (!components || !words)
        return;
    // Luma goes to bits 0 to 9, chroma to 10 to 19 and a constant 940 to 20 to 29. The chroma
    // component alternates, Cb for even pixels and Cr for odd ones.
    for (uint32_t i = 0; i < pixels; ++i)
        words[i] = (components[2 * i + 1] & 0x3FFu) | (uint32_t(components[2 * i] & 0x3FF) << 10) |
                   (940u << 20);
}

// ---- 8bitABGR lines -----------------------------------------------------------------------------

bool ConvertLine_8bitABGR_to_10bitABGR(const uint8_t* abgr, uint32_t* words, uint32_t pixels)
{
    return ForEachABGR(abgr, words, pixels, [&](uint32_t i, const uint8_t* p) {
        // Eight bits widen by a shift, so 255 becomes 1020. Alpha keeps its top two bits: 128
        // becomes 2.
        words[i] = (uint32_t(p[kR]) << 2) | (uint32_t(p[kG]) << 12) | (uint32_t(p[kB]) << 22) |
                   (uint32_t(p[kA] >> 6) << 30);
    });
}

bool ConvertLine_8bitABGR_to_10bitRGBDPX(const uint8_t* abgr, uint32_t* words, uint32_t pixels)
{
    return ForEachABGR(abgr, words, pixels, [&](uint32_t i, const uint8_t* p) {
        // On a little-endian host the swap puts the byte with red's top bits first in memory.
        words[i] = __builtin_bswap32(DPXWord(p[kR] << 2u, p[kG] << 2u, p[kB] << 2u));
    });
}

bool ConvertLine_8bitABGR_to_10bitRGBDPXLE(const uint8_t* abgr, uint32_t* words, uint32_t pixels)
{
    return ForEachABGR(abgr, words, pixels, [&](uint32_t i, const uint8_t* p) {
        words[i] = DPXWord(p[kR] << 2u, p[kG] << 2u, p[kB] << 2u);
    });
}

bool ConvertLine_8bitABGR_to_24bitRGB(const uint8_t* abgr, uint8_t* rgb, uint32_t pixels)
{
    return ForEachABGR(abgr, rgb, pixels, [&](uint32_t i, const uint8_t* p) {
        rgb[3 * i] = p[kR];
        rgb[3 * i + 1] = p[kG];
        rgb[3 * i + 2] = p[kB];
    });
}

bool ConvertLine_8bitABGR_to_24bitBGR(const uint8_t* abgr, uint8_t* bgr, uint32_t pixels)
{
    // Blue is written before red is read, so the output must not overlap the input: in place, the
    // first pixel would lose its red.
    return ForEachABGR(abgr, bgr, pixels, [&](uint32_t i, const uint8_t* p) {
        bgr[3 * i] = p[kB];
        bgr[3 * i + 1] = p[kG];
        bgr[3 * i + 2] = p[kR];
    });
}

bool ConvertLine_8bitABGR_to_48bitRGB(const uint8_t* abgr, uint16_t* rgb, uint32_t pixels)
{
    // The 8-bit value is the high byte; the low byte is 0.
    return ForEachABGR(abgr, rgb, pixels, [&](uint32_t i, const uint8_t* p) {
        rgb[3 * i] = uint16_t(p[kR] << 8);
        rgb[3 * i + 1] = uint16_t(p[kG] << 8);
        rgb[3 * i + 2] = uint16_t(p[kB] << 8);
    });
}

// ---- RGB reorders -------------------------------------------------------------------------------

void ConvertARGBToRGB(const uint8_t* argb, uint8_t* rgb, uint32_t pixels)
{
    if (!argb || !rgb)
        return;
    fourToReversedThree(argb, rgb, pixels);
}

void ConvertARGBToBGR(const uint8_t* argb, uint8_t* bgr, uint32_t pixels)
{
    if (!argb || !bgr)
        return;
    for (uint32_t i = 0; i < pixels; ++i)
    {
        // Reading the whole pixel first makes in-place use possible, which ConvertRGBALineToBGR
        // relies on.
        const uint8_t b = argb[4 * i], g = argb[4 * i + 1], r = argb[4 * i + 2];
        bgr[3 * i] = b;
        bgr[3 * i + 1] = g;
        bgr[3 * i + 2] = r;
    }
}

void ConvertRGBALineToRGB(RGBAlphaPixel* rgba, uint32_t pixels)
{
    // The line shrinks in place: the first 3 * pixels bytes hold the result, and the bytes after
    // them keep their old contents.
    auto* bytes = reinterpret_cast<uint8_t*>(rgba);
    ConvertARGBToRGB(bytes, bytes, pixels);
}

void ConvertRGBALineToBGR(RGBAlphaPixel* rgba, uint32_t pixels)
{
    auto* bytes = reinterpret_cast<uint8_t*>(rgba);
    ConvertARGBToBGR(bytes, bytes, pixels);
}

void ConvertARGBYCbCrToRGBA(uint8_t* argb, uint32_t pixels)
{
    if (!argb)
        return;
    // Turns blue, green, red, alpha into alpha, red, green, blue reversed as a whole, that is A,
    // R, G, B.
    for (uint32_t i = 0; i < pixels; ++i)
        std::reverse(argb + 4 * size_t(i), argb + 4 * size_t(i) + 4);
}

void ConvertARGBYCbCrToABGR(uint8_t* argb, uint32_t pixels)
{
    if (!argb)
        return;
    // Exchanging bytes 0 and 2 gives red, green, blue, alpha, the order the 8bitABGR converters
    // read.
    for (uint32_t i = 0; i < pixels; ++i)
        std::swap(argb[4 * size_t(i)], argb[4 * size_t(i) + 2]);
}

void ConvertLineto10BitRGB(const RGBAlphaPixel* rgba, uint32_t* words, uint32_t pixels)
{
    if (!rgba || !words)
        return;
    // Red takes the lowest bits and alpha is dropped, so the top two bits are 0, unlike in
    // ConvertLine_8bitABGR_to_10bitABGR.
    for (uint32_t i = 0; i < pixels; ++i)
        words[i] = (uint32_t(rgba[i].Red) << 2) | (uint32_t(rgba[i].Green) << 12) |
                   (uint32_t(rgba[i].Blue) << 22);
}

void ConvertRGBLineto10BitRGB(const RGBAlphaPixel* rgba, RGBAlpha10BitPixel* out, uint32_t pixels)
{
    if (!rgba || !out)
        return;
    for (uint32_t i = 0; i < pixels; ++i)
    {
        const RGBAlphaPixel p = rgba[i];
        out[i].Blue = uint16_t(p.Blue << 2);
        out[i].Green = uint16_t(p.Green << 2);
        out[i].Red = uint16_t(p.Red << 2);
        out[i].Alpha = uint16_t(p.Alpha << 2);
    }
}

void Convert16BitARGBTo16BitRGBEx(const uint16_t* bgra, uint16_t* rgb, uint32_t pixels)
{
    if (!bgra || !rgb)
        return;
    fourToReversedThree(bgra, rgb, pixels);
}

void Convert16BitARGBTo16BitRGB(const RGBAlpha16BitPixel* argb, uint16_t* rgb, uint32_t pixels)
{
    // Reads the pixels as plain 16-bit values, so it depends on the struct being stored as blue,
    // green, red, alpha without padding.
    Convert16BitARGBTo16BitRGBEx(reinterpret_cast<const uint16_t*>(argb), rgb, pixels);
}

void Convert16BitARGBTo12BitRGBPacked(const RGBAlpha16BitPixel* argb, uint8_t* packed,
                                      uint32_t pixels)
{
    if (!argb || !packed)
        return;
    // A stream of nibbles, most significant first: the top 12 bits of red, green, blue.
    size_t nibble = 0;
    // Each pixel takes nine nibbles, so two pixels fill nine bytes and an odd count ends in the
    // middle of a byte.
    for (uint32_t i = 0; i < pixels; ++i)
    {
        const RGBAlpha16BitPixel p = argb[i];
        const uint16_t values[3] = {p.Red, p.Green, p.Blue};
        for (uint16_t v : values)
            for (int shift = 12; shift >= 4; shift -= 4)
            {
                const uint8_t n = uint8_t((v >> shift) & 0xF);
                uint8_t& byte = packed[nibble / 2];
                // The first nibble of a byte clears the lower half, so old buffer contents do not
                // leak in and an odd count ends with a zero half. Red 0xABCD contributes A, B and
                // C.
                byte = (nibble & 1) ? uint8_t((byte & 0xF0) | n) : uint8_t(n << 4);
                ++nibble;
            }
    }
}

void PackRGB10BitFor10BitRGB(RGBAlpha10BitPixel* pixels, uint32_t count)
{
    if (!pixels)
        return;
    auto* out = reinterpret_cast<uint8_t*>(pixels);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Copied out first, because the word for pixel 0 overwrites part of that pixel. Later
        // words land behind the read position, 4 bytes written for 8 read.
        const RGBAlpha10BitPixel p = pixels[i];
        StoreWord(out + 4 * size_t(i),
                  (p.Red & 0x3FFu) | (uint32_t(p.Green & 0x3FF) << 10) | (uint32_t(p.Blue & 0x3FF) << 20));
    }
}

void PackRGB10BitFor10BitDPX(RGBAlpha10BitPixel* pixels, uint32_t count, bool bigEndian)
{
    if (!pixels)
        return;
    auto* out = reinterpret_cast<uint8_t*>(pixels);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The copy is needed for the same in-place overlap as in PackRGB10BitFor10BitRGB.
        const RGBAlpha10BitPixel p = pixels[i];
        const uint32_t w = DPXWord(p.Red, p.Green, p.Blue);
        StoreWord(out + 4 * size_t(i), bigEndian ? __builtin_bswap32(w) : w);
    }
}

void PackRGB10BitFor10BitRGBPacked(RGBAlpha10BitPixel* pixels, uint32_t count)
{
    if (!pixels)
        return;
    auto* out = reinterpret_cast<uint8_t*>(pixels);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RGBAlpha10BitPixel p = pixels[i];
        uint8_t* o = out + 4 * size_t(i);
        // The first three bytes carry the top eight bits of blue, green and red; the fourth
        // collects the low two bits of each, blue lowest. Blue 1021 gives 255 here and 1 in the
        // fourth byte.
        o[0] = uint8_t((p.Blue >> 2) & 0xFF);
        o[1] = uint8_t((p.Green >> 2) & 0xFF);
        o[2] = uint8_t((p.Red >> 2) & 0xFF);
        o[3] = uint8_t((p.Blue & 3) | ((p.Green & 3) << 2) | ((p.Red & 3) << 4));
    }
}

// ---- Dispatcher ---------------------------------------------------------------------------------

void ConvertUnpacked10BitYCbCrToPixelFormat(const uint16_t* components, uint32_t* destination,
                                            uint32_t pixels, KVX3FrameBufferFormat pixelFormat,
                                            bool smpteRange, bool alphaFromLuma)
{
    if (!components || !destination || !pixels)
        return;
    // The matrix is chosen by width alone: 720 pixels use the SD matrix, 1280 and wider the HD
    // one.
    const DispatchArgs args = {components, destination, pixels, pixelFormat,
                               pixels < 1280, smpteRange, alphaFromLuma};
    // A format without an entry leaves the destination unchanged, and the caller gets no sign of
    // it.
    for (const DispatchEntry& e : kDispatch)
        if (e.format == pixelFormat)
        {
            e.steps(args);
            return;
        }
}
