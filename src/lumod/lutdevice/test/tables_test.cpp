// Hardware tables on the board: what each table operation leaves in the container and what the
// board's LUT units and converters latch, and a refused transfer that keeps the previous table.
#include "lutfixture.h"

#include "kvx3devicescanner.h"
#include "kvx3enhancedcsc.h"

#include <cstring>

namespace {

// The comparison covers the raw bytes of the whole container, so one differing entry anywhere
// makes it false.
bool same1D(const Tavo1DLUTContainer& a, const Tavo1DLUTContainer& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// The converter of a channel as the library reads it back from the board.
CKVX3EnhancedCSC readBack(KVX3Channel channel)
{
    // EXPECT is used because the ASSERT macros need a void function. A failed lookup or read
    // therefore marks the test failed but still returns csc, and the caller's checks go on with
    // whatever it holds.
    CKVX3Card card;
    CKVX3EnhancedCSC csc;
    EXPECT_TRUE(CKVX3DeviceScanner::GetDeviceAtIndex(0, card));
    EXPECT_TRUE(csc.GetFromHardware(card, channel));
    return csc;
}

} // namespace

TEST_F(LutBoard, OneDTablesReachTheirOwnUnitOnly)
{
    auto device = makeDevice();
    Tavo1DLUTContainer tables[4];
    // The shift arguments differ per channel: (1, 1, 1), (2, 3, 4), (3, 5, 7) and (4, 7, 10). A
    // table that lands in another channel's unit therefore shows up as a mismatch.
    for (int c = 0; c < 4; ++c) {
        tables[c] = shifted1D(c + 1, 2 * c + 1, 3 * c + 1);
        ASSERT_TRUE(device->set1DLUTData(static_cast<KVX3Channel>(c), tables[c].lut));
    }
    // The counters are taken after the four uploads, so the later comparison sees only the load
    // caused by initialize1DLUT.
    const std::vector<uint32_t> before = allLoads();
    ASSERT_TRUE(device->initialize1DLUT(KVX3_CHANNEL3));

    Tavo1DLUTContainer identity;
    for (int i = 0; i < 4096; ++i)
        identity.lut[i] = {static_cast<short>(i), static_cast<short>(i), static_cast<short>(i)};
    for (int c = 0; c < 4; ++c) {
        // KVX3_CHANNEL3 is index 2. Only that channel should now hold the identity; the other
        // three must still match their uploaded tables.
        const Tavo1DLUTContainer& expected = c == 2 ? identity : tables[c];
        EXPECT_TRUE(same1D(device->luts.lut1D[c], expected)) << "container, channel " << c;
        EXPECT_TRUE(same1D(latched1D(c), expected)) << "board, channel " << c;
        EXPECT_EQ(loads(c), before[c] + (c == 2 ? 1 : 0)) << "channel " << c;
    }
    // Card memory: frame 6, slot c at c x 256 KiB.
    Tavo1DLUTContainer inMemory;
    ASSERT_TRUE(board()->ReadMemory(6 * board()->FrameBytes() + 1 * 262144, &inMemory, sizeof(inMemory)));
    EXPECT_TRUE(same1D(inMemory, tables[1]));
}

TEST_F(LutBoard, IdentityThreeDTableAndItsPlaceInCardMemory)
{
    auto device = makeDevice();
    const uint32_t before = loads(8);
    ASSERT_TRUE(device->initialize3DLUT());
    EXPECT_EQ(loads(8), before + 1);

    const auto latched = latched3D();
    struct Row {
        int r, g, b;
        unsigned short er, eg, eb;
    };
    // Expected values are index x 65535 / 32, truncated: 1 gives 2047.97, so 2047, and 16 gives
    // 32767.5, so 32767. Rounding would fail these rows.
    const Row rows[] = {{0, 0, 0, 0, 0, 0},         {32, 32, 32, 65535, 65535, 65535},
                        {1, 0, 0, 2047, 0, 0},      {0, 1, 0, 0, 2047, 0},
                        {0, 0, 2, 0, 0, 4095},      {16, 8, 31, 32767, 16383, 63487}};
    for (const Row& row : rows) {
        // Red runs fastest, then green in steps of 33, then blue in steps of 33 x 33 = 1089. The
        // corner (32, 32, 32) gives 32 + 1056 + 34848 = 35936, the last of the 35937 entries.
        const int index = row.r + 33 * row.g + 1089 * row.b;
        for (const Tavo3DLUTContainer* t : {&device->luts.lut3D, latched.get()}) {
            EXPECT_EQ(t->lut[index].r, row.er) << row.r << "," << row.g << "," << row.b;
            EXPECT_EQ(t->lut[index].g, row.eg);
            EXPECT_EQ(t->lut[index].b, row.eb);
        }
    }
    auto inMemory = std::make_unique<Tavo3DLUTContainer>();
    ASSERT_TRUE(board()->ReadMemory(5 * board()->FrameBytes(), inMemory.get(), sizeof(*inMemory)));
    EXPECT_EQ(std::memcmp(inMemory.get(), &device->luts.lut3D, sizeof(*inMemory)), 0);
}

TEST_F(LutBoard, MatrixOffsetsAndCoefficientsReachTheConverter)
{
    auto device = makeDevice();
    TavoMatrixContainer m{};
    // Pre-offsets red, green, blue; post-offsets red, green, blue.
    const double pre[3] = {0.9, -256, 16};
    const double post[3] = {256, -0.9, 64.5};
    for (int i = 0; i < 3; ++i) {
        m.preOffset[i] = pre[i];
        m.postOffset[i] = post[i];
    }
    for (int i = 0; i < 9; ++i)
        m.coefficients[i] = 0.125 * (i + 1);
    ASSERT_TRUE(device->setMatrixData(KVX3_CHANNEL3, &m));
    // The matrix array starts at KVX3_CHANNEL2, so KVX3_CHANNEL3 is element 1, unlike the 1D
    // tables, where it is element 2.
    EXPECT_EQ(std::memcmp(&device->luts.matrix[1], &m, sizeof(m)), 0);

    const CKVX3EnhancedCSC csc = readBack(KVX3_CHANNEL3);
    // Offsets x 8, truncated, in the order green, blue, red.
    const int16_t offsets[6] = {-2048, 128, 7, -7, 516, 2048};
    // Truncation goes toward zero: 0.9 x 8 = 7.2 becomes 7 and -0.9 x 8 = -7.2 becomes -7, where
    // rounding down would give -8. The three pre-offsets come first, then the three post-offsets.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(csc.Matrix().GetOffset(static_cast<KVX3CSCOffset>(i)), offsets[i]) << "offset " << i;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(csc.Matrix().GetCoefficient(static_cast<KVX3CSCCoeff>(i)), 0.125 * (i + 1), 1e-6)
            << "coefficient " << i;

    // Channel 1 is the first matrix; unity leaves the offsets 0.
    ASSERT_TRUE(device->initializeCSC(KVX3_CHANNEL2));
    EXPECT_EQ(device->luts.matrix[0].coefficients[0], 1.0);
    EXPECT_EQ(device->luts.matrix[0].coefficients[4], 1.0);
    EXPECT_EQ(device->luts.matrix[0].coefficients[8], 1.0);
    EXPECT_EQ(device->luts.matrix[0].coefficients[1], 0.0);
    EXPECT_EQ(device->luts.matrix[0].postOffset[0], 0.0);
    // Resetting the other channel must leave this matrix byte for byte as it was set.
    EXPECT_EQ(std::memcmp(&device->luts.matrix[1], &m, sizeof(m)), 0);
}

TEST_F(LutBoard, DynamicMatrixIgnoresItsLastRow)
{
    auto device = makeDevice();
    TavoDynamicMatrix d{};
    // Rows red, green, blue output over (red, green, blue, 1).
    const float rows[12] = {0.5f, 0.25f, 0.125f, 10.0f, 0.1f, 0.7f, 0.2f, -20.0f,
                            0.0f, 0.3f, 0.6f, 30.0f};
    std::memcpy(d.m, rows, sizeof(rows));
    d.m[12] = 9.0f;
    d.m[13] = 8.0f;
    d.m[14] = 7.0f;
    d.m[15] = 6.0f;
    ASSERT_TRUE(device->setDynamicMatrixData(KVX3_CHANNEL2, &d));
    // This has to be a copy, not a reference, because the second call writes to the same element.
    const TavoMatrixContainer withJunk = device->luts.matrix[0];
    d.m[12] = d.m[13] = d.m[14] = 0.0f;
    d.m[15] = 1.0f;
    ASSERT_TRUE(device->setDynamicMatrixData(KVX3_CHANNEL2, &d));
    EXPECT_EQ(std::memcmp(&withJunk, &device->luts.matrix[0], sizeof(withJunk)), 0);

    const TavoMatrixContainer& c = device->luts.matrix[0];
    EXPECT_EQ(c.preOffset[0], 0.0);
    // The fourth column, m[3], m[7] and m[11], becomes the post-offsets in red, green, blue order,
    // while the coefficients below are reordered to start with green.
    EXPECT_FLOAT_EQ(c.postOffset[0], 10.0f);
    EXPECT_FLOAT_EQ(c.postOffset[1], -20.0f);
    EXPECT_FLOAT_EQ(c.postOffset[2], 30.0f);
    // Green, blue, red order: m[5], m[6], m[4], m[9], m[10], m[8], m[1], m[2], m[0].
    const float expected[9] = {0.7f, 0.2f, 0.1f, 0.3f, 0.6f, 0.0f, 0.25f, 0.125f, 0.5f};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(c.coefficients[i], expected[i]) << i;
}

TEST_F(LutBoard, RefusedTransferKeepsThePreviousTable)
{
    auto device = makeDevice();
    const Tavo1DLUTContainer first = shifted1D(5, 6, 7);
    ASSERT_TRUE(device->set1DLUTData(KVX3_CHANNEL2, first.lut));
    ASSERT_TRUE(device->initialize3DLUT());
    // A separate copy is needed, since comparing the container with itself could not reveal an
    // overwrite by the refused transfer.
    const auto identity3D = std::make_unique<Tavo3DLUTContainer>(device->luts.lut3D);
    const std::vector<uint32_t> before = allLoads();

    const Tavo1DLUTContainer second = shifted1D(100, 200, 300);
    // The failure is armed only after the setup uploads have succeeded, and cleared before the
    // next step.
    failNextDma();
    EXPECT_FALSE(device->set1DLUTData(KVX3_CHANNEL2, second.lut));
    board()->ClearInjections();
    EXPECT_TRUE(same1D(device->luts.lut1D[1], first));
    EXPECT_TRUE(same1D(latched1D(1), first));

    auto other = std::make_unique<Tavo3DLUTContainer>();
    // Every 16-bit value becomes 0x1111 = 4369, which differs from the identity table already at
    // its first entry, 0.
    std::memset(other.get(), 0x11, sizeof(*other));
    failNextDma();
    EXPECT_FALSE(device->set3DLUTData(other->lut));
    board()->ClearInjections();
    EXPECT_EQ(std::memcmp(&device->luts.lut3D, identity3D.get(), sizeof(*other)), 0);
    // A refused transfer must not trigger a load on any counted unit, neither for the 1D nor for
    // the 3D table.
    EXPECT_EQ(allLoads(), before);
    // One message is expected for each of the two refusals, and none for the successful uploads.
    EXPECT_EQ(logged("transfer failed"), 2);

    // The store and the triplet model follow the container: the card's tables.
    device->setLutFromWebSocket(QByteArray("LALL") + QByteArray(314168, '\0'));
    // The message body is all zero bytes, so finding the first table here shows that the store was
    // filled from the container and not from the message.
    EXPECT_TRUE(same1D(storeContents()->lut1D[1], first));
}
