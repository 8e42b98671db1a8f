// The device library's to-text functions as the decoder engine calls them: a code as a plain
// number and the compact flag.
#ifndef KVX3REGISTERDECODERS_TEXTS_H
#define KVX3REGISTERDECODERS_TEXTS_H

#include "kvx3debug.h"
#include "kvx3registerdecoders_engine.h"
#include "kvx3utilsnames.h"

namespace kvx3decode {

// The library function is a template argument, so each instantiation is an ordinary function with
// the one signature the tables need, and its address can be a compile-time constant. The code is
// cast to the enum without a range check, so an unknown code reaches the library function as it
// is.
template <typename E, std::string (*Text)(E, bool)>
std::string AsText(uint32_t code, bool compact)
{
    return Text(E(code), compact);
}

// The flag is left unnamed because this lookup has no compact form; it stays in the signature so
// that the function fits EnumText.
inline std::string DeviceIDSpelling(uint32_t code, bool)
{
    // Building a std::string from a null pointer is undefined, so a null result becomes an empty
    // string.
    const char* text = KVX3DeviceIDString(KVX3DeviceID(code));
    return text ? text : "";
}

constexpr EnumText kFrameRate = &AsText<KVX3FrameRate, &KVX3FrameRateToString>;
constexpr EnumText kFrameGeometry = &AsText<KVX3FrameGeometry, &KVX3FrameGeometryToString>;
constexpr EnumText kStandard = &AsText<KVX3Standard, &KVX3StandardToString>;
constexpr EnumText kReferenceSource =
    &AsText<KVX3ReferenceSource, &KVX3ReferenceSourceToString>;
constexpr EnumText kRegisterWriteMode =
    &AsText<KVX3RegisterWriteMode, &KVX3RegisterWriteModeToString>;
constexpr EnumText kFrameBufferFormat =
    &AsText<KVX3FrameBufferFormat, &KVX3FrameBufferFormatToString>;
constexpr EnumText kUpConvertMode = &AsText<KVX3UpConvertMode, &KVX3UpConvertModeToString>;
constexpr EnumText kDownConvertMode =
    &AsText<KVX3DownConvertMode, &KVX3DownConvertModeToString>;
constexpr EnumText kIsoConvertMode = &AsText<KVX3IsoConvertMode, &KVX3IsoConvertModeToString>;
constexpr EnumText kDeviceName = &AsText<KVX3DeviceID, &KVX3DeviceIDToString>;
constexpr EnumText kDeviceSpelling = &DeviceIDSpelling;
constexpr EnumText kAudioSystem = &AsText<KVX3AudioSystem, &KVX3AudioSystemToString>;
constexpr EnumText kAudioChannelPair =
    &AsText<KVX3AudioChannelPair, &KVX3AudioChannelPairToString>;
// The enum and its function must agree in type, or the instantiation does not compile.
constexpr EnumText kAudioChannelQuad =
    &AsText<KVX3Audio4ChannelSelect, &KVX3AudioChannelQuadToString>;

} // namespace kvx3decode

#endif // KVX3REGISTERDECODERS_TEXTS_H
