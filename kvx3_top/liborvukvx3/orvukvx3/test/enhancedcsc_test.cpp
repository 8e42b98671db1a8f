// The enhanced converter's setting set on the simulated board: its 17-register block in one
// batch, the fixed-point encodings, read-back, and the refusals that touch no register.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "kvx3enhancedcsc.h"

namespace enhancedcsctest {

// Drives the converter's settings object against a simulated board and judges it by raw registers
// and by the log of requests the board received. Settings pass from the setters and the matrix
// through SendToHardware into the channel's register block, and GetFromHardware brings them back.
// The blocks lie 64 registers apart, from 5120 for channel 1 to 5312 for channel 4. Tests that
// count requests call ResetCounters just before the calls under test, so that earlier traffic does
// not count.
constexpr uint32_t kReadReq = 49, kWriteReq = 48, kMessageReq = 255;

class EnhancedCSCTest : public drivertest::CardRegisterTest
{
protected:
    // Adds up single reads, single writes and batches, so a total equal to the read count proves
    // that no write and no batch was sent.
    uint32_t registerRequests()
    {
        return uint32_t(mBoard->RequestCount(kReadReq) + mBoard->RequestCount(kWriteReq) +
                        mBoard->RequestCount(kMessageReq));
    }
};

TEST_F(EnhancedCSCTest, SeventeenRegistersInOneBatchAfterReadingTheModeWord)
{
    CKVX3Card card(0);
    // Preloaded to tell a read-modify-write from a plain write: both bits must still be set in B+0
    // afterwards.
    ASSERT_TRUE(mBoard->Poke(5312, 0x20010000));  // method enhanced and another bit of the mode word
    CKVX3EnhancedCSC csc;
    ASSERT_TRUE(csc.SetInputPixelFormat(KVX3_EnhCSC_PixelFormat_YCbCr422));
    ASSERT_TRUE(csc.SetOutputPixelFormat(KVX3_EnhCSC_PixelFormat_YCbCr444));
    ASSERT_TRUE(csc.SetChromaFilterSelect(KVX3_EnhCSC_ChromaFilter_None));
    ASSERT_TRUE(csc.SetChromaEdgeControl(KVX3_EnhCSC_ChromaEdge_ExtendedPixels));
    ASSERT_TRUE(csc.SetKeySource(KVX3_EnhCSC_KeySource_VideoY));
    ASSERT_TRUE(csc.SetKeyOutputRange(KVX3_EnhCSC_KeyOutputRange_SMPTE));
    // The two key offsets share B+15 as 0x1234FFFF. The -1 has to be cut to 16 bits before
    // packing, or its sign bits would spill over 0x1234.
    ASSERT_TRUE(csc.SetKeyInputOffset(-1));
    ASSERT_TRUE(csc.SetKeyOutputOffset(0x1234));
    ASSERT_TRUE(csc.SetKeyGain(1.0));
    csc.Matrix().InitMatrix(KVX3_MatrixType_FullRGBToYCbCr709);
    // Set after InitMatrix so that they replace the preset's values. The coefficient becomes -0.5
    // * 2^24 = 0xFF800000 in B+4. Pre-offsets 0 and 1 pack into B+1 as 0x0002FFFF, while
    // pre-offset 2 has B+2 to itself and is sign-extended to 0xFFFFFFFF.
    csc.Matrix().SetCoefficient(KVX3_CSCCoeff1, -0.5);
    csc.Matrix().SetOffset(KVX3_CSCOffsetPre0, -1);
    csc.Matrix().SetOffset(KVX3_CSCOffsetPre1, 2);
    csc.Matrix().SetOffset(KVX3_CSCOffsetPre2, -1);
    mBoard->ResetCounters();
    ASSERT_TRUE(csc.SendToHardware(card, KVX3_CHANNEL4));

    // The model's ID, one read of the mode word, then one batch of 17 entries and no single
    // writes.
    std::vector<uint32_t> requests;
    for (const kvx3sim::LogEntry& e : mBoard->Log())
        requests.push_back(e.code & 0xFF);
    // An ASSERT, because the lines below index the first three log entries.
    ASSERT_EQ(requests, (std::vector<uint32_t>{kReadReq, kReadReq, kMessageReq})) << requests.size();
    EXPECT_EQ(drivertest::u32At(mBoard->Log()[0].record, 0), 50u);
    EXPECT_EQ(drivertest::u32At(mBoard->Log()[1].record, 0), 5312u);
    EXPECT_EQ(drivertest::u32At(mBoard->Log()[2].record, 32), 17u);

    // Coefficients 0 to 8 fill B+3 to B+11, scaled by 2^24 and cut toward zero. The post-offsets
    // follow in B+12 and B+13 with the same packing as the pre-offsets, then the key settings,
    // ending with the gain 1.0 * 4096 in B+16.
    const uint32_t expected[17] = {
        0x20012112,  // bits 0-1 input 2, 4-5 output 1, 8-9 edge 1, 12-13 filter 2; bits 16 and 29 kept
        0x0002FFFF, 0xFFFFFFFF,
        uint32_t(int32_t(std::trunc(0.612427 * 16777216))), 0xFF800000, uint32_t(int32_t(std::trunc(0.182068 * 16777216))),
        uint32_t(int32_t(std::trunc(-0.337585 * 16777216))), uint32_t(int32_t(std::trunc(0.437927 * 16777216))),
        uint32_t(int32_t(std::trunc(-0.100342 * 16777216))), uint32_t(int32_t(std::trunc(-0.397766 * 16777216))),
        uint32_t(int32_t(std::trunc(-0.040161 * 16777216))), uint32_t(int32_t(std::trunc(0.437927 * 16777216))),
        2048u | (16384u << 16), 16384,
        0x00000011, 0x1234FFFF, 4096,
    };
    for (uint32_t i = 0; i < 17; ++i)
        EXPECT_EQ(peek(5312 + i), expected[i]) << "B+" << i;
    EXPECT_EQ(peek(5312 + 17), 0u);  // the next block is not touched
}

TEST_F(EnhancedCSCTest, FixedPointEncodings)
{
    CKVX3Card card(0);
    // One input with the words expected from both encoders. The coefficient is signed and the gain
    // is not, so a negative value gives 0 as a gain.
    struct Case
    {
        double value;
        uint32_t coefficient;  // signed 8.24
        uint32_t gain;         // unsigned 20.12
    };
    // For 0.1 the products are 1677721.6 and 409.6, cut to 0x00199999 and 409. The value
    // 127.99999999 stays just under the 8.24 limit, 200.0 passes it but still fits the gain, and
    // 2e6 * 4096 exceeds 32 bits, so the gain saturates too. NAN must become 0 in both.
    const Case cases[] = {
        {1.0, 0x01000000, 4096},
        {-0.5, 0xFF800000, 0},
        {-2.0, 0xFE000000, 0},
        {0.1, 0x00199999, 409},           // cut toward zero
        {-0.1, 0xFFE66667, 0},
        {127.99999999, 0x7FFFFFFF, 524287},
        {200.0, 0x7FFFFFFF, 819200},      // beyond 8.24: the nearest limit
        {-200.0, 0x80000000, 0},
        {2e6, 0x7FFFFFFF, 0xFFFFFFFF},
        {NAN, 0, 0},
    };
    for (const Case& c : cases)
    {
        CKVX3EnhancedCSC csc;
        csc.Matrix().SetCoefficient(KVX3_CSCCoeff4, c.value);
        csc.SetKeyGain(c.value);
        // Sending has to succeed for the out-of-range rows and NAN as well: such values are
        // limited, not refused.
        ASSERT_TRUE(csc.SendToHardware(card, KVX3_CHANNEL1));
        EXPECT_EQ(peek(5120 + 3 + 4), c.coefficient) << c.value;
        EXPECT_EQ(peek(5120 + 16), c.gain) << c.value;
    }
}

TEST_F(EnhancedCSCTest, ReadBackReplacesEveryField)
{
    CKVX3Card card(0);
    CKVX3EnhancedCSC sent;
    sent.SetInputPixelFormat(KVX3_EnhCSC_PixelFormat_RGB444);
    sent.SetOutputPixelFormat(KVX3_EnhCSC_PixelFormat_YCbCr422);
    sent.SetChromaFilterSelect(KVX3_EnhCSC_ChromaFilter_Simple);
    sent.SetKeySource(KVX3_EnhCSC_KeySource_VideoY);
    sent.SetKeyInputOffset(-300);
    sent.SetKeyOutputOffset(65535);
    sent.SetKeyGain(2.5);
    sent.Matrix().InitMatrix(KVX3_MatrixType_YCbCr2020ToSmpteRGB);
    sent.Matrix().SetOffset(KVX3_CSCOffsetPost2, -32768);
    ASSERT_TRUE(sent.SendToHardware(card, KVX3_CHANNEL2));

    // A fresh object, so each value read below comes from the registers or from the defaults. Edge
    // control and key output range were never set on the sender and must come back as Black and
    // Full.
    CKVX3EnhancedCSC got;
    ASSERT_TRUE(got.GetFromHardware(card, KVX3_CHANNEL2));
    EXPECT_EQ(got.GetInputPixelFormat(), KVX3_EnhCSC_PixelFormat_RGB444);
    EXPECT_EQ(got.GetOutputPixelFormat(), KVX3_EnhCSC_PixelFormat_YCbCr422);
    EXPECT_EQ(got.GetChromaFilterSelect(), KVX3_EnhCSC_ChromaFilter_Simple);
    EXPECT_EQ(got.GetChromaEdgeControl(), KVX3_EnhCSC_ChromaEdge_Black);
    EXPECT_EQ(got.GetKeySource(), KVX3_EnhCSC_KeySource_VideoY);
    EXPECT_EQ(got.GetKeyOutputRange(), KVX3_EnhCSC_KeyOutputRange_Full);
    EXPECT_EQ(got.GetKeyInputOffset(), -300);
    EXPECT_EQ(got.GetKeyOutputOffset(), 65535);
    // Exact equality holds because 2.5 * 4096 = 10240 is a whole number.
    EXPECT_EQ(got.GetKeyGain(), 2.5);
    // Cutting to 24 fraction bits loses less than one step of 1/16777216 for each coefficient,
    // hence the tolerance. Offsets are whole numbers and must match exactly.
    EXPECT_TRUE(got.Matrix().IsEqual(sent.Matrix(), 1.0 / 16777216));
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(got.Matrix().GetOffset(KVX3CSCOffset(i)), sent.Matrix().GetOffset(KVX3CSCOffset(i))) << i;
    // The registers hold only numbers and not which preset they came from, so a matrix read back
    // counts as custom.
    EXPECT_EQ(got.Matrix().GetMatrixType(), KVX3_MatrixType_Custom);

    // Raw words outside the setters' ranges are taken as they stand.
    ASSERT_TRUE(mBoard->Poke(5184, 0x3333));
    ASSERT_TRUE(got.GetFromHardware(card, KVX3_CHANNEL2));
    // 0x3333 puts 3 into each two-bit field of the mode word, a value that the setters refuse.
    EXPECT_EQ(uint32_t(got.GetInputPixelFormat()), 3u);
    EXPECT_EQ(uint32_t(got.GetChromaEdgeControl()), 3u);
}

TEST_F(EnhancedCSCTest, SettersRefuseValuesOutsideTheirEnumerations)
{
    // A 3 would still fit the two-bit fields of the mode word, so the range check has to happen in
    // the setter.
    CKVX3EnhancedCSC csc;
    EXPECT_FALSE(csc.SetInputPixelFormat(KVX3EnhancedCSCPixelFormat(3)));
    EXPECT_FALSE(csc.SetOutputPixelFormat(KVX3EnhancedCSCPixelFormat(3)));
    EXPECT_FALSE(csc.SetChromaFilterSelect(KVX3EnhancedCSCChromaFilterSelect(3)));
    EXPECT_FALSE(csc.SetChromaEdgeControl(KVX3EnhancedCSCChromaEdgeControl(2)));
    EXPECT_FALSE(csc.SetKeySource(KVX3EnhancedCSCKeySource(2)));
    EXPECT_FALSE(csc.SetKeyOutputRange(KVX3EnhancedCSCKeyOutputRange(2)));
    // The fields keep the defined initial values.
    EXPECT_EQ(csc.GetInputPixelFormat(), KVX3_EnhCSC_PixelFormat_RGB444);
    EXPECT_EQ(csc.GetOutputPixelFormat(), KVX3_EnhCSC_PixelFormat_RGB444);
    EXPECT_EQ(csc.GetChromaFilterSelect(), KVX3_EnhCSC_ChromaFilter_Full);
    EXPECT_EQ(csc.GetChromaEdgeControl(), KVX3_EnhCSC_ChromaEdge_Black);
    EXPECT_EQ(csc.GetKeySource(), KVX3_EnhCSC_KeySource_KeyInput);
    EXPECT_EQ(csc.GetKeyOutputRange(), KVX3_EnhCSC_KeyOutputRange_Full);
    EXPECT_EQ(csc.GetKeyGain(), 1.0);
    EXPECT_EQ(csc.Matrix().GetMatrixType(), KVX3_MatrixType_Identity);
    EXPECT_TRUE(csc.Matrix().IsUnityMatrix());
}

TEST_F(EnhancedCSCTest, RefusalsTouchNoRegister)
{
    CKVX3EnhancedCSC csc;
    CKVX3Card closed;
    CKVX3Card card(0);
    mBoard->ResetCounters();
    EXPECT_FALSE(csc.SendToHardware(closed, KVX3_CHANNEL1));
    EXPECT_FALSE(csc.GetFromHardware(closed, KVX3_CHANNEL1));
    // The product models have four converters.
    for (uint32_t channel : {4u, 7u, 8u, 0x10000u})
    {
        EXPECT_FALSE(csc.SendToHardware(card, KVX3Channel(channel))) << channel;
        EXPECT_FALSE(csc.GetFromHardware(card, KVX3Channel(channel))) << channel;
    }
    // Reading register 50 is allowed, since the model decides how many converters exist. The log
    // check below confirms that no other register was addressed.
    const uint32_t idReads = uint32_t(mBoard->RequestCount(kReadReq));  // the board-ID reads
    EXPECT_EQ(registerRequests(), idReads);
    for (const kvx3sim::LogEntry& e : mBoard->Log())
        EXPECT_EQ(drivertest::u32At(e.record, 0), 50u);

    // A model outside the capability table has no enhanced converter.
    ASSERT_TRUE(mBoard->Poke(50, 0x12345678));
    mBoard->ResetCounters();
    EXPECT_FALSE(csc.SendToHardware(card, KVX3_CHANNEL1));
    EXPECT_FALSE(csc.GetFromHardware(card, KVX3_CHANNEL1));
    EXPECT_EQ(mBoard->RequestCount(kMessageReq), 0u);
    EXPECT_EQ(mBoard->RequestCount(kWriteReq), 0u);
}

TEST_F(EnhancedCSCTest, FailedAccessesLeaveTheObjectAlone)
{
    CKVX3Card card(0);
    CKVX3EnhancedCSC csc;
    csc.Matrix().InitMatrix(KVX3_MatrixType_YCbCrToYCbCr);
    // A failed read of the mode word sends nothing.
    ASSERT_TRUE(mBoard->FailRegister(5120, 1, EIO));
    mBoard->ResetCounters();
    EXPECT_FALSE(csc.SendToHardware(card, KVX3_CHANNEL1));
    EXPECT_EQ(mBoard->RequestCount(kMessageReq), 0u);
    EXPECT_EQ(peek(5121), 0u);

    // A failed block read keeps every field.
    ASSERT_TRUE(mBoard->Poke(5120 + 3, 0x02000000));
    ASSERT_TRUE(mBoard->FailRequests(kMessageReq, 1, EIO));
    // Both ways to the block fail once: the batch, and a single read of B+5. A
    // register-by-register read would already have seen 2.0 in B+3 by then, so fields may be
    // replaced only after the whole block has arrived.
    ASSERT_TRUE(mBoard->FailRegister(5125, 1, EIO));
    EXPECT_FALSE(csc.GetFromHardware(card, KVX3_CHANNEL1));
    EXPECT_EQ(csc.Matrix().GetCoefficient(KVX3_CSCCoeff0), 1.0);
    EXPECT_EQ(csc.Matrix().GetMatrixType(), KVX3_MatrixType_YCbCrToYCbCr);
    // Each failure was set for one use, so the same call now succeeds and delivers the 2.0 that
    // was held back.
    ASSERT_TRUE(csc.GetFromHardware(card, KVX3_CHANNEL1));
    EXPECT_EQ(csc.Matrix().GetCoefficient(KVX3_CSCCoeff0), 2.0);
}

}  // namespace enhancedcsctest
