// Where frames lie in device memory and where the anc regions at the end of each frame lie.
// Frame lengths come from the one rule of kvx3devicememory.h, so a frame's address and the
// frame an address falls in agree with the DMA transfers.
#include "kvx3card.h"

#include <iomanip>
#include <map>
#include <sstream>

#include "kvx3devicefeatures.h"
#include "kvx3devicememory.h"
#include "kvx3regfield.h"
#include "kvx3utilsnames.h"
#include "kvx3virtualregisters.h"
#include "orvudebug.h"

namespace {

// Frame-buffer size when register 1 cannot be read.
constexpr uint32_t kDefaultFrameBytes = 0x200000;
// Set when software has chosen the frame-buffer size.
constexpr KVX3RegField kFrameSizeOverride = {kRegCh1Control, 0x20000000, 29};

// The order matters: when two regions share an offset, GetAncRegionOffsetAndSize gives it to the
// one listed first.
constexpr KVX3AncillaryDataRegion kSingleRegions[] = {KVX3_AncRgn_Field1, KVX3_AncRgn_Field2,
                                                     KVX3_AncRgn_MonField1, KVX3_AncRgn_MonField2};

// The result 0 means that the region has no register of its own; callers use it to refuse such a
// value, KVX3_AncRgn_All included.
constexpr uint32_t ancOffsetRegister(KVX3AncillaryDataRegion region)
{
    switch (region)
    {
    case KVX3_AncRgn_Field1: return kVRegAncField1Offset;
    case KVX3_AncRgn_Field2: return kVRegAncField2Offset;
    case KVX3_AncRgn_MonField1: return kVRegMonAncField1Offset;
    case KVX3_AncRgn_MonField2: return kVRegMonAncField2Offset;
    default: return 0;
    }
}

constexpr bool isMonitorRegion(KVX3AncillaryDataRegion region)
{
    return region == KVX3_AncRgn_MonField1 || region == KVX3_AncRgn_MonField2;
}

// Drivers before 15.3 keep no monitor regions; an unreadable version (all zero) is taken as new.
bool monitorRegionsExist(CKVX3Card& card)
{
    uint16_t major = 0, minor = 0, point = 0, build = 0;
    card.GetDriverVersionComponents(major, minor, point, build);
    if (!major && !minor && !point && !build)
        return true;
    // 15.2 has no monitor regions, 15.3 and 16.0 have them; minor counts only when major is 15.
    return major >= 16 || (major == 15 && minor >= 3);
}

// Frame-buffer bytes of register 1 (2, 4, 8 or 16 MiB); false when it cannot be read.
bool frameBufferBytes(CKVX3Card& card, uint32_t& bytes)
{
    KVX3Framesize size = KVX3_FRAMESIZE_INVALID;
    if (!card.GetFrameBufferSize(KVX3_CHANNEL1, size))
        return false;
    bytes = KVX3FramesizeToByteCount(size);
    return bytes != 0;
}

bool frameSizeOverridden(CKVX3Card& card)
{
    uint32_t set = 0;
    // A failed read counts as not overridden.
    return KVX3ReadField(card, kFrameSizeOverride, set) && set;
}

bool quadFrameOn(CKVX3Card& card, KVX3Channel channel)
{
    bool quad = false;
    return card.GetQuadFrameEnable(quad, channel) && quad;
}

// The frame length a model without frame-size reporting derives from channel 1's raster.
uint64_t rasterFrameBytes(CKVX3Card& card)
{
    KVX3FrameGeometry geometry = KVX3_FG_INVALID;
    KVX3FrameBufferFormat format = KVX3_FBF_INVALID;
    card.GetFrameGeometry(geometry, KVX3_CHANNEL1);
    card.GetFrameBufferFormat(KVX3_CHANNEL1, format);
    return KVX3DeviceGetFrameBufferSize(card.GetDeviceID(), geometry, format);
}

// Channel 1 stands for every channel unless the card runs channels on formats of their own.
KVX3Channel frameChannel(CKVX3Card& card, KVX3Channel channel, bool& multiFormat, bool multiRaster)
{
    // On this return and the next multiFormat is not written, so the caller must have set it to
    // false.
    if (!KVX3DeviceCanDoMultiFormat(card.GetDeviceID()))
        return KVX3_CHANNEL1;
    bool mode = false;
    if (!card.GetMultiFormatMode(mode))
        return channel;
    multiFormat = mode;
    // A card in multi-format mode, or a multi-raster widget channel, keeps its own channel;
    // otherwise channel 1 answers.
    return mode || multiRaster ? channel : KVX3_CHANNEL1;
}

void reportSharedOffset(const CKVX3Card& card, KVX3AncillaryDataRegion region,
                        KVX3AncillaryDataRegion owner, uint32_t offset)
{
    std::ostringstream oss;
    // setw holds for one output only, so the width is set again for the offset, while hex and the
    // fill character persist.
    oss << "0x" << std::hex << std::nouppercase << std::setw(16) << std::setfill('0')
        << reinterpret_cast<uintptr_t>(&card) << "::GetAncRegionOffsetAndSize: "
        << KVX3AncDataRgnToStr(region) << " and " << KVX3AncDataRgnToStr(owner)
        << " using same offset 0x" << std::setw(8) << offset;
    ORVUDebug::Report(ORVU_DebugUnit_AncGeneric, ORVU_DebugSeverity_Warning, __FILE__, __LINE__,
                      oss.str());
}

}  // namespace

bool CKVX3Card::GetDeviceFrameInfo(uint16_t frame, KVX3Channel channel, uint64_t& address, uint64_t& length)
{
    uint32_t frameSize = 0;
    bool multiFormat = false, quad = false, quadQuad = false, squares = false, tsi = false;
    return GetDeviceFrameInfo(frame, channel, frameSize, multiFormat, quad, quadQuad, squares, tsi,
                              address, length);
}

bool CKVX3Card::GetDeviceFrameInfo(uint16_t frame, KVX3Channel channel, uint32_t& frameSize,
                                   bool& multiFormat, bool& quad, bool& quadQuad, bool& squares,
                                   bool& tsi, uint64_t& address, uint64_t& length)
{
    frameSize = 0;
    multiFormat = quad = quadQuad = squares = tsi = false;
    address = length = 0;
    // Asked with the caller's channel, since the next line may replace it with channel 1.
    const bool multiRaster = IsMultiRasterWidgetChannel(channel);
    channel = frameChannel(*this, channel, multiFormat, multiRaster);

    if (!frameBufferBytes(*this, frameSize))
        frameSize = kDefaultFrameBytes;

    const KVX3DeviceID id = GetDeviceID();
    // The length comes from the first rule that applies: reported size times the quad factor, then
    // a size chosen by software, then channel 1's raster. A length of 0 means that no rule has
    // given one yet.
    if (KVX3DeviceCanReportFrameSize(id))
    {
        quad = quadFrameOn(*this, channel);
        GetQuadQuadFrameEnable(quadQuad, channel);
        const uint32_t factor = KVX3QuadFrameFactor(*this, channel);
        // Widened before the product, so it is formed in 64 bits: 8 MiB frames with a factor of 4
        // give 32 MiB.
        length = uint64_t(frameSize) * factor;
        // Without a quad factor these two are not asked and stay false.
        if (factor > 1)
        {
            Get4kSquaresEnable(squares, channel);
            GetTsiFrameEnable(tsi, channel);
        }
    }
    else if (KVX3DeviceSoftwareCanChangeFrameBufferSize(id))
    {
        const bool overridden = frameSizeOverridden(*this);
        quad = quadFrameOn(*this, channel);
        // With quad frames on, the register size is not used and length stays 0, which leads to
        // the raster rule below.
        if (overridden && !quad)
            length = frameSize;
        if (quad)
            Get4kSquaresEnable(squares, channel);
    }
    if (!length)
        length = rasterFrameBytes(*this);

    // Frames lie end to end from address 0. The product needs 64 bits: frame 600 of 8 MiB starts
    // at 0x12C000000, beyond 4 GiB.
    address = uint64_t(frame) * length;
    return true;
}

// The inverse of GetDeviceFrameInfo: it picks the frame length by the same three rules and divides
// by it. A change to the rules in one must be made in the other.
bool CKVX3Card::DeviceAddressToFrameNumber(uint64_t address, uint16_t& frame, KVX3Channel channel)
{
    bool multiFormat = false;
    channel = frameChannel(*this, channel, multiFormat, false);
    frame = 0;
    uint32_t frameSize = 0;
    if (!frameBufferBytes(*this, frameSize))
        frameSize = KVX3FramesizeToByteCount(KVX3_FRAMESIZE_2MB);

    const KVX3DeviceID id = GetDeviceID();
    uint64_t frameBytes = 0;
    if (KVX3DeviceCanReportFrameSize(id))
        frameBytes = uint64_t(frameSize) * KVX3QuadFrameFactor(*this, channel);
    else if (KVX3DeviceSoftwareCanChangeFrameBufferSize(id) && frameSizeOverridden(*this) &&
             !quadFrameOn(*this, channel))
        frameBytes = frameSize;
    if (!frameBytes)
        frameBytes = rasterFrameBytes(*this);
    // Guards the division; with no length known, frame stays 0. An address inside a frame gives
    // that frame: 0x2100000 (33 MiB) with 8 MiB frames is frame 4.
    if (frameBytes)
        frame = uint16_t(address / frameBytes);
    return true;
}

// Judged by device ID alone; the driver's side of the question is monitorRegionsExist.
bool CKVX3Card::DeviceHasAncMonitorRegions()
{
    const uint32_t id = uint32_t(GetDeviceID());
    return id == 0x10710851 || id == 0x10710852;
}

// The offset is a distance back from the end of the frame, so a larger value lies nearer its
// start. A register holding 0 means no region and gives false.
bool CKVX3Card::GetAncRegionOffsetFromBottom(uint32_t& offset, KVX3AncillaryDataRegion region)
{
    offset = 0;
    const KVX3DeviceID id = GetDeviceID();
    if (!KVX3DeviceCanDoCustomAnc(id))
        return false;
    const bool monitors = monitorRegionsExist(*this);

    if (region == KVX3_AncRgn_All)
    {
        for (KVX3AncillaryDataRegion one : kSingleRegions)
        {
            if (isMonitorRegion(one) && !(monitors && DeviceHasAncMonitorRegions()))
                continue;
            uint32_t value = 0;
            // The largest offset marks the region that starts first, so it spans all the others. A
            // register that cannot be read is passed over.
            if (ReadRegister(ancOffsetRegister(one), value) && value > offset)
                offset = value;
        }
        return offset != 0;
    }
    if (!ancOffsetRegister(region) || (isMonitorRegion(region) && !monitors))
        return false;
    return ReadRegister(ancOffsetRegister(region), offset) && offset != 0;
}

// Turns the distances from the frame's end into a start and a byte count. A region runs up to the
// next smaller offset in use, so the size of one depends on the registers of the others, and all
// of them are read even for a single request.
bool CKVX3Card::GetAncRegionOffsetAndSize(uint32_t& byteOffset, uint32_t& byteCount,
                                          KVX3AncillaryDataRegion region)
{
    byteOffset = byteCount = 0;
    if (!KVX3DeviceCanDoCustomAnc(GetDeviceID()))
        return false;
    if (region != KVX3_AncRgn_All && !ancOffsetRegister(region))
        return false;
    // The regions sit at the end of a frame as the transfers and extractors place it: with
    // channel 1's quad factors.
    uint64_t frameBytes = 0;
    if (!KVX3ChannelFrameBytes(*this, KVX3_CHANNEL1, frameBytes))
        return false;

    std::map<KVX3AncillaryDataRegion, uint32_t> offsets;
    // Keyed by offset, so the map's order puts each region's neighbour towards the frame's end
    // just before it.
    std::map<uint32_t, KVX3AncillaryDataRegion> owners;
    for (KVX3AncillaryDataRegion one : kSingleRegions)
    {
        uint32_t offset = 0;
        if (!GetAncRegionOffsetFromBottom(offset, one))
            continue;
        offsets[one] = offset;
        // emplace keeps the first region entered at an offset; a later one with the same offset
        // does not replace it.
        owners.emplace(offset, one);
    }
    if (owners.empty())
        return false;

    std::map<KVX3AncillaryDataRegion, uint32_t> sizes;
    for (const auto& entry : offsets)
    {
        // The lookup cannot miss, as each offset recorded above was also entered in owners.
        const auto owner = owners.find(entry.second);
        // A region that does not own its offset gets no size, so a request for it fails below.
        if (owner->second != entry.first)
        {
            reportSharedOffset(*this, entry.first, owner->second, entry.second);
            continue;
        }
        // The smallest offset runs to the frame's end. With Field1 at 0x6000 and Field2 at 0x2000,
        // Field2 has 0x2000 bytes and Field1 0x4000; in a frame of 0x800000 bytes Field1 starts at
        // 0x7FA000.
        sizes[entry.first] =
            owner == owners.begin() ? entry.second : entry.second - std::prev(owner)->first;
    }

    if (region == KVX3_AncRgn_All)
    {
        const uint32_t largest = owners.rbegin()->first;
        // Without this test the unsigned subtraction below would wrap.
        if (largest > frameBytes)
            return false;
        byteCount = largest;
        byteOffset = uint32_t(frameBytes - largest);
        return true;
    }
    const auto offset = offsets.find(region);
    const auto size = sizes.find(region);
    if (offset == offsets.end() || size == sizes.end() || offset->second > frameBytes)
        return false;
    // A single region must start after the frame's first byte.
    if (offset->second == frameBytes || !size->second)
        return false;
    byteOffset = uint32_t(frameBytes - offset->second);
    byteCount = size->second;
    return true;
}
