// One setting set of an enhanced colour-space converter (pixel formats, chroma filtering, the
// matrix with its offsets and the key path) held in host memory and moved to and from a
// channel's block of 17 registers in one batch.
#ifndef KVX3ENHANCEDCSC_H
#define KVX3ENHANCEDCSC_H

#include <cstdint>

#include "kvx3cscmatrix.h"
#include "kvx3enums.h"

class CKVX3Card;

enum KVX3EnhancedCSCPixelFormat : uint32_t
{
    KVX3_EnhCSC_PixelFormat_RGB444 = 0,
    KVX3_EnhCSC_PixelFormat_YCbCr444 = 1,
    KVX3_EnhCSC_PixelFormat_YCbCr422 = 2,
    KVX3_EnhCSC_PixelFormat_Invalid = 3
};

enum KVX3EnhancedCSCChromaFilterSelect : uint32_t
{
    KVX3_EnhCSC_ChromaFilter_Full = 0,
    KVX3_EnhCSC_ChromaFilter_Simple = 1,
    KVX3_EnhCSC_ChromaFilter_None = 2,
    KVX3_EnhCSC_ChromaFilter_Invalid = 3
};

enum KVX3EnhancedCSCChromaEdgeControl : uint32_t
{
    KVX3_EnhCSC_ChromaEdge_Black = 0,
    KVX3_EnhCSC_ChromaEdge_ExtendedPixels = 1,
    KVX3_EnhCSC_ChromaEdge_Invalid = 2
};

enum KVX3EnhancedCSCKeySource : uint32_t
{
    KVX3_EnhCSC_KeySource_KeyInput = 0,
    KVX3_EnhCSC_KeySource_VideoY = 1,
    KVX3_EnhCSC_KeySource_Invalid = 2
};

enum KVX3EnhancedCSCKeyOutputRange : uint32_t
{
    KVX3_EnhCSC_KeyOutputRange_Full = 0,
    KVX3_EnhCSC_KeyOutputRange_SMPTE = 1,
    KVX3_EnhCSC_KeyOutputRange_Invalid = 2
};

// First register of each channel's enhanced block (its mode word), then a terminating 0.
constexpr uint32_t gChannelToEnhancedCSCRegNum[9] = {5120, 5184, 5248, 5312, 5376, 5440, 5504, 5568, 0};

class CKVX3EnhancedCSC
{
public:
    // Registers of one channel's block.
    static constexpr uint32_t kBlockRegisters = 17;

    CKVX3EnhancedCSC();
    virtual ~CKVX3EnhancedCSC();

    // Each refuses a value outside its enumeration with false and keeps the field.
    bool SetInputPixelFormat(KVX3EnhancedCSCPixelFormat format);
    bool SetOutputPixelFormat(KVX3EnhancedCSCPixelFormat format);
    bool SetChromaFilterSelect(KVX3EnhancedCSCChromaFilterSelect select);
    bool SetChromaEdgeControl(KVX3EnhancedCSCChromaEdgeControl control);
    bool SetKeySource(KVX3EnhancedCSCKeySource source);
    bool SetKeyOutputRange(KVX3EnhancedCSCKeyOutputRange range);
    bool SetKeyInputOffset(int16_t offset);
    bool SetKeyOutputOffset(uint16_t offset);
    bool SetKeyGain(double gain);

    KVX3EnhancedCSCPixelFormat GetInputPixelFormat() const { return mInputPixelFormat; }
    KVX3EnhancedCSCPixelFormat GetOutputPixelFormat() const { return mOutputPixelFormat; }
    KVX3EnhancedCSCChromaFilterSelect GetChromaFilterSelect() const { return mChromaFilterSelect; }
    KVX3EnhancedCSCChromaEdgeControl GetChromaEdgeControl() const { return mChromaEdgeControl; }
    KVX3EnhancedCSCKeySource GetKeySource() const { return mKeySource; }
    KVX3EnhancedCSCKeyOutputRange GetKeyOutputRange() const { return mKeyOutputRange; }
    int16_t GetKeyInputOffset() const { return mKeyInputOffset; }
    uint16_t GetKeyOutputOffset() const { return mKeyOutputOffset; }
    double GetKeyGain() const { return mKeyGain; }

    CKVX3CSCMatrix& Matrix() { return mMatrix; }
    const CKVX3CSCMatrix& Matrix() const { return mMatrix; }

    // Writes the whole set into the channel's block (the mode word's other bits, the
    // converter method among them, are kept as read). False for a model without the
    // converter, a closed card, a channel beyond the model's converters or a failed access.
    bool SendToHardware(CKVX3Card& card, KVX3Channel channel) const;
    // Replaces every field from the channel's block; the object is unchanged on failure.
    bool GetFromHardware(CKVX3Card& card, KVX3Channel channel);

private:
    KVX3EnhancedCSCPixelFormat mInputPixelFormat;
    KVX3EnhancedCSCPixelFormat mOutputPixelFormat;
    KVX3EnhancedCSCChromaFilterSelect mChromaFilterSelect;
    KVX3EnhancedCSCChromaEdgeControl mChromaEdgeControl;
    KVX3EnhancedCSCKeySource mKeySource;
    KVX3EnhancedCSCKeyOutputRange mKeyOutputRange;
    int16_t mKeyInputOffset;
    uint16_t mKeyOutputOffset;
    double mKeyGain;
    CKVX3CSCMatrix mMatrix;
};

#endif // KVX3ENHANCEDCSC_H
