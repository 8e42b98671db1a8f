// Driver messages built at their documented byte offsets: register lists, bank-selected
// registers, virtual data, bitstream requests, SDI statistics and the refused ones.
#include <vector>

#include "simfixture.h"

namespace simtest {
namespace {

// Packs four characters with the first in the top byte, so "KVX3" gives 0x4B565833. The uint8_t
// casts keep a negative char from spreading its sign into the other bytes. The string must have at
// least four characters.
uint32_t FourCC(const char* s) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Header: tag "KVX3" @0, type @4, size @16, pointer size @20; trailer (version, "kvx3").
std::vector<uint8_t> Message(const char* type, uint32_t size, uint32_t trailerFromEnd = 8) {
    // The vector starts as zeros, so a field that a test doesn't set goes out as 0. The trailer's
    // place is counted from the end: with the default 8 it fills the last two words, while 12 puts
    // it at byte 108 of a 120-byte message and leaves the last word 0. The size must leave room
    // for the 24-byte header and the trailer.
    std::vector<uint8_t> m(size);
    PutU32(m.data(), 0, 0x4B565833);
    PutU32(m.data(), 4, FourCC(type));
    PutU32(m.data(), 16, size);
    PutU32(m.data(), 20, 8);
    PutU32(m.data(), size - trailerFromEnd, 0x04400000);
    PutU32(m.data(), size - trailerFromEnd + 4, 0x6B767833);
    return m;
}

// An embedded host buffer: address @0, byte count @8.
void PutBuffer(std::vector<uint8_t>& m, size_t offset, const void* address, uint32_t bytes) {
    // Only the address goes into the message, so the buffer must stay alive, and must not be
    // reallocated, until the request has returned.
    PutU64(m.data(), offset, reinterpret_cast<uintptr_t>(address));
    PutU32(m.data(), offset + 8, bytes);
}

// Every message goes out under the one request code kMessage; the type in its header selects the
// action.
class MessageTest : public OpenBoardTest {
protected:
    // The board answers in place: after the call, the result fields are read from the same vector
    // that was sent.
    int Send(std::vector<uint8_t>& m) { return Request(fd_, kMessage, m.data()); }

    // A bitstream request with these flags; the message after the answer.
    int Bitstream(uint32_t flags, std::vector<uint8_t>& m, const std::vector<uint8_t>* bytes = nullptr) {
        // The message is built anew on each call, so the answer to an earlier request is lost.
        // Without bytes, the buffer's address and count stay 0.
        m = Message("btst", 264);
        if (bytes)
            PutBuffer(m, 32, bytes->data(), static_cast<uint32_t>(bytes->size()));
        PutU32(m.data(), 56, flags);
        return Send(m);
    }

};

// An unreadable register doesn't fail the list. 20000 is left out and the rest close up: the count
// at 64 is 4 of 5, and values[2] belongs to register 50, not to the third one requested.
TEST_F(MessageTest, RegisterListReadsTheGoodRegisters) {
    ASSERT_EQ(Write(fd_, 3, 33), 0);
    const std::vector<uint32_t> requested = {1, 3, 20000, 50, 54};
    std::vector<uint32_t> good(requested.size(), 0xEEEEEEEE), values(requested.size(), 0xEEEEEEEE);
    auto m = Message("regR", 128);
    PutU32(m.data(), 32, static_cast<uint32_t>(requested.size()));
    PutBuffer(m, 40, requested.data(), static_cast<uint32_t>(requested.size() * 4));
    PutBuffer(m, 72, good.data(), static_cast<uint32_t>(good.size() * 4));
    PutBuffer(m, 96, values.data(), static_cast<uint32_t>(values.size() * 4));
    ASSERT_EQ(Send(m), 0);
    EXPECT_EQ(U32At(m.data(), 64), 4u);
    EXPECT_EQ(std::vector<uint32_t>(good.begin(), good.begin() + 4),
              (std::vector<uint32_t>{1, 3, 50, 54}));
    EXPECT_EQ(std::vector<uint32_t>(values.begin(), values.begin() + 4),
              (std::vector<uint32_t>{0x00200000, 33, 0x10922400, 0x34333231}));
    // One message request, no single register reads.
    EXPECT_EQ(board_->RequestCount(255), 1u);
    EXPECT_EQ(board_->RequestCount(49), 0u);
}

TEST_F(MessageTest, RegisterWritesInOrderWithFailureIndexes) {
    // Each row is register, value, mask, shift. Row 1 names a register that is refused and row 3 a
    // shift of 32, which is outside a 32-bit word. Their row indexes come back as 16-bit numbers,
    // and the rows after a bad one are still written. The order shows in register 300: with row 2
    // before row 0 it would end as 1 instead of 0xD.
    const uint32_t infos[] = {300, 1, 0xFFFFFFFF, 0,  20000, 5, 0xFFFFFFFF, 0,
                              300, 3, 0x0000000C, 2,  301,   9, 0xFFFFFFFF, 32};
    std::vector<uint16_t> bad(4, 0xEEEE);
    auto m = Message("regW", 104);
    PutU32(m.data(), 32, 4);
    PutBuffer(m, 40, infos, sizeof infos);
    PutBuffer(m, 72, bad.data(), 8);
    ASSERT_EQ(Send(m), 0);
    EXPECT_EQ(U32At(m.data(), 64), 2u);
    EXPECT_EQ(bad[0], 1);
    EXPECT_EQ(bad[1], 3);
    uint32_t value = 0;
    ASSERT_EQ(Read(fd_, 300, value), 0);
    EXPECT_EQ(value, 0xDu);  // 1, then 3 into bits 2-3
}

TEST_F(MessageTest, BufferTooSmallOrBadFramingIsRefused) {
    // Two registers are asked for but each output buffer holds one value, so the whole request is
    // refused instead of being cut short.
    const uint32_t numbers[] = {1, 2};
    uint32_t out[1];
    auto small = Message("regR", 128);
    PutU32(small.data(), 32, 2);
    PutBuffer(small, 40, numbers, 8);
    PutBuffer(small, 72, out, 4);
    PutBuffer(small, 96, out, 4);
    EXPECT_EQ(Send(small), EINVAL);

    struct Case {
        const char* what;
        std::vector<uint8_t> message;
    } cases[] = {
        {"size", Message("regR", 128)},      {"tag", Message("regR", 128)},
        {"trailer", Message("regR", 128)},   {"type", Message("what", 128)},
        {"stat trailer", Message("stat", 120, 8)},
    };
    // Each message is spoiled in one place: a size field of 120 in 128 bytes, a tag one off in its
    // last character, and a zero in the second trailer word at 128 - 8 + 4 = 124. The last case
    // needs no edit, because a "stat" message has its trailer 12 bytes from the end, not 8.
    PutU32(cases[0].message.data(), 16, 120);
    PutU32(cases[1].message.data(), 0, 0x4B565834);
    PutU32(cases[2].message.data(), 124, 0);
    for (Case& c : cases)
        EXPECT_EQ(Send(c.message), EINVAL) << c.what;
    // A null message pointer is told apart from bad framing by its error code.
    EXPECT_EQ(Request(fd_, kMessage, nullptr), EFAULT);
}

TEST_F(MessageTest, BankSelectedRegistersAreKeptPerBank) {
    uint32_t bank[4] = {268, 1, 0xFFFFFFFF, 0};
    uint32_t target[4] = {2000, 0xAB, 0xFFFFFFFF, 0};
    // The lambda captures by reference and the message carries the addresses of both records, so
    // changes to them between calls take effect. A read puts its result into target[1].
    auto send = [&](bool write) {
        auto m = Message("bnkS", 96);
        PutU32(m.data(), 32, write ? 1 : 0);
        PutBuffer(m, 40, bank, 16);
        PutBuffer(m, 64, target, 16);
        return Send(m);
    };
    ASSERT_EQ(send(true), 0);
    bank[1] = 2;
    target[1] = 0xCD;
    ASSERT_EQ(send(true), 0);
    uint32_t selected = 0;
    ASSERT_EQ(Read(fd_, 268, selected), 0);
    EXPECT_EQ(selected, 2u);  // the bank-select register is written as well
    bank[1] = 1;
    // Cleared so that the 0xA expected below can only come from the read: (0xAB & 0xF0) >> 4.
    target[1] = 0;
    target[2] = 0xF0;
    target[3] = 4;
    ASSERT_EQ(send(false), 0);
    EXPECT_EQ(target[1], 0xAu);  // bank 1's 0xAB, bits 4-7
    // target[1] still holds 0xA from the read before, so the 0 checked below was written by this
    // one.
    bank[1] = 3;
    target[2] = 0xFFFFFFFF;
    target[3] = 0;
    ASSERT_EQ(send(false), 0);
    EXPECT_EQ(target[1], 0u);  // a bank never written reads 0
}

TEST_F(MessageTest, VirtualDataIsKeptByTag) {
    const std::vector<uint8_t> blob = {1, 2, 3, 4, 5, 6, 7};
    auto write = Message("vdat", 72);
    PutU32(write.data(), 32, 0x1234);
    // The word at 36 makes the message a write; the read below leaves it 0.
    PutU32(write.data(), 36, 1);
    PutBuffer(write, 40, blob.data(), static_cast<uint32_t>(blob.size()));
    ASSERT_EQ(Send(write), 0);
    // A buffer shorter than the stored data is no error: it receives the first 4 of the 7 bytes.
    std::vector<uint8_t> back(4);
    auto read = Message("vdat", 72);
    PutU32(read.data(), 32, 0x1234);
    PutBuffer(read, 40, back.data(), 4);
    ASSERT_EQ(Send(read), 0);
    EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3, 4}));
    PutU32(read.data(), 32, 0x9999);
    EXPECT_EQ(Send(read), ENOENT);
}

// Flag 1 writes bytes, 32 asks for the status words from offset 64 on, 64 suspends and 128
// resumes. Byte and write counts add up over requests: two writes of 1000 bytes give 2000 and 2.
TEST_F(MessageTest, BitstreamWriteStatusAndSuspend) {
    const std::vector<uint8_t> bits(1000, 0x5A);
    std::vector<uint8_t> m;
    ASSERT_EQ(Bitstream(1 | 2, m, &bits), 0);
    ASSERT_EQ(Bitstream(1, m, &bits), 0);
    ASSERT_EQ(Bitstream(8, m), 0);
    ASSERT_EQ(Bitstream(32, m), 0);
    EXPECT_EQ(U32At(m.data(), 64 + 4), 2000u);  // bytes stored
    EXPECT_EQ(U32At(m.data(), 64 + 8), 2u);     // writes
    EXPECT_EQ(U32At(m.data(), 64 + 12), 0u);    // not a dynamic design
    EXPECT_EQ(U32At(m.data(), 64 + 20), 1u);    // resets
    // Refused requests leave the counts alone: the board still reports 2 loads at the end of the
    // test.
    EXPECT_EQ(Bitstream(1, m), EINVAL);         // a write without bytes
    EXPECT_EQ(Bitstream(0, m), EINVAL);
    EXPECT_EQ(Bitstream(256, m), EINVAL);

    // Suspended: register and DMA requests are refused until resume.
    ASSERT_EQ(Bitstream(64, m), 0);
    uint32_t value = 0;
    EXPECT_EQ(Read(fd_, 50, value), EBUSY);
    EXPECT_EQ(Write(fd_, 300, 1), EBUSY);
    const uint32_t word = 1;
    auto dma = Dma(0, &word, 0, 0, 4);
    EXPECT_EQ(Request(fd_, kDmaWriteFrame, &dma), EBUSY);
    // Bitstream requests are still answered while the board is suspended; otherwise the resume
    // below could not get through. The word at 64 + 16 reads 1 in this state.
    ASSERT_EQ(Bitstream(32, m), 0);
    EXPECT_EQ(U32At(m.data(), 64 + 16), 1u);
    ASSERT_EQ(Bitstream(128, m), 0);
    EXPECT_EQ(Read(fd_, 50, value), 0);
    EXPECT_EQ(board_->Bitstream().loads, 2u);
}

TEST_F(MessageTest, SdiStatisticsComeFromTheInputs) {
    kvx3sim::InputSignal signal{};
    signal.present = 1;
    signal.locked = 1;
    signal.vpidA = 0x81060000;
    ASSERT_TRUE(board_->SetInput(2, signal));
    // Eight records of 32 bytes, one for each input. The 0xEE fill proves that the checked fields
    // are written for inputs without a signal too, and not just skipped.
    std::vector<uint8_t> records(256, 0xEE);
    auto m = Message("sdiS", 64);
    PutBuffer(m, 32, records.data(), 256);
    ASSERT_EQ(Send(m), 0);
    for (int i = 0; i < 8; ++i) {
        const uint8_t* r = records.data() + 32 * i;
        EXPECT_EQ(r[24], i == 2 ? 1 : 0) << i;  // frame TRS
        EXPECT_EQ(r[25], i == 2 ? 1 : 0) << i;  // locked
        EXPECT_EQ(r[26], i == 2 ? 1 : 0) << i;  // VPID on link A
        EXPECT_EQ(r[27], 0) << i;
        EXPECT_EQ(U32At(r, 0), 0u) << i;        // no CRC errors
    }
}

TEST_F(MessageTest, AutoCirculateMessagesAndRequests) {
    auto status = Message("stat", 120, 12);
    // The word at 32 names the crosspoint and is kept. The one at 36 is the state: the 7 put there
    // must be overwritten with 0, for a disabled ring.
    PutU32(status.data(), 32, 5);
    PutU32(status.data(), 36, 7);
    ASSERT_EQ(Send(status), 0);
    EXPECT_EQ(U32At(status.data(), 36), 0u);
    EXPECT_EQ(U32At(status.data(), 32), 5u);
    // No ring is set up: nothing to transfer and no frame to stamp.
    auto transfer = Message("xfer", 600, 12);
    EXPECT_EQ(Send(transfer), EINVAL);
    auto stamp = Message("stmp", 200);
    EXPECT_EQ(Send(stamp), EINVAL);

    // The older requests carry no header or trailer, so the same two fields are at offsets 0 and
    // 4.
    Record<80> legacyStatus;
    PutU32(legacyStatus.b, 0, 9);
    PutU32(legacyStatus.b, 4, 5);
    ASSERT_EQ(Request(fd_, kAutoCirculateStatus, &legacyStatus), 0);
    EXPECT_EQ(U32At(legacyStatus.b, 0), 9u);
    EXPECT_EQ(U32At(legacyStatus.b, 4), 0u);
    Record<168> frameStamp;
    std::memset(frameStamp.b, 0x77, sizeof frameStamp.b);
    EXPECT_EQ(Request(fd_, kAutoCirculateFrameStamp, &frameStamp), EINVAL);  // crosspoint 0x77777777
    // With a valid crosspoint the error is the same but the reason differs: now the ring's state
    // refuses the request.
    PutU32(frameStamp.b, 0, 0);
    EXPECT_EQ(Request(fd_, kAutoCirculateFrameStamp, &frameStamp), EINVAL);  // ring 0 disabled
    Record<72> control;  // init of ring 0 with frames 0-0
    EXPECT_EQ(Request(fd_, kAutoCirculateControl, &control), EINVAL);
    PutU32(control.b, 0, 2);  // stopping a disabled ring is accepted
    EXPECT_EQ(Request(fd_, kAutoCirculateControl, &control), 0);
    // These request codes are recognised but not supported, so the error is EOPNOTSUPP and not the
    // ENOTTY of an unknown code.
    Record<896> acTransfer;
    EXPECT_EQ(Request(fd_, kAutoCirculateTransfer, &acTransfer), EOPNOTSUPP);
    uint64_t hevc[4] = {};
    EXPECT_EQ(Request(fd_, kHevcMessage, hevc), EOPNOTSUPP);
    EXPECT_EQ(Request(fd_, kSetupBoard, nullptr), 0);
    InterruptRecord debug;
    PutU32(debug.b, 0, 3);
    debug.b[4] = 1;
    ASSERT_EQ(Request(fd_, kDebugMessages, &debug), 0);
    EXPECT_EQ(U32At(debug.b, 8), 1u);
}

}  // namespace
}  // namespace simtest
