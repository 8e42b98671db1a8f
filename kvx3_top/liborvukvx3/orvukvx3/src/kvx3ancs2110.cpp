// Anc of ST 2110 models: conversion between the device's own anc buffer form and ST 2110-40
// RTP. Playout adds the VPID and ATC time-code packets an SDI output would carry; capture
// takes them out again into the SDI input VPID registers, the receive status bits and the
// transfer's frame stamp.
#include "kvx3card.h"

#include <cstring>
#include <iomanip>
#include <memory>
#include <sstream>

#include "ancillarydata_timecode.h"
#include "ancillarylist.h"
#include "kvx3autocirculate.h"
#include "kvx3devicefeatures.h"
#include "kvx3formatdescriptor.h"
#include "kvx3publicinterface.h"
#include "kvx3regfield.h"
#include "kvx3rp188.h"
#include "kvx3utils.h"
#include "kvx3utilsnames.h"
#include "kvx3virtualregisters.h"
#include "orvudebug.h"
#include "orvutimecode.h"
#include "rtpancheaders.h"

namespace {

// Highest standard conversionOf accepts. It is wider than the tables below: standards 12 to 15
// pass that check but have no VPID line, and 14 and 15 also lie beyond the progressive mask and
// count as not progressive.
constexpr uint32_t kS2110MaxStandard = 15;
// Highest frame-rate value. It sizes the two rate tables and bounds the check in conversionOf, so
// a table lookup by rate stays in range.
constexpr uint32_t kMaxFrameRate = 18;
// Standards with one field: 1, 4, 6 and 8-13.
constexpr uint32_t kS2110ProgressiveStandards = 0x3F52;

// VPID packet lines by standard 0-11 (none for the others); 0: no such line.
constexpr uint32_t kVPIDLineStandards = 12;
constexpr uint16_t sVPIDLineNumsF1[kVPIDLineStandards] = {10, 10, 13, 9, 10, 10, 10, 10, 10, 10, 10, 10};
// Field-2 lines exist for standards 0, 2, 3 and 7 only, none of which is in the progressive mask.
// insertTimecodes also derives the VITC2 line from this table, so a changed entry moves both the
// VPID and the time-code packet.
constexpr uint16_t sVPIDLineNumsF2[kVPIDLineStandards] = {572, 0, 276, 322, 0, 0, 0, 572, 0, 0, 0, 0};

// By KVX3FrameRate 0-18: the base layer's frame-rate code and the RP188 time-code format.
constexpr ORVU_FrameRate sKVX3Rate2ORVURate[kMaxFrameRate + 1] = {
    ORVU_FrameRate(0),  ORVU_FrameRate(16), ORVU_FrameRate(15), ORVU_FrameRate(11), ORVU_FrameRate(10),
    ORVU_FrameRate(9),  ORVU_FrameRate(8),  ORVU_FrameRate(7),  ORVU_FrameRate(14), ORVU_FrameRate(13),
    ORVU_FrameRate(12), ORVU_FrameRate(19), ORVU_FrameRate(18), ORVU_FrameRate(2),  ORVU_FrameRate(1),
    ORVU_FrameRate(6),  ORVU_FrameRate(5),  ORVU_FrameRate(4),  ORVU_FrameRate(3)};
constexpr uint32_t sKVX3Rate2TCFormat[kMaxFrameRate + 1] = {0, 7, 3, 3, 3, 2, 1, 1, 6, 5,
                                                            5, 7, 7, 3, 3, 0, 0, 0, 0};

// SDI input receive status registers by channel; bits 20 and 21 tell VPID A and B present.
constexpr uint32_t gSDIInRxStatusRegs[KVX3_MAX_NUM_CHANNELS] = {2048, 2056, 2064, 2072, 2080, 2088, 2096, 2104};
constexpr uint32_t kRxVPIDAPresent = 0x100000, kRxVPIDBPresent = 0x200000;

constexpr uint8_t kVPIDDID = 0x41, kVPIDSID = 0x01;
// Used in both directions: written into each VPID packet that playout adds, and required of a
// received packet before capture takes it for a VPID.
constexpr uint16_t kVPIDHorizOffset = 0xFFE;
// Size of one time-code slot, three 32-bit words. It is both the stride through acOutputTimeCodes
// and the number of bytes copied into a KVX3_RP188.
constexpr uint32_t kRP188Bytes = 12;
constexpr uint16_t kVITCPayloadBytes = 16;

// Time-code indexes by class: analog LTC (7, 8) and the invalid index are never inserted.
enum class TCClass
{
    None,
    LTC,
    VITC1,
    VITC2
};

// The class decides the payload type written into an ATC packet, whether the packet needs a
// field-2 line, and whether the index is used at all. Index 0 and values above 26 fall through to
// None, so insertTimecodes skips them.
TCClass classOf(uint32_t index)
{
    if ((index >= 1 && index <= 4) || (index >= 9 && index <= 12))
        return TCClass::VITC1;
    if (index == 5 || index == 6 || (index >= 13 && index <= 18))
        return TCClass::LTC;
    if (index >= 19 && index <= 26)
        return TCClass::VITC2;
    return TCClass::None;
}

bool isProgressive(KVX3Standard standard)
{
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined. For
    // standard 4, 0x3F52 >> 4 is 0x3F5, whose low bit is 1: progressive. For standard 2 the shift
    // gives 0xFD4, whose low bit is 0: two fields.
    return uint32_t(standard) < 14 && ((kS2110ProgressiveStandards >> uint32_t(standard)) & 1);
}

// 0 when the standard has no such line in the tables.
uint16_t vpidLine(KVX3Standard standard, bool field2)
{
    // Both tables end at standard 11, so this check keeps 12 to 15, which conversionOf lets
    // through, from reading past them.
    if (uint32_t(standard) >= kVPIDLineStandards)
        return 0;
    return field2 ? sVPIDLineNumsF2[standard] : sVPIDLineNumsF1[standard];
}

bool isRTP(const KVX3Buffer& buffer)
{
    // The null test guards the header check. A buffer that is absent or does not start with an RTP
    // header counts as not RTP; playout takes that as the sign that a filled buffer still has to
    // be converted.
    return !buffer.IsNULL() && ORVURTPAncPayloadHeader::BufferStartsWithRTPHeader(buffer);
}

bool isInvalid(const KVX3_RP188& tc)
{
    // All three words must be all ones. A value with only one or two such words is still treated
    // as a time code.
    return tc.fDBB == 0xFFFFFFFF && tc.fLo == 0xFFFFFFFF && tc.fHi == 0xFFFFFFFF;
}

// The log of one conversion: " <address>::<operation>: <text>" under its unit, the texts built
// only while that unit is active when the conversion begins.
class ConversionLog
{
public:
    // The activity of the unit is sampled once here, so turning the unit on or off during a
    // conversion does not change which notes that conversion builds. The object keeps a reference
    // to the card and the bare operation pointer, so both must outlive it; the callers use it as a
    // local and pass string literals.
    ConversionLog(const CKVX3Card& card, int32_t unit, const char* operation)
        : mCard(card), mUnit(unit), mOperation(operation), mVerbose(ORVUDebug::IsActive(unit))
    {
    }

    bool verbose() const { return mVerbose; }

    // Reports without looking at mVerbose. S2110DeviceAncFromBuffers relies on this for its
    // errors; messages that are costly to build belong in note() or behind a verbose() test.
    void report(int32_t severity, const std::string& text) const
    {
        std::ostringstream oss;
        oss << " " << std::hex << std::uppercase << std::setw(8) << std::setfill('0')
            << reinterpret_cast<uintptr_t>(&mCard) << "::" << mOperation << ": " << text;
        // __LINE__ is the line of this call, so every message carries the same line number. The
        // operation name in the text tells the callers apart.
        ORVUDebug::Report(mUnit, severity, "kvx3autocirculate", __LINE__, oss.str());
    }

    // Verbose messages: built only when the unit was active.
    template <typename Build>
    void note(int32_t severity, Build build) const
    {
        // The text comes from a callable rather than a string, so an inactive unit costs one test
        // and no formatting.
        if (mVerbose)
            report(severity, build());
    }

private:
    const CKVX3Card& mCard;
    int32_t mUnit;
    const char* mOperation;
    bool mVerbose;
};

std::string hex4(uint32_t value)
{
    std::ostringstream oss;
    oss << "0x" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << value;
    return oss.str();
}

struct Conversion
{
    KVX3FrameRate rate = KVX3_FRAMERATE_UNKNOWN;
    KVX3Standard standard = KVX3_STANDARD_INVALID;
    bool progressive = false;
    // Last line of the first field, as KVX3SmpteLineNumber gives it. It is handed to the list's
    // encoders as the boundary between the fields.
    uint32_t field2StartLine = 0;
};

// The channel's rate (1-18) and standard (0-15), which every conversion needs.
bool conversionOf(CKVX3Card& card, KVX3Channel channel, Conversion& c)
{
    // Rate 0 is refused although the tables have an entry for it. The upper bound must hold before
    // c.rate indexes sKVX3Rate2ORVURate or sKVX3Rate2TCFormat, as neither lookup checks again.
    if (!card.GetFrameRate(c.rate, channel) || uint32_t(c.rate) < 1 || uint32_t(c.rate) > kMaxFrameRate)
        return false;
    if (!card.GetStandard(c.standard, channel) || uint32_t(c.standard) > kS2110MaxStandard)
        return false;
    // Derived values are filled in only after both reads have passed. On a false return c may be
    // half filled, and the callers give up without using it.
    c.progressive = isProgressive(c.standard);
    c.field2StartLine = KVX3SmpteLineNumber(c.standard).GetLastLine(KVX3_FIELD0);
    return true;
}

ORVUAncillaryData vpidPacket(uint32_t vpid, bool linkB, uint16_t line)
{
    ORVUAncillaryData packet;
    packet.SetDID(kVPIDDID);
    packet.SetSID(kVPIDSID);
    // Most significant byte first: 0x89CA0001 becomes 89 CA 00 01. Capture puts the word together
    // in the same order, so the two places must change together.
    const uint8_t bytes[4] = {uint8_t(vpid >> 24), uint8_t(vpid >> 16), uint8_t(vpid >> 8), uint8_t(vpid)};
    packet.SetPayloadData(bytes, 4);
    packet.SetLocationDataChannel(ORVUAncDataChannel_Y);
    packet.SetLocationHorizOffset(kVPIDHorizOffset);
    packet.SetLocationVideoLink(linkB ? ORVUAncDataLink_B : ORVUAncDataLink_A);
    // Link B is marked twice, as video link B and as data stream 2. The capture side looks only at
    // the data stream to choose between VPID A and B.
    packet.SetLocationDataStream(linkB ? ORVUAncDataStream_2 : ORVUAncDataStream_1);
    packet.SetLocationLineNumber(line);
    return packet;
}

// Adds the output's VPID A and B packets on the field lines unless the list has VPID packets.
void insertVPIDs(CKVX3Card& card, ORVUAncillaryList& list, const Conversion& c, KVX3Channel spigot,
                 bool reportFailure, const ConversionLog& log, bool& rewrite)
{
    const uint32_t present = list.CountAncillaryDataWithID(kVPIDDID, kVPIDSID);
    // A single VPID packet from the caller, on either link or field, suppresses insertion
    // altogether. This keeps duplicates out and lets the caller's own VPID stand.
    if (present)
    {
        log.note(ORVU_DebugSeverity_Debug, [&] {
            return std::to_string(present) + " VPID packet(s) already provided, won't insert any here";
        });
        return;
    }
    // Element 0 is VPID A and element 1 is VPID B, matching the link numbers of the loop below.
    uint32_t vpid[2] = {0, 0};
    if (!card.GetSDIOutVPID(vpid[0], vpid[1], uint16_t(spigot)))
    {
        // A failed read is not fatal: the conversion goes on without VPID packets, and rewrite
        // keeps its value. Only the transfer variant asks for the warning.
        if (reportFailure)
            log.note(ORVU_DebugSeverity_Warning, [&] {
                return "GetSDIOutVPID failed for SDI spigot " + KVX3ChannelToString(spigot, true);
            });
        return;
    }
    for (int link = 0; link < 2; ++link)
    {
        // A zero VPID means the output has none on this link, so a single-link output normally
        // yields packets for link A alone.
        if (!vpid[link])
            continue;
        if (uint32_t(c.standard) >= kVPIDLineStandards)
        {
            log.note(ORVU_DebugSeverity_Debug, [&] {
                return "No VPID line for standard " + std::to_string(uint32_t(c.standard)) + ", VPID not inserted";
            });
            continue;
        }
        for (bool field2 : {false, true})
        {
            if (field2 && c.progressive)
                break;
            if (const uint16_t line = vpidLine(c.standard, field2))
            {
                list.AddAncillaryData(vpidPacket(vpid[link], link == 1, line));
                // Raised only when a packet was really added, so the caller can leave its buffers
                // untouched when nothing changed.
                rewrite = true;
            }
        }
    }
}

// One ATC packet per time-code index of the connector whose value `valueOf` gives as valid.
template <typename ValueOf>
void insertTimecodes(ORVUAncillaryList& list, const Conversion& c, KVX3Channel spigot, bool skipVITC2,
                     const ConversionLog& log, ValueOf valueOf, bool& rewrite)
{
    const ORVUTimeBase timeBase(sKVX3Rate2ORVURate[c.rate]);
    for (KVX3TCIndex index : GetTCIndexesForSDIConnector(spigot))
    {
        const TCClass cls = classOf(index);
        KVX3_RP188 value;
        // The order of the tests matters: valueOf runs only for classes that may be inserted, and
        // isInvalid looks at the value only after valueOf has filled it. An unset slot holding all
        // ones therefore produces no packet.
        if (cls == TCClass::None || (cls == TCClass::VITC2 && skipVITC2) || !valueOf(index, value) ||
            isInvalid(value))
            continue;
        // VITC2 goes on the line before the field-2 VPID line; a standard without one gets none.
        const uint16_t field2Line = vpidLine(c.standard, true);
        // This also covers the progressive standards, which have no field-2 line in the table. A
        // caller that passes skipVITC2 as false therefore still gets no VITC2 packet for them.
        if (cls == TCClass::VITC2 && !field2Line)
        {
            log.note(ORVU_DebugSeverity_Debug, [&] {
                return "No field-2 line for standard " + std::to_string(uint32_t(c.standard)) +
                       ", VITC2 time code not inserted";
            });
            continue;
        }
        ORVUTimeCode timecode;
        timecode.SetRP188(value.fDBB, value.fLo, value.fHi, timeBase);
        // The drop-frame flag is read from the RP188 words themselves, not inferred from the frame
        // rate, so the packet repeats what the source said.
        const bool dropFrame = ORVUTimeCode::QueryIsRP188DropFrame(value.fDBB, value.fLo, value.fHi);
        ORVUAncillaryData_Timecode_ATC atc;
        atc.SetTimecode(timecode, timeBase, dropFrame);
        atc.SetDBB(uint8_t(value.fDBB), uint8_t(value.fDBB));
        atc.SetDBB1PayloadType(cls == TCClass::LTC     ? ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_LTC
                               : cls == TCClass::VITC1 ? ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_VITC1
                                                       : ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_VITC2);
        if (cls == TCClass::VITC2)
            atc.SetLocationLineNumber(uint16_t(field2Line - 1));
        // The payload is built from the fields set above, so this has to follow the last setter
        // and precede adding the packet to the list.
        atc.GeneratePayloadData();
        list.AddAncillaryData(&atc);
        rewrite = true;
    }
}

// Either kind of time-code packet counts. The playout methods use this to leave a caller's own
// time code alone instead of adding a second, possibly different one.
bool hasTimecodePackets(const ORVUAncillaryList& list)
{
    return list.CountAncillaryDataWithType(ORVUAncDataType_Timecode_ATC) ||
           list.CountAncillaryDataWithType(ORVUAncDataType_Timecode_VITC);
}

// The first `bytes` bytes of a buffer as a view (owning nothing); empty past its end.
KVX3Buffer view(const KVX3Buffer& buffer, uint32_t offset, uint32_t bytes)
{
    // Subtracting the offset after it has been checked avoids the overflow that offset + bytes
    // could have. With a 100-byte buffer and offset 40, 60 bytes fit and 61 give an empty view.
    if (buffer.IsNULL() || offset > buffer.GetByteCount() || bytes > buffer.GetByteCount() - offset)
        return KVX3Buffer();
    return KVX3Buffer(buffer.GetHostAddress(offset), bytes);
}


// Zeroes whole 4-byte words.
void zeroWords(KVX3Buffer& buffer)
{
    // The byte count is rounded down to a multiple of 4, so up to three trailing bytes keep their
    // content: of 4099 bytes, 4096 are cleared.
    if (!buffer.IsNULL())
        std::memset(buffer.GetHostPointer(), 0, buffer.GetByteCount() & ~3u);
}

}  // namespace

// Playout for an AutoCirculate transfer. The buffers are parsed into one packet list, device-form
// copies go to the monitor regions, VPID and time-code packets are added, and the list is written
// back as RTP if anything calls for it. A missing VPID or time-code array does not fail the call;
// an unusable rate or standard, a parse error or an encoding error does.
bool CKVX3Card::S2110DeviceAncToXferBuffers(KVX3Channel channel, AUTOCIRCULATE_TRANSFER& transfer)
{
    const ConversionLog log(*this, ORVU_DebugUnit_Anc2110Xmit, "S2110DeviceAncToXferBuffers");
    Conversion c;
    if (!conversionOf(*this, channel, c))
        return false;
    KVX3EveryFrameTaskMode tasks = KVX3_DISABLE_TASKS;
    // The spigot selects whose VPID and time-code indexes are used, while rate and standard still
    // come from the channel. Under the standard tasks it is fixed to the third channel; if the
    // task mode cannot be read, the channel itself is used.
    const KVX3Channel spigot = GetEveryFrameServices(tasks) && tasks == KVX3_STANDARD_TASKS ? KVX3_CHANNEL3 : channel;
    KVX3Buffer& ancF1 = transfer.acANCBuffer;
    KVX3Buffer& ancF2 = transfer.acANCField2Buffer;

    // Monitor regions: a device-form copy of each field's anc below its RTP region, only for
    // ordered offsets F2Mon < F2 < F1Mon < F1 and inside the buffers.
    uint32_t f1 = 0, f2 = 0, f1Mon = 0, f2Mon = 0;
    // Offsets count back from the bottom, so a larger offset starts earlier in memory. The results
    // are not tested: a value of 0 left in f1, f1Mon or f2 fails the ordering test below and
    // switches the monitor copies off.
    GetAncRegionOffsetFromBottom(f1, KVX3_AncRgn_Field1);
    GetAncRegionOffsetFromBottom(f2, KVX3_AncRgn_Field2);
    GetAncRegionOffsetFromBottom(f1Mon, KVX3_AncRgn_MonField1);
    GetAncRegionOffsetFromBottom(f2Mon, KVX3_AncRgn_MonField2);
    const bool monitorDevice = DeviceHasAncMonitorRegions();
    const bool ordered = f2Mon < f2 && f2 < f1Mon && f1Mon < f1;
    // With offsets F1 0x4000, F1Mon 0x3000, F2 0x2000 and F2Mon 0x1000, mon1 is the 0x1000 bytes
    // at 0x1000 in the field-1 buffer, and mon2 the 0x1000 bytes at 0x1000 in the field-2 buffer.
    // Both are views, so writing to them writes into the transfer's buffers.
    KVX3Buffer mon1 = ordered ? view(ancF1, f1 - f1Mon, f1Mon - f2) : KVX3Buffer();
    KVX3Buffer mon2 = ordered ? view(ancF2, f2 - f2Mon, f2Mon) : KVX3Buffer();
    // All or nothing: if either buffer is too short for its monitor region, neither field gets
    // one, and the RTP targets below take the whole buffers.
    const bool monitors = monitorDevice && !mon1.IsNULL() && !mon2.IsNULL();

    bool rewrite = false;
    ORVUAncillaryList list;
    if (!ancF1.IsNULL() || !ancF2.IsNULL())
    {
        if (ORVUAncillaryList::SetFromDeviceAncBuffers(ancF1, ancF2, list, 0) < 0)
            return false;
        // With no packets there is nothing to copy or convert, and only an inserted packet can
        // still set rewrite.
        if (!list.IsEmpty())
        {
            const bool rtp1 = isRTP(ancF1), rtp2 = isRTP(ancF2);
            // Both fields already hold RTP, so one call decodes them into the two monitor regions
            // and rewrite stays false.
            if (monitors && rtp1 && rtp2)
            {
                list.GetTransmitData(mon1, mon2, c.progressive, c.field2StartLine);
            }
            else
            {
                KVX3Buffer none;
                if (!ancF1.IsNULL())
                {
                    // A field that is not RTP yet forces the rewrite at the end. Its monitor copy
                    // is a plain byte copy, as the data is already in device form, whereas an RTP
                    // field is regenerated from the list. The copy must be made here, before the
                    // RTP output overwrites the start of the buffer.
                    rewrite = !rtp1;
                    if (monitors && rtp1)
                        list.GetTransmitData(mon1, none, c.progressive, c.field2StartLine);
                    else if (monitors)
                        mon1.CopyFrom(ancF1, 0, 0, mon1.GetByteCount());
                }
                if (!ancF2.IsNULL())
                {
                    rewrite = rewrite || !rtp2;
                    if (monitors && rtp2)
                        list.GetTransmitData(none, mon2, c.progressive, c.field2StartLine);
                    else if (monitors)
                        mon2.CopyFrom(ancF2, 0, 0, mon2.GetByteCount());
                }
            }
        }
    }
    // Logged before anything is inserted, so the output shows the caller's packets alone.
    log.note(ORVU_DebugSeverity_Debug, [&] {
        std::ostringstream oss;
        oss << "ORIG: ";
        list.Print(oss, true);
        return oss.str();
    });

    insertVPIDs(*this, list, c, spigot, true, log, rewrite);
    if (hasTimecodePackets(list))
    {
        log.note(ORVU_DebugSeverity_Debug, [] { return std::string("ATC and/or VITC packet(s) already provided, won't insert any here"); });
    }
    else if (transfer.acOutputTimeCodes.IsNULL())
    {
        log.note(ORVU_DebugSeverity_Warning, [] {
            return std::string("Cannot insert ATC/VITC -- Xfer struct has no acOutputTimeCodes array!");
        });
    }
    else
    {
        const KVX3Buffer& slots = transfer.acOutputTimeCodes;
        // Integer division drops a partial slot at the end, so the array may be shorter than the
        // full index range; indexes past its end count as having no time code.
        const uint32_t slotCount = slots.GetByteCount() / kRP188Bytes;
        insertTimecodes(list, c, spigot, false, log,
                        [&](KVX3TCIndex index, KVX3_RP188& value) {
                            if (uint32_t(index) >= slotCount)
                                return false;
                            // The time-code index is the slot number, so index 5 starts at byte
                            // 60. The copy relies on a slot having the layout of KVX3_RP188.
                            std::memcpy(&value, slots.GetHostAddress(uint32_t(index) * kRP188Bytes), kRP188Bytes);
                            return true;
                        },
                        rewrite);
    }
    // The buffers then hold RTP with nothing to add, or no packets at all, and stay as the caller
    // delivered them.
    if (!rewrite)
        return true;

    list.SetAllowMultiRTPTransmit(transfer.acTransferStatus.acState == 7);
    // On monitor-region devices the RTP regions end where the monitor regions begin.
    KVX3Buffer target1 = monitors ? view(ancF1, 0, f1 - f1Mon) : KVX3Buffer(ancF1.GetHostPointer(), ancF1.GetByteCount());
    // The targets stop short of the monitor regions so that RTP output cannot run over the copies
    // made above. With the offsets of the earlier example each target is 0x1000 bytes long.
    KVX3Buffer target2 = monitors ? view(ancF2, 0, f2 - f2Mon) : KVX3Buffer(ancF2.GetHostPointer(), ancF2.GetByteCount());
    return list.GetIPTransmitData(target1, target2, c.progressive, c.field2StartLine) >= 0;
}

// Playout for plain buffers. Unlike the transfer variant it has no monitor regions and no
// per-index time codes: the channel's one current RP188 value serves each index of its connector.
bool CKVX3Card::S2110DeviceAncToBuffers(KVX3Channel channel, KVX3Buffer& ancF1, KVX3Buffer& ancF2)
{
    const ConversionLog log(*this, ORVU_DebugUnit_Anc2110Xmit, "S2110DeviceAncToBuffers");
    Conversion c;
    if (!conversionOf(*this, channel, c))
        return false;
    ORVUAncillaryList list;
    // Two null buffers are accepted and give an empty list, as there is nothing to parse.
    if ((!ancF1.IsNULL() || !ancF2.IsNULL()) && ORVUAncillaryList::SetFromDeviceAncBuffers(ancF1, ancF2, list, 0) < 0)
        return false;

    bool rewrite = false;
    insertVPIDs(*this, list, c, channel, false, log, rewrite);
    if (!hasTimecodePackets(list) && KVX3DeviceHasBiDirectionalSDI(_boardID) && KVX3DeviceCanDoStackedAudio(_boardID))
    {
        KVX3_RP188 current;
        // Preset to the invalid pattern because the result of GetRP188Data is not tested. If the
        // call leaves the value alone, insertTimecodes drops it and no packet is made.
        current.fDBB = current.fLo = current.fHi = 0xFFFFFFFF;
        GetRP188Data(channel, current);
        insertTimecodes(list, c, channel, c.progressive, log,
                        [&](KVX3TCIndex, KVX3_RP188& value) {
                            value = current;
                            return true;
                        },
                        rewrite);
    }
    if (!rewrite)
        return true;
    // Cleared only after the list has been read from them. Without this, bytes of longer earlier
    // content could remain behind the new RTP data.
    zeroWords(ancF1);
    zeroWords(ancF2);
    return list.GetIPTransmitData(ancF1, ancF2, c.progressive, c.field2StartLine) >= 0;
}

// Capture for an AutoCirculate transfer. It reads the RTP anc into a list, picks out VPIDs and ATC
// time codes, updates the registers and the frame stamp, and finally overwrites the same buffers
// with the device form. The return value reflects setup, parsing and that last step, not the
// register writes.
bool CKVX3Card::S2110DeviceAncFromXferBuffers(KVX3Channel channel, AUTOCIRCULATE_TRANSFER& transfer)
{
    const ConversionLog log(*this, ORVU_DebugUnit_Anc2110Rcv, "S2110DeviceAncFromXferBuffers");
    Conversion c;
    if (!conversionOf(*this, channel, c))
        return false;
    KVX3Buffer& ancF1 = transfer.acANCBuffer;
    KVX3Buffer& ancF2 = transfer.acANCField2Buffer;
    ORVUAncillaryList list;
    if ((!ancF1.IsNULL() || !ancF2.IsNULL()) && ORVUAncillaryList::SetFromDeviceAncBuffers(ancF1, ancF2, list, 0) < 0)
        return false;
    const uint32_t field2StartLine = c.progressive ? 0 : c.field2StartLine;

    FRAME_STAMP& stamp = transfer.acTransferStatus.acFrameStamp;
    const ORVUTimeBase timeBase(sKVX3Rate2ORVURate[c.rate]);
    // Zero stands for not received. If several packets carry a VPID for the same stream, the last
    // one in the list wins.
    uint32_t vpid[2] = {0, 0};
    for (uint32_t i = 0; i < list.CountAncillaryData(); ++i)
    {
        const ORVUAncillaryData* packet = list.GetAncillaryDataAtIndex(i);
        if (!packet)
            continue;
        // The data count of 4 makes the four payload reads below valid. A packet with the VPID ids
        // but another length or horizontal offset falls through to the time-code tests.
        if (packet->GetDID() == kVPIDDID && packet->GetSID() == kVPIDSID && packet->GetDC() == 4 &&
            packet->GetLocationHorizOffset() == kVPIDHorizOffset)
        {
            const uint8_t* p = packet->GetPayloadData();
            vpid[packet->GetLocationDataStream() == ORVUAncDataStream_2 ? 1 : 0] =
                uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        }
        else if (packet->GetAncillaryDataType() == ORVUAncDataType_Timecode_ATC)
        {
            std::unique_ptr<ORVUAncillaryData_Timecode_ATC> own;
            // The list may hold the packet as a plain ancillary object. In that case a time-code
            // object is built from it and parsed, and own keeps that object alive for the rest of
            // this pass.
            auto* atc = dynamic_cast<const ORVUAncillaryData_Timecode_ATC*>(packet);
            if (!atc)
            {
                own.reset(new ORVUAncillaryData_Timecode_ATC(packet));
                own->ParsePayloadData();
                atc = own.get();
            }
            ORVUAncillaryData_Timecode_ATC_DBB1PayloadType type = ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_Unknown;
            atc->GetDBB1PayloadType(type);
            // Only the LTC, VITC1 and VITC2 payload types have a time-code index; other types are
            // passed over without a message.
            if (type > ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_VITC2 || type < 0)
                continue;
            const KVX3TCIndex index =
                KVX3ChannelToTimecodeIndex(channel, type == ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_LTC,
                                           type == ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_VITC2);
            // 26 is the last index classOf knows, so the frame stamp is not written for anything
            // beyond it.
            if (uint32_t(index) > 26)
                continue;
            ORVUTimeCode timecode;
            atc->GetTimecode(timecode, timeBase);
            bool dropFrame = false;
            atc->GetDropFrameFlag(dropFrame, ORVUAncillaryData_Timecode::GetTimecodeFormatFromTimeBase(timeBase));
            std::string text;
            timecode.QueryString(text, timeBase, dropFrame);
            // The time code goes through its text form: packet to ORVUTimeCode, to a string, to
            // CRP188, to the three register words. The rate selects the CRP188 format from
            // sKVX3Rate2TCFormat, and drop-frame is set separately afterwards.
            CRP188 rp188(text, TimecodeFormat(sKVX3Rate2TCFormat[c.rate]));
            rp188.SetDropFrame(dropFrame);
            KVX3_RP188 value;
            rp188.GetRP188Reg(value);
            stamp.SetInputTimecode(uint32_t(index), value);
        }
        else if (packet->GetAncillaryDataType() == ORVUAncDataType_Timecode_VITC)
        {
            log.note(ORVU_DebugSeverity_Warning, [&] { return "Skipped VITC packet: " + packet->AsString(kVITCPayloadBytes); });
        }
    }
    KVX3TimeCodes found;
    // verbose() comes first so that the frame stamp is not searched when nobody reads the log.
    if (log.verbose() && stamp.GetInputTimeCodes(found, channel, true) && !found.empty())
    {
        std::ostringstream oss;
        oss << "Channel" << (uint32_t(channel) + 1) << " timecodes: " << found;
        log.report(ORVU_DebugSeverity_Debug, oss.str());
    }

    // Nothing is written when no VPID came, so the registers keep their earlier values. If only
    // one came, the other is written as 0.
    if (vpid[0] || vpid[1])
    {
        log.note(ORVU_DebugSeverity_Debug, [&] {
            return "WriteSDIInVPID chan=" + std::to_string(uint32_t(channel) + 1) + " VPIDa=" + hex4(vpid[0]) +
                   " VPIDb=" + hex4(vpid[1]);
        });
        WriteSDIInVPID(channel, vpid[0], vpid[1]);
    }
    // The receive status of the channel's SDI input tells which VPIDs came; a channel without
    // an input has no such register.
    if (KVX3ChannelIsValid(channel))
    {
        const uint32_t reg = gSDIInRxStatusRegs[channel];
        // Both bits are written on each call, so a VPID that has stopped arriving clears its bit.
        // For channel index 2 this is register 2064, with bit 20 for A and bit 21 for B.
        WriteRegister(reg, vpid[0] ? 1 : 0, kRxVPIDAPresent, 20);
        WriteRegister(reg, vpid[1] ? 1 : 0, kRxVPIDBPresent, 21);
    }
    // Must stay last: it replaces the RTP data in the buffers the list was read from. Progressive
    // formats pass 0 as the start of field 2.
    return list.GetTransmitData(ancF1, ancF2, c.progressive, field2StartLine) >= 0;
}

// Capture for plain buffers. It borrows the transfer variant through a temporary transfer, so the
// converted anc is discarded; what remains is the VPID and status registers and the channel's
// RP188 data.
bool CKVX3Card::S2110DeviceAncFromBuffers(KVX3Channel channel, KVX3Buffer& ancF1, KVX3Buffer& ancF2)
{
    const ConversionLog log(*this, ORVU_DebugUnit_Anc2110Rcv, "S2110DeviceAncFromBuffers");
    // The conversion works on copies: the caller's buffers stay as they came.
    AUTOCIRCULATE_TRANSFER transfer;
    transfer.acANCBuffer = ancF1;
    transfer.acANCField2Buffer = ancF2;
    // Only the time codes the anc carries count: a fresh frame stamp's slots read as
    // 00:00:00:00, which would otherwise be applied as well.
    KVX3_RP188 invalid;
    invalid.fDBB = invalid.fLo = invalid.fHi = 0xFFFFFFFF;
    for (uint32_t index = 0; index < uint32_t(KVX3_TCINDEX_INVALID); ++index)
        transfer.acTransferStatus.acFrameStamp.SetInputTimecode(index, invalid);
    if (!S2110DeviceAncFromXferBuffers(channel, transfer))
    {
        log.report(ORVU_DebugSeverity_Error, "S2110DeviceAncFromXferBuffers failed");
        return false;
    }
    KVX3TimeCodes found;
    if (!transfer.acTransferStatus.acFrameStamp.GetInputTimeCodes(found, channel, true))
    {
        log.report(ORVU_DebugSeverity_Error, "GetInputTimeCodes failed");
        return false;
    }
    // The frame stamp is only a carrier here, and each time code found in it goes to the channel's
    // RP188 registers. An anc without time codes leaves the invalid presets in place.
    for (const auto& entry : found)
        SetRP188Data(channel, entry.second);
    return true;
}
