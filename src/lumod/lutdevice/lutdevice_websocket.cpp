// Live tables from the websocket: single 1D tables, matrices and the 3D table for stages that
// are enabled and dynamic, or the whole set at once ("LALL"); afterwards the tables on the card
// go to the shared LUT store, from which the web server saves dynamic LUTs into presets.
#include "TavoLutDevice.h"

#include <QDebug>

#include <cstring>
#include <memory>

namespace {

enum class Kind { Lut1D, Matrix, Lut3D };

struct TagRow {
    const char* tag;
    Kind kind;
    int node;         // 1..7
    uint32_t channel; // 1D channel or matrix channel
    int length;       // whole message, tag included
};

constexpr int kTagBytes = 4;
// A 1D payload is 4096 entries of three 16-bit values, 4096 x 6 = 24576 bytes; the 3D payload is
// 35937 such entries, 35937 x 6 = 215622. The 1D tables drive the odd nodes, the matrices nodes 2
// and 6, and the 3D table node 4, whose channel field is not used.
constexpr TagRow kTags[] = {
    {"1DL1", Kind::Lut1D, 1, KVX3_CHANNEL1, kTagBytes + 24576},
    {"1DL2", Kind::Lut1D, 3, KVX3_CHANNEL2, kTagBytes + 24576},
    {"1DL3", Kind::Lut1D, 5, KVX3_CHANNEL3, kTagBytes + 24576},
    {"1DL4", Kind::Lut1D, 7, KVX3_CHANNEL4, kTagBytes + 24576},
    {"MTX2", Kind::Matrix, 2, KVX3_CHANNEL2, kTagBytes + 64},
    {"MTX3", Kind::Matrix, 6, KVX3_CHANNEL3, kTagBytes + 64},
    {"3DL1", Kind::Lut3D, 4, 0, kTagBytes + 215622},
};
constexpr int kAllTablesLength = kTagBytes + static_cast<int>(sizeof(TavoAllLutsContainer));

// Node numbers follow the pipeline's order, with 1D and matrix stages on both sides of the 3D
// stage at 4. The default takes node 7 and would also take a number outside 1..7, so callers must
// pass a valid node.
OpenAPI::OAIStage stageOfNode(const OpenAPI::OAIPipelineStages& s, int node)
{
    switch (node) {
    case 1: return s.getLut1d1();
    case 2: return s.getM3x32();
    case 3: return s.getLut1d2();
    case 4: return s.getLut3d1();
    case 5: return s.getLut1d3();
    case 6: return s.getM3x33();
    default: return s.getLut1d4();
    }
}

bool live(const OpenAPI::OAIStage& stage)
{
    return stage.isEnabled() && stage.isDynamic();
}

} // namespace

// Copies a full table from the pointer, so the caller must hand over all the container's entries.
// The fit check comes before the card is touched: on refusal the result is false and the table in
// use stays.
bool TavoLutDevice::setLive1DLUT(KVX3Channel channel, const RGBValues<short>* table, const char* what)
{
    Tavo1DLUTContainer staged;
    std::memcpy(staged.lut, table, sizeof(staged.lut));
    if (!pipeline::lut1DFitsStage(staged)) {
        qWarning() << what << "refused: an entry outside 0..4095, which the 1D stage cannot hold; the table on air stays";
        return false;
    }
    return set1DLUTData(channel, staged.lut);
}

bool TavoLutDevice::setLiveMatrix(KVX3Channel channel, const TavoMatrixContainer& matrix, const char* what)
{
    if (!pipeline::matrixFitsStage(matrix)) {
        qWarning() << what << "refused: a value that is not a number or beyond what the converter holds; the matrix on air stays";
        return false;
    }
    return setMatrixData(channel, &matrix);
}

void TavoLutDevice::setLutFromWebSocket(QByteArray webSocketData)
{
    const QByteArray tag = webSocketData.left(kTagBytes);
    if (tag == "LALL") {
        // Only a minimum: bytes after the container are ignored. Single tables below must match
        // their length exactly.
        if (webSocketData.size() < kAllTablesLength) {
            qDebug() << "TavoLutDevice::setLutFromWebSocket() webSocketData.data() is not big "
                        "enough for TavoAllLutsContainer";
            return;
        }
        // A copy: the payload is not aligned for the tables' types.
        auto all = std::make_unique<TavoAllLutsContainer>();
        std::memcpy(all.get(), webSocketData.constData() + kTagBytes, sizeof(TavoAllLutsContainer));
        // Each part on its own: one the stage cannot hold is refused, the others are taken.
        static const char* const kParts1D[] = {"LALL 1D table 1", "LALL 1D table 2", "LALL 1D table 3",
                                               "LALL 1D table 4"};
        // Table c belongs to node 2c + 1: c = 2 gives node 5, the third 1D stage. The cast relies
        // on the channel values counting up from 0 for channel 1.
        for (int c = 0; c < 4; ++c) {
            if (live(stageOfNode(stages, 2 * c + 1)))
                setLive1DLUT(static_cast<KVX3Channel>(c), all->lut1D[c].lut, kParts1D[c]);
        }
        if (live(stages.getLut3d1()))
            set3DLUTData(all->lut3D.lut);
        if (live(stages.getM3x32()))
            setLiveMatrix(KVX3_CHANNEL2, all->matrix[0], "LALL matrix 1");
        if (live(stages.getM3x33()))
            setLiveMatrix(KVX3_CHANNEL3, all->matrix[1], "LALL matrix 2");
        // Stored whatever was taken, so the store is also written after a message whose parts were
        // refused or for which no stage was live.
        shm.store(&luts);
        return;
    }

    const TagRow* row = nullptr;
    for (const TagRow& r : kTags) {
        if (tag == r.tag)
            row = &r;
    }
    if (!row)
        return;
    const OpenAPI::OAIStage stage = stageOfNode(stages, row->node);
    // A stage that is not dynamic ends the call here, leaving both card and store alone.
    if (!stage.isDynamic())
        return;
    // A disabled stage or a message of another length loads nothing, yet the store below is still
    // written with the tables as they stand.
    if (stage.isEnabled() && webSocketData.size() == row->length) {
        const char* payload = webSocketData.constData() + kTagBytes;
        const auto channel = static_cast<KVX3Channel>(row->channel);
        switch (row->kind) {
        case Kind::Lut1D: {
            Tavo1DLUTContainer table;
            std::memcpy(table.lut, payload, sizeof(table.lut));
            setLive1DLUT(channel, table.lut, row->tag);
            break;
        }
        case Kind::Lut3D: {
            // On the heap, as the 3D table takes some 215 KB.
            auto table = std::make_unique<Tavo3DLUTContainer>();
            std::memcpy(table->lut, payload, sizeof(table->lut));
            set3DLUTData(table->lut);
            break;
        }
        case Kind::Matrix: {
            TavoDynamicMatrix matrix;
            std::memcpy(matrix.m, payload, sizeof(matrix.m));
            setLiveMatrix(channel, pipeline::containerFromDynamicMatrix(matrix), row->tag);
            break;
        }
        }
    }
    shm.store(&luts);
}
