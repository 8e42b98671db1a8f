// Registers that the kernel driver keeps itself (numbers from 10000).
#pragma once

#include <cstdint>

enum KVX3VirtualRegisterNum : uint32_t
{
    kVRegDriverVersion = 10000,
    kVRegGlobalAudioPlaybackMode = 10003,
    kVRegInputSelect = 10020,
    kVRegRP188SourceSelect = 10165,
    kVRegApplicationPID = 10184,
    kVRegApplicationCode = 10185,
    kVRegReleaseApplication = 10186,
    kVRegForceApplicationPID = 10187,
    kVRegForceApplicationCode = 10188,
    kVRegBA0MemorySize = 10320,
    kVRegBA1MemorySize = 10321,
    kVRegBA4MemorySize = 10322,
    kVRegNumDmaDriverBuffers = 10323,
    kVRegDMADriverBufferPhysicalAddress = 10324,
    kVRegBA2MemorySize = 10325,
    kVRegAcquireLinuxReferenceCount = 10326,
    kVRegReleaseLinuxReferenceCount = 10327,
    kVRegFlashSize = 10368,
    kVRegFlashStatus = 10369,
    kVRegFlashState = 10370,
    // anc regions: distances from a frame's end back to each region's start
    kVRegMonAncField1Offset = 10389,
    kVRegMonAncField2Offset = 10390,
    kVRegAncField1Offset = 10392,
    kVRegAncField2Offset = 10393,
    // end anc regions
    kVRegBaseFirmwareDeviceID = 10640,
    kVRegDynFirmwareUpdateCounts = 10643,
};
