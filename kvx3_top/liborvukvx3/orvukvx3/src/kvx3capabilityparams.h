// The per-model answers behind the capability parameters and item lists of the device
// object: one row per boolean parameter (0-103), numeric parameter (2000-2047) and list.
#pragma once

#include <cstdint>
#include <set>

#include "kvx3driverenums.h"

class CKVX3DriverInterface;

// Each answers false for an ID outside its table. The device is asked for the parameters
// whose answer is built on other parameters.
bool KVX3BoolParamFromModel(CKVX3DriverInterface& device, uint32_t paramID, KVX3DeviceID deviceID,
                            uint32_t& value);
bool KVX3NumericParamFromModel(CKVX3DriverInterface& device, uint32_t paramID, KVX3DeviceID deviceID,
                               uint32_t& value);
void KVX3SupportedItemsFromModel(CKVX3DriverInterface& device, uint32_t enumsID, KVX3DeviceID deviceID,
                                 std::set<uint32_t>& items);
// Bitfile type of a device model; 0 for a model not in the table.
uint32_t KVX3BitfileTypeOfDevice(KVX3DeviceID deviceID);
