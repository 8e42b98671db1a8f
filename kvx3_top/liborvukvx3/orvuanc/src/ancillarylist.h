// ORVUAncillaryList: the ancillary packets of one frame, owned by the list, with search, sort,
// comparison and text forms, and the conversions to and from the device anc buffers (GUMP or
// RTP), ST 2110-40 RTP payloads and the VANC rows of a frame buffer.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ancillarydata.h"

class KVX3Buffer;
class KVX3FormatDescriptor;

using ORVUAncDataTypeMap = std::map<uint16_t, ORVUAncDataType>;
using ORVUAncPacketIDSet = std::set<uint16_t>;
using ORVUAncRTPPackets = std::vector<std::vector<uint32_t>>;
using ORVUAncRTPCounts = std::vector<uint8_t>;

class ORVUAncillaryList
{
public:
    ORVUAncillaryList();
    ORVUAncillaryList(const ORVUAncillaryList& other);
    virtual ~ORVUAncillaryList();

    virtual ORVUAncillaryList& operator=(const ORVUAncillaryList& other);

    // Search and counting; DID or SID 255 matches every value.
    virtual uint32_t CountAncillaryData() const { return uint32_t(mPackets.size()); }
    virtual bool IsEmpty() const { return CountAncillaryData() == 0; }
    virtual ORVUAncillaryData* GetAncillaryDataAtIndex(uint32_t index) const;
    virtual uint32_t CountAncillaryDataWithType(ORVUAncDataType type) const;
    virtual ORVUAncillaryData* GetAncillaryDataWithType(ORVUAncDataType type, uint32_t n = 0) const;
    virtual uint32_t CountAncillaryDataWithID(uint8_t did, uint8_t sid) const;
    virtual ORVUAncillaryData* GetAncillaryDataWithID(uint8_t did, uint8_t sid, uint32_t n = 0) const;
    virtual ORVUAncPacketIDSet GetAncillaryPacketIDs() const;

    // Ownership: the list holds clones of what is added.
    virtual ORVUStatus Clear();
    virtual ORVUStatus AddAncillaryData(const ORVUAncillaryList& other);
    virtual ORVUStatus AddAncillaryData(const ORVUAncillaryData* packet);
    virtual ORVUStatus AddAncillaryData(const ORVUAncillaryData& packet);
    virtual ORVUStatus RemoveAncillaryData(ORVUAncillaryData* packet);
    virtual ORVUStatus DeleteAncillaryData(ORVUAncillaryData* packet);

    virtual ORVUStatus SortListByDID();
    virtual ORVUStatus SortListBySID();
    virtual ORVUStatus SortListByLocation();

    virtual ORVUStatus Compare(const ORVUAncillaryList& other, bool ignoreLocation = true,
                               bool ignoreChecksum = true) const;
    virtual std::string CompareWithInfo(const ORVUAncillaryList& other, bool ignoreLocation = true,
                                        bool ignoreChecksum = true) const;
    virtual bool CompareWithInfo(std::vector<std::string>& differences,
                                 const ORVUAncillaryList& other, bool ignoreLocation = true,
                                 bool ignoreChecksum = true) const;

    // GUMP transmit (device anc buffers).
    virtual ORVUStatus GetAncillaryDataTransmitSize(bool progressive, uint32_t f2StartLine,
                                                    uint32_t& f1ByteCount, uint32_t& f2ByteCount);
    virtual ORVUStatus GetAncillaryDataTransmitData(bool progressive, uint32_t f2StartLine,
                                                    uint8_t* f1Buffer, uint32_t f1Size,
                                                    uint8_t* f2Buffer, uint32_t f2Size);
    virtual ORVUStatus GetTransmitData(KVX3Buffer& f1Buffer, KVX3Buffer& f2Buffer,
                                       bool progressive, uint32_t f2StartLine);
    virtual ORVUStatus GetSDITransmitData(KVX3Buffer& f1Buffer, KVX3Buffer& f2Buffer,
                                          bool progressive, uint32_t f2StartLine);
    // VANC rows of a frame buffer.
    virtual ORVUStatus GetVANCTransmitData(KVX3Buffer& frameBuffer,
                                           const KVX3FormatDescriptor& descriptor);
    // ST 2110-40 payloads.
    virtual ORVUStatus GetIPTransmitData(KVX3Buffer& f1Buffer, KVX3Buffer& f2Buffer,
                                         bool progressive, uint32_t f2StartLine);
    virtual ORVUStatus GetIPTransmitDataLength(uint32_t& f1ByteCount, uint32_t& f2ByteCount,
                                               bool progressive, uint32_t f2StartLine);
    virtual bool AllowMultiRTPTransmit() const { return mAllowMultiRTPTransmit; }
    virtual void SetAllowMultiRTPTransmit(bool allow) { mAllowMultiRTPTransmit = allow; }

    // Receive.
    virtual ORVUStatus AddReceivedAncillaryData(const uint8_t* bytes, uint32_t byteCount,
                                                uint32_t frameNumber = 0);
    virtual ORVUStatus AddReceivedAncillaryData(const std::vector<uint32_t>& rtpWords);
    virtual ORVUStatus AddVANCData(const std::vector<uint16_t>& packetWords,
                                   const ORVUAncDataLoc& location, uint32_t frameNumber = 0);
    virtual bool AllowMultiRTPReceive() const { return mAllowMultiRTPReceive; }
    virtual void SetAllowMultiRTPReceive(bool allow) { mAllowMultiRTPReceive = allow; }
    virtual bool IgnoreChecksumErrors() const { return mIgnoreChecksumErrors; }
    virtual void SetIgnoreChecksumErrors(bool ignore) { mIgnoreChecksumErrors = ignore; }

    virtual ORVUStatus ParseAllAncillaryData();
    virtual std::ostream& Print(std::ostream& stream, bool detailed = false) const;
    virtual ORVUAncDataType GetAnalogAncillaryDataType(const ORVUAncillaryData& packet) const;
    virtual ORVUStatus GetRTPPackets(ORVUAncRTPPackets& f1Packets, ORVUAncRTPPackets& f2Packets,
                                     ORVUAncRTPCounts& f1Counts, ORVUAncRTPCounts& f2Counts,
                                     bool progressive, uint32_t f2StartLine);

    // Device anc buffers.
    static ORVUStatus SetFromDeviceAncBuffers(const KVX3Buffer& f1Buffer, const KVX3Buffer& f2Buffer,
                                              ORVUAncillaryList& list, uint32_t frameNumber = 0);
    static ORVUStatus AddFromDeviceAncBuffer(const KVX3Buffer& buffer, ORVUAncillaryList& list,
                                             uint32_t frameNumber = 0);
    static bool BufferHasGUMPData(const KVX3Buffer& buffer);
    static ORVUStatus SetFromVANCData(const KVX3Buffer& frameBuffer,
                                      const KVX3FormatDescriptor& descriptor,
                                      ORVUAncillaryList& list, uint32_t frameNumber = 0);
    static ORVUStatus WriteRTPPackets(KVX3Buffer& buffer, uint32_t& byteCount,
                                      const ORVUAncRTPPackets& packets,
                                      const ORVUAncRTPCounts& counts, bool isField2,
                                      bool progressive);

    // The process-wide map from line number to the type an analog line carries.
    static ORVUStatus ClearAnalogAncillaryDataTypeMap();
    static ORVUStatus SetAnalogAncillaryDataTypeMap(const ORVUAncDataTypeMap& map);
    static ORVUStatus GetAnalogAncillaryDataTypeMap(ORVUAncDataTypeMap& map);
    static ORVUStatus SetAnalogAncillaryDataTypeForLine(uint16_t line, ORVUAncDataType type);
    static ORVUAncDataType GetAnalogAncillaryDataTypeForLine(uint16_t line);

    // Packets dropped on receive because their payload was empty (whole process).
    static uint32_t GetExcludedZeroLengthPacketCount();

protected:
    // Appends a packet the list made itself (takes ownership; deletes it on failure).
    ORVUStatus AppendOwned(ORVUAncillaryData* packet);
    // Counts and destroys a decoded packet with an empty payload; false when it has a payload.
    static bool DropIfEmpty(ORVUAncillaryData* packet);

private:
    std::vector<ORVUAncillaryData*> mPackets;
    bool mAllowMultiRTPReceive;
    bool mAllowMultiRTPTransmit;
    bool mIgnoreChecksumErrors;
};

std::ostream& operator<<(std::ostream& stream, const ORVUAncillaryList& list);
// Word texts of the debug reports: 32-bit words read big-endian, RTP packet sets, ID sets.
std::ostream& PrintULWordsBE(std::ostream& stream, const std::vector<uint32_t>& words);
std::ostream& operator<<(std::ostream& stream, const ORVUAncRTPPackets& packets);
std::ostream& operator<<(std::ostream& stream, const ORVUAncPacketIDSet& ids);
