// Frame-status packets and the factory that types received packets.
#include <gtest/gtest.h>

#include <memory>

#include "ancillarydata_framestatus.h"
#include "ancillarydatafactory.h"

namespace {

ORVUAncillaryData received(uint8_t did, uint8_t sid, std::vector<uint8_t> payload,
                           ORVUAncDataCoding coding = ORVUAncDataCoding_Digital, uint16_t line = 9)
{
    ORVUAncillaryData p;
    p.SetDID(did);
    p.SetSID(sid);
    p.SetDataCoding(coding);
    p.SetLocationLineNumber(line);
    // An empty payload is skipped, because data() of an empty vector may be null.
    if (!payload.empty())
        p.SetPayloadData(payload.data(), uint32_t(payload.size()));
    return p;
}

} // namespace

// Covers the recording flag in byte 10 and the exact payload length of 11 bytes.
TEST(AncFactory, FrameStatus524D)
{
    struct Case
    {
        uint8_t byte10;
        bool recording;
    };
    // Bit 0 or bit 1 alone is enough to report recording; bit 2 alone is not.
    for (const Case& c : {Case{0x02, true}, Case{0x01, true}, Case{0x04, false}})
    {
        std::vector<uint8_t> payload(11, 0);
        payload[10] = c.byte10;
        const ORVUAncillaryData p = received(0x52, 0x4D, payload);
        ASSERT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(p), ORVUAncDataType_FrameStatusInfo524D);
        // Create hands over a new object that the caller must delete, hence the unique_ptr.
        std::unique_ptr<ORVUAncillaryData> typed(ORVUAncillaryDataFactory::Create(ORVUAncDataType_FrameStatusInfo524D, p));
        auto* status = dynamic_cast<ORVUAncillaryData_FrameStatusInfo524D*>(typed.get());
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->IsRecording(), c.recording);
        EXPECT_TRUE(status->GotValidReceiveData());
        // The copy must keep both the derived class and the parsed recording state, although Clone
        // is called without a new parse.
        std::unique_ptr<ORVUAncillaryData> clone(status->Clone());
        EXPECT_EQ(dynamic_cast<ORVUAncillaryData_FrameStatusInfo524D*>(clone.get())->IsRecording(), c.recording);
    }
    // One byte less and one byte more than 11. The fill value 3 sets both recording bits, so the
    // 12-byte case would report recording if the length were not checked.
    for (size_t size : {size_t(10), size_t(12)})
    {
        std::vector<uint8_t> payload(size, 3);
        const ORVUAncillaryData p = received(0x52, 0x4D, payload);
        EXPECT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(p), ORVUAncDataType_Unknown);
        std::unique_ptr<ORVUAncillaryData> typed(ORVUAncillaryDataFactory::Create(ORVUAncDataType_FrameStatusInfo524D, p));
        auto* status = dynamic_cast<ORVUAncillaryData_FrameStatusInfo524D*>(typed.get());
        // The wrong length does not stop Create from returning the requested class; it only leaves
        // the object without valid receive data.
        ASSERT_NE(status, nullptr);
        EXPECT_FALSE(status->IsRecording());
        EXPECT_FALSE(status->GotValidReceiveData());
    }
}

TEST(AncFactory, FrameStatus5251)
{
    struct Case
    {
        uint8_t byte0;
        bool recording, valid;
    };
    // 0xA0 adds bit 7 to 0x20 and makes the frame invalid while recording stays true. 0x60 adds
    // bit 6 and turns recording off while the frame stays valid.
    for (const Case& c : {Case{0x20, true, true}, Case{0xA0, true, false}, Case{0x60, false, true}})
    {
        std::vector<uint8_t> payload(8, 0);
        payload[0] = c.byte0;
        const ORVUAncillaryData p = received(0x52, 0x51, payload);
        // Uses the pointer overloads of the factory, where the 524D test uses references.
        ASSERT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(&p), ORVUAncDataType_FrameStatusInfo5251);
        std::unique_ptr<ORVUAncillaryData> typed(ORVUAncillaryDataFactory::Create(ORVUAncDataType_FrameStatusInfo5251, &p));
        auto* status = dynamic_cast<ORVUAncillaryData_FrameStatusInfo5251*>(typed.get());
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->IsRecording(), c.recording);
        EXPECT_EQ(status->IsValidFrame(), c.valid);
    }
}

TEST(AncFactory, GuessAndCreateEdgeCases)
{
    // A null packet is answered with the unknown type.
    EXPECT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(nullptr), ORVUAncDataType_Unknown);
    const ORVUAncillaryData raw10 = received(0, 0, {1, 2}, ORVUAncDataCoding_Raw, 10);
    EXPECT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(raw10), ORVUAncDataType_Unknown);
    const ORVUAncillaryData p = received(0x41, 0x05, {1});
    // For these two types the factory returns null even with a packet at hand, so callers must
    // check the result.
    EXPECT_EQ(ORVUAncillaryDataFactory::Create(ORVUAncDataType_Smpte2016_3, p), nullptr);
    EXPECT_EQ(ORVUAncillaryDataFactory::Create(ORVUAncDataType_HDR_HLG, p), nullptr);
    std::unique_ptr<ORVUAncillaryData> plain(ORVUAncillaryDataFactory::Create(ORVUAncDataType_Unknown, p));
    ASSERT_NE(plain, nullptr);
    // The unknown type yields a plain copy equal to the source. Nothing has been parsed, so it
    // does not count as valid receive data.
    EXPECT_TRUE(*plain == p);
    EXPECT_FALSE(plain->GotValidReceiveData());
    // From no packet: the class's cleared state.
    std::unique_ptr<ORVUAncillaryData> cleared(
        ORVUAncillaryDataFactory::Create(ORVUAncDataType_FrameStatusInfo5251, nullptr));
    ASSERT_NE(cleared, nullptr);
    // DID and SID come from the class itself, since there is no packet to copy them from.
    EXPECT_EQ(cleared->GetDID(), 0x52);
    EXPECT_EQ(cleared->GetSID(), 0x51);
    EXPECT_EQ(cleared->GetAncillaryDataType(), ORVUAncDataType_FrameStatusInfo5251);
    // A generic packet of another identity becomes the class's identity.
    std::unique_ptr<ORVUAncillaryData> forced(ORVUAncillaryDataFactory::Create(ORVUAncDataType_FrameStatusInfo524D, p));
    // The source packet has SID 0x05; the requested class replaces it with its own 0x4D.
    EXPECT_EQ(forced->GetSID(), 0x4D);
}
