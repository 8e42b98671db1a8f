// Register catalogue reports: construction and destruction lines with the living count and
// the tally, the table sizes when the unit is active, and a destruction after the debug log
// has been closed.
#include "kvx3registerexpert.h"
#include "orvudebug.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace registerexpertreporttest {

// The catalogue's log messages are captured in a debug share private to the test process. SetUp
// removes any catalogue, opens the share, activates the enumeration unit and notes the current
// sequence number; Messages then collects what the catalogue logged after that point. The tests
// allocate and deallocate through the facade and check the texts, the effect of an inactive unit
// and a destruction with no open log.
class CatalogueReports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come first: a leftover catalogue would make Allocate build nothing, and destroying
        // it later would add a message to the count.
        CKVX3RegisterExpert::Deallocate();
        // The process ID keeps test processes running at the same time apart.
        mName = "orvu-test-regexpert-" + std::to_string(getpid());
        // Removes a segment left under the same name by an earlier run. The shared memory name
        // needs the leading slash, which mName does not carry.
        shm_unlink(("/" + mName).c_str());
        ASSERT_EQ(ORVUDebug::SetShareName(mName), ORVU_STATUS_SUCCESS);
        ASSERT_EQ(ORVUDebug::Open(true), ORVU_STATUS_SUCCESS);
        // The table sizes are reported only while the unit is active.
        ASSERT_EQ(ORVUDebug::SetDestination(ORVU_DebugUnit_Enumeration, 1), ORVU_STATUS_SUCCESS);
        ORVUDebug::GetSequenceNumber(mFirst);
    }

    void TearDown() override
    {
        // Also runs after the test that has already closed the log itself.
        ORVUDebug::Close(false);
        shm_unlink(("/" + mName).c_str());
        // Puts the default name back so that later tests in the process do not use this share.
        ORVUDebug::SetShareName(ORVUDebug::DefaultShareName());
    }

    // Texts of the catalogue's messages since the test began, with their severities.
    std::vector<std::pair<int32_t, std::string>> Messages() const
    {
        std::vector<std::pair<int32_t, std::string>> out;
        uint64_t last = 0;
        ORVUDebug::GetSequenceNumber(last);
        // Starts one past the noted number, so messages from before the test are left out, and
        // includes the last one.
        for (uint64_t n = mFirst + 1; n <= last; ++n) {
            std::string file, text;
            int32_t unit = 0, severity = 0;
            ORVUDebug::GetMessageFileName(n, file);
            ORVUDebug::GetMessageGroup(n, unit);
            ORVUDebug::GetMessageSeverity(n, severity);
            ORVUDebug::GetMessageText(n, text);
            if (file == "kvx3registerexpert" && unit == ORVU_DebugUnit_Enumeration)
                out.emplace_back(severity, text);
        }
        return out;
    }

    std::string mName;
    // Sequence number at the end of SetUp; Messages reads from the one after it.
    uint64_t mFirst = 0;
};

TEST_F(CatalogueReports, ConstructionAndDestruction)
{
    ASSERT_TRUE(CKVX3RegisterExpert::Allocate());
    // Destruction lowers the living count but not the tally, so this one value fits both the first
    // and the last message.
    const uint32_t tally = RegisterExpert::InstanceTally();
    ASSERT_TRUE(CKVX3RegisterExpert::Deallocate());

    const auto messages = Messages();
    // Stops the test before the indexing below if a message is missing.
    ASSERT_EQ(messages.size(), 3u);
    const std::string total = std::to_string(tally) + " total";
    EXPECT_EQ(messages[0].first, ORVU_DebugSeverity_Notice);
    EXPECT_TRUE(std::regex_match(messages[0].second,
                                 std::regex("0x[0-9a-f]{16}::RegisterExpert: 1 extant, " + total)))
        << messages[0].second;
    EXPECT_EQ(messages[1].first, ORVU_DebugSeverity_Debug);
    // Both crosspoint maps must hold 124 entries, one for each input with a select register. The
    // other table sizes may be any number, except RegClasses, which is 0 right after construction.
    EXPECT_TRUE(std::regex_match(
        messages[1].second,
        std::regex("0x[0-9a-f]{16}::RegisterExpert: RegsToStrsMap=[0-9]+ RegsToDecodersMap=[0-9]+ "
                   "ClassToRegsMMap=[0-9]+ StrToRegsMMap=[0-9]+ InpXptsToXptRegInfoMap=124 "
                   "XptRegInfoToInpXptsMap=124 RegClasses=0")))
        << messages[1].second;
    EXPECT_EQ(messages[2].first, ORVU_DebugSeverity_Notice);
    EXPECT_TRUE(std::regex_match(messages[2].second,
                                 std::regex("0x[0-9a-f]{16}::~RegisterExpert: 0 extant, " + total)))
        << messages[2].second;
    // Both lines name the same catalogue.
    EXPECT_EQ(messages[0].second.substr(0, 18), messages[2].second.substr(0, 18));
}

TEST_F(CatalogueReports, InactiveUnitGetsNoTableSizes)
{
    // Undoes the activation from SetUp before the catalogue is built.
    ASSERT_EQ(ORVUDebug::SetDestination(ORVU_DebugUnit_Enumeration, 0), ORVU_STATUS_SUCCESS);
    ASSERT_TRUE(CKVX3RegisterExpert::Allocate());
    // Only the table sizes are ruled out; other messages are neither required nor forbidden.
    for (const auto& message : Messages())
        EXPECT_EQ(message.second.find("RegsToStrsMap"), std::string::npos);
    CKVX3RegisterExpert::Deallocate();
}

TEST_F(CatalogueReports, DestructionAfterTheLogIsClosed)
{
    ASSERT_TRUE(CKVX3RegisterExpert::Allocate());
    // The catalogue was built with the log open, so its destructor is the first to report without
    // one. Deallocate must still succeed and leave no instance living.
    ORVUDebug::Close(true);
    EXPECT_TRUE(CKVX3RegisterExpert::Deallocate());
    EXPECT_EQ(RegisterExpert::LivingInstances(), 0u);
}

} // namespace registerexpertreporttest
