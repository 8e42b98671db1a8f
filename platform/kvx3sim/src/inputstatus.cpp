#include "inputstatus.h"

#include "clock.h"
#include "kvx3sim/kvx3sim.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kInputStatusRegister = 22;
constexpr uint32_t kInput3GStatusRegister = 232;
constexpr uint32_t kNumSdiInputs = 2;

// Raw fields of a signal: rate code, scan-geometry code and the InputFlag bits.
struct InputFields {
    uint32_t rate = 0, geometry = 0, flags = 0;
};

// The link a source sends a format on: one 1.5G, 3G level A, 3G level B (two streams), 6G or
// 12G link, or one link of a quad link (1.5G or 3G level A) that carries a quadrant.
enum class SourceLink : uint8_t { HD, Level3GA, Level3GB, SixG, TwelveG, QuadHD, Quad3GA };

struct LinkRange {
    uint16_t first, last;
    SourceLink link;
};
// Formats not listed go on one 1.5G (or SD) link.
constexpr LinkRange kLinks[] = {
    {18, 20, SourceLink::Level3GB},   {23, 25, SourceLink::Level3GA},   {80, 99, SourceLink::QuadHD},
    {100, 107, SourceLink::Quad3GA},  {108, 109, SourceLink::SixG},     {110, 111, SourceLink::Level3GA},
    {114, 116, SourceLink::Level3GA}, {117, 121, SourceLink::Level3GB}, {200, 209, SourceLink::SixG},
    {210, 212, SourceLink::TwelveG},  {250, 259, SourceLink::SixG},     {260, 264, SourceLink::TwelveG},
};

SourceLink LinkOf(uint32_t format) {
    for (const LinkRange& r : kLinks)
        if (format >= r.first && format <= r.last)
            return r.link;
    return SourceLink::HD;
}

// Status bits of each link: what the receiver flags.
uint32_t LinkFlags(SourceLink link) {
    switch (link) {
    case SourceLink::Level3GA:
    case SourceLink::Quad3GA: return kInput3G;
    case SourceLink::Level3GB: return kInput3G | kInput3Gb;
    case SourceLink::SixG: return kInput6G;
    case SourceLink::TwelveG: return kInput12G;
    default: return 0;
    }
}

// Scan geometry by base standard: 1125 lines (2048 wide for the 2K standards), 750, 525, 625
// and the 2K film raster; progressive transport by base standard.
constexpr uint32_t kGeometry[8] = {4, 3, 1, 2, 4, 9, 8, 8};
constexpr bool kProgressive[8] = {false, true, false, false, true, false, true, false};

bool FieldsOfFormat(uint32_t format, InputFields& out) {
    uint32_t standard = 0, rate = 0;
    if (!FormatStandardAndRate(format, standard, rate))
        return false;
    out.rate = rate;
    out.geometry = kGeometry[standard & 7];
    out.flags = (kProgressive[standard & 7] ? kInputProgressive : 0u) | LinkFlags(LinkOf(format));
    return true;
}

// The payload identifier (ST 352) a source puts on its link: byte 1 the payload standard,
// byte 2 the scan flags and picture rate, byte 3 the aspect or wide-raster flag and 4:2:2
// YCbCr sampling, byte 4 10-bit depth on the first link (the second stream of a level-B link
// is link 2). SD and 720p carry no aspect bits; formats without a picture-rate code (120 Hz)
// and the 525 23.98/24, 720p 23.98/25 and 2K film formats carry none.
uint32_t PayloadStandard(uint32_t format, uint32_t standard, SourceLink link) {
    if (format == 34 || format == 35 || standard == 5)
        return 0;
    if (standard == 2 || standard == 3)
        return 0x81;
    if (standard == 1)
        return (format == 21 || format == 22) ? 0 : 0x84;
    switch (link) {
    case SourceLink::HD: return 0x85;
    case SourceLink::Level3GA: return 0x89;
    case SourceLink::Level3GB: return 0x8A;
    case SourceLink::SixG: return 0xC0;
    case SourceLink::TwelveG: return 0xCE;
    case SourceLink::QuadHD: return 0x96;
    case SourceLink::Quad3GA: return 0x97;
    }
    return 0;
}

// Picture-rate codes of the frame-rate codes 1-10 (60 ... 47.95); the picture rate of a
// level-B link is twice its stream rate.
constexpr uint8_t kPictureRate[11] = {0, 11, 10, 7, 6, 5, 3, 2, 9, 8, 4};
constexpr uint8_t kDoubledPictureRate[11] = {0, 0, 0, 11, 10, 9, 8, 4, 0, 0, 0};

bool SourcePayload(uint32_t format, uint32_t& linkA, uint32_t& linkB) {
    linkA = linkB = 0;
    uint32_t standard = 0, rate = 0;
    if (!FormatStandardAndRate(format, standard, rate))
        return false;
    const SourceLink link = LinkOf(format);
    const uint32_t byte1 = PayloadStandard(format, standard, link);
    const uint32_t pictureRate =
        rate > 10 ? 0 : link == SourceLink::Level3GB ? kDoubledPictureRate[rate] : kPictureRate[rate];
    if (byte1 == 0 || pictureRate == 0)
        return true;
    const bool interlacedPicture = format <= 3 || format == 32 || format == 33;
    const bool transport = kProgressive[standard & 7] && standard != 1 && link != SourceLink::Level3GB;
    const uint32_t byte2 = pictureRate | (interlacedPicture ? 0u : 0x40u) | (transport ? 0x80u : 0u);
    uint32_t byte3 = 0;
    if (standard != 1 && standard != 2 && standard != 3) {
        const bool wide = standard == 6 || standard == 7;
        // The 16:9 flag sits in bit 7 on level-A, 6G and 12G links, else in bit 5.
        const bool alternate = link == SourceLink::Level3GA || link == SourceLink::Quad3GA ||
                               link == SourceLink::SixG || link == SourceLink::TwelveG;
        byte3 = wide ? 0x40 : alternate ? 0x80 : 0x20;
    }
    const uint32_t byte4 = 0x01;
    linkA = (byte1 << 24) | (byte2 << 16) | (byte3 << 8) | byte4;
    if (link == SourceLink::Level3GB)
        linkB = linkA | 0x40;  // link 2
    return true;
}

// The fields a present signal shows: its raw ones, or those of its format with the payload
// identifiers valid when their words are not 0.
bool FieldsOf(const InputSignal& signal, InputFields& out) {
    if (!signal.present)
        return false;
    if (signal.raw) {
        out.rate = signal.codes & 0xFF;
        out.geometry = (signal.codes >> 8) & 0xFF;
        out.flags = signal.flags;
        return true;
    }
    if (!FieldsOfFormat(signal.format, out))
        return false;
    out.flags |= (signal.vpidA ? kInputVPIDValidA : 0u) | (signal.vpidB ? kInputVPIDValidB : 0u);
    return true;
}

uint32_t Bit(const InputFields& f, uint32_t flag, uint32_t shift) { return (f.flags & flag) ? 1u << shift : 0u; }

// Rate, geometry and progressive fields of one input in register 22 (8 bits apart, fourth
// bits at 28/30 and 29/31).
void PackInputStatus(uint32_t input, const InputFields& f, uint32_t& value) {
    const uint32_t shift = input * 8;
    const uint32_t mask = (0xFFu << shift) | (1u << (28 + input)) | (1u << (30 + input));
    value = (value & ~mask) | ((f.rate & 7) << shift) | ((f.geometry & 7) << (shift + 4)) |
            Bit(f, kInputProgressive, shift + 7) | (((f.rate >> 3) & 1) << (28 + input)) |
            (((f.geometry >> 3) & 1) << (30 + input));
}

// The reference in register 22: rate bits 16-19, geometry bits 20-22, progressive bit 23.
void PackReferenceStatus(const InputFields& f, uint32_t& value) {
    value = (value & ~0x00FF0000u) | ((f.rate & 0xF) << 16) | ((f.geometry & 7) << 20) |
            Bit(f, kInputProgressive, 23);
}

// Register 232, per input from base b = 8 x input: 3G at b, level B at b+1 (b+2 is the
// writable level conversion), VPID A/B valid at b+4/b+5, 6G at b+6, 12G at b+7; TSI sync
// failure at bit 16 + input.
void PackInput3GStatus(uint32_t input, const InputFields& f, uint32_t& value) {
    const uint32_t b = input * 8;
    value = (value & ~((0xF3u << b) | (1u << (16 + input)))) | Bit(f, kInput3G, b) | Bit(f, kInput3Gb, b + 1) |
            Bit(f, kInputVPIDValidA, b + 4) | Bit(f, kInputVPIDValidB, b + 5) | Bit(f, kInput6G, b + 6) |
            Bit(f, kInput12G, b + 7) | Bit(f, kInputTsiSyncFail, 16 + input);
}

constexpr uint32_t kInputVPIDRegisters[kNumSdiInputs][2] = {{188, 189}, {238, 239}};

// The input VPID registers hold the four payload bytes in the opposite order of the word,
// except on the one model whose receivers keep the word's own order.
constexpr uint32_t kUnreversedVPIDModel = 0x10266400;

uint32_t InputRegisterWord(const BoardFiles& board, uint32_t w) {
    if (board.regs()[kRegBoardID] == kUnreversedVPIDModel)
        return w;
    return (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
}

}  // namespace

bool InputCarriesFormat(uint32_t format) {
    uint32_t standard = 0, rate = 0;
    return FormatStandardAndRate(format, standard, rate);
}

bool SourceVPID(uint32_t format, uint32_t& linkA, uint32_t& linkB) { return SourcePayload(format, linkA, linkB); }

int InputVPIDRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    const SharedState& state = ctx.board.state();
    for (uint32_t input = 0; input < kNumSdiInputs; ++input) {
        const InputSignal& signal = state.inputs[input];
        if (!signal.present)
            continue;
        if (reg == kInputVPIDRegisters[input][0])
            value = InputRegisterWord(ctx.board, signal.vpidA);
        else if (reg == kInputVPIDRegisters[input][1])
            value = InputRegisterWord(ctx.board, signal.vpidB);
    }
    return 0;
}

int InputStatusRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    const SharedState& state = ctx.board.state();
    InputFields f;
    for (uint32_t input = 0; input < kNumSdiInputs; ++input) {
        f = InputFields();
        if (!FieldsOf(state.inputs[input], f))
            continue;
        if (reg == kInputStatusRegister)
            PackInputStatus(input, f, value);
        else if (reg == kInput3GStatusRegister)
            PackInput3GStatus(input, f, value);
    }
    f = InputFields();
    if (reg == kInputStatusRegister && FieldsOf(state.inputs[kReferenceSignal], f))
        PackReferenceStatus(f, value);
    return 0;
}

}  // namespace kvx3sim
