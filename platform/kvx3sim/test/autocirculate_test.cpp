// Auto-circulate rings of the board, driven by raw command records and messages: the state
// machine, the advance per frame of the stepped clock, transfers into and out of card memory,
// the input time codes of capture frame stamps.
#include <numeric>
#include <vector>

#include "boardfiles.h"
#include "simfixture.h"

namespace simtest {
// A namespace of their own: the unity build joins these with the other board tests.
namespace ringtest {
namespace {

std::vector<uint8_t> Message(uint32_t type, uint32_t size, uint32_t trailerFromEnd) {
    std::vector<uint8_t> m(size);
    PutU32(m.data(), 0, 0x4B565833);
    PutU32(m.data(), 4, type);
    PutU32(m.data(), 16, size);
    PutU32(m.data(), 20, 8);
    PutU32(m.data(), size - trailerFromEnd, 0x04400000);
    PutU32(m.data(), size - trailerFromEnd + 4, 0x6B767833);
    return m;
}
constexpr uint32_t kStat = 0x73746174, kXfer = 0x78666572, kStmp = 0x73746D70;

void PutBuffer(std::vector<uint8_t>& m, size_t offset, const void* address, uint32_t bytes) {
    PutU64(m.data(), offset, reinterpret_cast<uintptr_t>(address));
    PutU32(m.data(), offset + 8, bytes);
}

enum State : uint32_t { kDisabled = 0, kInit = 1, kStarting = 2, kPaused = 3, kStopping = 4, kRunning = 5, kAtTime = 6 };

class RingTest : public OpenBoardTest {
protected:
    // Command record: command @0, crosspoint @4, values @8.., flag bytes @32.., pointers @40...
    int Command(uint32_t command, uint32_t crosspoint, std::vector<uint32_t> values = {},
                std::vector<uint8_t> flags = {}) {
        Record<72> r;
        PutU32(r.b, 0, command);
        PutU32(r.b, 4, crosspoint);
        for (size_t i = 0; i < values.size(); ++i)
            PutU32(r.b, 8 + 4 * i, values[i]);
        for (size_t i = 0; i < flags.size(); ++i)
            r.b[32 + i] = flags[i];
        return Request(fd_, kAutoCirculateControl, &r);
    }
    int Init(uint32_t crosspoint, uint32_t start, uint32_t end, uint32_t audioSystem = 8) {
        return Command(0, crosspoint, {start, end, audioSystem, 1});
    }
    kvx3sim::Board::AutoCirculateRing Ring(uint32_t crosspoint) { return board_->GetAutoCirculateRing(crosspoint); }

    // An output transfer of `video` into the ring; the message after the answer.
    int Transfer(uint32_t crosspoint, std::vector<uint8_t>& message, void* video, uint32_t bytes) {
        message = Message(kXfer, 600, 12);
        PutBuffer(message, 32, video, bytes);
        PutU32(message.data(), 584, crosspoint);
        return Request(fd_, kMessage, message.data());
    }
};

TEST_F(RingTest, OutputRingRunsThroughItsStatesFramePerFrameOfTheClock) {
    ASSERT_EQ(Init(0, 4, 7), 0);
    EXPECT_EQ(Init(0, 4, 7), EBUSY);  // armed already
    EXPECT_EQ(Ring(0).state, kInit);
    std::vector<uint8_t> frame(256, 0xA5), m;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Transfer(0, m, frame.data(), 256), 0) << i;
    EXPECT_EQ(U32At(m.data(), 188), 6u);  // third transfer filled frame 6
    EXPECT_EQ(Transfer(0, m, frame.data(), 256), EAGAIN);  // four frames, three queued: full
    ASSERT_EQ(Command(1, 0), 0);
    EXPECT_EQ(Ring(0).state, kStarting);
    board_->Step(2);  // 1080i: two fields a frame
    EXPECT_EQ(Ring(0).state, kRunning);
    board_->Step(1);  // field 1: nothing moves
    EXPECT_EQ(Ring(0).framesProcessed, 0u);
    board_->Step(1);
    EXPECT_EQ(Ring(0).activeFrame, 4);
    EXPECT_EQ(Ring(0).level, 2u);
    board_->Step(4);
    EXPECT_EQ(Ring(0).activeFrame, 6);
    EXPECT_EQ(Ring(0).framesProcessed, 3u);
    board_->Step(2);  // nothing left to play: the frame repeats
    EXPECT_EQ(Ring(0).framesDropped, 1u);

    ASSERT_EQ(Command(3, 0, {}, {0}), 0);  // pause
    EXPECT_EQ(Ring(0).state, kPaused);
    board_->Step(4);
    EXPECT_EQ(Ring(0).framesDropped, 1u);
    ASSERT_EQ(Command(3, 0, {}, {1, 1}), 0);  // resume, clearing the drops
    EXPECT_EQ(Ring(0).state, kRunning);
    EXPECT_EQ(Ring(0).framesDropped, 0u);

    ASSERT_EQ(Command(2, 0), 0);  // stop: off air at the next frame
    EXPECT_EQ(Ring(0).state, kStopping);
    board_->Step(2);
    EXPECT_EQ(Ring(0).state, kDisabled);
}

TEST_F(RingTest, CommandsRefusedOutOfTheirStates) {
    struct Row {
        uint32_t command;
        std::vector<uint32_t> values;
        std::vector<uint8_t> flags;
    };
    const Row disabled[] = {{1, {}, {}}, {10, {0, 1}, {}}, {3, {}, {0}}, {3, {}, {1}}, {6, {}, {}}, {7, {1}, {}}, {15, {5}, {}}};
    for (const Row& row : disabled)
        EXPECT_EQ(Command(row.command, 1, row.values, row.flags), EINVAL) << row.command;
    EXPECT_EQ(Command(2, 1), 0);  // stop and abort of a disabled ring are accepted
    EXPECT_EQ(Command(9, 1), 0);
    EXPECT_EQ(Command(8, 1), EINVAL);  // not a control command
    EXPECT_EQ(Command(1, 4), EINVAL);  // no ring on crosspoints 4, 5 and 18
    EXPECT_EQ(Command(1, 18), EINVAL);
    // Bad ranges: end before start, a single frame, past frame 511.
    EXPECT_EQ(Init(1, 9, 8), EINVAL);
    EXPECT_EQ(Init(1, 9, 9), EINVAL);
    EXPECT_EQ(Init(1, 510, 512), EINVAL);
    ASSERT_EQ(Init(1, 0, 3), 0);
    EXPECT_EQ(Command(15, 1, {4}), EINVAL);  // outside the ring
    EXPECT_EQ(Command(7, 2, {1}), EINVAL);   // input ring 2 not armed
}

TEST_F(RingTest, StartAtTimeSetActiveFlushAndPreroll) {
    ASSERT_EQ(Init(0, 10, 13), 0);
    const uint64_t later = uint64_t(kvx3sim::NowNs()) + 3600ull * 1000000000ull;
    ASSERT_EQ(Command(10, 0, {uint32_t(later >> 32), uint32_t(later)}), 0);
    board_->Step(6);
    EXPECT_EQ(Ring(0).state, kAtTime);  // an hour to go
    ASSERT_EQ(Command(9, 0), 0);        // abort ends it at once
    EXPECT_EQ(Ring(0).state, kDisabled);

    ASSERT_EQ(Init(0, 10, 13), 0);
    ASSERT_EQ(Command(10, 0, {0, 1}), 0);  // a time long past: runs at the next frame
    board_->Step(2);
    EXPECT_EQ(Ring(0).state, kRunning);
    ASSERT_EQ(Command(15, 0, {12}), 0);
    EXPECT_EQ(Ring(0).activeFrame, 12);
    std::vector<uint8_t> frame(64, 1), m;
    ASSERT_EQ(Transfer(0, m, frame.data(), 64), 0);
    EXPECT_EQ(U32At(m.data(), 188), 13u);  // the frame after the active one
    ASSERT_EQ(Transfer(0, m, frame.data(), 64), 0);
    EXPECT_EQ(U32At(m.data(), 188), 10u);  // wrapping round
    ASSERT_EQ(Command(7, 0, {1}), 0);      // preroll plays one queued frame at once
    EXPECT_EQ(Ring(0).activeFrame, 13);
    EXPECT_EQ(Ring(0).level, 1u);
    ASSERT_EQ(Command(6, 0, {}, {0}), 0);  // flush drops the rest
    EXPECT_EQ(Ring(0).level, 0u);
    ASSERT_EQ(Transfer(0, m, frame.data(), 64), 0);
    EXPECT_EQ(U32At(m.data(), 188), 10u);  // the flushed frame is filled again
}

TEST_F(RingTest, TransfersMoveVideoAncAndAudioBetweenHostAndTheRingFrame) {
    const uint64_t frameBytes = board_->FrameBytes();
    ASSERT_TRUE(board_->Poke(10392, 0x3000));  // field 1 region 8 KiB, field 2 region 4 KiB
    ASSERT_TRUE(board_->Poke(10393, 0x1000));
    ASSERT_EQ(Init(1, 20, 23, 0), 0);
    std::vector<uint8_t> video(4096), f1(0x4000, 0x11), f2(0x800, 0x22), audio(1024);
    std::iota(video.begin(), video.end(), 0);
    std::iota(audio.begin(), audio.end(), 7);
    std::vector<uint8_t> m = Message(kXfer, 600, 12);
    PutBuffer(m, 32, video.data(), 4096);
    PutBuffer(m, 56, audio.data(), 1024);
    PutBuffer(m, 80, f1.data(), uint32_t(f1.size()));
    PutBuffer(m, 104, f2.data(), uint32_t(f2.size()));
    PutU32(m.data(), 440, 0x100);  // video DMA offset
    PutU32(m.data(), 584, 1);
    ASSERT_EQ(Request(fd_, kMessage, m.data()), 0);
    EXPECT_EQ(U32At(m.data(), 188), 20u);
    EXPECT_EQ(U32At(m.data(), 408), 1024u);    // audio bytes
    EXPECT_EQ(U32At(m.data(), 416), 0x2000u);  // field 1 clipped at its region
    EXPECT_EQ(U32At(m.data(), 420), 0x800u);
    std::vector<uint8_t> back(4096);
    ASSERT_TRUE(board_->ReadMemory(20 * frameBytes + 0x100, back.data(), back.size()));
    EXPECT_EQ(back, video);
    uint8_t anc[2] = {};
    ASSERT_TRUE(board_->ReadMemory(21 * frameBytes - 0x3000, &anc[0], 1));
    ASSERT_TRUE(board_->ReadMemory(21 * frameBytes - 0x1000, &anc[1], 1));
    EXPECT_EQ(anc[0], 0x11);
    EXPECT_EQ(anc[1], 0x22);
    // Audio system 1 owns the top 8 MiB of card memory; playout audio at its start.
    std::vector<uint8_t> audioBack(1024);
    ASSERT_TRUE(board_->ReadMemory(0xF8000000ull - 0x800000, audioBack.data(), audioBack.size()));
    EXPECT_EQ(audioBack, audio);

    // A video range past the frame is refused and nothing is queued.
    PutU32(m.data(), 440, uint32_t(frameBytes) - 100);
    EXPECT_EQ(Request(fd_, kMessage, m.data()), EINVAL);
    EXPECT_EQ(Ring(1).level, 1u);
}

TEST_F(RingTest, InputRingCapturesEachFrameAndTransfersTheOldest) {
    const uint64_t frameBytes = board_->FrameBytes();
    ASSERT_EQ(Init(2, 30, 32), 0);
    std::vector<uint8_t> host(16), m;
    EXPECT_EQ(Transfer(2, m, host.data(), 16), EAGAIN);  // nothing captured yet
    ASSERT_EQ(Command(1, 2), 0);
    board_->Step(2);  // running
    board_->Step(2);  // captures frame 30
    const uint8_t picture[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(board_->WriteMemory(30 * frameBytes, picture, 16));
    board_->Step(6);  // frames 31 and 32 would overrun: one frame stays free
    EXPECT_EQ(Ring(2).level, 2u);
    EXPECT_EQ(Ring(2).framesDropped, 2u);
    ASSERT_EQ(Transfer(2, m, host.data(), 16), 0);
    EXPECT_EQ(U32At(m.data(), 188), 30u);
    EXPECT_EQ(std::vector<uint8_t>(host.begin(), host.end()), std::vector<uint8_t>(picture, picture + 16));

    auto status = Message(kStat, 120, 12);
    PutU32(status.data(), 32, 2);
    ASSERT_EQ(Request(fd_, kMessage, status.data()), 0);
    EXPECT_EQ(U32At(status.data(), 36), uint32_t(kRunning));
    EXPECT_EQ(U32At(status.data(), 40), 30u);
    EXPECT_EQ(U32At(status.data(), 44), 32u);
    EXPECT_EQ(U32At(status.data(), 48), 31u);  // active frame
    EXPECT_EQ(U32At(status.data(), 88), 2u);   // processed
    EXPECT_EQ(U32At(status.data(), 96), 1u);   // buffer level
    EXPECT_EQ(U32At(status.data(), 104), 8u);  // no audio system

    auto stamp = Message(kStmp, 200, 8);
    PutU64(stamp.data(), 32, 0);  // channel 1: its output ring is off, its input ring runs
    PutU32(stamp.data(), 40, 31);
    ASSERT_EQ(Request(fd_, kMessage, stamp.data()), 0);
    EXPECT_EQ(U32At(stamp.data(), 120), 31u);
    EXPECT_EQ(U32At(stamp.data(), 176), 31u);
}

// An ATC packet in the device's anc form, from SMPTE ST 12-2's layout: nibble i of the time
// code word in bits 4-7 of data byte i, DBB1 bit i in bit 3 of byte i.
std::vector<uint8_t> Atc(uint64_t word, uint8_t dbb1, bool raw = false, uint8_t dataBytes = 16) {
    std::vector<uint8_t> p = {0xFF, uint8_t(0xA0 | (raw ? 0x40 : 0)), 9, 0x60, 0x60, dataBytes};
    for (uint32_t i = 0; i < dataBytes; ++i)
        p.push_back(uint8_t(((word >> (4 * i)) & 0xF) << 4 | (i < 8 ? ((dbb1 >> i) & 1) << 3 : 0)));
    p.push_back(0);  // checksum, not looked at
    return p;
}
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(RingTest, InputFrameStampsCarryTheInputsTimecodes) {
    // Input 1: raw, short and user-defined ATC packets are no slot's; of two LTC packets the
    // first counts; its VITC1 comes in field 2. Input 4: its receiver registers hold a VITC2.
    const uint64_t ltc = 0x0112233445566778, second = 0x0102030405060708, vitc = 0x0011002200330044;
    const std::vector<uint8_t> field1 = Join({Atc(second, 0, true), Atc(second, 0, false, 15), Atc(second, 6),
                                              Atc(ltc, 0), Atc(second, 0)});
    ASSERT_TRUE(kvx3sim::SetInputAnc(folder_, 0, 0, field1, Atc(vitc, 1)));
    ASSERT_TRUE(board_->Poke(273, 0x00010002));
    ASSERT_TRUE(board_->Poke(274, 0x11111111));
    ASSERT_TRUE(board_->Poke(275, 0x22222222));
    ASSERT_EQ(Command(0, 2, {30, 35, 8, 1}, {0, 1}), 0);  // flag byte 2: RP188 with each frame
    ASSERT_EQ(Command(1, 2), 0);
    board_->Step(2 + 2 * 3);

    using Slots = std::vector<std::vector<uint32_t>>;
    Slots expected(27, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    expected[5] = {0, uint32_t(ltc), uint32_t(ltc >> 32)};
    expected[1] = {1, uint32_t(vitc), uint32_t(vitc >> 32)};
    expected[22] = {2, 0x11111111, 0x22222222};
    auto slots = [](const std::vector<uint8_t>& bytes, size_t count) {
        Slots out;
        for (size_t i = 0; i < count; ++i)
            out.push_back({U32At(bytes.data(), 12 * i), U32At(bytes.data(), 12 * i + 4), U32At(bytes.data(), 12 * i + 8)});
        return out;
    };
    // The transfer's frame stamp (buffer @296), whole and with room for ten slots only.
    std::vector<uint8_t> video(16), codes(27 * 12, 0);
    std::vector<uint8_t> m = Message(kXfer, 600, 12);
    PutBuffer(m, 32, video.data(), 16);
    PutBuffer(m, 296, codes.data(), uint32_t(codes.size()));
    PutU32(m.data(), 584, 2);
    ASSERT_EQ(Request(fd_, kMessage, m.data()), 0);
    EXPECT_EQ(slots(codes, 27), expected);
    std::vector<uint8_t> ten(12 * 10 + 8, 0xAB);
    PutBuffer(m, 296, ten.data(), 12 * 10 + 8);
    ASSERT_EQ(Request(fd_, kMessage, m.data()), 0);
    EXPECT_EQ(slots(ten, 10), Slots(expected.begin(), expected.begin() + 10));
    EXPECT_EQ(std::vector<uint8_t>(ten.end() - 8, ten.end()), std::vector<uint8_t>(8, 0xAB));

    // "stmp" of the channel (buffer @88) reads the same.
    std::fill(codes.begin(), codes.end(), 0);
    auto stamp = Message(kStmp, 200, 8);
    PutBuffer(stamp, 88, codes.data(), uint32_t(codes.size()));
    ASSERT_EQ(Request(fd_, kMessage, stamp.data()), 0);
    EXPECT_EQ(slots(codes, 27), expected);

    // A playout ring's transfer leaves the buffer alone; a capture ring without the RP188
    // option gives no time codes.
    ASSERT_EQ(Init(1, 40, 43), 0);
    std::fill(codes.begin(), codes.end(), 0);
    PutBuffer(m, 296, codes.data(), uint32_t(codes.size()));
    PutU32(m.data(), 584, 1);
    ASSERT_EQ(Request(fd_, kMessage, m.data()), 0);
    EXPECT_EQ(codes, std::vector<uint8_t>(27 * 12, 0));
    ASSERT_EQ(Init(3, 50, 53), 0);
    ASSERT_EQ(Command(1, 3), 0);
    board_->Step(2 + 2 * 2);
    PutU32(m.data(), 584, 3);
    ASSERT_EQ(Request(fd_, kMessage, m.data()), 0);
    EXPECT_EQ(codes, std::vector<uint8_t>(27 * 12, 0xFF));
}

TEST_F(RingTest, StopSwitchKeepsARunningRingRunningUntilAborted) {
    ASSERT_TRUE(board_->SetAutoCirculateStopIgnored(true));
    ASSERT_EQ(Init(6, 0, 1), 0);
    ASSERT_EQ(Command(1, 6), 0);
    board_->Step(2);
    ASSERT_EQ(Command(2, 6), 0);
    board_->Step(4);
    EXPECT_EQ(Ring(6).state, kRunning);
    ASSERT_EQ(Command(9, 6), 0);
    EXPECT_EQ(Ring(6).state, kDisabled);
}

TEST_F(RingTest, ControlProgramShowsARingAndSetsTheStopSwitch) {
    const std::string tool = std::string(KVX3SIM_TOOL) + " -d " + folder_ + " ";
    auto run = [&](const std::string& args) {
        std::string out;
        FILE* pipe = ::popen((tool + args + " 2>&1").c_str(), "r");
        char buf[512];
        size_t got;
        while (pipe && (got = fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, got);
        if (pipe)
            ::pclose(pipe);
        return out;
    };
    ASSERT_EQ(Init(7, 3, 5), 0);
    EXPECT_EQ(run("ring 0 7"), "state init frames 3-5 active 3 level 0 processed 0 dropped 0 audio 8\n");
    EXPECT_EQ(run("ringstop 0 ignored"), "");
    ASSERT_EQ(Command(1, 7), 0);
    board_->Step(2);
    ASSERT_EQ(Command(2, 7), 0);
    board_->Step(2);
    EXPECT_EQ(Ring(7).state, kRunning);
    EXPECT_NE(run("ringstop 0 sometimes").find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace ringtest
}  // namespace simtest
