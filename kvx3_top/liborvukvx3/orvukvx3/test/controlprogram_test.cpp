// The control program kvx3sim, run as another process while a card has the board open:
// its pokes are read by the card, the card's writes are peeked by it, its steps end a
// waiting interrupt wait and it shows the interrupt counts.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "driver_fixture.h"
#include "kvx3card.h"

namespace {

class ControlProgramTest : public drivertest::SimBoardFixture
{
protected:
    std::string tool(const std::string& arguments) const
    {
        return drivertest::runCommand(KVX3SIM_TOOL " -d '" + mFolder + "' " + arguments + " 2>&1");
    }
};

}  // namespace

TEST_F(ControlProgramTest, WorksBesideAnOpenCard)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.IsOpen());

    tool("poke 0 9000 0x1234ABCD");
    uint32_t value = 0;
    ASSERT_TRUE(card.ReadRegister(9000, value));
    EXPECT_EQ(value, 0x1234ABCDu);

    ASSERT_TRUE(card.WriteRegister(9001, 0xF00D, 0xFFFF, 0));
    EXPECT_EQ(tool("peek 0 9001"), "0x0000F00D\n");

    // A wait on the output interrupt ends when the program steps the clock.
    auto waiting = std::async(std::launch::async, [&card] { return card.WaitForInterrupt(eOutput1, 20000); });
    while (waiting.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        tool("step 0");
    EXPECT_TRUE(waiting.get());

    uint32_t count = 0;
    ASSERT_TRUE(card.GetInterruptCount(eOutput1, count));
    const std::string irq = tool("irq 0");
    EXPECT_NE(irq.find(" 0 count=" + std::to_string(count)), std::string::npos) << irq;
}
