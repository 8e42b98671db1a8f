// Bitfile catalogue: entries identified by their header, program streams cached on first use.
#include "kvx3bitfilemanager.h"

#include "kvx3bitfile.h"
#include "kvx3firmwaretext.h"
#include "orvudebug.h"
#include "system/orvufileio.h"

// Keeps a list of bitfiles with the identifiers read from their headers, and hands out program
// streams by those identifiers. AddFile opens a file just to fill and check one list entry; the
// program bytes are read later, when GetBitStream first picks that entry and calls ReadBitstream.
// The stream cache runs parallel to the list, with the same index meaning the same file. For that
// reason entries are only appended, and both arrays are cleared together.
#define BFMREPORT(severity, operation, text) \
    kvx3fw::report(ORVU_DebugSeverity_##severity, __FILE__, __LINE__, operation, text)

namespace {

// 255 is kept out of the catalogue because GetBitStream takes a requested bitfile version of 0xFF
// to mean the newest one.
constexpr uint32_t kMaxIdentifier = 254;
constexpr uint32_t kNewestVersion = 0xFF;

// Gives a single flag, the first that fits, so a tandem file is 1 even if it also counts as
// partial. A result of 0 makes AddFile refuse the file.
uint32_t kindFlags(const CKVX3Bitfile& bitfile)
{
    if (bitfile.IsTandem())
        return 1;
    if (bitfile.IsClear())
        return 4;
    if (bitfile.IsPartial())
        return 2;
    return 0;
}

std::string notFoundText(uint32_t designID, uint32_t designVersion, uint32_t bitfileID, uint32_t bitfileVersion)
{
    return "No bitstream found for designID=" + kvx3fw::hex(designID, 8) + " designVers=" +
           kvx3fw::hex(designVersion, 8) + " bitfileID=" + kvx3fw::hex(bitfileID, 8) +
           " bitfileVers=" + kvx3fw::hex(bitfileVersion, 8);
}

}  // namespace

CKVX3BitfileManager::CKVX3BitfileManager() {}

CKVX3BitfileManager::~CKVX3BitfileManager() { Clear(); }

bool CKVX3BitfileManager::AddFile(const std::string& path)
{
    if (!ORVUFileIO::FileExists(path))
    {
        BFMREPORT(Error, "AddFile", "Bitfile path '" + path + "' not found");
        return false;
    }
    CKVX3Bitfile bitfile;
    if (!bitfile.Open(path))
    {
        BFMREPORT(Error, "AddFile", "Bitfile '" + path + "' failed to open");
        return false;
    }
    KVX3BitfileInfo info;
    info.bitfilePath = path;
    info.designName = bitfile.GetDesignName();
    info.designID = bitfile.GetDesignID();
    info.designVersion = bitfile.GetDesignVersion();
    info.bitfileID = bitfile.GetBitfileID();
    info.bitfileVersion = bitfile.GetBitfileVersion();
    info.deviceID = bitfile.GetDeviceID();
    info.bitfileFlags = kindFlags(bitfile);
    bitfile.Close();

    const std::string forFile = " for bitfile '" + path + "'";
    std::string refusal;
    // Of the four header numbers only the design ID must be non-zero; the versions and the bitfile
    // ID may be 0. The first test that fails supplies the message.
    if (info.designID < 1 || info.designID > kMaxIdentifier)
        refusal = "Invalid design ID " + kvx3fw::hex(info.designID, 8) + forFile;
    else if (info.designVersion > kMaxIdentifier)
        refusal = "Invalid design version " + kvx3fw::hex(info.designVersion, 8) + forFile;
    else if (info.bitfileID > kMaxIdentifier)
        refusal = "Invalid bitfile ID " + kvx3fw::hex(info.bitfileID, 8) + forFile;
    else if (info.bitfileVersion > kMaxIdentifier)
        refusal = "Invalid bitfile version " + kvx3fw::hex(info.bitfileVersion, 8) + forFile;
    else if (!info.bitfileFlags)
        refusal = "No flags set" + forFile;
    else if (!info.deviceID)
        refusal = "Device ID is zero" + forFile;
    if (!refusal.empty())
    {
        BFMREPORT(Error, "AddFile", refusal);
        return false;
    }
    {
        // The lock is held only for the append, so opening and checking a file does not hold up
        // other users of the catalogue.
        ORVUAutoLock guard(&mLock);
        mBitfileInfoList.push_back(info);
    }
    BFMREPORT(Notice, "AddFile", "Bitfile '" + path + "' successfully added to bitfile manager");
    return true;
}

bool CKVX3BitfileManager::AddDirectory(const std::string& directory)
{
    if (ORVUFileIO::DoesDirectoryExist(directory) != ORVU_STATUS_SUCCESS)
    {
        BFMREPORT(Error, "AddDirectory", "Bitfile directory '" + directory + "' not found");
        return false;
    }
    std::vector<std::string> paths;
    if (ORVUFileIO::ReadDirectory(directory, "*.bit", paths) != ORVU_STATUS_SUCCESS)
    {
        BFMREPORT(Error, "AddDirectory", "ReadDirectory '" + directory + "' failed");
        return false;
    }
    const size_t before = GetNumBitfiles();
    // A file that AddFile refuses does not stop the others, and the method answers true even when
    // nothing was added.
    for (const std::string& path : paths)
        AddFile(path);
    const size_t added = GetNumBitfiles() - before;
    BFMREPORT(Notice, "AddDirectory",
              std::to_string(added) + " bitfile(s) added from directory '" + directory + "'");
    return true;
}

void CKVX3BitfileManager::Clear()
{
    ORVUAutoLock guard(&mLock);
    // Stays silent when both arrays are empty, so destroying an unused or already cleared
    // catalogue reports nothing.
    if (!mBitfileInfoList.empty() || !mBitstreamCache.empty())
        BFMREPORT(Notice, "Clear",
                  std::to_string(mBitfileInfoList.size()) + " bitfile(s), " +
                      std::to_string(mBitstreamCache.size()) + " cached bitstream(s) cleared");
    mBitfileInfoList.clear();
    mBitstreamCache.clear();
}

size_t CKVX3BitfileManager::GetNumBitfiles()
{
    ORVUAutoLock guard(&mLock);
    return mBitfileInfoList.size();
}

const KVX3BitfileInfoList& CKVX3BitfileManager::GetBitfileInfoList() const { return mBitfileInfoList; }

// An exact version match wins and ends the search. With versions 3, 7 and 5 listed, a request for
// 5 gives 5, 0xFF gives 7 and 4 fails. `bitfileFlags` is a mask: an entry fits when it shares a
// bit with it, so a mask of 0 matches nothing.
bool CKVX3BitfileManager::GetBitStream(KVX3Buffer& bitstream, uint32_t designID, uint32_t designVersion,
                                       uint32_t bitfileID, uint32_t bitfileVersion, uint32_t bitfileFlags)
{
    ORVUAutoLock guard(&mLock);
    // GetNumBitfiles takes mLock again while it is held here, so the lock type must let the same
    // thread in twice.
    const size_t n = GetNumBitfiles();
    size_t selected = n;
    size_t best = n;
    for (size_t i = 0; i < n; ++i)
    {
        const KVX3BitfileInfo& info = mBitfileInfoList[i];
        if (info.designID != designID || info.designVersion != designVersion || info.bitfileID != bitfileID ||
            !(info.bitfileFlags & bitfileFlags))
            continue;
        if (info.bitfileVersion == bitfileVersion)
        {
            selected = i;
            break;
        }
        // The strict comparison keeps the earliest entry when several have the same highest
        // version.
        if (best == n || info.bitfileVersion > mBitfileInfoList[best].bitfileVersion)
            best = i;
    }
    if (selected == n && bitfileVersion == kNewestVersion)
        selected = best;
    if (selected == n || !ReadBitstream(selected))
    {
        BFMREPORT(Error, "GetBitStream", notFoundText(designID, designVersion, bitfileID, bitfileVersion));
        return false;
    }
    // Assignment copies the bytes, so the caller's buffer does not depend on the cache once the
    // lock is released.
    bitstream = mBitstreamCache[selected];
    return true;
}

// The caller must hold mLock and pass a valid list index. The cache may be shorter than the list,
// and a null slot marks a stream not read yet.
bool CKVX3BitfileManager::ReadBitstream(size_t index)
{
    if (index < mBitstreamCache.size() && !mBitstreamCache[index].IsNULL())
        return true;
    const std::string& path = mBitfileInfoList[index].bitfilePath;
    CKVX3Bitfile bitfile;
    if (!bitfile.Open(path))
    {
        BFMREPORT(Error, "ReadBitstream", "Bitfile '" + path + "' failed to open");
        return false;
    }
    KVX3Buffer stream;
    if (!bitfile.GetProgramByteStream(stream))
    {
        BFMREPORT(Error, "ReadBitstream", "GetProgramByteStream failed for bitfile '" + path + "'");
        return false;
    }
    // Room for every entry at once: growing the array would copy every cached stream.
    if (mBitstreamCache.capacity() < mBitfileInfoList.size())
        mBitstreamCache.reserve(mBitfileInfoList.size());
    // Slots in between stay null: a first hit at index 4 grows an empty cache to 5 slots, with 0
    // to 3 still unread.
    if (mBitstreamCache.size() < index + 1)
        mBitstreamCache.resize(index + 1);
    // Reached only when the stream was delivered, so after a failure the slot holds nothing and
    // the next request tries the file again.
    mBitstreamCache[index] = stream;
    BFMREPORT(Debug, "ReadBitstream",
              "Cached " + std::to_string(stream.GetByteCount()) + "-byte bitstream for '" + path +
                  "' at index " + std::to_string(index));
    return true;
}

#undef BFMREPORT
