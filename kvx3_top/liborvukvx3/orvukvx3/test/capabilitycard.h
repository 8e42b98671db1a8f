// A card on the simulated board whose capability answers the test chooses, for paths that no
// model of the table reaches (more than four channels, LTC, IP, ST 2110, anc monitor regions).
// Questions the test leaves alone get the model's own answers.
#pragma once

#include <map>

#include "kvx3card.h"

namespace drivertest {

class CapabilityCard : public CKVX3Card
{
public:
    explicit CapabilityCard(uint16_t index = 0) : CKVX3Card(index) {}

    bool IsSupported(KVX3BoolParamID id) override
    {
        const auto given = mBools.find(id);
        return given != mBools.end() ? given->second : CKVX3Card::IsSupported(id);
    }
    uint32_t GetNumSupported(KVX3NumericParamID id) override
    {
        const auto given = mNumbers.find(id);
        return given != mNumbers.end() ? given->second : CKVX3Card::GetNumSupported(id);
    }
    bool IsIPDevice() override { return mIP || CKVX3Card::IsIPDevice(); }
    bool DeviceHasAncMonitorRegions() override
    {
        return mMonitorRegions || CKVX3Card::DeviceHasAncMonitorRegions();
    }

    std::map<KVX3BoolParamID, bool> mBools;
    std::map<KVX3NumericParamID, uint32_t> mNumbers;
    bool mIP = false;
    bool mMonitorRegions = false;
};

}  // namespace drivertest
