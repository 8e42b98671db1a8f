// Catalogue of FPGA bitfiles found on disk; serves the program stream of the entry matching a
// requested design, versions and kind, reading each stream once and caching it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvx3buffer.h"
#include "kvx3enums.h"
#include "system/orvulock.h"

struct KVX3BitfileInfo
{
    std::string bitfilePath;
    std::string designName;
    uint32_t designID;
    uint32_t designVersion;
    uint32_t bitfileID;
    uint32_t bitfileVersion;
    uint32_t bitfileFlags;  // 1 tandem, 2 partial, 4 clear
    KVX3DeviceID deviceID;
};

typedef std::vector<KVX3BitfileInfo> KVX3BitfileInfoList;

class CKVX3BitfileManager
{
public:
    CKVX3BitfileManager();
    virtual ~CKVX3BitfileManager();

    virtual bool AddFile(const std::string& path);
    virtual bool AddDirectory(const std::string& directory);
    virtual void Clear();
    virtual size_t GetNumBitfiles();
    // The list is shared by every card of the process: read it while no other thread adds.
    virtual const KVX3BitfileInfoList& GetBitfileInfoList() const;
    // Version 0xFF selects the highest version catalogued.
    virtual bool GetBitStream(KVX3Buffer& bitstream, uint32_t designID, uint32_t designVersion,
                              uint32_t bitfileID, uint32_t bitfileVersion, uint32_t bitfileFlags);

private:
    bool ReadBitstream(size_t index);

    KVX3BitfileInfoList mBitfileInfoList;
    std::vector<KVX3Buffer> mBitstreamCache;
    // Guards both arrays: every card object of the process shares one catalogue.
    mutable ORVULock mLock;
};
