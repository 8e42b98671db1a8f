// The hardware tables: 1D and 3D LUTs by DMA into reserved card frames and a load strobe,
// matrices into the enhanced colour-space converters of channels 1 and 2. A table reaches
// `luts` only once the card took it, so the container always mirrors the hardware.
#include "TavoLutDevice.h"

#include "kvx3enhancedcsc.h"

#include <QDebug>

#include <cstring>
#include <memory>

namespace {

// The 3D table and its two padding bytes go in one transfer.
constexpr uint32_t k3DTransferBytes = sizeof(Tavo3DLUTContainer) + 2;

} // namespace

// Sends one table to the card in three steps and leaves luts alone; recording the table is up to
// apply1DTable. The channel is not checked here, so callers must do that first.
bool TavoLutDevice::transfer1DTable(KVX3Channel channel, const Tavo1DLUTContainer& table)
{
    const bool located = card.Set1DLUTTableLocation(channel, lut1DFrame, channel);
    // Each step runs only if the one before it succeeded, so a failed location or DMA never
    // reaches the load strobe.
    const bool sent = located
        && card.DMAWriteLUTTable(lut1DFrame, reinterpret_cast<const uint32_t*>(table.lut), channel,
                                 static_cast<uint32_t>(lut1DSize));
    const bool loaded = sent && card.Load1DLUTTable(channel);
    if (!loaded)
        qWarning() << "1D LUT" << channel << "transfer failed; the previous table stays";
    return loaded;
}

// The table comes from the argument but the padding always comes from luts, even when the table is
// not the stored one.
bool TavoLutDevice::transfer3DTable(const Tavo3DLUTContainer& table)
{
    // The DMA reads 32-bit words: the table is staged with its padding in an aligned block.
    auto staged = std::make_unique<uint32_t[]>((k3DTransferBytes + 3) / 4);
    // The block size is rounded up to whole words: 10 bytes would need (10 + 3) / 4 = 3 words.
    std::memcpy(staged.get(), table.lut, sizeof(Tavo3DLUTContainer));
    // The cast makes the offset count bytes; on the word pointer it would land four times too far.
    std::memcpy(reinterpret_cast<unsigned char*>(staged.get()) + sizeof(Tavo3DLUTContainer),
                luts.padding, sizeof(luts.padding));
    const bool located = card.Set3DLUTTableLocation(lut3DFrame, 0);
    // Sends the exact byte count, not the rounded-up block size.
    const bool sent = located && card.DMAWriteLUTTable(lut3DFrame, staged.get(), 0, k3DTransferBytes);
    const bool loaded = sent && card.Load3DLUTTable();
    if (!loaded)
        qWarning() << "3D LUT transfer failed; the previous table stays";
    return loaded;
}

bool TavoLutDevice::apply1DTable(KVX3Channel channel, const Tavo1DLUTContainer& table)
{
    // The channel indexes luts.lut1D below, so it is checked before anything is sent.
    if (channel > KVX3_CHANNEL4)
        return false;
    if (!transfer1DTable(channel, table))
        return false;
    // A caller may pass the stored table itself, in which case there is nothing to copy.
    if (&luts.lut1D[channel] != &table)
        luts.lut1D[channel] = table;
    return true;
}

bool TavoLutDevice::apply3DTable(const Tavo3DLUTContainer& table)
{
    if (!transfer3DTable(table))
        return false;
    if (&luts.lut3D != &table)
        luts.lut3D = table;
    return true;
}

// The pointer must be non-null and cover the whole of staged.lut, since that many bytes are copied
// unchecked.
bool TavoLutDevice::set1DLUTData(KVX3Channel channel, const RGBValues<short>* table)
{
    Tavo1DLUTContainer staged;
    std::memcpy(staged.lut, table, sizeof(staged.lut));
    return apply1DTable(channel, staged);
}

// Sends the stored table again, for instance when the card has lost it; luts stays as it is. The
// range test comes first so that lut1D is not indexed out of bounds.
bool TavoLutDevice::write1DLUTtoHW(KVX3Channel channel)
{
    return channel <= KVX3_CHANNEL4 && transfer1DTable(channel, luts.lut1D[channel]);
}

bool TavoLutDevice::initialize1DLUT(KVX3Channel channel)
{
    Tavo1DLUTContainer identity;
    pipeline::identity1DLUT(identity);
    return apply1DTable(channel, identity);
}

bool TavoLutDevice::set3DLUTData(const RGBValues<unsigned short>* table)
{
    // Held on the heap so that the full 3D table does not take up stack space.
    auto staged = std::make_unique<Tavo3DLUTContainer>();
    std::memcpy(staged->lut, table, sizeof(staged->lut));
    return apply3DTable(*staged);
}

bool TavoLutDevice::write3DLUTtoHW()
{
    return transfer3DTable(luts.lut3D);
}

bool TavoLutDevice::initialize3DLUT()
{
    auto identity = std::make_unique<Tavo3DLUTContainer>();
    pipeline::identity3DLUT(*identity);
    return apply3DTable(*identity);
}

// Builds the converter settings from the container, sends them, and records the matrix only on
// success. The pointer is dereferenced unchecked, so it must not be null.
bool TavoLutDevice::setMatrixData(KVX3Channel channel, const TavoMatrixContainer* matrix)
{
    const pipeline::CscValues values = pipeline::cscValuesFromContainer(*matrix);
    CKVX3EnhancedCSC csc;
    csc.SetInputPixelFormat(KVX3_EnhCSC_PixelFormat_RGB444);
    csc.SetOutputPixelFormat(KVX3_EnhCSC_PixelFormat_RGB444);
    // Starts from identity, so any entry the loops below do not set keeps its identity value.
    csc.Matrix().InitMatrix(KVX3_MatrixType_Identity);
    for (uint32_t i = 0; i < values.offsets.size(); ++i)
        csc.Matrix().SetOffset(static_cast<KVX3CSCOffset>(i), values.offsets[i]);
    for (uint32_t i = 0; i < values.coefficients.size(); ++i)
        csc.Matrix().SetCoefficient(static_cast<KVX3CSCCoeff>(i), values.coefficients[i]);
    if (!csc.SendToHardware(card, channel)) {
        qWarning() << "matrix" << channel << "not taken by the converter; the previous one stays";
        return false;
    }
    // Slots are not in channel order: KVX3_CHANNEL2 goes to index 0, and every other channel,
    // KVX3_CHANNEL1 included, to index 1.
    luts.matrix[channel == KVX3_CHANNEL2 ? 0 : 1] = *matrix;
    return true;
}

bool TavoLutDevice::setDynamicMatrixData(KVX3Channel channel, const TavoDynamicMatrix* matrix)
{
    // The local container may end with this call because setMatrixData stores a copy.
    const TavoMatrixContainer container = pipeline::containerFromDynamicMatrix(*matrix);
    return setMatrixData(channel, &container);
}

// Takes the same path as any other matrix, so on success the stored matrix becomes unity too.
bool TavoLutDevice::initializeCSC(KVX3Channel channel)
{
    const TavoMatrixContainer unity = pipeline::unityMatrix();
    return setMatrixData(channel, &unity);
}
