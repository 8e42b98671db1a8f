// Whole-register readers on the simulated board, older-name forwarders against a card whose
// current operations record their calls, and the value-set printers.
#include "driver_fixture.h"
#include "kvx3card.h"
#include "kvx3valuesetprinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

using drivertest::SimBoardFixture;

namespace {

class CardConveniencesTest : public SimBoardFixture
{
};

TEST_F(CardConveniencesTest, WholeRegisterReadersReadTheirRegister)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.IsOpen());
    // Pairs a reader, held as a member-function pointer, with the number of the register it has to
    // read, so one loop can run the same checks on each.
    struct Row
    {
        bool (CKVX3Card::*reader)(uint32_t*);
        uint32_t reg;
    };
    const Row rows[] = {
        {&CKVX3Card::ReadGlobalControl, 0},
        {&CKVX3Card::ReadStatusRegister, 21},
        {&CKVX3Card::ReadStatus2Register, 265},
        {&CKVX3Card::ReadInputStatusRegister, 22},
        {&CKVX3Card::ReadInputStatus2Register, 288},
        {&CKVX3Card::ReadInput56StatusRegister, 458},
        {&CKVX3Card::ReadInput78StatusRegister, 459},
        {&CKVX3Card::Read3GInputStatusRegister, 232},
        {&CKVX3Card::Read3GInputStatus2Register, 287},
        {&CKVX3Card::Read3GInput5678StatusRegister, 457},
    };
    for (const Row& r : rows)
    {
        // The register number sits in the low bits, so a reader that goes to another register
        // returns a different marker: 21 gives 0x5A000015, 265 gives 0x5A000109.
        const uint32_t marker = 0x5A000000u | r.reg;
        ASSERT_TRUE(mBoard->Poke(r.reg, marker));
        uint32_t value = 0;
        EXPECT_TRUE((card.*r.reader)(&value)) << r.reg;
        EXPECT_EQ(value, marker) << r.reg;
        // A null destination has to be refused with false, even though the register itself has
        // just been read successfully.
        EXPECT_FALSE((card.*r.reader)(nullptr)) << r.reg;
    }
    // The opposite direction: written through the card, then checked with a raw look at register
    // 0, so the card's own reader cannot hide a mistake.
    ASSERT_TRUE(card.WriteGlobalControl(0x00C0FFEE));
    uint32_t raw = 0;
    ASSERT_TRUE(mBoard->Peek(0, raw));
    EXPECT_EQ(raw, 0x00C0FFEEu);

    // A default-constructed card is attached to no board, so a reader has to report failure even
    // with a valid destination.
    CKVX3Card closed;
    uint32_t value = 0;
    EXPECT_FALSE(closed.ReadStatusRegister(&value));
}

// A card whose current operations record what they were asked.
class RecordingCard : public CKVX3Card
{
public:
    // One text per recorded call, in call order, with the arguments as the override received them.
    std::vector<std::string> calls;
    // Result returned by each override; setting it to false plays a card whose operations fail.
    bool answer = true;
    // Value that both running queries hand back, independent of any start or stop call recorded
    // before.
    bool running = true;

    // Logs only the size of the channel set, not its members; the "set" prefix tells this overload
    // from the single-channel one, as in "SetVANCMode(set2,0)".
    bool SetVANCMode(const KVX3ChannelSet& channels, KVX3VANCMode mode) override
    {
        return note("SetVANCMode(set" + std::to_string(channels.size()) + "," + std::to_string(mode) + ")");
    }
    bool SetVANCMode(KVX3VANCMode mode, KVX3Channel channel) override
    {
        return note("SetVANCMode(" + std::to_string(mode) + "," + std::to_string(channel) + ")");
    }
    // std::to_string has no bool overload, so the flag is promoted to int and appears as 1 or 0 in
    // the text.
    bool StartAudioOutput(KVX3AudioSystem s, bool wait) override
    {
        return note("StartAudioOutput(" + std::to_string(s) + "," + std::to_string(wait) + ")");
    }
    bool StopAudioOutput(KVX3AudioSystem s) override { return note("StopAudioOutput(" + std::to_string(s) + ")"); }
    // The result is written before the answer is given, so a query that fails still changes the
    // caller's variable. The forwarder tests rely on this.
    bool IsAudioOutputRunning(KVX3AudioSystem s, bool& r) override
    {
        r = running;
        return note("IsAudioOutputRunning(" + std::to_string(s) + ")");
    }
    bool StartAudioInput(KVX3AudioSystem s, bool wait) override
    {
        return note("StartAudioInput(" + std::to_string(s) + "," + std::to_string(wait) + ")");
    }
    bool StopAudioInput(KVX3AudioSystem s) override { return note("StopAudioInput(" + std::to_string(s) + ")"); }
    bool IsAudioInputRunning(KVX3AudioSystem s, bool& r) override
    {
        r = running;
        return note("IsAudioInputRunning(" + std::to_string(s) + ")");
    }
    bool ReadAudioLastOut(uint32_t& v, KVX3AudioSystem s) override
    {
        // Differs from the 222 of the input side, so a forwarder that asks the wrong direction is
        // noticed by value as well as by name.
        v = 111;
        return note("ReadAudioLastOut(" + std::to_string(s) + ")");
    }
    bool ReadAudioLastIn(uint32_t& v, KVX3AudioSystem s) override
    {
        v = 222;
        return note("ReadAudioLastIn(" + std::to_string(s) + ")");
    }
    bool SetRegisterWriteMode(KVX3RegisterWriteMode m, KVX3Channel c) override
    {
        return note("SetRegisterWriteMode(" + std::to_string(m) + "," + std::to_string(c) + ")");
    }
    bool GetRegisterWriteMode(KVX3RegisterWriteMode& m, KVX3Channel c) override
    {
        m = KVX3RegisterWriteMode(1);
        return note("GetRegisterWriteMode(" + std::to_string(c) + ")");
    }
    bool SetLTCInputEnable(bool e) override { return note("SetLTCInputEnable(" + std::to_string(e) + ")"); }
    bool GetLTCInputEnable(bool& e) override
    {
        e = true;
        return note("GetLTCInputEnable");
    }
    bool SetAudioOutputMonitorSource(KVX3AudioChannelPair p, KVX3AudioSystem s) override
    {
        return note("SetAudioOutputMonitorSource(" + std::to_string(p) + "," + std::to_string(s) + ")");
    }
    bool GetAudioOutputMonitorSource(KVX3AudioChannelPair& p, KVX3AudioSystem& s) override
    {
        // Pair and system both differ from what the callers start with, so a forwarder that drops
        // either output is caught.
        p = KVX3_AudioChannel5_6;
        s = KVX3AudioSystem(3);
        return note("GetAudioOutputMonitorSource");
    }
    bool DMABufferLock(const KVX3Buffer& b, bool map, bool rdma) override
    {
        // Logs byte count, map, rdma and whether the buffer owns its memory. A forwarder that
        // wraps the caller's 16 bytes without copying them gives "DMABufferLock(16,1,0,0)".
        return note("DMABufferLock(" + std::to_string(b.GetByteCount()) + "," + std::to_string(map) +
                    "," + std::to_string(rdma) + "," + std::to_string(b.IsAllocatedBySDK()) + ")");
    }
    bool DMABufferUnlock(const KVX3Buffer& b) override
    {
        return note("DMABufferUnlock(" + std::to_string(b.GetByteCount()) + ")");
    }

private:
    // Common end of the overrides: the call is recorded even when the answer is a failure.
    bool note(const std::string& call)
    {
        calls.push_back(call);
        return answer;
    }
};

TEST(CardForwarders, OneRowPerForwarder)
{
    uint32_t words[4] = {};
    struct Row
    {
        const char* name;
        // Takes the base class by reference because the overrides in RecordingCard hide base
        // overloads of the same name; through CKVX3Card the older forms stay visible, while
        // virtual dispatch still reaches the recorder.
        std::function<bool(CKVX3Card&)> call;
        std::string expected;
    };
    // Enumerators print as their numbers and channels count from zero, so KVX3_CHANNEL4 is
    // expected as 3. The first row also shows that the taller flag has no effect while VANC is
    // off: (false, true) gives mode 0.
    const Row rows[] = {
        {"vanc off", [](CKVX3Card& c) { return c.SetEnableVANCData({KVX3_CHANNEL1, KVX3_CHANNEL2}, false, true); },
         "SetVANCMode(set2,0)"},
        {"vanc tall", [](CKVX3Card& c) { return c.SetEnableVANCData({KVX3_CHANNEL1}, true, false); },
         "SetVANCMode(set1,1)"},
        {"vanc taller", [](CKVX3Card& c) { return c.SetEnableVANCData({KVX3_CHANNEL1}, true, true); },
         "SetVANCMode(set1,2)"},
        {"vanc mode", [](CKVX3Card& c) { return c.SetVANCMode(KVX3_VANCMODE_TALL, KVX3_STANDARD_720, KVX3_FG_1920x1080, KVX3_CHANNEL3); },
         "SetVANCMode(1,2)"},
        {"out reset", [](CKVX3Card& c) { return c.SetAudioOutputReset(KVX3AudioSystem(1), true); }, "StopAudioOutput(1)"},
        {"out run", [](CKVX3Card& c) { return c.SetAudioOutputReset(KVX3AudioSystem(1), false); }, "StartAudioOutput(1,0)"},
        {"in reset", [](CKVX3Card& c) { return c.SetAudioInputReset(KVX3AudioSystem(2), true); }, "StopAudioInput(2)"},
        {"in run", [](CKVX3Card& c) { return c.SetAudioInputReset(KVX3AudioSystem(2), false); }, "StartAudioInput(2,0)"},
        {"last out", [](CKVX3Card& c) { uint32_t v = 0; return c.ReadAudioLastOut(v, KVX3_CHANNEL4) && v == 111; }, "ReadAudioLastOut(3)"},
        {"last in", [](CKVX3Card& c) { uint32_t v = 0; return c.ReadAudioLastIn(v, KVX3_CHANNEL2) && v == 222; }, "ReadAudioLastIn(1)"},
        {"write mode", [](CKVX3Card& c) { return c.SetRegisterWritemode(KVX3RegisterWriteMode(2), KVX3_CHANNEL2); }, "SetRegisterWriteMode(2,1)"},
        {"get write mode", [](CKVX3Card& c) { KVX3RegisterWriteMode m{}; return c.GetRegisterWritemode(m, KVX3_CHANNEL1) && m == 1; }, "GetRegisterWriteMode(0)"},
        {"ltc", [](CKVX3Card& c) { return c.SetLTCOnReference(true); }, "SetLTCInputEnable(1)"},
        {"get ltc", [](CKVX3Card& c) { bool e = false; return c.GetLTCOnReference(e) && e; }, "GetLTCInputEnable"},
        {"monitor", [](CKVX3Card& c) { return c.SetAudioOutputMonitorSource(KVX3_AudioChannel3_4, KVX3_CHANNEL2); }, "SetAudioOutputMonitorSource(1,1)"},
        {"get monitor", [](CKVX3Card& c) { KVX3AudioChannelPair p{}; KVX3Channel ch = KVX3_CHANNEL1; return c.GetAudioOutputMonitorSource(p, ch) && p == KVX3_AudioChannel5_6 && ch == 3; }, "GetAudioOutputMonitorSource"},
        {"lock", [&](CKVX3Card& c) { return c.DMABufferLock(words, 16, true, false); }, "DMABufferLock(16,1,0,0)"},
        {"unlock", [&](CKVX3Card& c) { return c.DMABufferUnlock(words, 16); }, "DMABufferUnlock(16)"},
    };
    for (const Row& r : rows)
    {
        RecordingCard card;
        EXPECT_TRUE(r.call(card)) << r.name;
        // Comparing the whole vector demands exactly one call: a missing, repeated or additional
        // operation fails the row just as a wrong argument does.
        EXPECT_EQ(card.calls, std::vector<std::string>{r.expected}) << r.name;
        // The second run checks that a failure of the current operation comes back through the
        // older name and is not turned into success.
        card.answer = false;
        card.calls.clear();
        EXPECT_FALSE(r.call(card)) << r.name;
    }
}

TEST(CardForwarders, ResetsInvertRunningAndLastOutWritesFail)
{
    RecordingCard card;
    // The base reference is needed for the channel form of GetAudioOutputMonitorSource, which the
    // audio-system override in RecordingCard would otherwise hide.
    CKVX3Card& c = card;
    bool reset = true;
    ASSERT_TRUE(c.GetAudioOutputReset(KVX3AudioSystem(0), reset));
    // Reset is the inverse of running: the recorder starts with running true, so the output is not
    // in reset.
    EXPECT_FALSE(reset);
    card.running = false;
    ASSERT_TRUE(c.GetAudioInputReset(KVX3AudioSystem(0), reset));
    EXPECT_TRUE(reset);
    // A failed query leaves what it wrote and reports false.
    card.answer = false;
    card.running = true;
    EXPECT_FALSE(c.GetAudioOutputReset(KVX3AudioSystem(0), reset));
    // With running true, a successful query would have ended in false, as in the first check; true
    // shows that the inversion is not applied after a failure.
    EXPECT_TRUE(reset);
    // On failure the channel is unchanged.
    KVX3AudioChannelPair pair{};
    KVX3Channel channel = KVX3_CHANNEL2;
    // The recorder still writes system 3 here, so the forwarder has to hold the system in a
    // variable of its own and convert it to a channel only on success.
    EXPECT_FALSE(c.GetAudioOutputMonitorSource(pair, channel));
    EXPECT_EQ(channel, KVX3_CHANNEL2);

    // Drops the queries recorded so far, so that the empty check at the end speaks for the two
    // writes alone: they fail without reaching any recorded operation.
    card.calls.clear();
    uint32_t v = 5;
    EXPECT_FALSE(c.WriteAudioLastOut(v, KVX3_CHANNEL1));
    EXPECT_FALSE(c.WriteAudioLastOut(5u, KVX3AudioSystem(0)));
    EXPECT_TRUE(card.calls.empty());
}

TEST(ValueSetPrinters, Forms)
{
    std::ostringstream out;
    // Bytes print as 0x and two uppercase hex digits, joined by a comma and a space. The 255 after
    // them has to stay decimal, so the printer must restore the stream's base; an empty byte set
    // prints nothing.
    out << std::set<uint8_t>{1, 171} << " " << 255 << " " << std::set<uint8_t>{};
    EXPECT_EQ(out.str(), "0x01, 0xAB 255 ");
    std::ostringstream hex;
    hex << std::set<uint8_t>{10};
    // Checks that the fill character is restored too: a zero left over from the byte printer would
    // give 007 here instead of two spaces and a 7.
    hex << std::setw(3) << 7;
    EXPECT_EQ(hex.str(), "0x0A  7");

    std::ostringstream pairs;
    // Unlike the byte set, an empty set of channel pairs prints a placeholder text.
    pairs << std::set<KVX3AudioChannelPair>{};
    EXPECT_EQ(pairs.str(), "(none)");
    std::ostringstream named;
    named << std::set<KVX3AudioChannelPair>{KVX3_AudioChannel1_2, KVX3_AudioChannel3_4};
    EXPECT_EQ(named.str(), KVX3AudioChannelPairToString(KVX3_AudioChannel1_2, true) + ", " +
                               KVX3AudioChannelPairToString(KVX3_AudioChannel3_4, true));
    std::ostringstream quads;
    // The empty quad set adds neither text nor separator, so the output is that of the single
    // octet alone.
    quads << std::set<KVX3Audio4ChannelSelect>{} << std::set<KVX3Audio8ChannelSelect>{KVX3_AudioChannel9_16};
    EXPECT_EQ(quads.str(), KVX3AudioChannelOctetToString(KVX3_AudioChannel9_16, true));

    std::ostringstream doubles;
    // Elements follow the precision set on the stream, and each ends with a newline, the last one
    // included.
    doubles << std::fixed << std::setprecision(1) << std::vector<double>{1.5, 2.0};
    EXPECT_EQ(doubles.str(), "1.5\n2.0\n");
}

} // namespace
