// The packet list itself: ownership, search, sort, comparison, text forms and the analog line
// type map shared by every list of the process.
#include "ancillarylist.h"

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "ancreport.h"
#include "orvuhextext.h"
#include "system/orvuatomic.h"
#include "system/orvulock.h"

namespace {

// Keeps an ordered collection of packets that it owns, and a process-wide map from analog line
// number to data type. Packets enter as clones or by handover, and leave by being deleted or by
// being given back to the caller. Searches and comparisons work on list order, which the sorts
// change in place. The type map is shared by all lists and is reached under one lock, while the
// packets of a list have no lock here, so callers must keep concurrent use of one list apart.
ORVUAncDataTypeMap gAnalogTypeMap;
// Guards gAnalogTypeMap; every function here that reads or changes the map holds it for the whole
// access.
ORVULock gAnalogTypeMapMutex;
// Counts across all lists. It is raised atomically because lists on different threads may drop
// packets at the same time.
volatile uint32_t gExcludedZeroLengthPackets = 0;

// Lines whose analog samples carry line-21 captions unless a caller says otherwise.
constexpr uint16_t kCaptionLines[] = {20, 21, 22, 283, 284, 285};

// 0xFF is a wildcard in either position: DID 0x61 with SID 0xFF matches every packet whose DID is
// 0x61, and 0xFF for both matches all packets. A literal 0xFF therefore cannot be searched for on
// its own.
bool idMatches(const ORVUAncillaryData& packet, uint8_t did, uint8_t sid)
{
    return (did == 0xFF || packet.GetDID() == did) && (sid == 0xFF || packet.GetSID() == sid);
}

// Sort key: line, then VANC-anywhere, HANC-anywhere, then other offsets by value; then
// channel, stream and link. 64 bits wide: the line sits at bit 27.
uint64_t locationOrdinal(const ORVUAncillaryData& packet)
{
    const uint64_t offset = packet.GetLocationHorizOffset();
    // Ordinary offsets are class 2 and sort by value. An unspecified offset is class 2 with value
    // 0, so it ties with offset 0 and comes before offset 1.
    uint64_t offsetClass = 2, offsetValue = offset;
    if (offset == ORVU_ANCHOFF_ANYVANC)
        offsetClass = 0, offsetValue = 0;
    else if (offset == ORVU_ANCHOFF_UNSPECIFIED)
        offsetClass = 2, offsetValue = 0;
    else if (offset == ORVU_ANCHOFF_ANYHANC)
        offsetClass = 1;
    return uint64_t(packet.GetLocationLineNumber()) << 27 | offsetClass << 24 | offsetValue << 12 |
           uint64_t(uint32_t(packet.GetLocationDataChannel())) << 9 |
           uint64_t(uint32_t(packet.GetLocationDataStream())) << 2 |
           uint64_t(uint32_t(packet.GetLocationVideoLink()));
}

std::string countMismatch(uint32_t mine, uint32_t theirs)
{
    return "Packet count mismatch: " + std::to_string(mine) + " vs " + std::to_string(theirs);
}

bool SortByLocation(const ORVUAncillaryData* a, const ORVUAncillaryData* b)
{
    return locationOrdinal(*a) < locationOrdinal(*b);
}
bool SortByDID(const ORVUAncillaryData* a, const ORVUAncillaryData* b) { return a->GetDID() < b->GetDID(); }
bool SortBySID(const ORVUAncillaryData* a, const ORVUAncillaryData* b) { return a->GetSID() < b->GetSID(); }

} // namespace

// Besides setting the default flags, each construction writes the caption lines into the shared
// map again, replacing whatever type those lines had there.
ORVUAncillaryList::ORVUAncillaryList()
    : mAllowMultiRTPReceive(true), mAllowMultiRTPTransmit(false), mIgnoreChecksumErrors(false)
{
    Clear();
    ORVUAutoLock lock(&gAnalogTypeMapMutex);
    for (uint16_t line : kCaptionLines)
        gAnalogTypeMap[line] = ORVUAncDataType_Cea608_Line21;
}

// Delegates first so that the members are valid before the assignment clears and fills the list.
ORVUAncillaryList::ORVUAncillaryList(const ORVUAncillaryList& other) : ORVUAncillaryList()
{
    *this = other;
}

// The list owns its packets, so pointers obtained from the search methods die with it.
ORVUAncillaryList::~ORVUAncillaryList()
{
    for (ORVUAncillaryData* packet : mPackets)
        delete packet;
}

ORVUAncillaryList& ORVUAncillaryList::operator=(const ORVUAncillaryList& other)
{
    // Without this test, Clear would delete the very packets that are about to be copied.
    if (this == &other)
        return *this;
    mAllowMultiRTPReceive = other.mAllowMultiRTPReceive;
    mAllowMultiRTPTransmit = other.mAllowMultiRTPTransmit;
    mIgnoreChecksumErrors = other.mIgnoreChecksumErrors;
    Clear();
    // Each packet is cloned, so the two lists share no packet afterwards.
    for (uint32_t i = 0; i < other.CountAncillaryData(); ++i)
        if (const ORVUAncillaryData* packet = other.GetAncillaryDataAtIndex(i))
            AddAncillaryData(packet);
    return *this;
}

// ---- search

ORVUAncillaryData* ORVUAncillaryList::GetAncillaryDataAtIndex(uint32_t index) const
{
    // An index past the end gives null rather than an error. The returned packet still belongs to
    // the list.
    return index < mPackets.size() ? mPackets[index] : nullptr;
}

uint32_t ORVUAncillaryList::CountAncillaryDataWithType(ORVUAncDataType type) const
{
    return uint32_t(std::count_if(mPackets.begin(), mPackets.end(), [type](const ORVUAncillaryData* p) {
        return p->GetAncillaryDataType() == type;
    }));
}

ORVUAncillaryData* ORVUAncillaryList::GetAncillaryDataWithType(ORVUAncDataType type, uint32_t n) const
{
    // n counts matches from 0 and is lowered only when the type matches, because && skips the
    // decrement otherwise. With n = 1 the first match lowers it to 0 and the second is returned;
    // null means there were too few matches.
    for (ORVUAncillaryData* packet : mPackets)
        if (packet->GetAncillaryDataType() == type && n-- == 0)
            return packet;
    return nullptr;
}

uint32_t ORVUAncillaryList::CountAncillaryDataWithID(uint8_t did, uint8_t sid) const
{
    return uint32_t(std::count_if(mPackets.begin(), mPackets.end(),
                                  [=](const ORVUAncillaryData* p) { return idMatches(*p, did, sid); }));
}

ORVUAncillaryData* ORVUAncillaryList::GetAncillaryDataWithID(uint8_t did, uint8_t sid, uint32_t n) const
{
    // Same zero-based counting as the search by type, with the 0xFF wildcards of idMatches.
    for (ORVUAncillaryData* packet : mPackets)
        if (idMatches(*packet, did, sid) && n-- == 0)
            return packet;
    return nullptr;
}

ORVUAncPacketIDSet ORVUAncillaryList::GetAncillaryPacketIDs() const
{
    // A set, so several packets with the same ID pair yield one entry.
    ORVUAncPacketIDSet ids;
    for (const ORVUAncillaryData* packet : mPackets)
        ids.insert(packet->GetDIDSID());
    return ids;
}

// ---- ownership

ORVUStatus ORVUAncillaryList::Clear()
{
    // The count is taken before emptying, for the report; clearing an empty list reports nothing.
    const size_t count = mPackets.size();
    for (ORVUAncillaryData* packet : mPackets)
        delete packet;
    mPackets.clear();
    if (count)
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Debug, "Clear",
                            [&](std::ostream& s) { s << count << " packet(s) deleted -- list emptied"; });
    return ORVU_STATUS_SUCCESS;
}

// Takes ownership of a non-null packet whatever the outcome: if the vector cannot grow, the packet
// is deleted here, so the caller must not use or delete it after a failure.
ORVUStatus ORVUAncillaryList::AppendOwned(ORVUAncillaryData* packet)
{
    if (!packet)
        return ORVU_STATUS_NULL;
    const bool wasEmpty = mPackets.empty();
    try
    {
        mPackets.push_back(packet);
    }
    catch (const std::bad_alloc&)
    {
        delete packet;
        return ORVU_STATUS_FAIL;
    }
    ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Debug, "AddAncillaryData",
                        [&](std::ostream& s) {
                            s << mPackets.size() << " packet(s) stored"
                              << (wasEmpty ? " from" : " after appending") << " packet "
                              << orvuanc::packetText(*packet, 32);
                        });
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryList::AddAncillaryData(const ORVUAncillaryData* packet)
{
    if (!packet)
        return ORVU_STATUS_NULL;
    // The caller keeps the original; only the clone enters the list.
    ORVUAncillaryData* clone = packet->Clone();
    if (!clone)
        return ORVU_STATUS_FAIL;
    return AppendOwned(clone);
}

ORVUStatus ORVUAncillaryList::AddAncillaryData(const ORVUAncillaryData& packet)
{
    return AddAncillaryData(&packet);
}

ORVUStatus ORVUAncillaryList::AddAncillaryData(const ORVUAncillaryList& other)
{
    // The loop below reads the count afresh on each round, so appending a list to itself would
    // keep chasing its own growth.
    if (&other == this)
        return ORVU_STATUS_BAD_PARAM;
    for (uint32_t i = 0; i < other.CountAncillaryData(); ++i)
    {
        const ORVUAncillaryData* packet = other.GetAncillaryDataAtIndex(i);
        // Stops at the first failure; clones appended before it stay in the list.
        if (!packet || AddAncillaryData(packet) < 0)
            return ORVU_STATUS_FAIL;
    }
    return ORVU_STATUS_SUCCESS;
}

// Hands ownership back: the packet leaves the list but is not deleted, so the caller must delete
// it or pass it on.
ORVUStatus ORVUAncillaryList::RemoveAncillaryData(ORVUAncillaryData* packet)
{
    if (!packet)
        return ORVU_STATUS_NULL;
    // Looks for the pointer itself, not for equal content, so an equal copy of a stored packet is
    // not found. The failure report still reads the packet, which must therefore be alive.
    const auto found = std::find(mPackets.begin(), mPackets.end(), packet);
    if (found == mPackets.end())
    {
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Error, "RemoveAncillaryData",
                            [&](std::ostream& s) { s << "failed to remove packet " << orvuanc::packetText(*packet, 32); });
        return ORVU_STATUS_NOT_FOUND;
    }
    mPackets.erase(found);
    ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Debug, "RemoveAncillaryData",
                        [&](std::ostream& s) {
                            s << mPackets.size() << " packet(s) remain after removing packet "
                              << orvuanc::packetText(*packet, 32);
                        });
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryList::DeleteAncillaryData(ORVUAncillaryData* packet)
{
    if (!packet)
        return ORVU_STATUS_NULL;
    const ORVUStatus status = RemoveAncillaryData(packet);
    // Deletes only what was really in this list; a packet that was not found stays with the
    // caller.
    if (status >= 0)
        delete packet;
    return status;
}

// Meant for a packet not yet in a list, since it deletes without touching mPackets. True means the
// packet is gone and must not be used; false leaves it with the caller. The pointer must not be
// null.
bool ORVUAncillaryList::DropIfEmpty(ORVUAncillaryData* packet)
{
    if (!packet->IsEmpty())
        return false;
    ORVUAtomic::Increment(&gExcludedZeroLengthPackets);
    delete packet;
    return true;
}

uint32_t ORVUAncillaryList::GetExcludedZeroLengthPacketCount() { return gExcludedZeroLengthPackets; }

// ---- sorting and comparison

ORVUStatus ORVUAncillaryList::SortListByDID()
{
    // The stable sort keeps packets with equal DIDs in their earlier order, so sorting by SID
    // first and by DID second gives an order by DID and, within it, by SID.
    std::stable_sort(mPackets.begin(), mPackets.end(), SortByDID);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryList::SortListBySID()
{
    std::stable_sort(mPackets.begin(), mPackets.end(), SortBySID);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryList::SortListByLocation()
{
    // Packets at the same location keep their relative order.
    std::stable_sort(mPackets.begin(), mPackets.end(), SortByLocation);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryList::Compare(const ORVUAncillaryList& other, bool ignoreLocation,
                                      bool ignoreChecksum) const
{
    // Packets are paired by index, so lists with the same packets in a different order differ;
    // sort both the same way first if order should not count.
    if (CountAncillaryData() != other.CountAncillaryData())
        return ORVU_STATUS_FAIL;
    for (uint32_t i = 0; i < CountAncillaryData(); ++i)
    {
        const ORVUAncillaryData* mine = GetAncillaryDataAtIndex(i);
        const ORVUAncillaryData* theirs = other.GetAncillaryDataAtIndex(i);
        if (!mine || !theirs || theirs->Compare(*mine, ignoreLocation, ignoreChecksum) < 0)
            return ORVU_STATUS_FAIL;
    }
    return ORVU_STATUS_SUCCESS;
}

// Calls report(index, mine, theirs, text) for every index whose packets differ in words, until
// report answers false.
template <typename Report>
void forEachDifference(const ORVUAncillaryList& list, const ORVUAncillaryList& other, bool ignoreLocation,
                       bool ignoreChecksum, Report&& report)
{
    for (uint32_t i = 0; i < list.CountAncillaryData(); ++i)
    {
        const ORVUAncillaryData* mine = list.GetAncillaryDataAtIndex(i);
        const ORVUAncillaryData* theirs = other.GetAncillaryDataAtIndex(i);
        // The loop runs over the first list only and skips an index the other lacks, so callers
        // compare the counts beforehand.
        if (!mine || !theirs)
            continue;
        const std::string info = mine->CompareWithInfo(*theirs, ignoreLocation, ignoreChecksum);
        // Empty text means the two packets agree. The report's false answer ends the walk early.
        if (!info.empty() && !report(i, *mine, *theirs, info))
            return;
    }
}

std::string ORVUAncillaryList::CompareWithInfo(const ORVUAncillaryList& other, bool ignoreLocation,
                                               bool ignoreChecksum) const
{
    const uint32_t count = CountAncillaryData();
    if (count != other.CountAncillaryData())
        return countMismatch(count, other.CountAncillaryData());
    // Stays empty when nothing differs, so an empty result means equal lists.
    std::string first;
    forEachDifference(*this, other, ignoreLocation, ignoreChecksum,
                      [&](uint32_t i, const ORVUAncillaryData& mine, const ORVUAncillaryData& theirs, const std::string& info) {
                          first = "Pkt " + std::to_string(i + 1) + " of " + std::to_string(count) + ": " +
                                  mine.AsString(0) + " != " + theirs.AsString(0) + ": " + info;
                          // Ends the walk, so only the first difference is described; packets are
                          // numbered from 1 in the text.
                          return false;
                      });
    return first;
}

// Unlike the single-text form it gathers every differing packet, and answers true when the lists
// are equal. Unequal counts give one entry and no packet comparison.
bool ORVUAncillaryList::CompareWithInfo(std::vector<std::string>& differences,
                                        const ORVUAncillaryList& other, bool ignoreLocation,
                                        bool ignoreChecksum) const
{
    differences.clear();
    const uint32_t count = CountAncillaryData();
    if (count != other.CountAncillaryData())
    {
        differences.push_back(countMismatch(count, other.CountAncillaryData()));
        return false;
    }
    forEachDifference(*this, other, ignoreLocation, ignoreChecksum,
                      [&](uint32_t i, const ORVUAncillaryData& mine, const ORVUAncillaryData& theirs, const std::string& info) {
                          differences.push_back("Pkt " + std::to_string(i + 1) + " of " + std::to_string(count) +
                                                ":\nLHS " + mine.AsString(250) + "\nRHS " + theirs.AsString(250) +
                                                "\n" + info);
                          return true;
                      });
    return differences.empty();
}

ORVUStatus ORVUAncillaryList::ParseAllAncillaryData()
{
    ORVUStatus result = ORVU_STATUS_SUCCESS;
    for (uint32_t i = 0; i < CountAncillaryData(); ++i)
        if (ORVUAncillaryData* packet = GetAncillaryDataAtIndex(i))
        {
            const ORVUStatus status = packet->ParsePayloadData();
            // A failure does not stop the loop, so the packets after it are still parsed. When
            // several fail, the status of the last one is returned.
            if (status < 0)
                result = status;
        }
    return result;
}

// ---- text forms

std::ostream& ORVUAncillaryList::Print(std::ostream& stream, bool detailed) const
{
    const uint32_t count = CountAncillaryData();
    stream << count << " pkts:\n";
    // A stream that took no more (a report slot full) gets nothing from the rest.
    for (uint32_t i = 0; i < count && stream; ++i)
    {
        const ORVUAncillaryData* packet = GetAncillaryDataAtIndex(i);
        if (i)
            stream << "\n";
        // The fill character stays on a stream until changed, so it is put back to a space; the
        // width applies to one output only. The first packet is labelled Pkt001.
        stream << "Pkt" << std::setfill('0') << std::setw(3) << i + 1 << std::setfill(' ') << ": ";
        if (packet)
            stream << orvuanc::packetText(*packet, detailed ? 16 : 0);
        else
            stream << "NULL";
    }
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const ORVUAncillaryList& list)
{
    return list.Print(stream, false);
}

std::ostream& PrintULWordsBE(std::ostream& stream, const std::vector<uint32_t>& words)
{
    stream << std::setw(3) << words.size() << " U32s: ";
    // At most 33 words are shown; a longer sequence ends in three dots, while the count printed
    // before it is the full size.
    const size_t shown = std::min<size_t>(words.size(), 33);
    const bool plain = orvuhex::plainStream(stream);
    // On a plain stream the shown words go as one text from the digit table.
    char text[33 * 9 + 3];
    size_t used = 0;
    for (size_t i = 0; i < shown && stream; ++i)
    {
        const uint32_t w = words[i];
        // Reverses the byte order: 0x12345678 is shown as 78563412, which on a little-endian host
        // is the order of the bytes in memory.
        const uint32_t bigEndian = (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
        // On a stream that is not plain, each word is sent at once and text stays unused.
        if (!plain)
        {
            stream << (i ? " " : "") << orvuanc::hex(bigEndian, 8, false);
            continue;
        }
        if (i)
            text[used++] = ' ';
        used += size_t(orvuhex::upper(text + used, bigEndian, 8));
    }
    if (words.size() > shown)
    {
        if (plain)
        {
            text[used++] = '.';
            text[used++] = '.';
            text[used++] = '.';
        }
        else
            stream << "...";
    }
    if (plain)
        stream.write(text, std::streamsize(used));
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const ORVUAncRTPPackets& packets)
{
    for (size_t i = 0; i < packets.size() && stream; ++i)
    {
        // Restores the space fill before PrintULWordsBE pads its word count to three places.
        stream << "RTP PKT " << std::setfill('0') << std::setw(3) << i + 1 << std::setfill(' ') << ":";
        PrintULWordsBE(stream, packets[i]) << "\n";
    }
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const ORVUAncPacketIDSet& ids)
{
    bool first = true;
    for (uint16_t id : ids)
    {
        stream << (first ? "" : " ") << orvuanc::hex(id, 4);
        first = false;
    }
    return stream;
}

// ---- analog line type map

ORVUAncDataType ORVUAncillaryList::GetAnalogAncillaryDataType(const ORVUAncillaryData& packet) const
{
    // The line number alone decides the type; the samples are not looked at.
    return GetAnalogAncillaryDataTypeForLine(packet.GetLocationLineNumber());
}

ORVUStatus ORVUAncillaryList::ClearAnalogAncillaryDataTypeMap()
{
    ORVUAutoLock lock(&gAnalogTypeMapMutex);
    // Removes the caption lines as well, for all lists, until a new list is constructed or the map
    // is set again.
    gAnalogTypeMap.clear();
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryList::SetAnalogAncillaryDataTypeMap(const ORVUAncDataTypeMap& map)
{
    ORVUAutoLock lock(&gAnalogTypeMapMutex);
    // Replaces the whole map rather than merging, so lines missing from the new map lose their
    // type.
    gAnalogTypeMap = map;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryList::GetAnalogAncillaryDataTypeMap(ORVUAncDataTypeMap& map)
{
    ORVUAutoLock lock(&gAnalogTypeMapMutex);
    // Copied under the lock, so the caller can walk the result while other threads change the
    // shared map.
    map = gAnalogTypeMap;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryList::SetAnalogAncillaryDataTypeForLine(uint16_t line, ORVUAncDataType type)
{
    ORVUAutoLock lock(&gAnalogTypeMapMutex);
    // The old entry goes before the new type is looked at, so setting Unknown simply unmaps the
    // line.
    gAnalogTypeMap.erase(line);
    if (type == ORVUAncDataType_Unknown)
        return ORVU_STATUS_SUCCESS;
    // The unsigned comparison rejects negative values along with ORVUAncDataType_Size and above:
    // -1 becomes 0xFFFFFFFF.
    if (uint32_t(type) >= uint32_t(ORVUAncDataType_Size))
        return ORVU_STATUS_BAD_PARAM;
    gAnalogTypeMap[line] = type;
    return ORVU_STATUS_SUCCESS;
}

ORVUAncDataType ORVUAncillaryList::GetAnalogAncillaryDataTypeForLine(uint16_t line)
{
    ORVUAutoLock lock(&gAnalogTypeMapMutex);
    // Uses find rather than [], which would add an entry for each unmapped line asked about.
    const auto found = gAnalogTypeMap.find(line);
    return found == gAnalogTypeMap.end() ? ORVUAncDataType_Unknown : found->second;
}
