// The arithmetic of the video blocks the board computes, on whole frames of 12-bit codes.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "kvx3sim/kvx3sim.h"
#include "pixelrows.h"

namespace kvx3sim {

// One pixel between blocks: three 12-bit codes (0-4095). YCbCr travels with Y on g, Cb on
// b and Cr on r, as the converters' matrix order (G, B, R = Y, Cb, Cr) has it.
struct Pixel {
    uint16_t r, g, b;
};

// A frame's pixels are written before they are read: the storage is not zeroed when it is
// allocated, so that the workers, not the caller, touch a new frame's pages first.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Pixel, UninitialisedAllocator<Pixel>> pixels;
    // Frame stores: the 8-bit key of an ARGB frame, a byte a pixel; empty for a picture
    // without one.
    std::vector<uint8_t> alpha;
};

Frame BlackFrame(uint32_t width, uint32_t height);

// fn(first, end) over a frame's pixel indices, by rows on the workers.
template <typename Fn>
void ForEachPixelRange(const Frame& frame, const Fn& fn) {
    if (frame.pixels.size() == size_t(frame.width) * frame.height)
        ForEachRowRange(frame.height, frame.width, fn);
    else
        fn(size_t(0), frame.pixels.size());
}

// 12-bit code of a computed value: rounded half up, clamped to 0-4095 (NaN gives 0). Without
// branches, as it runs several times a pixel: the two selections are the forms the
// processor's max and min instructions compute (the one with 0 first turns NaN into 0).
inline uint16_t Code12(double value) {
    double v = value + 0.5;
    v = v > 0.0 ? v : 0.0;
    v = v < 4095.0 ? v : 4095.0;
    return static_cast<uint16_t>(static_cast<int>(v));
}

// The stream an SDI input shows for its picture: 0 link A, 1 link B. A YCbCr 4:2:2 picture
// is on link A (codes x 4, a pair's chroma serving both pixels), link B is black. An RGB
// 4:4:4 picture is split over the two links as DualLinkSplit does.
Frame SdiInputStream(const Picture& picture, unsigned stream);

// RGB 4:4:4 over two 4:2:2 links. Link A: G of every pixel, B and R of a pair's first pixel;
// link B: 0 in the Y/G slot, B and R of the pair's second pixel (both serve the pair).
Frame DualLinkSplit(const Frame& rgb, unsigned stream);
// The RGB picture back from its two links; a missing link B (null) reads black.
Frame DualLinkJoin(const Frame& linkA, const Frame* linkB);

// What a converter does to a picture: out = m (in - pre) + post, or nothing.
struct CscSetting {
    bool converts = false;  // false: the picture passes unchanged
    double m[3][3] = {};    // rows: outputs, columns: inputs, both in G, B, R order
    double pre[3] = {};     // 12-bit codes taken off the inputs
    double post[3] = {};    // 12-bit codes added to the outputs
};
// The registers a converter's setting comes from.
struct CscRegisters {
    uint32_t block[17];       // its enhanced block (5120 + 64 n)
    uint32_t groupMode;       // the mode word of the first converter of its group of four
    uint32_t coefficients12;  // its coefficient registers 1-2 and 3-4 (the basic method's bits)
    uint32_t coefficients34;
};
// The enhanced method applies the block's matrix; the basic method converts between the
// input's form and the asked output's (`rgbIn`, `rgbOut`: RGB rather than YCbCr).
CscSetting CscFromRegisters(const CscRegisters& registers, bool rgbIn, bool rgbOut);
void ApplyCsc(Frame& frame, const CscSetting& setting);

constexpr uint32_t k1DTableBytes = 24576;   // 4096 entries of R, G, B (signed 16-bit)
constexpr uint32_t k3DTableBytes = 215622;  // 33^3 entries of R, G, B (unsigned 16-bit)

// 1D LUT: each component looked up at its own code in its own colour's table.
void Apply1DLut(Frame& frame, const uint8_t* table);
// 3D LUT: tetrahedral interpolation in double over the 33-point lattice (point k at code
// 128k), entry (r, g, b) at index r + 33 g + 1089 b; the 16-bit result / 16 to 12 bits.
void Apply3DLut(Frame& frame, const uint8_t* table);

// The video words an output transmitter sends: 10-bit 4..1019 (0-3 and 1020-1023 are SDI's
// timing references), 12-bit codes 16..4076 (the same words x 4).
constexpr uint16_t kFirstVideoWord10 = 4;
constexpr uint16_t kLastVideoWord10 = 1019;
constexpr uint16_t kFirstVideoCode12 = 4 * kFirstVideoWord10;
constexpr uint16_t kLastVideoCode12 = 4 * kLastVideoWord10;

// The HDMI transmitter's limit on 12-bit codes: every component to 16..4076.
void LimitToVideoWords(Frame& frame);

// An SDI output's 10-bit picture ((c + 2) >> 2, limited to 4..1019): YCbCr 4:2:2 from link A
// alone (a pair's chroma from its first pixel), or RGB 4:4:4 when link B is routed too.
Picture SdiOutputPicture(const Frame& linkA, const Frame* linkB);

}  // namespace kvx3sim
