// The monitors' simulated board with a virtual clock (interrupt waits answer at once) and a
// rig whose card is open on it.
#pragma once

#include "monitorfixture.h"
#include "rig.h"

#include "kvx3devicescanner.h"

class VideoBoard : public MonitorBoard
{
protected:
    void SetUp() override
    {
        MonitorBoard::SetUp();
        _board->SetClockMode(kvx3sim::ClockMode::Virtual);
    }
    // Opens `rig`'s card on board 0.
    void open(Rig& rig) { ASSERT_TRUE(CKVX3DeviceScanner::GetDeviceAtIndex(0, rig.card)); }
};
