// Enumerations of the driver interface that the vocabulary does not hold (DMA engines,
// driver debug-message sets, audio playback modes, capability parameter and item-list IDs,
// FPGA selector), with the vocabulary headers the driver interface uses.
#pragma once

#include <cstdint>

#include "kvx3debug.h"
#include "kvx3devicefeatures.h"
#include "kvx3enums.h"
#include "kvx3utils.h"
#include "kvx3utilsfirmware.h"
#include "kvx3utilsnames.h"

enum KVX3DMAEngine : uint32_t
{
    KVX3_PIO = 0,
    KVX3_DMA1,
    KVX3_DMA2,
    KVX3_DMA3,
    KVX3_DMA4,
    KVX3_DMA_FIRST_AVAILABLE,
};

enum KVX3_DriverDebugMessageSet : uint32_t
{
    KVX3_DriverDebugMessageSet_All = 0,
};

enum KVX3_GlobalAudioPlaybackMode : uint32_t
{
    KVX3_AUDIOPLAYBACK_NOW = 0,
    KVX3_AUDIOPLAYBACK_NEXTFRAME,
    KVX3_AUDIOPLAYBACK_NORMALAUTOCIRCULATE,
    KVX3_AUDIOPLAYBACK_1STAUTOCIRCULATEFRAME,
};

// Boolean capability parameters 0-103 and numeric ones 2000-2047; item lists 0-15.
enum KVX3BoolParamID : uint32_t
{
    kDeviceCanDoLTCInOnRefPort = 32,
    kDeviceCanDoPlayback = 38,
    kDeviceCanDo2110 = 81,
    kDeviceCanDoAudioMixer = 84,
};
enum KVX3NumericParamID : uint32_t
{
    kDeviceGetMaxAudioChannels = 2005,
    kDeviceGetNumVideoChannels = 2009,
    kDeviceGetNumLTCInputs = 2042,
    kDeviceGetNumLTCOutputs = 2043,
    kDeviceGetNumMicInputs = 2044,
};
enum KVX3EnumsID : uint32_t
{
    kKVX3EnumsID_FIRST = 0,
    kKVX3EnumsID_INVALID = 16,
};

enum KVX3XilinxFPGA : uint32_t
{
    eFPGAVideoProc = 0,
};

typedef KVX3BitfileType KVX3BitFileType;
