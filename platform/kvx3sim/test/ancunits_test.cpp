// The anc units from the test side and the control program: what an input carries, the
// inserter's bytes, the bit-29 switch and the refusals.
#include <fstream>
#include <vector>

#include "simfixture.h"

namespace simtest {
namespace {

// Exercises ancillary data from both sides of one simulated board: library calls and device
// register access in the test process, and the control program run as a separate command. Both
// work on the fixture's folder, so bytes or switches set by one side show up in what the other
// reads. The tests cover storing and clearing an input's packets, an extractor range that gets
// refused, an inserter reading card memory, and bit 29 of one inserter register.
constexpr uint32_t kExt0 = 4096, kIns0 = 4608;

class AncUnitsTest : public OpenBoardTest {
protected:
    std::string Tool(const std::string& args) {
        return Run(std::string(KVX3SIM_TOOL) + " -d " + folder_ + " " + args);
    }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder_ + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path reaches the tool.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return path;
    }
};

// One device-form packet: 0xFF, Y VANC on line 10, DID 0x61, SID 0x01, two bytes, checksum.
const std::vector<uint8_t> kPacket = {0xFF, 0xA0, 0x0A, 0x61, 0x01, 0x02, 0x11, 0x22, 0x97};

TEST_F(AncUnitsTest, InputsTakeEightInputsOfBoundedSize) {
    std::string error;
    // Inputs count from 0, so 8 is the first number out of range.
    EXPECT_FALSE(kvx3sim::SetInputAnc(folder_, 0, 8, kPacket, {}, &error));
    EXPECT_NE(error.find("input 0-7"), std::string::npos) << error;
    EXPECT_FALSE(kvx3sim::SetInputAnc(folder_, 0, 0, std::vector<uint8_t>(kvx3sim::kMaxInputAncBytes + 1), {}));
    ASSERT_TRUE(kvx3sim::SetInputAnc(folder_, 0, 3, kPacket, {}));
    std::vector<uint8_t> f1, f2;
    ASSERT_TRUE(kvx3sim::GetInputAnc(folder_, 0, 3, f1, f2));
    EXPECT_EQ(f1, kPacket);
    EXPECT_TRUE(f2.empty());
    // Two empty fields replace what was stored, so this also clears an input.
    ASSERT_TRUE(kvx3sim::SetInputAnc(folder_, 0, 3, {}, {}));
    ASSERT_TRUE(kvx3sim::GetInputAnc(folder_, 0, 3, f1, f2));
    EXPECT_TRUE(f1.empty());
}

TEST_F(AncUnitsTest, ToolSetsTheInputAndShowsRefusals) {
    EXPECT_EQ(Tool("anc 0 1 " + File("f1.bin", kPacket) + " " + File("f2.bin", kPacket)), "");
    EXPECT_EQ(Tool("anc 0 1"), "input 1: field 1 9 bytes, field 2 9 bytes\nrefused ranges: 0\n");
    // extractor 2 enabled with a range across the end of frame 0
    ASSERT_EQ(Write(fd_, kExt0 + 64 + 1, 0x800000 - 4), 0);
    // With frames of 0x800000 bytes, the range starts 4 bytes before frame 1 and ends 4 bytes into
    // it.
    ASSERT_EQ(Write(fd_, kExt0 + 64 + 2, 0x800000 + 4), 0);
    // Written last, so the range is already in place when the extractor is enabled.
    ASSERT_EQ(Write(fd_, kExt0 + 64, 0x1111), 0);  // all components, memory writes on
    EXPECT_EQ(Tool("step 0"), "");
    const std::string shown = Tool("anc 0 1");
    EXPECT_NE(shown.find("refused ranges: 1 (latest: extractor 2 field 1: range 0x7FFFFC-0x800004 is not inside "
                         "one frame of card memory)"),
              std::string::npos)
        << shown;
    EXPECT_EQ(Tool("anc 0 1 clear"), "");
    // Clearing empties the input's two fields, but the refusal count and its latest text stay.
    EXPECT_EQ(Tool("anc 0 1"), "input 1: field 1 0 bytes, field 2 0 bytes\nrefused ranges: 1 (latest: extractor 2 "
                               "field 1: range 0x7FFFFC-0x800004 is not inside one frame of card memory)\n");
}

TEST_F(AncUnitsTest, ToolShowsWhatAnEnabledInserterReads) {
    ASSERT_TRUE(board_->WriteMemory(0x1000, kPacket.data(), kPacket.size()));
    ASSERT_EQ(Write(fd_, kIns0 + 2, 0x1000), 0);
    ASSERT_EQ(Write(fd_, kIns0, uint32_t(kPacket.size())), 0);
    EXPECT_NE(Tool("anc 0 out 0 1").find("disabled"), std::string::npos);
    // Address and length alone leave the inserter disabled; writing 0 here enables it.
    ASSERT_EQ(Write(fd_, kIns0 + 1, 0), 0);
    EXPECT_EQ(Tool("anc 0 out 0 1"), "FF A0 0A 61 01 02 11 22 97\n");
}

TEST_F(AncUnitsTest, InserterBit29SticksUnlessSwitchedOff) {
    uint32_t value = 0;
    // Mask and shift confine the write to bit 29, so the value 1 stands for 1 << 29.
    ASSERT_EQ(Write(fd_, kIns0 + 1, 1, 1u << 29, 29), 0);
    ASSERT_EQ(Read(fd_, kIns0 + 1, value, 1u << 29, 29), 0);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(Tool("anc 0 timing drops"), "");
    // The write still succeeds after the switch; only the read back shows the bit did not stick.
    ASSERT_EQ(Write(fd_, kIns0 + 1, 1, 1u << 29, 29), 0);
    ASSERT_EQ(Read(fd_, kIns0 + 1, value, 1u << 29, 29), 0);
    EXPECT_EQ(value, 0u);
    // other inserter registers keep bit 29
    ASSERT_EQ(Write(fd_, kIns0 + 5, 1u << 29), 0);
    ASSERT_EQ(Read(fd_, kIns0 + 5, value), 0);
    EXPECT_EQ(value, 1u << 29);
}

}  // namespace
}  // namespace simtest
