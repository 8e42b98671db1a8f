// SDRAMAuditor: which users (frame stores, auto-circulating channels, audio buffers) claim each
// 8 MiB block of the device's frame memory, and the blocks as free, used once or used more
// than once.
#ifndef KVX3SDRAMAUDITOR_H
#define KVX3SDRAMAUDITOR_H

#include "kvx3enums.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

class CKVX3Card;

class SDRAMAuditor
{
public:
    typedef std::set<std::string> Tags;
    // A region: first block index in bits 16-31, number of blocks in bits 0-15.
    typedef std::vector<uint32_t> Regions;

    SDRAMAuditor();

    // Starts afresh and tags the blocks of the card's memory with their users; with
    // freeIfStopped the buffer of an audio system that neither plays nor records stays free.
    // False for a closed card. Only reads the card.
    bool AssessDevice(CKVX3Card& card, bool freeIfStopped = false);

    // Runs of equal tag sets, split into free (no tag), used (one) and conflicting (more).
    bool GetRegions(Regions& freeRegions, Regions& usedRegions, Regions& conflictRegions) const;
    bool GetTagsForFrameIndex(uint16_t index, Tags& tags) const;
    size_t GetTagCount(uint16_t index) const;
    // Block regions to regions of whole video frames (rounded inwards, one per source region);
    // false for quad and quad-quad together or a frame smaller than a block.
    bool TranslateRegions(Regions& destRegions, const Regions& srcRegions, bool isQuad,
                          bool isQuadQuad) const;
    static std::set<uint32_t> CoalesceRegions(const Regions& regions1, const Regions& regions2,
                                              const Regions& regions3);
    std::ostream& RawDump(std::ostream& out) const;
    std::ostream& DumpBlocks(std::ostream& out) const;

protected:
    bool TagAudioBuffers(CKVX3Card& card, bool freeIfStopped);
    bool TagVideoFrames(CKVX3Card& card);
    // Empties the map and gives every block of a memory of that many bytes an empty tag set;
    // a partial last block counts and is reported on standard error.
    void ResetForMemorySize(uint32_t memoryBytes);
    // Claims whole blocks for a user; false for a misaligned range or an empty tag.
    bool TagMemoryBlock(uint32_t startAddress, uint32_t byteCount, const std::string& tag);

    KVX3DeviceID mDeviceID;
    std::map<uint16_t, Tags> mFrameTags;
    uint32_t mBlockSize;
    uint16_t mBlockCount;
    uint32_t mFrameSize;
};

#endif // KVX3SDRAMAUDITOR_H
