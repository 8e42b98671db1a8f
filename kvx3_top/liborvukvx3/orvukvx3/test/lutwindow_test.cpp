// LUT tables through the register windows on the simulated board: 10-bit and 12-bit words,
// round trips, the request order, banks of a download, and the messages of bad input.
#include <gtest/gtest.h>

#include "lutfixture.h"
#include "kvx3card.h"
#include "kvx3csclut.h"

namespace lutwindowtest {

// Tables are pushed through the card's register windows and checked twice: as raw words in the
// simulated board's request log, and as tables read back. Board 1, made by engineBoard, has the
// 10-bit window, where a word packs two entries at bits 6 and 22. Board 0 has the 12-bit window at
// 0x3800, which shows one colour at a time, so a plane select in register 376 must come before its
// words. The later tests cover downloads, which also choose a LUT and bank, and the errors and
// warnings for bad sizes, zero tables and failed accesses.
constexpr uint32_t kReqWriteRegister = 48;
constexpr uint32_t kEngineModel = 0x10922401;  // no LUTs, no 12-bit window

using Table = std::vector<uint16_t>;

// The remainder keeps entries within 0 to limit: with step 3, offset 1 and limit 1023, entry 400
// is 1201 % 1024 = 177. Different steps and offsets per colour make swapped tables show up.
Table ramp(size_t n, uint32_t step, uint32_t offset, uint16_t limit)
{
    Table t(n);
    for (size_t i = 0; i < n; ++i)
        t[i] = uint16_t((i * step + offset) % (uint32_t(limit) + 1));
    return t;
}

// Adds a second board without LUTs and a decoded view of the register writes to the LUT card
// fixture.
class LutWindowTest : public drivertest::LutCardTest
{
protected:
    // A board of the engine model as board 1, with the 10-bit window only.
    std::unique_ptr<kvx3sim::Board> engineBoard()
    {
        addBoard(1, kEngineModel);
        // The tests call this before they construct CKVX3Card(1), because the board has to exist
        // when the card is opened. The returned object gives access to the log and failure
        // controls of that same board.
        return kvx3sim::Board::Open(mFolder, 1);
    }

    // Register writes since the counters were reset: how many, and the last ones the board's
    // request log holds, each with its place in the whole sequence.
    struct Write
    {
        // Place in the whole sequence, counted from 0 at the last counter reset, even if the log
        // has dropped earlier requests.
        size_t index;
        uint32_t reg, value;
    };
    // Picks the write requests out of the log and shifts each value into its register position.
    // The mask is left out, so a value shows the field written and not the whole register.
    static std::vector<Write> writes(kvx3sim::Board& board)
    {
        std::vector<Write> out;
        for (const kvx3sim::LogEntry& e : board.Log())
            if ((e.code & 0xFF) == kReqWriteRegister)
                out.push_back({0, drivertest::u32At(e.record, 0),
                               drivertest::u32At(e.record, 4) << drivertest::u32At(e.record, 12)});
        // The log can hold just the tail, so positions are counted back from the total: with 6147
        // writes counted and 100 kept, the first kept one is number 6047. This needs the counters
        // to be reset before the transfer.
        const size_t total = board.RequestCount(kReqWriteRegister);
        for (size_t i = 0; i < out.size(); ++i)
            out[i].index = total - out.size() + i;
        return out;
    }
    // Uses the board's counter and not the log's length, so it stays right for transfers longer
    // than the log.
    static size_t writeCount(kvx3sim::Board& board) { return board.RequestCount(kReqWriteRegister); }
};

TEST_F(LutWindowTest, TenBitWindowWordsAndRoundTrip)
{
    auto board = engineBoard();
    CKVX3Card card(1);
    Table red = ramp(1024, 3, 1, 1023), green = ramp(1024, 5, 2, 1023), blue = ramp(1024, 7, 3, 1023);
    // These two entries give a word that can be worked out by hand: 0x3FF << 6 is 0xFFC0 and 1 <<
    // 22 is 0x400000, together 0x0040FFC0.
    red[0] = 0x3FF;
    red[1] = 1;
    board->ResetCounters();
    ASSERT_TRUE(card.WriteLUTTables(red, green, blue));
    // 1024 entries make 512 pairs, and each pair takes one word per colour: 512 * 3 = 1536.
    ASSERT_EQ(writeCount(*board), 1536u);
    // Pair by pair: red, green, blue.
    const Table* tables[3] = {&red, &green, &blue};
    for (const Write& w : writes(*board))
    {
        // Write 7 is pair 2, colour 1: green entries 4 and 5 in register 512 * 2 + 2 = 1026.
        const size_t p = w.index / 3, c = w.index % 3;
        ASSERT_EQ(w.reg, 512u * (c + 1) + p) << w.index;
        ASSERT_EQ(w.value, (uint32_t((*tables[c])[2 * p]) << 6) | (uint32_t((*tables[c])[2 * p + 1]) << 22));
    }
    uint32_t word = 0;
    ASSERT_TRUE(board->Peek(512, word));
    EXPECT_EQ(word, 0x0040FFC0u);
    // Green starts at 1024, so word 7 holds its entries 14 and 15.
    ASSERT_TRUE(board->Peek(1024 + 7, word));
    EXPECT_EQ(word, (uint32_t(green[14]) << 6) | (uint32_t(green[15]) << 22));
    Table r, g, b;
    ASSERT_TRUE(card.ReadLUTTables(r, g, b));
    EXPECT_EQ(r, red);
    EXPECT_EQ(g, green);
    EXPECT_EQ(b, blue);
    // Entries beyond 1024 take no part; codes wider than 10 bits keep their low 10 bits.
    Table longer = red;
    longer.resize(2000, 77);
    longer[5] = 0x7FF;
    ASSERT_TRUE(card.WriteLUTTables(longer, green, blue));
    ASSERT_TRUE(card.ReadLUTTables(r, g, b));
    EXPECT_EQ(r.size(), 1024u);
    EXPECT_EQ(r[5], 0x3FFu);
    // The 12-bit forms refuse on this card without a word or a message.
    board->ResetCounters();
    clearReports();
    const Table full = ramp(4096, 1, 0, 4095);
    EXPECT_FALSE(card.Write12BitLUTTables(full, full, full));
    // The odd size and content show that the refused read neither resizes nor fills its first
    // output.
    Table untouched(3, 9);
    EXPECT_FALSE(card.Read12BitLUTTables(untouched, g, b));
    EXPECT_EQ(untouched, Table(3, 9));
    EXPECT_EQ(writeCount(*board), 0u);
    EXPECT_TRUE(reports().empty()) << allReports();
}

TEST_F(LutWindowTest, TenBitTablesOnATwelveBitCardFillFourEntriesEach)
{
    CKVX3Card card(0);
    Table red(1024, 0), green = ramp(1024, 1, 0, 1023), blue = ramp(1024, 2, 5, 1023);
    red[0] = 0x3FF;
    red[1] = 0x155;
    mBoard->ResetCounters();
    ASSERT_TRUE(card.WriteLUTTables(red, green, blue));
    // Per pair and colour: the plane select (3 red, 2 green, 1 blue), then four window words.
    ASSERT_EQ(writeCount(*mBoard), 512u * 3 * 5);
    const Table* tables[3] = {&red, &green, &blue};
    for (const Write& w : writes(*mBoard))
    {
        // Writes come in groups of 15 per pair and 5 per colour. Write 21 is pair 1, green, sub 1:
        // register 0x3804 with green[2] = 2 scaled to 8, so the word is 0x00080008.
        const size_t p = w.index / 15, c = w.index % 15 / 5, sub = w.index % 5;
        if (sub == 0)
        {
            ASSERT_EQ(w.reg, 376u) << w.index;
            ASSERT_EQ(w.value, uint32_t(3 - c) << 24);
            continue;
        }
        // A 10-bit code becomes a 12-bit one by multiplying by 4. Subs 1 and 2 carry the first
        // entry of the pair and subs 3 and 4 the second, each twice per word.
        const uint32_t e = 4 * (*tables[c])[2 * p + (sub - 1) / 2];
        ASSERT_EQ(w.reg, 0x3800u + 4 * p + sub - 1) << w.index;
        ASSERT_EQ(w.value, e | (e << 16));
    }
    // Red entries 0x3FF and 0x155 under plane 3.
    ASSERT_TRUE(card.Set12BitLUTPlaneSelect(KVX3_LUTPLANE_RED));
    EXPECT_EQ(peek(0x3800), 0x0FFC0FFCu);
    EXPECT_EQ(peek(0x3801), 0x0FFC0FFCu);
    EXPECT_EQ(peek(0x3802), 0x05540554u);
    Table r, g, b;
    ASSERT_TRUE(card.Read12BitLUTTables(r, g, b));
    for (size_t j = 0; j < 4096; ++j)
    {
        ASSERT_EQ(g[j], 4 * green[j / 4]) << j;
        ASSERT_EQ(b[j], 4 * blue[j / 4]) << j;
    }
    // The 10-bit window reads the same table back.
    ASSERT_TRUE(card.ReadLUTTables(r, g, b));
    EXPECT_EQ(r, red);
    EXPECT_EQ(b, blue);
}

TEST_F(LutWindowTest, TwelveBitRoundTripAndDoubles)
{
    CKVX3Card card(0);
    const Table red = ramp(4096, 7, 1, 4095), green = ramp(4096, 11, 2, 4095), blue = ramp(4096, 13, 3, 4095);
    mBoard->ResetCounters();
    ASSERT_TRUE(card.Write12BitLUTTables(red, green, blue));
    // Colour by colour: the plane select, then 2048 words.
    ASSERT_EQ(writeCount(*mBoard), 3u * 2049);
    for (const Write& w : writes(*mBoard))
    {
        // Position 0 of each group of 2049 is the plane select, so window word k - 1 is found at
        // position k.
        const size_t c = w.index / 2049, k = w.index % 2049;
        ASSERT_EQ(c, 2u) << "the log's tail is the blue table";
        if (k == 0)
        {
            ASSERT_EQ(w.reg, 376u);
            ASSERT_EQ(w.value, 1u << 24);
            continue;
        }
        ASSERT_EQ(w.reg, 0x3800u + k - 1);
        // The even entry goes in the low half and the odd one from bit 16 up: blue[0] = 3 and
        // blue[1] = 16 give 0x00100003.
        ASSERT_EQ(w.value, uint32_t(blue[2 * (k - 1)]) | (uint32_t(blue[2 * k - 1]) << 16));
    }
    Table r, g, b;
    ASSERT_TRUE(card.Read12BitLUTTables(r, g, b));
    EXPECT_EQ(r, red);
    EXPECT_EQ(g, green);
    EXPECT_EQ(b, blue);
    std::vector<double> dr, dg, db;
    ASSERT_TRUE(card.Get12BitLUTTables(dr, dg, db));
    ASSERT_EQ(dr.size(), 4096u);
    EXPECT_EQ(dr[4095], double(red[4095]));
    EXPECT_EQ(db[17], double(blue[17]));
    ASSERT_TRUE(card.GetLUTTables(dr, dg, db));
    ASSERT_EQ(dr.size(), 1024u);
    // The 10-bit form takes every fourth entry and drops two bits: entry 3 comes from red[12] =
    // 85, and 85 >> 2 is 21.
    EXPECT_EQ(dr[3], double(red[12] >> 2));
}

TEST_F(LutWindowTest, DoublesBecomeRoundedClampedCodes)
{
    auto board = engineBoard();
    CKVX3Card card(1);
    std::vector<double> red(1024, 100.0), green(1024, 0.0), blue(1024, 1.0);
    // The values sit on both sides of the rounding point and outside the range: 511.5 goes up to
    // 512, 1023.6 would round to 1024 and is held at 1023, and -3.0 becomes 0.
    const double values[] = {511.49, 511.5, 1023.6, -3.0, 0.49, 2000.0};
    const uint16_t codes[] = {511, 512, 1023, 0, 0, 1023};
    for (size_t i = 0; i < 6; ++i)
        red[i] = values[i];
    ASSERT_TRUE(card.LoadLUTTables(red, green, blue));
    Table r, g, b;
    ASSERT_TRUE(card.ReadLUTTables(r, g, b));
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(r[i], codes[i]) << values[i];
    EXPECT_EQ(r[6], 100u);
    std::vector<double> table(1024);
    for (size_t i = 0; i < 1024; ++i)
        table[i] = 1023.0 - double(i);
    // The pointer form loads one table into all three colours, which is why green and blue are
    // checked against it. It gets no length, so the array must hold 1024 entries.
    ASSERT_TRUE(card.LoadLUTTable(table.data()));
    ASSERT_TRUE(card.ReadLUTTables(r, g, b));
    EXPECT_EQ(g[0], 1023u);
    EXPECT_EQ(b[1023], 0u);
    EXPECT_FALSE(card.LoadLUTTable(nullptr));
}

TEST_F(LutWindowTest, SizeErrorsZeroTablesAndFailedAccesses)
{
    auto board = engineBoard();
    CKVX3Card card(1);
    const std::string name = card.GetDisplayName();
    const Table full(1024, 5), shorter(1023, 5);
    board->ResetCounters();
    clearReports();
    EXPECT_FALSE(card.WriteLUTTables(full, shorter, full));
    EXPECT_EQ(countReports(prefix(&card, "WriteLUTTables") + "Size error (< 1024): R=1024 G=1023 B=1024",
                           ORVU_DebugSeverity_Error), 1u)
        << allReports();
    EXPECT_EQ(writeCount(*board), 0u);
    EXPECT_FALSE(card.LoadLUTTables(std::vector<double>(1024), std::vector<double>(1024), std::vector<double>(3)));
    EXPECT_EQ(countReports(prefix(&card, "LoadLUTTables") + "Size error (< 1024): R=1024 G=1024 B=3"), 1u);
    // The size is checked before the card's support: short tables give a message here, while full
    // 4096-entry tables are refused silently on this model.
    EXPECT_FALSE(card.Write12BitLUTTables(full, full, full));
    EXPECT_EQ(countReports(prefix(&card, "Write12BitLUTTables") + "Size error (< 4096): R=1024 G=1024 B=1024"), 1u);

    clearReports();
    // All-zero tables are legal input: the transfer succeeds in both directions and adds a
    // warning.
    const Table zeros(1024, 0);
    EXPECT_TRUE(card.WriteLUTTables(zeros, zeros, zeros));
    EXPECT_EQ(countReports(prefix(&card, "WriteLUTTables") + name + " All zero LUT table values!",
                           ORVU_DebugSeverity_Warning), 1u)
        << allReports();
    Table r, g, b;
    EXPECT_TRUE(card.ReadLUTTables(r, g, b));
    EXPECT_EQ(countReports(prefix(&card, "ReadLUTTables") + name + " All zero LUT table values!"), 1u);

    // Every write is attempted; the failures are counted.
    clearReports();
    ASSERT_TRUE(board->FailRequests(kReqWriteRegister, 3, EIO));
    // Resetting the counters leaves the armed failures in place, as the count of 3 below shows.
    board->ResetCounters();
    EXPECT_FALSE(card.WriteLUTTables(full, full, full));
    EXPECT_EQ(writeCount(*board), 1536u);
    EXPECT_EQ(countReports(prefix(&card, "WriteLUTTables") + name + " 3 WriteRegister calls failed",
                           ORVU_DebugSeverity_Error), 1u)
        << allReports();
    // Register 1028 is green word 4, which holds entries 8 and 9. Entry 10 is in the next word and
    // must still read 5.
    ASSERT_TRUE(board->FailRegister(1024 + 4, 1, EIO));
    EXPECT_FALSE(card.ReadLUTTables(r, g, b));
    EXPECT_EQ(countReports(prefix(&card, "ReadLUTTables") + name + " 1 ReadRegister calls failed"), 1u);
    EXPECT_EQ(g[8], 0u) << "a failed read gives zero entries";
    EXPECT_EQ(g[10], 5u);
}

// Without a known plane, window words could land in or come from the wrong colour, so the transfer
// has to end at once instead of counting failures and going on.
TEST_F(LutWindowTest, AFailedPlaneSelectStopsTheTransfer)
{
    CKVX3Card card(0);
    const Table full(4096, 9);
    // The first register write of a 12-bit transfer is the plane select.
    ASSERT_TRUE(mBoard->FailRequests(kReqWriteRegister, 1, EIO));
    mBoard->ResetCounters();
    EXPECT_FALSE(card.Write12BitLUTTables(full, full, full));
    EXPECT_EQ(writeCount(*mBoard), 1u) << "only the failed plane select";
    ASSERT_TRUE(mBoard->FailRequests(kReqWriteRegister, 1, EIO));
    // On this card the 10-bit form also begins with a plane select, so the same failure stops it.
    EXPECT_FALSE(card.WriteLUTTables(Table(1024, 3), Table(1024, 3), Table(1024, 3)));
    Table r, g, b;
    ASSERT_TRUE(mBoard->FailRequests(kReqWriteRegister, 1, EIO));
    mBoard->ResetCounters();
    EXPECT_FALSE(card.Read12BitLUTTables(r, g, b));
    for (const kvx3sim::LogEntry& e : mBoard->Log())
        EXPECT_NE(drivertest::u32At(e.record, 0), 0x3800u) << "no window read under an unknown plane";
}

TEST_F(LutWindowTest, DownloadsSelectTheLutAndBankAndReleaseTheEnable)
{
    CKVX3Card card(0);
    const Table a = ramp(4096, 3, 0, 4095), b = ramp(4096, 5, 7, 4095), c = ramp(4096, 1, 100, 4095);
    ASSERT_TRUE(card.Download12BitLUTToHW(a, b, c, KVX3_CHANNEL3, 1));
    EXPECT_EQ(peek(376, 0xFF, 0), 0u) << "the enable bit is cleared again";
    EXPECT_EQ(peek(376, 1u << 10, 10), 1u) << "host-access bank 1 of LUT 3";
    const Table zero(4096, 0);
    // Bank 0 gets different contents from bank 1, so the reads below can tell the two apart.
    ASSERT_TRUE(card.Download12BitLUTToHW(c, c, c, KVX3_CHANNEL3, 0));

    // Bank rows: read each bank of LUT 3 back through the window.
    Table r, g, bl;
    // The download has cleared the enable bit, so it is set by hand for the reads through the
    // window. Host access values 5 and 4 are banks 1 and 0 of LUT 3.
    ASSERT_TRUE(card.SetLUTEnable(true, KVX3_CHANNEL3));
    ASSERT_TRUE(card.SetColorCorrectionHostAccessBank(KVX3ColorCorrectionHostAccessBank(5)));
    ASSERT_TRUE(card.Read12BitLUTTables(r, g, bl));
    // Getting a back shows that the later download to bank 0 left bank 1 alone.
    EXPECT_EQ(r, a);
    EXPECT_EQ(g, b);
    EXPECT_EQ(bl, c);
    ASSERT_TRUE(card.SetColorCorrectionHostAccessBank(KVX3ColorCorrectionHostAccessBank(4)));
    ASSERT_TRUE(card.Read12BitLUTTables(r, g, bl));
    EXPECT_EQ(r, c);
    ASSERT_TRUE(card.SetLUTEnable(false, KVX3_CHANNEL3));
    // Video applies the output bank: bank 1 once selected.
    ASSERT_TRUE(card.SetLUTV2OutputBank(KVX3_CHANNEL3, 1));
    const std::vector<uint8_t> latched = mBoard->LatchedLut(2);
    // The latched bytes are 16-bit red, green and blue in turn, so entry 100 starts at e[300]: red
    // a[100] = 300, and blue c[100] = 200 at e[302]. The pointer is good only while latched lives.
    const auto* e = reinterpret_cast<const int16_t*>(latched.data());
    EXPECT_EQ(e[3 * 100], int16_t(a[100]));
    EXPECT_EQ(e[3 * 100 + 2], int16_t(c[100]));

    // The 10-bit double form on LUT 1 bank 0.
    std::vector<double> d(1024, 512.0);
    ASSERT_TRUE(card.DownloadLUTToHW(d, d, d, KVX3_CHANNEL1, 0));
    ASSERT_TRUE(card.SetLUTEnable(true, KVX3_CHANNEL1));
    // No bank is selected before this read; it relies on the bank bit the download left for LUT 1.
    ASSERT_TRUE(card.ReadLUTTables(r, g, bl));
    EXPECT_EQ(r, Table(1024, 512));
    ASSERT_TRUE(card.SetLUTEnable(false, KVX3_CHANNEL1));
    ASSERT_TRUE(card.DownloadLUTToHW(d.data(), KVX3_CHANNEL2, 1));
    EXPECT_FALSE(card.DownloadLUTToHW(static_cast<const double*>(nullptr), KVX3_CHANNEL2, 1));
    EXPECT_FALSE(card.DownloadLUTToHW(d.data(), KVX3Channel(8), 1));
    EXPECT_FALSE(card.DownloadLUTToHW(d.data(), KVX3_CHANNEL2, 2));
}

TEST_F(LutWindowTest, DownloadRefusals)
{
    CKVX3Card card(0);
    const Table full(1024, 1), shorter(1000, 1);
    clearReports();
    EXPECT_FALSE(card.DownloadLUTToHW(full, full, full, KVX3_CHANNEL1, 2));
    EXPECT_EQ(countReports(prefix(&card, "DownloadLUTToHW") + "Bad bank value (> 1): 2", ORVU_DebugSeverity_Error), 1u)
        << allReports();
    EXPECT_FALSE(card.DownloadLUTToHW(full, full, full, KVX3Channel(8), 0));
    EXPECT_EQ(countReports(prefix(&card, "DownloadLUTToHW") + "Bad LUT/channel (> 7): 8"), 1u);
    // A negative bank is refused by the same check and printed with its sign.
    EXPECT_FALSE(card.DownloadLUTToHW(full, full, full, KVX3_CHANNEL1, -1));
    EXPECT_EQ(countReports(prefix(&card, "DownloadLUTToHW") + "Bad bank value (> 1): -1"), 1u);
    // Tables long enough for the 10-bit form are too short here, since the 12-bit form needs 4096
    // entries.
    EXPECT_FALSE(card.Download12BitLUTToHW(full, full, full, KVX3_CHANNEL1, 0));
    EXPECT_EQ(countReports(prefix(&card, "Download12BitLUTToHW") + "Size error (< 4096): R=1024 G=1024 B=1024"), 1u);
    EXPECT_FALSE(card.DownloadLUTToHW(full, shorter, full, KVX3_CHANNEL1, 0));

    // A model without LUTs: the 10-bit forms succeed and touch nothing, the 12-bit ones fail.
    auto board = engineBoard();
    CKVX3Card engine(1);
    board->ResetCounters();
    EXPECT_TRUE(engine.DownloadLUTToHW(full, full, full, KVX3_CHANNEL1, 0));
    EXPECT_TRUE(engine.DownloadLUTToHW(std::vector<double>(1024), std::vector<double>(1024),
                                       std::vector<double>(1024), KVX3_CHANNEL1, 1));
    // These tables have the full 4096 entries, so the refusal comes from the model and not from
    // the size.
    EXPECT_FALSE(engine.Download12BitLUTToHW(Table(4096), Table(4096), Table(4096), KVX3_CHANNEL1, 0));
    EXPECT_EQ(writeCount(*board), 0u);
}

}  // namespace lutwindowtest
