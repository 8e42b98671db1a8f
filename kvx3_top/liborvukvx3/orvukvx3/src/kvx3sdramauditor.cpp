// Device memory auditor: block tagging, regions and their printouts.
#include "kvx3sdramauditor.h"

#include "orvustringutils.h"

#include <iomanip>
#include <iostream>
#include <iterator>

namespace {

// 8 MiB. The constructor copies it into mBlockSize, which turns byte addresses and lengths into
// block indexes and counts.
constexpr uint32_t kAuditBlockSize = 0x800000;

// First block 3 with 5 blocks gives 0x00030005. The mask keeps a large count from spilling into
// the block index, and with the index in the high bits, regions sort by their first block.
inline uint32_t MakeRegion(uint32_t first, uint32_t count)
{
    return first << 16 | (count & 0xFFFF);
}

} // namespace

SDRAMAuditor::SDRAMAuditor()
    : mDeviceID(DEVICE_ID_NOTFOUND), mBlockSize(kAuditBlockSize), mBlockCount(0), mFrameSize(0)
{
}

// Rounds a partial last block up: 0x1400000 bytes are two whole blocks and 0x400000 bytes over, so
// mBlockCount becomes 3.
void SDRAMAuditor::ResetForMemorySize(uint32_t memoryBytes)
{
    mFrameTags.clear();
    mBlockCount = uint16_t(memoryBytes / mBlockSize);
    if (memoryBytes % mBlockSize)
    {
        ++mBlockCount;
        std::cerr << memoryBytes % mBlockSize << " leftover/spare bytes -- last frame is partial frame"
                  << std::endl;
    }
    // Indexing the map creates the empty tag set. GetRegions sees only blocks present in the map,
    // so without these entries free memory would not be reported at all.
    for (uint32_t i = 0; i < mBlockCount; ++i)
        mFrameTags[uint16_t(i)];
}

// The whole request is checked before any block is touched, so a refusal leaves the map as it was.
// A length of zero passes the check and tags nothing.
bool SDRAMAuditor::TagMemoryBlock(uint32_t startAddress, uint32_t byteCount, const std::string& tag)
{
    if (startAddress % mBlockSize || byteCount % mBlockSize || tag.empty())
        return false;
    const uint16_t count = uint16_t(byteCount / mBlockSize);
    uint16_t index = uint16_t(startAddress / mBlockSize);
    for (uint16_t n = 0; n < count; ++n, ++index)
    {
        Tags& tags = mFrameTags[index];
        // A repeated tag is not inserted again, so one user claiming a block twice makes no
        // conflict. A block past the end of memory gets its entry here and a second tag, which
        // puts it among the conflicts.
        if (tags.insert(tag).second && index >= mBlockCount)
            tags.insert("Invalid");
    }
    return true;
}

// With blocks 0 and 1 tagged {A}, block 2 untagged and block 3 tagged {A, B}, the results are used
// 0x00000002, free 0x00020001 and conflict 0x00030001.
bool SDRAMAuditor::GetRegions(Regions& freeRegions, Regions& usedRegions,
                              Regions& conflictRegions) const
{
    freeRegions.clear();
    usedRegions.clear();
    conflictRegions.clear();
    auto emit = [&](uint32_t first, uint32_t last, const Tags& tags) {
        Regions& to = tags.empty() ? freeRegions : tags.size() == 1 ? usedRegions : conflictRegions;
        to.push_back(MakeRegion(first, last - first + 1));
    };
    auto run = mFrameTags.begin();
    for (auto it = mFrameTags.begin(); it != mFrameTags.end(); ++it)
    {
        auto next = std::next(it);
        // A run ends at a gap in the indexes, a different tag set or the end of the map.
        if (next == mFrameTags.end() || next->first != it->first + 1 || next->second != run->second)
        {
            emit(run->first, it->first, run->second);
            run = next;
        }
    }
    return true;
}

// True with an empty set means a free block; false means the index has no entry.
bool SDRAMAuditor::GetTagsForFrameIndex(uint16_t index, Tags& tags) const
{
    tags.clear();
    const auto it = mFrameTags.find(index);
    if (it == mFrameTags.end())
        return false;
    tags = it->second;
    return true;
}

size_t SDRAMAuditor::GetTagCount(uint16_t index) const
{
    const auto it = mFrameTags.find(index);
    return it == mFrameTags.end() ? 0 : it->second.size();
}

bool SDRAMAuditor::TranslateRegions(Regions& destRegions, const Regions& srcRegions, bool isQuad,
                                    bool isQuadQuad) const
{
    destRegions.clear();
    if (isQuad && isQuadQuad)
        return false;
    // Nothing to translate succeeds even while the frame size is still unknown.
    if (srcRegions.empty())
        return true;
    // Blocks per frame: a 16 MiB frame gives 2, which quad raises to 8 and quad-quad to 32.
    uint16_t ratio = uint16_t(mBlockSize ? mFrameSize / mBlockSize : 0);
    if (isQuad)
        ratio = uint16_t(ratio * 4);
    if (isQuadQuad)
        ratio = uint16_t(ratio * 16);
    if (ratio == 0)
        return false;
    if (ratio == 1)
    {
        destRegions = srcRegions;
        return true;
    }
    // Only frames whose every block lies inside the region.
    for (uint32_t region : srcRegions)
    {
        const uint32_t start = region >> 16, count = region & 0xFFFF;
        // The start rounds up and the end rounds down. With ratio 4, a region of 10 blocks from
        // block 3 gives first 1 and end 3: frames 1 and 2, blocks 4 to 11.
        const uint32_t first = (start + ratio - 1) / ratio;
        const uint32_t end = (start + count) / ratio;
        // A region that holds no whole frame still yields an entry, with count 0, so results stay
        // in step with the sources.
        destRegions.push_back(MakeRegion(first, end > first ? end - first : 0));
    }
    return true;
}

std::set<uint32_t> SDRAMAuditor::CoalesceRegions(const Regions& regions1, const Regions& regions2,
                                                 const Regions& regions3)
{
    // The set orders the regions by first block, which lets DumpBlocks print the three kinds
    // interleaved in memory order.
    std::set<uint32_t> all(regions1.begin(), regions1.end());
    all.insert(regions2.begin(), regions2.end());
    all.insert(regions3.begin(), regions3.end());
    return all;
}

std::ostream& SDRAMAuditor::RawDump(std::ostream& out) const
{
    for (const auto& entry : mFrameTags)
        out << std::setw(3) << std::setfill('0') << std::right << entry.first << std::setfill(' ')
            << ": " << orvu::join(entry.second, ", ") << std::endl;
    return out;
}

std::ostream& SDRAMAuditor::DumpBlocks(std::ostream& out) const
{
    Regions freeRegions, usedRegions, conflictRegions;
    GetRegions(freeRegions, usedRegions, conflictRegions);
    for (uint32_t region : CoalesceRegions(freeRegions, usedRegions, conflictRegions))
    {
        const uint32_t start = region >> 16, count = region & 0xFFFF;
        out << std::setfill('0') << std::right;
        if (count < 2)
            out << "Frm  " << std::setw(3) << start << "     : ";
        else
            out << "Frms " << std::setw(3) << start << "-" << std::setw(3) << (start + count - 1)
                << " : ";
        out << std::setfill(' ');
        Tags tags;
        // The first block speaks for the whole region, since GetRegions only joins blocks with
        // equal tag sets.
        GetTagsForFrameIndex(uint16_t(start), tags);
        out << (tags.empty() ? std::string("{free}") : orvu::join(tags, ", ")) << std::endl;
    }
    return out;
}
