// HDR static metadata of the HDMI output, in register units and as numbers.
#ifndef KVX3UTILSHDR_H
#define KVX3UTILSHDR_H

#include <cstdint>

// Register form: chromaticities in units of 0.00002 (50000 is 1.0), maximum mastering
// luminance in cd/m2, minimum in 0.0001 cd/m2. Fields in the order the card writes them.
struct HDRRegValues
{
    uint16_t greenPrimaryX;
    uint16_t greenPrimaryY;
    uint16_t bluePrimaryX;
    uint16_t bluePrimaryY;
    uint16_t redPrimaryX;
    uint16_t redPrimaryY;
    uint16_t whitePointX;
    uint16_t whitePointY;
    uint16_t maxMasteringLuminance;
    uint16_t minMasteringLuminance;
    uint16_t maxContentLightLevel;
    uint16_t maxFrameAverageLightLevel;
    uint8_t electroOpticalTransferFunction;
    uint8_t staticMetadataDescriptorID;
};

// Number form: chromaticities 0.0 to 1.0, minimum mastering luminance 0.0 to 6.5535 cd/m2.
struct HDRFloatValues
{
    float greenPrimaryX;
    float greenPrimaryY;
    float bluePrimaryX;
    float bluePrimaryY;
    float redPrimaryX;
    float redPrimaryY;
    float whitePointX;
    float whitePointY;
    uint16_t maxMasteringLuminance;
    float minMasteringLuminance;
    uint16_t maxContentLightLevel;
    uint16_t maxFrameAverageLightLevel;
    uint8_t electroOpticalTransferFunction;
    uint8_t staticMetadataDescriptorID;
};

// Both converters leave the output untouched and return false when a value is out of range.
bool convertHDRFloatToRegisterValues(const HDRFloatValues& floatValues, HDRRegValues& regValues);
bool convertHDRRegisterToFloatValues(const HDRRegValues& regValues, HDRFloatValues& floatValues);
void setHDRDefaultsForBT2020(HDRRegValues& regValues);
void setHDRDefaultsForDCIP3(HDRRegValues& regValues);

#endif // KVX3UTILSHDR_H
