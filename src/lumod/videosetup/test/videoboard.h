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
        // Design loads that succeed end as soon as the manager reports them; a loaded machine
        // may answer late, so the loader waits up to 30 s rather than half a second.
        ::setenv("LUMOD_FPGA_STATE_POLLS", "300", 1);
    }
    // Opens `rig`'s card on board 0.
    void open(Rig& rig) { ASSERT_TRUE(CKVX3DeviceScanner::GetDeviceAtIndex(0, rig.card)); }
};
