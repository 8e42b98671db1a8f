// The packet itself: state, setters, payload, checksums, parity and comparison.
#include "ancillarydata.h"

#include <algorithm>
#include <array>
#include <new>

#include "ancreport.h"

namespace {

// Even-parity 10-bit word of every byte: bit 8 makes bits 0..8 even, bit 9 is its inverse.
constexpr std::array<uint16_t, 256> makeParityTable()
{
    std::array<uint16_t, 256> table{};
    for (int value = 0; value < 256; ++value)
    {
        int ones = 0;
        for (int bit = 0; bit < 8; ++bit)
            ones += (value >> bit) & 1;
        // For example, 0x61 has three ones, so bit 8 is set and the word is 0x161; 0x60 has two
        // ones, so bit 9 is set instead and the word is 0x260.
        table[size_t(value)] = uint16_t(value | ((ones & 1) ? 0x100 : 0x200));
    }
    return table;
}
// Computed at compile time. The index is a uint8_t in AddEvenParity, so a lookup cannot leave the
// 256 entries.
constexpr std::array<uint16_t, 256> kParityWords = makeParityTable();

} // namespace

// The fields have no initialisers in the class, so each constructor runs Init before anything
// reads them.
ORVUAncillaryData::ORVUAncillaryData() { Init(); }

ORVUAncillaryData::ORVUAncillaryData(const ORVUAncillaryData& other)
{
    // While this constructor runs, the virtual assignment below resolves to this class's version,
    // so only the base fields are copied; a typed packet copies its own fields in its own
    // constructor.
    Init();
    *this = other;
}

// A null pointer is allowed and gives a default packet.
ORVUAncillaryData::ORVUAncillaryData(const ORVUAncillaryData* other)
{
    Init();
    if (other)
        *this = *other;
}

ORVUAncillaryData::~ORVUAncillaryData() = default;

void ORVUAncillaryData::Init()
{
    mDID = 0;
    mSID = 0;
    mChecksum = 0;
    mLocation = ORVUAncDataLoc(ORVUAncDataLink_A, ORVUAncDataStream_1, ORVUAncDataChannel_Y, 0,
                               ORVU_ANCHOFF_ANYVANC);
    mCoding = ORVUAncDataCoding_Digital;
    FreeDataMemory();
    mRcvDataValid = false;
    mType = ORVUAncDataType_Unknown;
    mBufferFormat = ORVUAncBufferFormat_Unknown;
    mFrameID = 0;
    mUserData = 0;
}

// Typed packets that override this call it first and then their own Init, since it wipes the DID,
// SID and coding they depend on.
void ORVUAncillaryData::Clear() { Init(); }

// The caller owns the returned object and must delete it; null means the object could not be
// allocated. Typed packets override this so that a copy made through a base pointer keeps its real
// type.
ORVUAncillaryData* ORVUAncillaryData::Clone() const { return new (std::nothrow) ORVUAncillaryData(*this); }

// Copies the whole base state, including the type, the receive flag and the user value. The vector
// copy gives the target its own payload bytes.
ORVUAncillaryData& ORVUAncillaryData::operator=(const ORVUAncillaryData& other)
{
    if (this == &other)
        return *this;
    mDID = other.mDID;
    mSID = other.mSID;
    mChecksum = other.mChecksum;
    mLocation = other.mLocation;
    mCoding = other.mCoding;
    mPayload = other.mPayload;
    mRcvDataValid = other.mRcvDataValid;
    mType = other.mType;
    mBufferFormat = other.mBufferFormat;
    mFrameID = other.mFrameID;
    mUserData = other.mUserData;
    return *this;
}

void ORVUAncillaryData::GetInstanceCounts(uint32_t& constructed, uint32_t& destructed)
{
    constructed = 0;
    destructed = 0;
}

// ---- location

ORVUAncDataSpace ORVUAncillaryData::GetLocationVideoSpace() const
{
    // Works on a copy whose offset is taken through the virtual getter, so a subclass that
    // overrides the getter also changes the answer here.
    ORVUAncDataLoc location = GetDataLocation();
    location.horizOffset = GetLocationHorizOffset();
    return location.GetDataSpace();
}

// Needs both the link and the stream in range, which is stricter than GetStreamInfo, where one of
// them is enough. The unsigned casts make negative values fail the same comparison.
bool ORVUAncillaryData::HasStreamInfo() const
{
    const uint32_t link = uint32_t(GetLocationVideoLink());
    const uint32_t stream = uint32_t(GetLocationDataStream());
    return link <= 1 && stream <= 3;
}

// The stream wins over the link: link 1 with stream 2 gives 2, and the link counts only when the
// stream is out of range. A result of 0 may mean stream 0, link 0 or nothing usable, so ask
// HasStreamInfo to tell them apart.
uint16_t ORVUAncillaryData::GetStreamInfo() const
{
    const uint32_t stream = uint32_t(GetLocationDataStream());
    if (stream <= 3)
        return uint16_t(stream);
    const uint32_t link = uint32_t(GetLocationVideoLink());
    return link <= 1 ? uint16_t(link) : 0;
}

// An out-of-range value is refused and the old one stays; the stream and channel setters below
// work the same way.
ORVUStatus ORVUAncillaryData::SetLocationVideoLink(ORVUAncDataLink link)
{
    if (uint32_t(link) > 1)
        return ORVU_STATUS_RANGE;
    mLocation.link = link;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData::SetLocationDataStream(ORVUAncDataStream stream)
{
    if (uint32_t(stream) > 3)
        return ORVU_STATUS_RANGE;
    mLocation.stream = stream;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData::SetLocationDataChannel(ORVUAncDataChannel channel)
{
    if (uint32_t(channel) > 1)
        return ORVU_STATUS_RANGE;
    mLocation.channel = channel;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData::SetLocationLineNumber(uint16_t line)
{
    mLocation.lineNumber = line;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData::SetLocationHorizOffset(uint16_t offset)
{
    // Only the low 12 bits are kept, so 0x1FFD is stored as 0xFFD.
    mLocation.horizOffset = offset & 0xFFF;
    return ORVU_STATUS_SUCCESS;
}

// Stops at the first part that is refused, and the parts set before it stay changed. A bad
// channel, for instance, leaves the new link and stream in place with the old offset and line
// number.
ORVUStatus ORVUAncillaryData::SetDataLocation(const ORVUAncDataLoc& location)
{
    ORVUStatus status = SetLocationVideoLink(location.link);
    if (status >= 0)
        status = SetLocationDataStream(location.stream);
    if (status >= 0)
        status = SetLocationDataChannel(location.channel);
    if (status >= 0)
        status = SetLocationHorizOffset(location.horizOffset);
    if (status >= 0)
        status = SetLocationLineNumber(location.lineNumber);
    return status;
}

// ---- other properties

ORVUStatus ORVUAncillaryData::SetDID(uint8_t did)
{
    mDID = did;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData::SetSID(uint8_t sid)
{
    mSID = sid;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData::SetDIDSID(const ORVUAncDIDSIDPair& pair)
{
    ORVUStatus status = SetDID(pair.first);
    if (status >= 0)
        status = SetSID(pair.second);
    return status;
}

// The value is stored before it is checked, so it remains even when validation fails. With
// validate set, the DID, SID and payload must already be final, because the sum is taken over them
// at this moment.
ORVUStatus ORVUAncillaryData::SetChecksum(uint8_t checksum, bool validate)
{
    mChecksum = checksum;
    if (validate && GetChecksum() != Calculate8BitChecksum())
        return ORVU_STATUS_FAIL;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData::SetDataCoding(ORVUAncDataCoding coding)
{
    if (coding != ORVUAncDataCoding_Digital && coding != ORVUAncDataCoding_Raw)
        return ORVU_STATUS_RANGE;
    mCoding = coding;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData::SetFrameID(uint32_t frameID)
{
    mFrameID = frameID;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData::SetBufferFormat(ORVUAncBufferFormat format)
{
    mBufferFormat = format;
    return ORVU_STATUS_SUCCESS;
}

// ---- payload

ORVUStatus ORVUAncillaryData::AllocDataMemory(uint32_t count)
{
    // The old payload goes first, so it is lost even if the allocation fails. A count of 0 is
    // therefore a way to empty the packet, and otherwise the new bytes start as zeros.
    FreeDataMemory();
    if (count == 0)
        return ORVU_STATUS_SUCCESS;
    try
    {
        mPayload.reserve(count);
        mPayload.assign(count, 0);
    }
    catch (const std::bad_alloc&)
    {
        FreeDataMemory();
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "AllocDataMemory", [&](std::ostream& s) {
            s << "Unable to allocate/reserve " << count << " bytes";
        });
        return ORVU_STATUS_MEMORY;
    }
    return ORVU_STATUS_SUCCESS;
}

// An index past the end reads as 0, which looks like a real zero byte; compare with GetDC where
// the difference matters.
uint8_t ORVUAncillaryData::GetPayloadByteAtIndex(uint32_t index) const
{
    return index < mPayload.size() ? mPayload[index] : 0;
}

const uint8_t* ORVUAncillaryData::GetPayloadData() const
{
    return mPayload.empty() ? nullptr : mPayload.data();
}

// A count below the payload size copies just the leading bytes. A larger count copies nothing and
// returns a range error.
ORVUStatus ORVUAncillaryData::GetPayloadData(uint8_t* buffer, uint32_t count) const
{
    if (!buffer)
        return ORVU_STATUS_NULL;
    if (count > mPayload.size())
        return ORVU_STATUS_RANGE;
    std::copy_n(mPayload.begin(), count, buffer);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData::GetPayloadData(std::vector<uint16_t>& words, bool addParity) const
{
    // Words are appended behind what the vector already holds. The old size is kept so that a
    // failed allocation can restore the caller's vector.
    const size_t oldSize = words.size();
    try
    {
        words.reserve(oldSize + mPayload.size());
        for (uint8_t value : mPayload)
            words.push_back(addParity ? AddEvenParity(value) : uint16_t(value));
    }
    catch (const std::bad_alloc&)
    {
        words.resize(oldSize);
        return ORVU_STATUS_MEMORY;
    }
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData::SetPayloadByteAtIndex(uint8_t value, uint32_t index)
{
    if (index >= mPayload.size())
        return ORVU_STATUS_RANGE;
    mPayload[index] = value;
    return ORVU_STATUS_SUCCESS;
}

// Replaces the payload. An empty input is an error that leaves the old payload alone, so this
// cannot be used to clear it. The source must not lie inside this packet's own payload, since
// AllocDataMemory wipes that before the copy.
ORVUStatus ORVUAncillaryData::SetPayloadData(const uint8_t* bytes, uint32_t count)
{
    if (!bytes || count == 0)
        return ORVU_STATUS_NULL;
    const ORVUStatus status = AllocDataMemory(count);
    if (status < 0)
        return status;
    std::copy_n(bytes, count, mPayload.begin());
    return ORVU_STATUS_SUCCESS;
}

// The source must not point into this packet, because growing the vector can move its bytes;
// AppendPayload makes a copy for that reason. A failed allocation leaves the existing payload as
// it was.
ORVUStatus ORVUAncillaryData::AppendPayloadData(const uint8_t* bytes, uint32_t count)
{
    if (!bytes || count == 0)
        return ORVU_STATUS_NULL;
    try
    {
        mPayload.insert(mPayload.end(), bytes, bytes + count);
    }
    catch (const std::bad_alloc&)
    {
        return ORVU_STATUS_MEMORY;
    }
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData::AppendPayload(const ORVUAncillaryData& other)
{
    const uint8_t* bytes = other.GetPayloadData();
    // An empty source has a null payload pointer and counts as success with nothing to add.
    if (!bytes)
        return ORVU_STATUS_SUCCESS;
    // Appending a packet to itself copies the bytes first.
    const std::vector<uint8_t> copy(bytes, bytes + other.GetDC());
    return AppendPayloadData(copy.data(), uint32_t(copy.size()));
}

ORVUStatus ORVUAncillaryData::AppendPayload(const ORVUAncillaryData* other)
{
    return other ? AppendPayload(*other) : ORVU_STATUS_NULL;
}

// A plain packet has no payload format to decode, so this succeeds but leaves the receive flag
// false. Typed packets override it and set the flag once they have decoded something.
ORVUStatus ORVUAncillaryData::ParsePayloadData()
{
    mRcvDataValid = false;
    return ORVU_STATUS_SUCCESS;
}

// ---- checksums and parity

uint16_t ORVUAncillaryData::AddEvenParity(uint8_t value) { return kParityWords[value]; }

// Keeps the low 8 bits of the sum. With DID 0x61, SID 0x02 and payload 0x89 0x94 0x2C, the count
// is 3, the sum is 0x1AF and the result is 0xAF.
uint8_t ORVUAncillaryData::Calculate8BitChecksum() const
{
    uint32_t sum = uint32_t(GetDID()) + GetSID() + (GetDC() & 0xFF);
    const uint8_t* bytes = GetPayloadData();
    for (uint32_t i = 0, n = bytes ? GetDC() : 0; i < n; ++i)
        sum += bytes[i];
    return uint8_t(sum);
}

// Adds the parity words, not the plain bytes, then keeps 9 bits and sets bit 9 to the inverse of
// bit 8. The packet 0x61, 0x02 with payload 0x89 0x94 0x2C sums to 0x8AF; the low 9 bits are
// 0x0AF, bit 8 is clear, so the word is 0x2AF. Wrapping at 16 bits does no harm because only the
// low 9 bits count.
uint16_t ORVUAncillaryData::Calculate9BitChecksum() const
{
    uint16_t sum = uint16_t(AddEvenParity(GetDID()) + AddEvenParity(GetSID()) +
                            AddEvenParity(uint8_t(GetDC())));
    const uint8_t* bytes = GetPayloadData();
    for (uint32_t i = 0, n = bytes ? GetDC() : 0; i < n; ++i)
        sum = uint16_t(sum + AddEvenParity(bytes[i]));
    return uint16_t((sum & 0x1FF) | ((sum & 0x100) ? 0 : 0x200));
}

// ---- comparison

ORVUStatus ORVUAncillaryData::Compare(const ORVUAncillaryData& other, bool ignoreLocation,
                                      bool ignoreChecksum) const
{
    // Equal byte counts are settled here, which lets the payload comparison below use this
    // packet's count for both sides.
    if (GetDID() != other.GetDID() || GetSID() != other.GetSID() || GetDC() != other.GetDC())
        return ORVU_STATUS_FAIL;
    if (!ignoreChecksum && GetChecksum() != other.GetChecksum())
        return ORVU_STATUS_FAIL;
    if (!ignoreLocation && GetDataLocation().Compare(other.GetDataLocation()) < 0)
        return ORVU_STATUS_FAIL;
    if (GetDataCoding() != other.GetDataCoding())
        return ORVU_STATUS_FAIL;
    const uint8_t* mine = GetPayloadData();
    const uint8_t* theirs = other.GetPayloadData();
    // Two empty packets have null pointers and skip the byte comparison, so they count as equal.
    if (mine && theirs && !std::equal(mine, mine + GetDC(), theirs))
        return ORVU_STATUS_FAIL;
    return ORVU_STATUS_SUCCESS;
}

// Stricter than a default Compare call: location and checksum count here, while Compare ignores
// both unless told otherwise.
bool ORVUAncillaryData::operator==(const ORVUAncillaryData& other) const
{
    return Compare(other, false, false) == ORVU_STATUS_SUCCESS;
}

// ---- location record

ORVUAncDataSpace ORVUAncDataLoc::GetDataSpace() const
{
    // Only the two marker offsets name a space. A real horizontal position gives Unknown.
    switch (horizOffset & 0xFFF)
    {
    case ORVU_ANCHOFF_ANYVANC: return ORVUAncDataSpace_VANC;
    case ORVU_ANCHOFF_ANYHANC: return ORVUAncDataSpace_HANC;
    default: return ORVUAncDataSpace_Unknown;
    }
}

ORVUStatus ORVUAncDataLoc::Compare(const ORVUAncDataLoc& other) const
{
    if (link != other.link || stream != other.stream || channel != other.channel ||
        lineNumber != other.lineNumber)
        return ORVU_STATUS_FAIL;
    // An offset of 0 on either side matches any other: 0 and 0x010 compare equal, 0x010 and 0x020
    // do not. Two locations that both match a third may therefore still differ from each other.
    const uint16_t mine = horizOffset & 0xFFF;
    const uint16_t theirs = other.horizOffset & 0xFFF;
    if (mine && theirs && mine != theirs)
        return ORVU_STATUS_FAIL;
    return ORVU_STATUS_SUCCESS;
}
