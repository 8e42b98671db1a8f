// Stand-in answers of the vocabulary for the product's models until its own units land.
#include "kvx3vocabpending.h"

#include <cstdio>

namespace {

// Answers capability questions about device models and turns ids, interrupt kinds, serial numbers
// and audio systems into text. Most device answers rest on this test, which accepts two runs of
// consecutive ids and the separate diagnostics id, and they fall back to false or zero for other
// ids. The supported-device set is built from the same ranges, so a new model must be added to
// both.
bool isProductID(KVX3DeviceID id)
{
    return (id >= DEVICE_ID_PEXA5_3DLUT && id <= DEVICE_ID_PEXA5_VE7) ||
           (id >= DEVICE_ID_TAVO_3DLUT && id <= DEVICE_ID_TAVO_VE7) || id == DEVICE_ID_TAVO_DIAGS;
}

}  // namespace

std::string KVX3DeviceIDToString(KVX3DeviceID id, bool)
{
    if (id == DEVICE_ID_NOTFOUND)
        return "(Not Found)";
    if (!isProductID(id))
        return "???";
    if (id == DEVICE_ID_TAVO_3DLUT)
        return "TAVO-3DLUT";
    if (id == DEVICE_ID_TAVO_DIAGS)
        return "TAVO-DIAGS";
    if (id == DEVICE_ID_PEXA5_3DLUT)
        return "Pexa5-3DLUT";
    // The model number is the distance from the 3DLUT id: 0x10922403 - 0x10922400 = 3 gives
    // "TAVO-VE3".
    if (id >= DEVICE_ID_TAVO_VE1 && id <= DEVICE_ID_TAVO_VE7)
        return "TAVO-VE" + std::to_string(id - DEVICE_ID_TAVO_3DLUT);
    // Just the seven Pexa5 VE ids get this far, since the tests above have returned for the rest.
    return "Pexa5-VE" + std::to_string(id - DEVICE_ID_PEXA5_3DLUT);
}

KVX3DeviceIDSet KVX3GetSupportedDevices(uint32_t)
{
    KVX3DeviceIDSet out;
    for (uint32_t id = DEVICE_ID_PEXA5_3DLUT; id <= DEVICE_ID_PEXA5_VE7; ++id)
        out.insert(KVX3DeviceID(id));
    for (uint32_t id = DEVICE_ID_TAVO_3DLUT; id <= DEVICE_ID_TAVO_VE7; ++id)
        out.insert(KVX3DeviceID(id));
    out.insert(DEVICE_ID_TAVO_DIAGS);
    return out;
}

std::string KVX3InterruptEnumString(uint32_t kind)
{
    static const char* const names[] = {
        "eOutput1", "eInterruptMask", "eInput1", "eInput2", "eAudio", "eAudioInWrap",
        "eAudioOutWrap", "eDMA1", "eDMA2", "eDMA3", "eDMA4", "eChangeEvent", "eGetIntCount",
        "eWrapRate", "eUart1Tx", "eUart1Rx", "eAuxVerticalInterrupt", "ePushButtonChange",
        "eLowPower", "eDisplayFIFO", "eSATAChange", "eTemp1High", "eTemp2High",
        "ePowerButtonChange", "eInput3", "eInput4", "eUart2Tx", "eUart2Rx",
        "eHDMIRxV2HotplugDetect", "eInput5", "eInput6", "eInput7", "eInput8", "eInterruptMask2",
        "eOutput2", "eOutput3", "eOutput4", "eOutput5", "eOutput6", "eOutput7", "eOutput8"};
    // The table holds 41 names in the order of INTERRUPT_ENUMS, so 40 is the last valid index and
    // eNumInterruptTypes gives an empty string.
    return kind <= 40 ? names[kind] : "";
}

std::string SerialNum64ToString(uint64_t serialNumber)
{
    std::string out;
    // The lowest byte becomes the first character, so a low byte of 0x41 starts the text with "A".
    // One byte outside the legal set, zero included, voids the whole result: callers get eight
    // characters or none.
    for (int i = 0; i < 8; ++i)
    {
        const char c = char((serialNumber >> (8 * i)) & 0xFF);
        const bool legal = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           c == '-' || c == ' ';
        if (!legal)
            return "";
        out += c;
    }
    return out;
}

bool KVX3DeviceCanDoIP(KVX3DeviceID) { return false; }
bool KVX3DeviceIsDirectAddressable(KVX3DeviceID id) { return isProductID(id); }
bool KVX3DeviceHasSPIFlash(KVX3DeviceID id) { return isProductID(id); }
uint16_t KVX3DeviceGetSPIFlashVersion(KVX3DeviceID id) { return isProductID(id) ? 5 : 0; }
uint16_t KVX3DeviceGetNumVideoInputs(KVX3DeviceID id) { return isProductID(id) ? 2 : 0; }
uint16_t KVX3DeviceGetNumVideoOutputs(KVX3DeviceID id) { return isProductID(id) ? 2 : 0; }
bool KVX3DeviceSoftwareCanChangeFrameBufferSize(KVX3DeviceID id) { return isProductID(id); }
bool KVX3DeviceCanDoWarmBootFPGA(KVX3DeviceID id) { return isProductID(id); }
bool KVX3DeviceCanReportFailSafeLoaded(KVX3DeviceID id) { return isProductID(id); }

uint32_t KVX3DeviceGetFrameBufferSize(KVX3DeviceID, KVX3FrameGeometry, KVX3FrameBufferFormat)
{
    // The same 8 MiB is returned for unknown ids too, unlike the buffer count below.
    return 0x800000;
}

uint32_t KVX3DeviceGetNumberFrameBuffers(KVX3DeviceID id, KVX3FrameGeometry, KVX3FrameBufferFormat)
{
    return isProductID(id) ? 492 : 0;
}

std::string KVX3AudioSystemToString(KVX3AudioSystem audioSystem, bool compact)
{
    // Systems are stored from 0 but shown from 1: value 0 gives "AudSys1", and 8, the invalid
    // value, gives "n/a" or an empty string.
    if (uint32_t(audioSystem) > 7)
        return compact ? "n/a" : "";
    return (compact ? "AudSys" : "KVX3_AUDIOSYSTEM_") + std::to_string(uint32_t(audioSystem) + 1);
}
