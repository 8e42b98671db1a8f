// Capability parameter tables (filled in once the per-model capability functions are part of
// the library).
#include "kvx3capabilityparams.h"

#include "kvx3driverinterface.h"

bool KVX3BoolParamFromModel(CKVX3DriverInterface&, uint32_t, KVX3DeviceID, uint32_t& value)
{
    value = 0;
    return false;
}

bool KVX3NumericParamFromModel(CKVX3DriverInterface&, uint32_t, KVX3DeviceID, uint32_t& value)
{
    value = 0;
    return false;
}

void KVX3SupportedItemsFromModel(CKVX3DriverInterface&, uint32_t, KVX3DeviceID, std::set<uint32_t>&)
{
}

uint32_t KVX3BitfileTypeOfDevice(KVX3DeviceID deviceID)
{
    struct Row
    {
        uint32_t deviceID;
        uint32_t bitfileType;
    };
    static constexpr Row kRows[] = {
        {DEVICE_ID_TAVO_3DLUT, 88}, {DEVICE_ID_TAVO_VE1, 81},   {DEVICE_ID_TAVO_VE2, 82},
        {DEVICE_ID_TAVO_VE3, 83},   {DEVICE_ID_TAVO_VE4, 84},   {DEVICE_ID_TAVO_VE5, 85},
        {DEVICE_ID_TAVO_VE6, 86},   {DEVICE_ID_TAVO_VE7, 87},   {DEVICE_ID_TAVO_DIAGS, 90},
        {DEVICE_ID_PEXA5_3DLUT, 64}, {DEVICE_ID_PEXA5_VE1, 67}, {DEVICE_ID_PEXA5_VE2, 68},
        {DEVICE_ID_PEXA5_VE3, 69},  {DEVICE_ID_PEXA5_VE4, 70},  {DEVICE_ID_PEXA5_VE5, 71},
        {DEVICE_ID_PEXA5_VE6, 72},  {DEVICE_ID_PEXA5_VE7, 73},
    };
    for (const Row& row : kRows)
        if (row.deviceID == deviceID)
            return row.bitfileType;
    return 0;
}
