// The SDI input states the running personality receives: the input it starts on, and only the
// newest of the states waiting in the queue set up.
#include "lutfixture.h"

#include "sdistate.h"

#include <QCoreApplication>

using OpenAPI::OAISDI;

TEST_F(LutBoard, StartsOnTheInputAndSetsUpOnlyTheNewestWaitingState)
{
    kvx3sim::InputSignal input{};
    input.present = 1;
    input.format = 2; // 1080i59.94, no VPID
    ASSERT_TRUE(_board->SetInput(0, input));
    auto device = makeDevice();
    device->realSetup = true;
    clearLines();
    device->start();
    EXPECT_EQ(device->setups, 1);
    EXPECT_EQ(logged("board format is 1080i59.94"), 1);
    EXPECT_EQ(logged("No input detected"), 0);

    // The input monitor's description of that input changes nothing.
    const OAISDI hd = lumodmonitors::sdiState(KVX3_FORMAT_1080i_5994, 0, false);
    const OAISDI none = lumodmonitors::sdiState(KVX3_FORMAT_UNKNOWN, 0, false);
    device->setSdiInputState(hd);
    QCoreApplication::processEvents();
    EXPECT_EQ(device->setups, 1);

    // States that queued up behind a set-up: one set-up, for the newest.
    const OAISDI p25 = lumodmonitors::sdiState(KVX3_FORMAT_1080p_2500, 0, false);
    for (const OAISDI& s : {none, hd, none, p25})
        device->setSdiInputState(s);
    EXPECT_EQ(device->setups, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(device->setups, 2);
    EXPECT_EQ(logged("SDI input state changed"), 1);
    EXPECT_EQ(logged("No input detected"), 0);
}
