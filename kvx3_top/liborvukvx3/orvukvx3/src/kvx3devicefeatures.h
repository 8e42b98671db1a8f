// Per-model capability questions, frame-buffer sizes and counts per model, and the video format
// that a channel's hardware state names. All are pure functions of their arguments.
#ifndef KVX3DEVICEFEATURES_H
#define KVX3DEVICEFEATURES_H

#include "kvx3enums.h"

#include <cstdint>

// ---- Single-model questions (rows of kvx3devicefeatures.def) --------------------------------
#define KVX3_CAP_UINT_16 uint16_t
#define KVX3_CAP_UINT_32 uint32_t
#define KVX3_BOOL_CAP(name, lut, engine) bool KVX3Device##name(KVX3DeviceID id);
#define KVX3_NUM_CAP(name, bits, lut, engine) KVX3_CAP_UINT_##bits KVX3Device##name(KVX3DeviceID id);
#include "kvx3devicefeatures.def"
#undef KVX3_BOOL_CAP
#undef KVX3_NUM_CAP
#undef KVX3_CAP_UINT_16
#undef KVX3_CAP_UINT_32

// ---- Membership questions -------------------------------------------------------------------
bool KVX3DeviceCanDoVideoFormat(KVX3DeviceID id, KVX3VideoFormat format);
bool KVX3DeviceCanDoFrameBufferFormat(KVX3DeviceID id, KVX3FrameBufferFormat format);
bool KVX3DeviceCanDoWidget(KVX3DeviceID id, KVX3WidgetID widget);
bool KVX3DeviceCanDoInputSource(KVX3DeviceID id, KVX3InputSource source);
bool KVX3DeviceCanDoConversionMode(KVX3DeviceID id, KVX3ConversionMode mode);
bool KVX3DeviceCanDoDSKMode(KVX3DeviceID id, KVX3DSKMode mode);

// ---- Questions derived from the ones above, valid for any model -----------------------------
bool KVX3DeviceCanDoAudioOut(KVX3DeviceID id);
bool KVX3DeviceCanDoAudioIn(KVX3DeviceID id);
bool KVX3DeviceCanDo292Out(KVX3DeviceID id, uint16_t index);
bool KVX3DeviceCanDo292In(KVX3DeviceID id, uint16_t index);
bool KVX3DeviceCanDo3GOut(KVX3DeviceID id, uint16_t index);
bool KVX3DeviceCanDo3GIn(KVX3DeviceID id, uint16_t index);
bool KVX3DeviceCanDo12GOut(KVX3DeviceID id, uint16_t index);
bool KVX3DeviceCanDo12GIn(KVX3DeviceID id, uint16_t index);
bool KVX3DeviceCanDoLTCEmbeddedN(KVX3DeviceID id, uint16_t index);
bool KVX3DeviceCanDoOutputDestination(KVX3DeviceID id, KVX3OutputDestination dest);
bool KVX3DeviceCanDoTCIndex(KVX3DeviceID id, KVX3TCIndex index);
bool KVX3DeviceCanDoInputTCIndex(KVX3DeviceID id, KVX3TCIndex index);
KVX3AudioSystem KVX3DeviceGetHostAudioSystem(KVX3DeviceID id);
KVX3AudioSystem KVX3DeviceGetAudioMixerSystem(KVX3DeviceID id);
bool KVX3DeviceROMHasBankSelect(KVX3DeviceID id);
bool KVX3DeviceCanDoColorCorrection(KVX3DeviceID id);
bool KVX3DeviceCanDoProgrammableCSC(KVX3DeviceID id);
bool KVX3DeviceHasSPIv2(KVX3DeviceID id);
bool KVX3DeviceHasSPIv3(KVX3DeviceID id);
bool KVX3DeviceHasSPIv4(KVX3DeviceID id);
bool KVX3DeviceHasSPIv5(KVX3DeviceID id);
bool KVX3DeviceHasGenlockv2(KVX3DeviceID id);
bool KVX3DeviceHasGenlockv3(KVX3DeviceID id);
bool KVX3DeviceHasColorSpaceConverterOnChannel2(KVX3DeviceID id);
bool KVX3DeviceCanDoAudio2Channels(KVX3DeviceID id);
bool KVX3DeviceCanDoAudio6Channels(KVX3DeviceID id);
bool KVX3DeviceCanDoAudio8Channels(KVX3DeviceID id);
uint16_t KVX3DeviceGetNumAudioStreams(KVX3DeviceID id);
bool KVX3DeviceCanDoAudioN(KVX3DeviceID id, uint16_t index);
bool KVX3DeviceCanDoLTCOutN(KVX3DeviceID id, uint16_t index);
bool KVX3DeviceCanDoLTCInN(KVX3DeviceID id, uint16_t index);
bool KVX3DeviceCanDoRS422N(KVX3DeviceID id, KVX3Channel channel);
// The lowest-valued format with this rate, standard and (VANC-free) geometry decides.
bool KVX3DeviceCanDoFormat(KVX3DeviceID id, KVX3FrameRate rate, KVX3FrameGeometry geometry,
                           KVX3Standard standard);

// ---- Frame buffers ---------------------------------------------------------------------------
// Frame memory is split into equal frames; a frame's address is its number times the size.
constexpr uint32_t KVX3_FRAMEBUFFER_BASE_SIZE = 0x800000;

uint32_t KVX3DeviceGetFrameBufferSize(KVX3DeviceID id);
// Never smaller than the raster of the geometry (with its VANC lines) and pixel format.
uint32_t KVX3DeviceGetFrameBufferSize(KVX3DeviceID id, KVX3FrameGeometry geometry,
                                      KVX3FrameBufferFormat format);
uint32_t KVX3DeviceGetNumberFrameBuffers(KVX3DeviceID id);
// Count times size never exceeds the frame memory.
uint32_t KVX3DeviceGetNumberFrameBuffers(KVX3DeviceID id, KVX3FrameGeometry geometry,
                                         KVX3FrameBufferFormat format);
uint32_t KVX3DeviceGetAudioFrameBuffer(KVX3DeviceID id);
uint32_t KVX3DeviceGetAudioFrameBuffer2(KVX3DeviceID id);
uint32_t KVX3DeviceGetAudioFrameBuffer(KVX3DeviceID id, KVX3FrameGeometry geometry,
                                       KVX3FrameBufferFormat format);
uint32_t KVX3DeviceGetAudioFrameBuffer2(KVX3DeviceID id, KVX3FrameGeometry geometry,
                                        KVX3FrameBufferFormat format);
// Number of 8 MiB units a frame of the geometry and pixel format needs; model-independent.
uint32_t Get8MBFrameSizeFactor(KVX3FrameGeometry geometry, KVX3FrameBufferFormat format);

// ---- Video format from hardware state --------------------------------------------------------
// False (format 0) when the state names no format or outFormat is null.
bool KVX3DeviceGetVideoFormatFromState_Ex2(KVX3VideoFormat* outFormat, KVX3FrameRate rate,
                                           KVX3FrameGeometry geometry, KVX3Standard standard,
                                           uint32_t smpte372, bool progressivePicture,
                                           bool squareDivision);
bool KVX3DeviceGetVideoFormatFromState_Ex(KVX3VideoFormat* outFormat, KVX3FrameRate rate,
                                          KVX3FrameGeometry geometry, KVX3Standard standard,
                                          uint32_t smpte372, bool progressivePicture);
bool KVX3DeviceGetVideoFormatFromState(KVX3VideoFormat* outFormat, KVX3FrameRate rate,
                                       KVX3FrameGeometry geometry, KVX3Standard standard,
                                       uint32_t smpte372);

#endif // KVX3DEVICEFEATURES_H
