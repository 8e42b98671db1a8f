// Fixture of the card register tests: board 0 of a fresh simulation folder, the video
// settings log unit active, and the board's registers as the witness.
#pragma once

#include "driver_fixture.h"
#include "kvx3card.h"

namespace drivertest {

class CardRegisterTest : public SimBoardFixture
{
protected:
    void SetUp() override
    {
        SimBoardFixture::SetUp();
        ORVUDebug::SetDestination(ORVU_DebugUnit_VideoGeneric, 1);
    }

    // A register as the driver reads it.
    uint32_t peek(uint32_t reg, uint32_t mask = 0xFFFFFFFF, uint32_t shift = 0)
    {
        uint32_t value = 0xDEADBEEF;
        EXPECT_TRUE(mBoard->Peek(reg, value, mask, shift)) << reg;
        return value;
    }
};

}  // namespace drivertest
