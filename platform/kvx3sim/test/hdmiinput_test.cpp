// HDMI receivers of the board: each input's status word is what the receiver detects, set
// through the board and left alone by driver writes; the control registers beside them hold
// what the driver writes.
#include "simfixture.h"

namespace simtest {
namespace {

using HdmiInputBoardTest = SimBoardTest;

TEST_F(HdmiInputBoardTest, StatusWordsAreSetByTheReceiversNotTheDriver) {
    const int fd = OpenBoard();
    ASSERT_GE(fd, 0);
    struct Pair {
        unsigned input;
        uint32_t status, control;
    };
    const Pair pairs[] = {{0, 126, 127}, {1, 7445, 7446}, {2, 9493, 9494}, {3, 11283, 11284}, {4, 12307, 12308}};
    for (const Pair& p : pairs) {
        const uint32_t detected = 0x08001005u + p.input;
        ASSERT_TRUE(board_->SetHDMIInputStatus(p.input, detected)) << p.input;
        uint32_t value = 0;
        EXPECT_EQ(Write(fd, p.status, 0xFFFFFFFF), 0) << p.status;  // accepted, changes nothing
        EXPECT_EQ(Read(fd, p.status, value), 0);
        EXPECT_EQ(value, detected) << p.status;
        EXPECT_EQ(Read(fd, p.status, value, 0x08000000, 27), 0);
        EXPECT_EQ(value, 1u) << p.status;
        EXPECT_EQ(Write(fd, p.control, 0x80003010), 0);
        EXPECT_EQ(Read(fd, p.control, value), 0);
        EXPECT_EQ(value, 0x80003010u) << p.control;
    }
    EXPECT_FALSE(board_->SetHDMIInputStatus(5, 1));
    port().close(fd);
}

}  // namespace
}  // namespace simtest
