// Stand-in for the enumeration vocabulary of the device library until its own headers land:
// only the types and values that the driver interface and its records need. Removed once the
// vocabulary headers are part of the library.
#pragma once

#include <cstdint>

// Defines the ids, enumerations and query functions through which callers ask about a device
// model. The VE ids follow their 3DLUT id without gaps, and the implementation relies on this both
// for its range tests and for deriving the model number in a name. Renumbering or inserting an id
// therefore changes the answers of the queries as well as the texts.
enum KVX3DeviceID : uint32_t
{
    DEVICE_ID_PEXA5_3DLUT = 0x10798404,
    DEVICE_ID_PEXA5_VE1 = 0x10798405,
    DEVICE_ID_PEXA5_VE2 = 0x10798406,
    DEVICE_ID_PEXA5_VE3 = 0x10798407,
    DEVICE_ID_PEXA5_VE4 = 0x10798408,
    DEVICE_ID_PEXA5_VE5 = 0x10798409,
    DEVICE_ID_PEXA5_VE6 = 0x1079840A,
    DEVICE_ID_PEXA5_VE7 = 0x1079840B,
    DEVICE_ID_TAVO_3DLUT = 0x10922400,
    DEVICE_ID_TAVO_VE1 = 0x10922401,
    DEVICE_ID_TAVO_VE2 = 0x10922402,
    DEVICE_ID_TAVO_VE3 = 0x10922403,
    DEVICE_ID_TAVO_VE4 = 0x10922404,
    DEVICE_ID_TAVO_VE5 = 0x10922405,
    DEVICE_ID_TAVO_VE6 = 0x10922406,
    DEVICE_ID_TAVO_VE7 = 0x10922407,
    // Lies outside the run that ends at 0x10922407, so range tests must name it separately.
    DEVICE_ID_TAVO_DIAGS = 0x10922499,
    DEVICE_ID_NOTFOUND = 0xFFFFFFFF,
};

// The order is tied to the name table in KVX3InterruptEnumString, which is indexed by these
// values. Inserting an entry here without a matching name there would shift the texts that follow.
typedef enum _INTERRUPT_ENUMS_ : uint32_t
{
    eOutput1 = 0,
    eInterruptMask,
    eInput1,
    eInput2,
    eAudio,
    eAudioInWrap,
    eAudioOutWrap,
    eDMA1,
    eDMA2,
    eDMA3,
    eDMA4,
    eChangeEvent,
    eGetIntCount,
    eWrapRate,
    eUart1Tx,
    eUart1Rx,
    eAuxVerticalInterrupt,
    ePushButtonChange,
    eLowPower,
    eDisplayFIFO,
    eSATAChange,
    eTemp1High,
    eTemp2High,
    ePowerButtonChange,
    eInput3,
    eInput4,
    eUart2Tx,
    eUart2Rx,
    eHDMIRxV2HotplugDetect,
    eInput5,
    eInput6,
    eInput7,
    eInput8,
    eInterruptMask2,
    eOutput2,
    eOutput3,
    eOutput4,
    eOutput5,
    eOutput6,
    eOutput7,
    eOutput8,
    // Must stay last: it equals the number of kinds above it, 41, and is not a kind itself.
    eNumInterruptTypes,
} INTERRUPT_ENUMS;

enum KVX3DMAEngine : uint32_t
{
    KVX3_PIO = 0,
    KVX3_DMA1,
    KVX3_DMA2,
    KVX3_DMA3,
    KVX3_DMA4,
    KVX3_DMA_FIRST_AVAILABLE,
};

// Values start at 0, so KVX3_CHANNEL1 is 0 and the invalid marker, 8, equals the number of
// channels.
enum KVX3Channel : int32_t
{
    KVX3_CHANNEL1 = 0,
    KVX3_CHANNEL2,
    KVX3_CHANNEL3,
    KVX3_CHANNEL4,
    KVX3_CHANNEL5,
    KVX3_CHANNEL6,
    KVX3_CHANNEL7,
    KVX3_CHANNEL8,
    KVX3_CHANNEL_INVALID,
};

enum KVX3Crosspoint : uint32_t { KVX3CROSSPOINT_INVALID = 18 };
// Systems 0 to 7 have no enumerators, but the fixed uint32_t base lets a cast carry them;
// KVX3AudioSystemToString accepts exactly that range.
enum KVX3AudioSystem : uint32_t { KVX3_AUDIOSYSTEM_INVALID = 8 };
enum KVX3FrameBufferFormat : uint32_t { KVX3_FBF_INVALID = 32 };
enum KVX3FrameGeometry : uint32_t { KVX3_FG_INVALID = 20 };
enum KVX3Framesize : uint32_t { KVX3_FRAMESIZE_2MB = 0, KVX3_FRAMESIZE_4MB, KVX3_FRAMESIZE_8MB,
                                KVX3_FRAMESIZE_16MB, KVX3_FRAMESIZE_INVALID };
enum KVX3TCIndex : uint32_t { KVX3_TCINDEX_INVALID = 27 };
enum KVX3VideoFormat : uint32_t { KVX3_FORMAT_UNKNOWN = 0 };
enum KVX3BitFileType : uint32_t { KVX3_BITFILE_TYPE_INVALID = 0 };
enum KVX3ColorCorrectionMode : uint32_t { KVX3_CCMODE_INVALID = 4 };
enum AutoCircVidProcMode : uint32_t { AUTOCIRCVIDPROCMODE_MIX = 0 };
enum KVX3XilinxFPGA : uint32_t { eFPGAVideoProc = 0 };
enum KVX3BreakoutType : uint32_t { KVX3_BreakoutNone = 0, KVX3_BreakoutCableBNC = 2 };
enum KVX3_DriverDebugMessageSet : uint32_t { KVX3_DriverDebugMessageSet_None = 0 };
enum KVX3_GlobalAudioPlaybackMode : uint32_t { KVX3_AUDIOPLAYBACK_NOW = 0 };
enum KVX3BoolParamID : uint32_t { kDeviceCanDoAudioMixer = 84 };
enum KVX3NumericParamID : uint32_t { kDeviceGetNumMicInputs = 2044 };
enum KVX3EnumsID : uint32_t { kKVX3EnumsID_INVALID = 16 };

#include <set>
#include <string>

typedef std::set<KVX3DeviceID> KVX3DeviceIDSet;

std::string KVX3DeviceIDToString(KVX3DeviceID id, bool forRetailDisplay = false);
// The argument does not filter: the full set of known models is returned for each value.
KVX3DeviceIDSet KVX3GetSupportedDevices(uint32_t kinds = 0xFFFF);
std::string KVX3InterruptEnumString(uint32_t kind);
// An empty result means that some byte is not a letter, digit, hyphen or space.
std::string SerialNum64ToString(uint64_t serialNumber);
bool KVX3DeviceCanDoIP(KVX3DeviceID id);
bool KVX3DeviceIsDirectAddressable(KVX3DeviceID id);
bool KVX3DeviceHasSPIFlash(KVX3DeviceID id);
uint16_t KVX3DeviceGetSPIFlashVersion(KVX3DeviceID id);
uint16_t KVX3DeviceGetNumVideoInputs(KVX3DeviceID id);
uint16_t KVX3DeviceGetNumVideoOutputs(KVX3DeviceID id);
bool KVX3DeviceSoftwareCanChangeFrameBufferSize(KVX3DeviceID id);
bool KVX3DeviceCanDoWarmBootFPGA(KVX3DeviceID id);
bool KVX3DeviceCanReportFailSafeLoaded(KVX3DeviceID id);
uint32_t KVX3DeviceGetFrameBufferSize(KVX3DeviceID id, KVX3FrameGeometry geometry,
                                      KVX3FrameBufferFormat format);
// Returns 0 for an unknown id, so check before dividing by it; geometry and format do not affect
// the count.
uint32_t KVX3DeviceGetNumberFrameBuffers(KVX3DeviceID id, KVX3FrameGeometry geometry,
                                         KVX3FrameBufferFormat format);
// compact picks "AudSys1" over "KVX3_AUDIOSYSTEM_1", and "n/a" over an empty string when out of
// range.
std::string KVX3AudioSystemToString(KVX3AudioSystem audioSystem, bool compact = false);
