// Websocket tables: which messages reach the card for which stage states, and what the shared
// store holds afterwards (byte offsets of the container as the web server reads them).
#include "lutfixture.h"

#include <QJsonDocument>

#include <cstring>

namespace {

// Index n - 1 holds node n: 1D tables on the odd nodes, matrices on 2 and 6, the 3D table on 4.
// Both tests build their stage JSON from these keys, so the order must match the node numbers.
const char* const kStageNames[] = {"lut1d_1", "m3x3_2", "lut1d_2", "lut3d_1",
                                   "lut1d_3", "m3x3_3", "lut1d_4"};

// Stages with node `node` (1..7) in the given state, every other node enabled, not dynamic.
OpenAPI::OAIPipelineStages stagesWithNode(int node, bool enabled, bool dynamic)
{
    QJsonObject o;
    for (int n = 1; n <= 7; ++n) {
        const bool mine = n == node;
        o.insert(kStageNames[n - 1], QJsonObject{{"enabled", mine ? enabled : true},
                                                 {"dynamic", mine ? dynamic : false},
                                                 {"libraryEntry", 0}});
    }
    return stagesOf(QString::fromUtf8(QJsonDocument(o).toJson()));
}

// Builds a four-character tag without terminator, then the payload. A negative lengthDelta cuts
// bytes off the end and a positive one adds filler: "1DL2" with a 24576-byte table and -1 gives 4
// + 24576 - 1 = 24579 bytes.
QByteArray message(const char* tag, const void* payload, int payloadBytes, int lengthDelta)
{
    QByteArray m(tag, 4);
    m.append(static_cast<const char*>(payload), payloadBytes);
    if (lengthDelta < 0)
        m.chop(-lengthDelta);
    else
        m.append(QByteArray(lengthDelta, '\x01'));
    return m;
}

} // namespace

TEST_F(LutBoard, WebsocketTablesByTagLengthAndStageState)
{
    const Tavo1DLUTContainer table1D = shifted1D(11, 22, 33);
    auto table3D = std::make_unique<Tavo3DLUTContainer>();
    // Each channel gets its own ramp, so swapped channels or shifted entries show up in the byte
    // comparison. The casts wrap modulo 65536, which does no harm because the values are only
    // compared.
    for (int i = 0; i < kLut3DHardwareEntries; ++i)
        table3D->lut[i] = {static_cast<unsigned short>(i), static_cast<unsigned short>(2 * i),
                           static_cast<unsigned short>(65535 - i)};
    // Rows of four floats, the fourth being the offset: blue's row starts at 8, so its gain is at
    // 10 and its offset at 11. All four values are exact in float, so they survive the widening to
    // double unchanged.
    TavoDynamicMatrix matrix{};
    matrix.m[0] = 0.5f;   // red from red
    matrix.m[5] = 0.75f;  // green from green
    matrix.m[10] = 1.25f; // blue from blue
    matrix.m[11] = 64.0f; // blue offset

    // Applied changes the card's tables and rewrites the store; StoredOnly rewrites the store with
    // the tables as they were; Nothing leaves both alone.
    enum Effect { Applied, StoredOnly, Nothing };
    struct Row {
        const char* tag;
        int node;
        int lengthDelta;
        bool enabled;
        bool dynamic;
        Effect effect;
    };
    // The dynamic flag decides whether a message counts at all, since a fixed stage doesn't even
    // cause a store. Enabled and the exact length then decide between Applied and StoredOnly. Tags
    // must match in full and in case, as "1DLX" and "mtx2" show.
    const Row rows[] = {
        {"1DL2", 3, 0, true, true, Applied},
        {"1DL2", 3, -1, true, true, StoredOnly},
        {"1DL2", 3, 1, true, true, StoredOnly},
        {"1DL2", 3, 0, true, false, Nothing},
        {"1DL2", 3, 0, false, true, StoredOnly},
        {"1DL1", 1, 0, true, true, Applied},
        {"1DL4", 7, 0, true, true, Applied},
        {"1DL4", 5, 0, true, true, Nothing}, // node 7 not dynamic
        {"3DL1", 4, 0, true, true, Applied},
        {"3DL1", 4, -1, true, true, StoredOnly},
        {"3DL1", 4, 0, false, true, StoredOnly},
        {"MTX3", 6, 0, true, true, Applied},
        {"MTX3", 6, 0, false, true, StoredOnly},
        {"MTX3", 6, 1, true, true, StoredOnly},
        {"MTX2", 2, 0, true, true, Applied},
        {"MTX2", 2, 0, true, false, Nothing},
        {"1DLX", 3, 0, true, true, Nothing},
        {"mtx2", 2, 0, true, true, Nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.tag) + " node " + std::to_string(row.node) + " delta "
                     + std::to_string(row.lengthDelta) + (row.enabled ? " enabled" : " disabled")
                     + (row.dynamic ? " dynamic" : " fixed"));
        auto device = makeDevice();
        ASSERT_TRUE(device->identityEverywhere());
        // Set before the snapshots below, so that changes made by the stages themselves aren't
        // taken for effects of the message.
        device->setStages(stagesWithNode(row.node, row.enabled, row.dynamic));
        auto before = std::make_unique<TavoAllLutsContainer>(device->luts);
        const std::vector<uint32_t> loadsBefore = allLoads();
        markStore();

        const char kind = row.tag[0];
        // The first character picks the payload and whatever is neither '1' nor '3' gets the
        // matrix, so "1DLX" and "mtx2" carry payloads of the right size and fail by their tag
        // alone.
        QByteArray data = kind == '1'   ? message(row.tag, &table1D, sizeof(table1D), row.lengthDelta)
                          : kind == '3' ? message(row.tag, table3D.get(), sizeof(*table3D), row.lengthDelta)
                                        : message(row.tag, &matrix, sizeof(matrix), row.lengthDelta);
        device->setLutFromWebSocket(data);

        const bool applied = row.effect == Applied;
        const bool changed = std::memcmp(before.get(), &device->luts, sizeof(*before)) != 0;
        EXPECT_EQ(changed, applied);
        // Counters 0 to 3 belong to the 1D channels and 4 to the 3D table, so "1DL4" raises index
        // 3. A matrix must leave them all unchanged.
        std::vector<uint32_t> expectedLoads = loadsBefore;
        if (applied && kind == '1')
            ++expectedLoads[row.tag[3] - '1'];
        if (applied && kind == '3')
            ++expectedLoads[4];
        EXPECT_EQ(allLoads(), expectedLoads);
        EXPECT_EQ(storeStillMarked(), row.effect == Nothing);
        if (row.effect == Nothing)
            continue;

        // The store holds the card's tables at the web server's offsets.
        const auto stored = storeContents();
        const auto* bytes = reinterpret_cast<const unsigned char*>(stored.get());
        // For StoredOnly this also proves that the refused payload didn't get into the store.
        EXPECT_EQ(std::memcmp(stored.get(), &device->luts, sizeof(*stored)), 0);
        if (applied && kind == '1') {
            const int channel = row.tag[3] - '1';
            // The four 1D tables start at 215624 and take 24576 bytes each, ending at 313928,
            // where the first matrix begins. A matrix is 15 doubles, or 120 bytes, which puts the
            // second at 314048.
            EXPECT_EQ(std::memcmp(bytes + 215624 + 24576 * channel, &table1D, sizeof(table1D)), 0);
            const Tavo1DLUTContainer latched = latched1D(channel);
            EXPECT_EQ(std::memcmp(&latched, &table1D, sizeof(table1D)), 0);
        }
        if (applied && kind == '3') {
            EXPECT_EQ(std::memcmp(bytes, table3D.get(), sizeof(*table3D)), 0);
            EXPECT_EQ(std::memcmp(latched3D().get(), table3D.get(), sizeof(*table3D)), 0);
        }
        if (applied && kind == 'M') {
            double m[15];
            std::memcpy(m, bytes + (row.tag[3] == '2' ? 313928 : 314048), sizeof(m));
            // Coefficients start at double 6 in the order green, blue, red, so the diagonal lies
            // at 6, 10 and 14, unlike the red-first order of the message.
            EXPECT_DOUBLE_EQ(m[5], 64.0);   // blue post-offset
            EXPECT_DOUBLE_EQ(m[6], 0.75);   // green from green
            EXPECT_DOUBLE_EQ(m[10], 1.25);  // blue from blue
            EXPECT_DOUBLE_EQ(m[14], 0.5);   // red from red
        }
    }
}

TEST_F(LutBoard, WholeSetAppliesOnlyToEnabledDynamicStages)
{
    auto all = std::make_unique<TavoAllLutsContainer>();
    for (int i = 0; i < kLut3DHardwareEntries; ++i)
        all->lut3D.lut[i] = {static_cast<unsigned short>(3 * i), 7, 9};
    // Shifts of 100, 200, 300 and 400 tell the channels apart, as 0.5 against 1.5 and 16 against
    // 32 do for the matrices below.
    for (int c = 0; c < 4; ++c)
        all->lut1D[c] = shifted1D(100 * (c + 1), 1, 2);
    for (int k = 0; k < 2; ++k) {
        all->matrix[k] = TavoMatrixContainer{};
        all->matrix[k].coefficients[0] = all->matrix[k].coefficients[4] = 0.5 + k;
        all->matrix[k].coefficients[8] = 1.0;
        all->matrix[k].postOffset[2] = 16.0 * (k + 1);
    }
    const QByteArray payload(reinterpret_cast<const char*>(all.get()), sizeof(*all));

    struct Row {
        const char* name;
        int extraBytes;     // after the container; -1: one byte short
        bool live[7];       // nodes 1..7 enabled and dynamic
        bool stored;
    };
    // A set that is one byte short is refused whole, even with every stage live; surplus bytes are
    // ignored. Without a dynamic stage the set changes no table, yet the store is still written.
    const Row rows[] = {
        {"one byte short", -1, {true, true, true, true, true, true, true}, false},
        {"exact", 0, {false, false, true, true, false, false, false}, true},
        {"longer", 100, {true, true, true, true, true, true, true}, true},
        {"no dynamic stage", 0, {false, false, false, false, false, false, false}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The log is counted per row, so lines from earlier rows have to go first.
        clearLines();
        auto device = makeDevice();
        ASSERT_TRUE(device->identityEverywhere());
        QJsonObject o;
        for (int n = 0; n < 7; ++n)
            o.insert(kStageNames[n], QJsonObject{{"enabled", true}, {"dynamic", row.live[n]}});
        device->setStages(stagesOf(QString::fromUtf8(QJsonDocument(o).toJson())));
        auto before = std::make_unique<TavoAllLutsContainer>(device->luts);
        markStore();

        QByteArray data = QByteArray("LALL") + payload;
        if (row.extraBytes < 0)
            data.chop(1);
        else
            data.append(QByteArray(row.extraBytes, '\x7f'));
        device->setLutFromWebSocket(data);

        EXPECT_EQ(logged("is not big enough for TavoAllLutsContainer"), row.stored ? 0 : 1);
        EXPECT_EQ(storeStillMarked(), !row.stored);
        // Node n's table: new when live and the set was taken, as before otherwise.
        const bool none[7] = {};
        // A refused set is checked as if no stage were live, so every table must equal its earlier
        // copy.
        const bool* live = row.stored ? row.live : none;
        const auto& now = device->luts;
        EXPECT_EQ(std::memcmp(&now.lut3D, live[3] ? &all->lut3D : &before->lut3D, sizeof(now.lut3D)), 0);
        for (int c = 0; c < 4; ++c) {
            // 1D channels 0 to 3 sit on nodes 1, 3, 5 and 7, which are indexes 0, 2, 4 and 6 of
            // live.
            const bool l = live[2 * c];
            EXPECT_EQ(std::memcmp(&now.lut1D[c], l ? &all->lut1D[c] : &before->lut1D[c],
                                  sizeof(now.lut1D[c])), 0) << "1D channel " << c;
            const Tavo1DLUTContainer latched = latched1D(c);
            EXPECT_EQ(std::memcmp(&latched, &now.lut1D[c], sizeof(latched)), 0);
        }
        EXPECT_EQ(std::memcmp(&now.matrix[0], live[1] ? &all->matrix[0] : &before->matrix[0],
                              sizeof(TavoMatrixContainer)), 0);
        EXPECT_EQ(std::memcmp(&now.matrix[1], live[5] ? &all->matrix[1] : &before->matrix[1],
                              sizeof(TavoMatrixContainer)), 0);
        if (row.stored) {
            EXPECT_EQ(std::memcmp(storeContents().get(), &now, sizeof(now)), 0);
        }
    }
}
