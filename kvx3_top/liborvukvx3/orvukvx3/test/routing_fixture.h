// Fixtures of the routing tests: the debug ring with the routing unit active, alone or with
// board 0 of a fresh simulation folder.
#pragma once

#include "cardregister_fixture.h"
#include "driver_fixture.h"

namespace drivertest {

inline void EnableRoutingReports()
{
    ORVUDebug::SetDestination(ORVU_DebugUnit_RoutingGeneric, 1);
}

class RoutingLogTest : public DebugRingTest
{
protected:
    void SetUp() override
    {
        DebugRingTest::SetUp();
        EnableRoutingReports();
    }
};

class CardRoutingTest : public CardRegisterTest
{
protected:
    void SetUp() override
    {
        CardRegisterTest::SetUp();
        EnableRoutingReports();
    }
};

}  // namespace drivertest
