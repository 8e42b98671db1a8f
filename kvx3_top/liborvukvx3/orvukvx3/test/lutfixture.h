// Fixture of the LUT tests: the card register fixture with the LUT log unit active, and the
// prefix of a LUT operation's log lines.
#pragma once

#include <cstdio>
#include <string>

#include "cardregister_fixture.h"

namespace drivertest {

class LutCardTest : public CardRegisterTest
{
protected:
    void SetUp() override
    {
        CardRegisterTest::SetUp();
        ORVUDebug::SetDestination(ORVU_DebugUnit_LUT, 1);
    }

    // "0x<16 lower-case hex digits of the object>::<operation>: "
    static std::string prefix(const void* object, const char* operation)
    {
        char address[32];
        std::snprintf(address, sizeof address, "0x%016llx", static_cast<unsigned long long>(uintptr_t(object)));
        return std::string(address) + "::" + operation + ": ";
    }
};

}  // namespace drivertest
