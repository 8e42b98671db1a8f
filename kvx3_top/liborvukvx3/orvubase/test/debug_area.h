// Test fixture: a debug area of its own for each test, removed again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "orvudebug.h"

class DebugAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int counter = 0;
        mName = "orvu-test-debug-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        shm_unlink(("/" + mName).c_str());
        ASSERT_EQ(ORVUDebug::SetShareName(mName), ORVU_STATUS_SUCCESS);
    }

    void TearDown() override
    {
        ORVUDebug::Close(false);
        shm_unlink(("/" + mName).c_str());
        ORVUDebug::SetShareName(ORVUDebug::DefaultShareName());
    }

    // Opens as a registered client with the given unit active.
    void openWithActiveUnit(int32_t unit)
    {
        ASSERT_EQ(ORVUDebug::Open(true), ORVU_STATUS_SUCCESS);
        ASSERT_EQ(ORVUDebug::SetDestination(unit, 1), ORVU_STATUS_SUCCESS);
    }

    static uint64_t sequence()
    {
        uint64_t n = 0;
        ORVUDebug::GetSequenceNumber(n);
        return n;
    }

    static std::string lastText()
    {
        std::string text;
        ORVUDebug::GetMessageText(sequence(), text);
        return text;
    }

    std::string mName;
};
