/*
 * Computes the pictures of the board's video blocks on whole frames of 12-bit codes, spreading the
 * rows over workers. SdiInputStream turns a 10-bit picture into one link's frame; the converter,
 * LUT and limit functions change a frame in place; SdiOutputPicture packs frames back into 10-bit
 * samples. RGB crosses the links in split form, so DualLinkSplit and DualLinkJoin must agree on
 * which pixel of a pair supplies which component. The functions keep no state between calls, and
 * the table-based ones depend on codes staying within 0-4095.
 */
#include "pixelblocks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cscpresets.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kLatticeEdge = 33;

// Puts a little-endian word together byte by byte, so the table needs no alignment and the host's
// byte order does not matter.
inline uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The same 16 bits read as two's complement: bytes FF FF give -1, which Clamp12 then turns into 0.
inline int16_t S16At(const uint8_t* p) { return static_cast<int16_t>(U16At(p)); }

inline uint16_t Clamp12(int v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 4095 ? 4095 : v); }

// 10-bit words 0-3 and 1020-1023 are the timing references of an SDI link: the transmitter
// limits every video sample to 4..1019.
inline uint16_t To10(uint16_t c) {
    // Adding 2 before the shift rounds to the nearest 10-bit word: 2050 gives 513, while 4095
    // gives 1024 and is limited to 1019. The sum is an int, so it cannot wrap.
    return static_cast<uint16_t>(std::clamp((c + 2) >> 2, int(kFirstVideoWord10), int(kLastVideoWord10)));
}

}  // namespace

Frame BlackFrame(uint32_t width, uint32_t height) {
    Frame f;
    f.width = width;
    f.height = height;
    f.pixels.resize(static_cast<size_t>(width) * height);
    // The resize above leaves the pixels uninitialised because of the frame's allocator, so this
    // fill has to reach the whole frame. Alpha stays empty.
    ForEachPixelRange(f, [&f](size_t begin, size_t end) {
        std::fill(f.pixels.begin() + begin, f.pixels.begin() + end, Pixel{0, 0, 0});
    });
    return f;
}

Frame DualLinkSplit(const Frame& rgb, unsigned stream) {
    Frame out = BlackFrame(rgb.width, rgb.height);
    ForEachPixelRange(out, [&](size_t begin, size_t end) {
        // Pairs are counted from the start of the range, so a range must begin on an even pixel;
        // with an even width, a split between rows keeps this true.
        for (size_t i = begin; i + 1 < end; i += 2) {  // frames are whole pixel pairs
            const Pixel& first = rgb.pixels[i];
            const Pixel& second = rgb.pixels[i + 1];
            // For a pair (R0,G0,B0), (R1,G1,B1), stream 0 gives (R0,G0,B0), (R0,G1,B0) and any
            // other stream gives (R1,0,B1) twice.
            const Pixel& chroma = stream == 0 ? first : second;
            out.pixels[i] = {chroma.r, stream == 0 ? first.g : uint16_t(0), chroma.b};
            out.pixels[i + 1] = {chroma.r, stream == 0 ? second.g : uint16_t(0), chroma.b};
        }
    });
    return out;
}

Frame DualLinkJoin(const Frame& linkA, const Frame* linkB) {
    Frame out;
    out.width = linkA.width;
    out.height = linkA.height;
    out.alpha = linkA.alpha;
    out.pixels.resize(linkA.pixels.size());
    // A link B of another size is treated like a missing one, which keeps the index below inside
    // its pixels.
    const bool haveB = linkB && linkB->pixels.size() == out.pixels.size();
    ForEachPixelRange(out, [&](size_t begin, size_t end) {
        std::copy(linkA.pixels.begin() + begin, linkA.pixels.begin() + end, out.pixels.begin() + begin);
        // The copy already gives the first pixel of a pair all its components and the second its
        // own G. Only R and B of the second pixel, at odd indices, still hold the first pixel's
        // values and are replaced from link B.
        for (size_t i = begin + 1; i < end; i += 2) {
            const Pixel b = haveB ? linkB->pixels[i] : Pixel{0, 0, 0};
            out.pixels[i].r = b.r;
            out.pixels[i].b = b.b;
        }
    });
    return out;
}

Frame SdiInputStream(const Picture& picture, unsigned stream) {
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    if (picture.format == PictureFormat::YCbCr422_10) {
        if (stream != 0)
            return BlackFrame(picture.width, picture.height);
        Frame out = BlackFrame(picture.width, picture.height);
        ForEachRowRange(picture.height, picture.width, [&](size_t begin, size_t end) {
            // Two samples per pixel in the order Cb, Y0, Cr, Y1, so pixel `begin` starts at sample
            // 2 * begin; an even `begin` lands on a Cb.
            const uint16_t* s = picture.samples.data() + 2 * begin;
            for (size_t i = begin; i + 1 < end && i + 1 < count; i += 2, s += 4) {
                const uint16_t cb = uint16_t(s[0] * 4), y0 = uint16_t(s[1] * 4);
                const uint16_t cr = uint16_t(s[2] * 4), y1 = uint16_t(s[3] * 4);
                out.pixels[i] = {cr, y0, cb};
                out.pixels[i + 1] = {cr, y1, cb};
            }
        });
        return out;
    }
    // 10-bit RGB samples are multiplied by 4 to become 12-bit codes, so 1019 becomes 4076; samples
    // of the remaining formats are taken as they are.
    const unsigned scale = picture.format == PictureFormat::RGB444_10 ? 4 : 1;
    Frame rgb = BlackFrame(picture.width, picture.height);
    ForEachRowRange(picture.height, picture.width, [&](size_t begin, size_t end) {
        const uint16_t* s = picture.samples.data() + 3 * begin;
        for (size_t i = begin; i < end; ++i, s += 3)
            rgb.pixels[i] = {uint16_t(s[0] * scale), uint16_t(s[1] * scale), uint16_t(s[2] * scale)};
    });
    return DualLinkSplit(rgb, stream);
}

CscSetting CscFromRegisters(const CscRegisters& registers, bool rgbIn, bool rgbOut) {
    const uint32_t* const block = registers.block;
    // The enhanced matrix applies when bit 29 of the converter's own mode word is set, or when
    // bits 28 and 29 of the group's word are both set. One of the two group bits alone still
    // leaves the basic method.
    if ((block[0] & 0x20000000u) == 0 && (registers.groupMode & 0x30000000u) != 0x30000000u)
        return BasicCscSetting(registers.coefficients12, registers.coefficients34, rgbIn, rgbOut);
    CscSetting s;
    s.converts = true;
    const auto low = [](uint32_t w) { return static_cast<int16_t>(w & 0xFFFF); };
    const auto high = [](uint32_t w) { return static_cast<int16_t>(w >> 16); };
    // Words 1, 2, 12 and 13 hold signed 16-bit offsets with three fraction bits, in G, B, R order:
    // 0x0800 is 2048 / 8 = 256 codes. The upper halves of words 2 and 13 are not used.
    const int16_t offsets[6] = {low(block[1]), high(block[1]), low(block[2]),
                                low(block[12]), high(block[12]), low(block[13])};
    // The coefficients lie row by row in words 3 to 11, signed with 24 fraction bits: 0x01000000
    // is 1.0 and 0xFF000000 is -1.0.
    for (int i = 0; i < 3; ++i) {
        s.pre[i] = offsets[i] / 8.0;
        s.post[i] = offsets[3 + i] / 8.0;
        for (int j = 0; j < 3; ++j)
            s.m[i][j] = static_cast<int32_t>(block[3 + 3 * i + j]) / 16777216.0;
    }
    return s;
}

void ApplyCsc(Frame& frame, const CscSetting& s) {
    if (!s.converts)
        return;
    // Each product of a coefficient and an offset input, for every 12-bit code: term[j][c][i]
    // = m[i][j] * (c - pre[j]), so a pixel adds three looked-up terms per output in the order
    // m0 x + m1 y + m2 z + post, the same double operations as computing them in place.
    std::vector<double> term(3u * 4096u * 3u);
    // With coefficient 1, pre 256 and code 1000 the stored term is 744; a post of 256 brings the
    // sum back to 1000.
    for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 4096; ++c)
            for (int i = 0; i < 3; ++i)
                term[(j * 4096u + c) * 3u + i] = s.m[i][j] * (c - s.pre[j]);
    // The three sub-tables follow the matrix's input order G, B, R, each 3 * 4096 doubles long. A
    // code above 4095 would index into the next input's terms, or past the end for R.
    const double* const g = term.data();
    const double* const b = g + 3u * 4096u;
    const double* const r = b + 3u * 4096u;
    const double post[3] = {s.post[0], s.post[1], s.post[2]};
    ForEachPixelRange(frame, [&frame, g, b, r, &post](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            Pixel& p = frame.pixels[k];
            const double* tg = g + 3u * p.g;
            const double* tb = b + 3u * p.b;
            const double* tr = r + 3u * p.r;
            const double g0 = tg[0] + tb[0] + tr[0] + post[0];
            const double b0 = tg[1] + tb[1] + tr[1] + post[1];
            const double r0 = tg[2] + tb[2] + tr[2] + post[2];
            p = {Code12(r0), Code12(g0), Code12(b0)};
        }
    });
}

void Apply1DLut(Frame& frame, const uint8_t* table) {
    // The table's entries of the 4096 12-bit codes, each component clamped once here rather than
    // at every pixel; a code beyond them (not a 12-bit value) reads the table as it lies.
    constexpr uint32_t kCodes = 4096;
    // One run of 4096 values per colour, R then G then B, unlike the source table, which
    // interleaves them in 6-byte entries: green of code 10 comes from bytes 62 and 63.
    std::vector<uint16_t> clamped(3u * kCodes);
    for (uint32_t code = 0; code < kCodes; ++code)
        for (uint32_t c = 0; c < 3; ++c)
            clamped[c * kCodes + code] = Clamp12(S16At(table + 6u * code + 2u * c));
    const uint16_t* const red = clamped.data();
    const uint16_t* const green = red + kCodes;
    const uint16_t* const blue = green + kCodes;
    ForEachPixelRange(frame, [&frame, table, red, green, blue](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            Pixel& p = frame.pixels[k];
            p.r = p.r < kCodes ? red[p.r] : Clamp12(S16At(table + 6u * p.r + 0));
            p.g = p.g < kCodes ? green[p.g] : Clamp12(S16At(table + 6u * p.g + 2));
            p.b = p.b < kCodes ? blue[p.b] : Clamp12(S16At(table + 6u * p.b + 4));
        }
    });
}

void Apply3DLut(Frame& frame, const uint8_t* table) {
    // The lattice as doubles, one triple per point, so the inner loop only indexes.
    std::vector<double> lattice(3u * kLatticeEdge * kLatticeEdge * kLatticeEdge);
    // The lattice keeps the table's own order, R fastest and B slowest, so the strides below can
    // step straight along an axis. The table must hold all k3DTableBytes.
    for (size_t i = 0; i < lattice.size(); ++i)
        lattice[i] = U16At(table + 2 * i);
    constexpr size_t dr = 3, dg = 3 * kLatticeEdge, db = 3 * kLatticeEdge * kLatticeEdge;
    const double* const points = lattice.data();
    ForEachPixelRange(frame, [&frame, points](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            Pixel& p = frame.pixels[k];
            // The low 7 bits are the position inside a cell and the upper 5 the cell: code 1000 is
            // cell 7, fraction 104. The highest cell is 31, so its far corner is point 32, the
            // last of the lattice.
            const int fr = p.r & 127, fg = p.g & 127, fb = p.b & 127;
            const double* c000 = points + dr * (p.r >> 7) + dg * (p.g >> 7) + db * (p.b >> 7);
            const double* c111 = c000 + dr + dg + db;
            // The tetrahedron of the cell that holds the point: from c000 to c111 one axis at a
            // time, in the order of falling fraction: v1 steps along the largest, v2 is c111
            // stepped back along the smallest. Where fractions tie, the corner that the order
            // changes has weight 0, so either order gives the same sum. Selections rather than
            // branches: the order follows no pattern from pixel to pixel.
            const int hi = std::max(fr, std::max(fg, fb)), lo = std::min(fr, std::min(fg, fb));
            const int mid = fr + fg + fb - hi - lo;
            // Ties are tested from R for the largest and from B for the smallest, so the two
            // strides always name different axes, even when all three fractions are equal.
            const size_t hiStride = fr == hi ? dr : fg == hi ? dg : db;
            const size_t loStride = fb == lo ? db : fg == lo ? dg : dr;
            const double* v1 = c000 + hiStride;
            const double* v2 = c111 - loStride;
            const double fHi = hi / 128.0, fMid = mid / 128.0, fLo = lo / 128.0;
            // The weights add up to 1. Fractions R 96, G 32, B 64 give 0.25 each to c000, the
            // corner one step along R, the corner along R and B, and c111.
            const double w0 = 1 - fHi, w1 = fHi - fMid, w2 = fMid - fLo, w3 = fLo;
            const auto at = [&](int c) { return Code12((w0 * c000[c] + w1 * v1[c] + w2 * v2[c] + w3 * c111[c]) / 16.0); };
            p = {at(0), at(1), at(2)};
        }
    });
}

void LimitToVideoWords(Frame& frame) {
    // The bounds are four times the 10-bit ones, so 0 becomes 16 and 4095 becomes 4076.
    const auto limit = [](uint16_t c) {
        return std::clamp<uint16_t>(c, kFirstVideoCode12, kLastVideoCode12);
    };
    ForEachPixelRange(frame, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            Pixel& p = frame.pixels[i];
            p = {limit(p.r), limit(p.g), limit(p.b)};
        }
    });
}

Picture SdiOutputPicture(const Frame& linkA, const Frame* linkB) {
    Picture out;
    out.width = linkA.width;
    out.height = linkA.height;
    const size_t n = linkA.pixels.size();
    if (linkB) {
        out.format = PictureFormat::RGB444_10;
        // A link B of the wrong size still selects RGB output; the join then gives 0 for R and B
        // of each second pixel, which To10 raises to 4.
        const Frame rgb = DualLinkJoin(linkA, linkB);
        out.samples.resize(3 * n);
        ForEachPixelRange(linkA, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                out.samples[3 * i] = To10(rgb.pixels[i].r);
                out.samples[3 * i + 1] = To10(rgb.pixels[i].g);
                out.samples[3 * i + 2] = To10(rgb.pixels[i].b);
            }
        });
        return out;
    }
    out.format = PictureFormat::YCbCr422_10;
    out.samples.resize(2 * n);
    ForEachPixelRange(linkA, [&](size_t begin, size_t end) {
        // The reverse of the packing SdiInputStream reads: Cb, Y0, Cr, Y1. The second pixel gives
        // only its Y, and its own chroma is dropped.
        for (size_t i = begin; i + 1 < end; i += 2) {
            const Pixel& first = linkA.pixels[i];
            uint16_t* s = out.samples.data() + 2 * i;
            s[0] = To10(first.b);
            s[1] = To10(first.g);
            s[2] = To10(first.r);
            s[3] = To10(linkA.pixels[i + 1].g);
        }
    });
    return out;
}

}  // namespace kvx3sim
