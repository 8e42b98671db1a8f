/*
 * Reads and writes single bits and words of the card's registers, and maps video formats to
 * related formats and standards. The on/off settings go through writeBit and readBit, which take
 * the bit's place from a RegisterBit, while format lookups search from/to tables with mapFormat or
 * test number ranges with inRange. Both meet in SetVideoFormat and GetVideoFormat: the dual-link
 * bit tells whether the format on the card stands for itself or for a full-rate one, so bit and
 * format belong together. Nothing is remembered here between calls; the state is in the card's
 * registers.
 */
#include "tavosupportcard.h"

#include "kvx3utils.h"

#include <initializer_list>

namespace TavoSupport {

namespace {

// The mask marks the bit in place and the shift is its position, so the two must agree: 0x10 goes
// with 4, 0x80 with 7.
struct RegisterBit {
    uint32_t reg;
    uint32_t mask;
    uint32_t shift;
};

constexpr RegisterBit kAncPassthrough = {5920, 0x1, 0};
// Shares register 5920 with kAncPassthrough, so the mask has to go along with each access to keep
// the two settings apart.
constexpr RegisterBit kHfrDualLink = {5920, 0x10, 4};
constexpr RegisterBit kSdiRgbBlank = {130, 0x80, 7};
constexpr uint32_t kRegReference = 48;

bool writeBit(CKVX3Card& card, const RegisterBit& bit, bool on)
{
    return card.IsOpen() && card.WriteRegister(bit.reg, on ? 1 : 0, bit.mask, bit.shift);
}

bool readBit(CKVX3Card& card, const RegisterBit& bit)
{
    uint32_t value = 0;
    // False also stands for a closed card or a failed read, so a caller cannot tell these from a
    // cleared bit.
    return card.IsOpen() && card.ReadRegister(bit.reg, value, bit.mask, bit.shift) && value != 0;
}

struct FormatPair {
    uint32_t from;
    uint32_t to;
};

// The target of a format in a table of pairs; false (and the format kept) when none.
template <size_t N>
bool mapFormat(const FormatPair (&table)[N], KVX3VideoFormat format, KVX3VideoFormat& out)
{
    // The first match wins. Since format is a copy, callers may pass one variable as both format
    // and out.
    for (const FormatPair& p : table) {
        if (p.from == format) {
            out = static_cast<KVX3VideoFormat>(p.to);
            return true;
        }
    }
    out = format;
    return false;
}

bool inRange(uint32_t v, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges)
{
    // Both ends belong to a range, so {17, 17} matches the single format 17.
    for (const auto& r : ranges) {
        if (v >= r.first && v <= r.second)
            return true;
    }
    return false;
}

// Full-rate formats and the half-rate forms a HFR dual link carries them in.
constexpr FormatPair kHalfRate[] = {{23, 1}, {18, 1},  {24, 2},   {19, 2},  {25, 3},  {20, 3},
                                    {114, 27}, {119, 27}, {116, 16}, {118, 16}, {115, 15}, {117, 15}};
// Read back as the level-A full-rate form.
constexpr FormatPair kFullRate[] = {{1, 23}, {2, 24}, {3, 25}, {15, 115}, {16, 116}, {27, 114}};

} // namespace

bool setAncPassthrough(CKVX3Card& card, bool on) { return writeBit(card, kAncPassthrough, on); }
bool getAncPassthrough(CKVX3Card& card) { return readBit(card, kAncPassthrough); }
bool setHfrDualLink(CKVX3Card& card, bool on) { return writeBit(card, kHfrDualLink, on); }
bool getHfrDualLink(CKVX3Card& card) { return readBit(card, kHfrDualLink); }
bool setSdiRgbBlank(CKVX3Card& card, bool on) { return writeBit(card, kSdiRgbBlank, on); }
bool getSdiRgbBlank(CKVX3Card& card) { return readBit(card, kSdiRgbBlank); }

bool SetVideoFormat(CKVX3Card& card, KVX3VideoFormat format, bool keepTiming,
                    bool keepVancSettings, KVX3Channel channel, bool hfrDualLink)
{
    bool dual = false;
    if (hfrDualLink)
        dual = mapFormat(kHalfRate, format, format);
    // Written on each call, also to clear a bit left by an earlier format. With a stale bit,
    // GetVideoFormat would report a plain format 1 as 23.
    setHfrDualLink(card, dual);
    return card.SetVideoFormat(format, keepTiming, keepVancSettings, channel);
}

bool GetVideoFormat(CKVX3Card& card, KVX3VideoFormat& format, KVX3Channel channel)
{
    KVX3VideoFormat read = KVX3_FORMAT_UNKNOWN;
    if (!card.GetVideoFormat(read, channel)) {
        format = KVX3_FORMAT_UNKNOWN;
        return false;
    }
    // Several full-rate formats share one half-rate form, so the way back is not exact: 18 is
    // stored as 1 and reads back as 23. A format outside the table keeps its value, which is why
    // the result of mapFormat is not needed.
    if (getHfrDualLink(card))
        mapFormat(kFullRate, read, read);
    format = read;
    return true;
}

bool isGenlocked(CKVX3Card& card, bool& freeRun)
{
    if (!card.IsOpen())
        return false;
    uint32_t value = 0;
    if (!card.ReadRegister(kRegReference, value))
        value = 0;
    // freeRun is set here but not cleared, so the caller initialises it to false. A register value
    // of 0x83000000 gives freeRun true and a result of true, as the two are read from separate
    // bits.
    if (((value >> 24) & 0xF) == 3)
        freeRun = true;
    return (value >> 31) != 0;
}

void setDownConverter(CKVX3Card& card, bool rgb, bool fullRange)
{
    static const uint32_t kYCbCr[] = {0x10000000, 0x80000001, 0, 0};
    static const uint32_t kRgbFull[] = {0, 0, 0, 0};
    static const uint32_t kRgbNarrow[] = {0x10000000, 0x10000000, 0x10000000, 0};
    // fullRange counts only with rgb; without it the kYCbCr words are taken either way. The four
    // words go to registers 8193 to 8196 in order.
    const uint32_t* words = !rgb ? kYCbCr : fullRange ? kRgbFull : kRgbNarrow;
    for (uint32_t i = 0; i < 4; ++i)
        card.WriteRegister(8193 + i, words[i]);
}

bool GetDownConvert(KVX3VideoFormat format, KVX3VideoFormat& out)
{
    static const FormatPair kDown[] = {
        {203, 11}, {204, 12}, {205, 10}, {206, 8}, {207, 9}, {210, 23}, {211, 24}, {212, 25},
        {253, 13}, {254, 14}, {255, 26}, {256, 112}, {257, 113}, {260, 115}, {261, 116},
        {262, 114}, {263, 111}, {264, 110},
    };
    // For 254 the result is true with 14 in out; for a format not listed it is false and out holds
    // the format itself.
    return mapFormat(kDown, format, out);
}

bool Get2k4kCrop(KVX3VideoFormat format, KVX3VideoFormat& out)
{
    // Entries such as 115 to 115 are deliberate table content: out equals the input as for an
    // unlisted format, but the result is true.
    static const FormatPair kCrop[] = {
        {13, 11}, {14, 12}, {26, 10}, {112, 8}, {113, 9}, {114, 23}, {111, 24}, {110, 25},
        {115, 115}, {116, 116}, {253, 203}, {254, 204}, {255, 205}, {256, 206}, {257, 207},
        {260, 260}, {261, 261}, {262, 210}, {263, 211}, {264, 212},
    };
    return mapFormat(kCrop, format, out);
}

KVX3Standard getSDIVideoStandard(KVX3VideoFormat format, bool levelB)
{
    // Level B overrides the library's standard for the listed formats only: 23 gives
    // KVX3_STANDARD_1080 here, while 112 and 113 lie between the ranges and take the library's
    // answer.
    if (levelB) {
        if (inRange(format, {{18, 20}, {23, 25}}))
            return KVX3_STANDARD_1080;
        if (inRange(format, {{110, 111}, {114, 121}}))
            return KVX3_STANDARD_2Kx1080i;
    }
    return GetKVX3StandardFromVideoFormat(format);
}

KVX3Standard getHDMIVideoStandard(KVX3VideoFormat format)
{
    if (inRange(format, {{4, 5}, {17, 17}}))
        return KVX3_STANDARD_720;
    if (inRange(format, {{8, 12}, {18, 20}, {23, 25}}))
        return KVX3_STANDARD_1080p;
    if (inRange(format, {{13, 14}, {26, 26}, {110, 121}}))
        return KVX3_STANDARD_2Kx1080p;
    if (inRange(format, {{15, 16}, {27, 27}}))
        return KVX3_STANDARD_2Kx1080i;
    if (inRange(format, {{203, 207}, {210, 212}}))
        return KVX3_STANDARD_3840x2160p;
    if (inRange(format, {{253, 257}, {260, 264}}))
        return KVX3_STANDARD_4096x2160p;
    // Whatever no range above names ends here, for example formats 1 to 3. The ranges do not
    // overlap, so the order of the tests does not matter.
    return KVX3_STANDARD_1080;
}

KVX3FrameRate getHDMIFrameRate(KVX3VideoFormat format)
{
    return GetKVX3FrameRateFromVideoFormat(format);
}

int getOverlayLabelSize()
{
    // With the 40 of getOverlayDataSize, a line from overlayLine has 2 + 18 + 40 + 3 = 63
    // characters, line feed included, as long as neither text is longer than its column.
    return 18;
}

int getOverlayDataSize()
{
    return 40;
}

QString overlayLine(const QString& label, const QString& value)
{
    return QStringLiteral("< ") + label.leftJustified(getOverlayLabelSize())
        + value.leftJustified(getOverlayDataSize()) + QStringLiteral(" >\n");
}

} // namespace TavoSupport
