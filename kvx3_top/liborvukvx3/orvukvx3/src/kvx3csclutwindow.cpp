// LUT table transfer through the register windows: whole red, green and blue tables written
// and read in 10-bit (1024 entries) and 12-bit (4096 entries) precision, tables of doubles
// converted to and from the window codes, and downloads into a chosen LUT and bank.
#include "kvx3csclut.h"

#include <functional>

#include "kvx3card.h"
#include "kvx3devicefeatures.h"
#include "orvudebug.h"

namespace {

// Each 10-bit window spans 512 registers of two entries, so red ends at 1023, right before green,
// and green at 1535, right before blue.
constexpr uint32_t kRegLUTRed = 512;
constexpr uint32_t kRegLUTGreen = 1024;
constexpr uint32_t kRegLUTBlue = 1536;
// A single window of 2048 registers serves all three colours in 12-bit mode; the plane select
// decides which table it reaches.
constexpr uint32_t kReg12BitLUTWindow = 0x3800;

constexpr size_t k10BitEntries = 1024;
constexpr size_t k12BitEntries = 4096;

// The three colours in transfer order with their 10-bit window and 12-bit plane.
struct Colour
{
    // First register of the colour's 10-bit window; the plane beside it matters in 12-bit mode
    // alone.
    uint32_t window;
    KVX3LUTPlaneSelect plane;
};
constexpr Colour kColours[3] = {
    {kRegLUTRed, KVX3_LUTPLANE_RED}, {kRegLUTGreen, KVX3_LUTPLANE_GREEN}, {kRegLUTBlue, KVX3_LUTPLANE_BLUE}};

// Host-access bank value of bank 0 of each LUT.
constexpr KVX3ColorCorrectionHostAccessBank gLUTBank0[8] = {
    KVX3ColorCorrectionHostAccessBank(0), KVX3ColorCorrectionHostAccessBank(2),  KVX3ColorCorrectionHostAccessBank(4),
    KVX3ColorCorrectionHostAccessBank(6), KVX3ColorCorrectionHostAccessBank(8),  KVX3ColorCorrectionHostAccessBank(10),
    KVX3ColorCorrectionHostAccessBank(12), KVX3ColorCorrectionHostAccessBank(14)};

template <typename T>
bool sizesReach(const std::vector<T>& r, const std::vector<T>& g, const std::vector<T>& b, size_t n)
{
    // Longer tables are accepted, and the entries past n are ignored.
    return r.size() >= n && g.size() >= n && b.size() >= n;
}

template <typename T>
void reportSizeError(CKVX3Card& card, const char* operation, const std::vector<T>& r, const std::vector<T>& g,
                     const std::vector<T>& b, size_t n)
{
    KVX3LUTReport(card, ORVU_DebugSeverity_Error, operation,
                  "Size error (< " + std::to_string(n) + "): R=" + std::to_string(r.size()) +
                      " G=" + std::to_string(g.size()) + " B=" + std::to_string(b.size()));
}

// Failed accesses and non-zero words of one table transfer, and its closing messages.
struct Tally
{
    // A transfer carries on after a failed register access and counts it, so one message at the
    // end covers the whole table.
    uint32_t failures = 0;
    uint32_t nonZero = 0;

    // Any failure makes the transfer fail. An all-zero table is just a warning, because it can be
    // a legitimate content and the accesses did succeed.
    bool finish(CKVX3Card& card, const char* operation, bool writing) const
    {
        if (failures)
        {
            KVX3LUTReport(card, ORVU_DebugSeverity_Error, operation,
                          card.GetDisplayName() + " " + std::to_string(failures) +
                              (writing ? " WriteRegister calls failed" : " ReadRegister calls failed"));
            return false;
        }
        if (!nonZero)
            KVX3LUTReport(card, ORVU_DebugSeverity_Warning, operation,
                          card.GetDisplayName() + " All zero LUT table values!");
        return true;
    }
};

// A failed plane select would send the rest of the table to the wrong colour: the transfer stops.
bool selectPlane(CKVX3Card& card, KVX3LUTPlaneSelect plane, Tally& tally)
{
    if (card.Set12BitLUTPlaneSelect(plane))
        return true;
    // Counted like a failed write, so that finish, which the callers run next, returns false.
    ++tally.failures;
    return false;
}

// Writers count non-zero words themselves; this helper tracks failures alone.
void put(CKVX3Card& card, uint32_t reg, uint32_t word, Tally& tally)
{
    if (!card.WriteRegister(reg, word, 0xFFFFFFFF, 0))
        ++tally.failures;
}

uint32_t get(CKVX3Card& card, uint32_t reg, Tally& tally)
{
    uint32_t word = 0;
    if (!card.ReadRegister(reg, word, 0xFFFFFFFF, 0))
    {
        // The word is forced to 0, so a failed read puts zeros in the table and does not count as
        // data.
        ++tally.failures;
        word = 0;
    }
    if (word)
        ++tally.nonZero;
    return word;
}

// value + 0.5 cut toward zero, clamped to 0..limit.
uint16_t codeOf(double value, int32_t limit)
{
    const double rounded = value + 0.5;
    // Written as a negated comparison so that NaN also lands here and becomes 0.
    if (!(rounded >= 0.0))
        return 0;
    // Must come before the cast, because converting a double outside the integer's range is
    // undefined.
    if (rounded >= double(limit) + 1.0)
        return uint16_t(limit);
    const int32_t code = int32_t(rounded);
    return uint16_t(code > limit ? limit : code);
}

// Reads n values without a check of its own; the callers verify the sizes first.
std::vector<uint16_t> codesOf(const std::vector<double>& values, size_t n, int32_t limit)
{
    std::vector<uint16_t> codes(n);
    for (size_t i = 0; i < n; ++i)
        codes[i] = codeOf(values[i], limit);
    return codes;
}

// Download: size, channel and bank checks, then the write between enabling the LUT with its
// host-access bank selected and disabling it again.
template <typename T>
bool download(CKVX3Card& card, const char* operation, const std::vector<T>& r, const std::vector<T>& g,
              const std::vector<T>& b, KVX3Channel channel, int bank, bool twelveBit,
              const std::function<bool()>& write)
{
    // The checks from here on go from arguments to device, and no register is written until all of
    // them have passed.
    const size_t n = twelveBit ? k12BitEntries : k10BitEntries;
    if (!sizesReach(r, g, b, n))
    {
        reportSizeError(card, operation, r, g, b, n);
        return false;
    }
    if (uint32_t(channel) > 7)
    {
        KVX3LUTReport(card, ORVU_DebugSeverity_Error, operation,
                      "Bad LUT/channel (> 7): " + std::to_string(uint32_t(channel)));
        return false;
    }
    // The unsigned cast folds negative banks into the same test: -1 becomes a huge value and is
    // refused.
    if (uint32_t(bank) > 1)
    {
        KVX3LUTReport(card, ORVU_DebugSeverity_Error, operation, "Bad bank value (> 1): " + std::to_string(bank));
        return false;
    }
    const bool hasLUTs = uint16_t(KVX3DeviceGetNumLUTs(card.GetDeviceID())) != 0;
    // On a device without LUTs a 10-bit download counts as done with nothing written, while a
    // 12-bit one fails.
    if (!hasLUTs)
        return !twelveBit;
    if (twelveBit && !card.Has12BitLUTSupport())
        return false;
    // On LUT version 2 this sets the LUT's enable bit; on other versions it succeeds without
    // touching a register. If it fails, no bank or table is written.
    if (!card.SetLUTEnable(true, channel))
        return false;
    // The window writes carry no LUT number, so the target has to be chosen here first. Channel
    // value 2 with bank 1 gives 4 + 1 = 5, LUT 3 bank 1.
    bool ok = card.SetColorCorrectionHostAccessBank(KVX3ColorCorrectionHostAccessBank(gLUTBank0[channel] + bank));
    if (ok)
        ok = write();
    // Runs even when the bank select or the write failed, so the enable bit is not left set by an
    // early exit. Its own result is ignored and ok reports the transfer.
    card.SetLUTEnable(false, channel);
    return ok;
}

}  // namespace

// Writes to whichever LUT and bank host access currently points at; the download methods select
// it, while a direct caller must do so beforehand.
bool CKVX3Card::WriteLUTTables(const std::vector<uint16_t>& red, const std::vector<uint16_t>& green,
                               const std::vector<uint16_t>& blue)
{
    static const char* const kOperation = "WriteLUTTables";
    if (!sizesReach(red, green, blue, k10BitEntries))
    {
        reportSizeError(*this, kOperation, red, green, blue, k10BitEntries);
        return false;
    }
    const std::vector<uint16_t>* tables[3] = {&red, &green, &blue};
    Tally tally;
    // With 12-bit mode on, the 10-bit table is stretched to 4096 entries and sent through the
    // 12-bit window.
    if (Has12BitLUTSupport())
    {
        // Each 10-bit entry e fills four 12-bit entries with 4 x e, in both halves of a word.
        for (uint32_t p = 0; p < 512; ++p)
            for (int c = 0; c < 3; ++c)
            {
                // The colours alternate inside the loop over p, so the shared window has to be
                // switched before each group of four words.
                if (!selectPlane(*this, kColours[c].plane, tally))
                    return tally.finish(*this, kOperation, true);
                const uint32_t e0 = (*tables[c])[2 * p] & 0x3FF, e1 = (*tables[c])[2 * p + 1] & 0x3FF;
                // Entry 1023 becomes 4092, so both halves make the word 0x0FFC0FFC.
                const uint32_t w0 = (e0 * 4) | ((e0 * 4) << 16), w1 = (e1 * 4) | ((e1 * 4) << 16);
                // Two source entries take four registers: the last pass, p = 511, writes offsets
                // 2044-2047 and completes the 2048-word window.
                const uint32_t reg = kReg12BitLUTWindow + 4 * p;
                put(*this, reg, w0, tally);
                put(*this, reg + 1, w0, tally);
                put(*this, reg + 2, w1, tally);
                put(*this, reg + 3, w1, tally);
                // Counts once per pass and not per word, which is enough because finish tests for
                // zero alone.
                if (e0 || e1)
                    ++tally.nonZero;
            }
        return tally.finish(*this, kOperation, true);
    }
    for (uint32_t p = 0; p < 512; ++p)
        for (int c = 0; c < 3; ++c)
        {
            // The entries go to bits 6-15 and 22-31, the upper ten bits of each half: 1 and 2 give
            // 0x00800040. The masks drop any bits above the tenth.
            const uint32_t word = ((uint32_t((*tables[c])[2 * p]) & 0x3FF) << 6) |
                                  ((uint32_t((*tables[c])[2 * p + 1]) & 0x3FF) << 22);
            put(*this, kColours[c].window + p, word, tally);
            if (word)
                ++tally.nonZero;
        }
    return tally.finish(*this, kOperation, true);
}

bool CKVX3Card::Write12BitLUTTables(const std::vector<uint16_t>& red, const std::vector<uint16_t>& green,
                                    const std::vector<uint16_t>& blue)
{
    static const char* const kOperation = "Write12BitLUTTables";
    if (!sizesReach(red, green, blue, k12BitEntries))
    {
        reportSizeError(*this, kOperation, red, green, blue, k12BitEntries);
        return false;
    }
    // Unlike the 10-bit writer there is no fallback: without 12-bit mode the call fails without a
    // log line.
    if (!Has12BitLUTSupport())
        return false;
    const std::vector<uint16_t>* tables[3] = {&red, &green, &blue};
    Tally tally;
    // Sends each colour's whole table in one run, so three plane selects are enough.
    for (int c = 0; c < 3; ++c)
    {
        if (!selectPlane(*this, kColours[c].plane, tally))
            return tally.finish(*this, kOperation, true);
        for (uint32_t k = 0; k < 2048; ++k)
        {
            // Entries 2k and 2k + 1 fill the low and high half: 0x123 and 0x456 give 0x04560123.
            const uint32_t word = (uint32_t((*tables[c])[2 * k]) & 0xFFF) |
                                  ((uint32_t((*tables[c])[2 * k + 1]) & 0xFFF) << 16);
            put(*this, kReg12BitLUTWindow + k, word, tally);
            if (word)
                ++tally.nonZero;
        }
    }
    return tally.finish(*this, kOperation, true);
}

bool CKVX3Card::ReadLUTTables(std::vector<uint16_t>& red, std::vector<uint16_t>& green, std::vector<uint16_t>& blue)
{
    std::vector<uint16_t>* tables[3] = {&red, &green, &blue};
    // The outputs are resized and cleared first, so they hold 1024 entries each whatever the reads
    // do.
    for (std::vector<uint16_t>* t : tables)
        t->assign(k10BitEntries, 0);
    Tally tally;
    for (uint32_t k = 0; k < 512; ++k)
        for (int c = 0; c < 3; ++c)
        {
            // Undoes the packing of the 10-bit windows: 0x00800040 gives entries 1 and 2. The
            // second needs no mask, since ten bits remain after the shift.
            const uint32_t word = get(*this, kColours[c].window + k, tally);
            (*tables[c])[2 * k] = uint16_t((word >> 6) & 0x3FF);
            (*tables[c])[2 * k + 1] = uint16_t(word >> 22);
        }
    return tally.finish(*this, "ReadLUTTables", false);
}

bool CKVX3Card::Read12BitLUTTables(std::vector<uint16_t>& red, std::vector<uint16_t>& green,
                                   std::vector<uint16_t>& blue)
{
    static const char* const kOperation = "Read12BitLUTTables";
    // Leaves before the caller's tables are touched; after this point they are replaced.
    if (!Has12BitLUTSupport())
        return false;
    std::vector<uint16_t>* tables[3] = {&red, &green, &blue};
    for (std::vector<uint16_t>* t : tables)
        t->assign(k12BitEntries, 0);
    Tally tally;
    for (int c = 0; c < 3; ++c)
    {
        if (!selectPlane(*this, kColours[c].plane, tally))
            return tally.finish(*this, kOperation, true);
        for (uint32_t k = 0; k < 2048; ++k)
        {
            // The registers follow each other in steps of two entries, matching the order used by
            // Write12BitLUTTables.
            const uint32_t word = get(*this, kReg12BitLUTWindow + k, tally);
            (*tables[c])[2 * k] = uint16_t(word & 0xFFF);
            (*tables[c])[2 * k + 1] = uint16_t((word >> 16) & 0xFFF);
        }
    }
    return tally.finish(*this, kOperation, false);
}

bool CKVX3Card::LoadLUTTables(const std::vector<double>& red, const std::vector<double>& green,
                              const std::vector<double>& blue)
{
    // Checked here because codesOf indexes the inputs; the second check in WriteLUTTables then
    // sees tables of exactly 1024 codes.
    if (!sizesReach(red, green, blue, k10BitEntries))
    {
        reportSizeError(*this, "LoadLUTTables", red, green, blue, k10BitEntries);
        return false;
    }
    return WriteLUTTables(codesOf(red, k10BitEntries, 1023), codesOf(green, k10BitEntries, 1023),
                          codesOf(blue, k10BitEntries, 1023));
}

bool CKVX3Card::Load12BitLUTTables(const std::vector<double>& red, const std::vector<double>& green,
                                   const std::vector<double>& blue)
{
    if (!sizesReach(red, green, blue, k12BitEntries))
    {
        reportSizeError(*this, "Load12BitLUTTables", red, green, blue, k12BitEntries);
        return false;
    }
    // Rounds and clamps to 0-4095 before the write, so a value like 4100.2 becomes 4095 and does
    // not wrap under the 12-bit mask.
    return Write12BitLUTTables(codesOf(red, k12BitEntries, 4095), codesOf(green, k12BitEntries, 4095),
                               codesOf(blue, k12BitEntries, 4095));
}

namespace {

// Codes read with `read` copied into the three double tables of `n` entries.
bool codesToDoubles(CKVX3Card& card, const char* operation, std::vector<double>& red, std::vector<double>& green,
                    std::vector<double>& blue, size_t n,
                    const std::function<bool(std::vector<uint16_t>&, std::vector<uint16_t>&, std::vector<uint16_t>&)>& read)
{
    // The codes go into local tables first, so a failed read leaves the double tables as the
    // caller prepared them.
    std::vector<uint16_t> r, g, b;
    if (!read(r, g, b))
        return false;
    if (r.size() != g.size() || r.size() != b.size())
    {
        KVX3LUTReport(card, ORVU_DebugSeverity_Error, operation,
                      "Unexpected size mismatch: R(" + std::to_string(r.size()) + ")!=G(" + std::to_string(g.size()) +
                          ")!=B(" + std::to_string(b.size()) + ")");
        return false;
    }
    // The double tables must already have the size the reader delivers. This keeps the copy below
    // within bounds, provided n is that same size.
    if (r.size() != red.size() || g.size() != green.size() || b.size() != blue.size())
    {
        KVX3LUTReport(card, ORVU_DebugSeverity_Error, operation,
                      "Unexpected size mismatch: R(" + std::to_string(r.size()) + ")!=oR(" +
                          std::to_string(red.size()) + ") G(" + std::to_string(g.size()) + ")!=oG(" +
                          std::to_string(green.size()) + ") B(" + std::to_string(b.size()) + ")!=oB(" +
                          std::to_string(blue.size()) + ")");
        return false;
    }
    for (size_t i = 0; i < n; ++i)
    {
        red[i] = r[i];
        green[i] = g[i];
        blue[i] = b[i];
    }
    return true;
}

}  // namespace

bool CKVX3Card::GetLUTTables(std::vector<double>& red, std::vector<double>& green, std::vector<double>& blue)
{
    // Sets the size codesToDoubles insists on; if the read fails, the caller is left with 1024
    // zeros per colour.
    red.assign(k10BitEntries, 0.0);
    green.assign(k10BitEntries, 0.0);
    blue.assign(k10BitEntries, 0.0);
    return codesToDoubles(*this, "GetLUTTables", red, green, blue, k10BitEntries,
                          [this](std::vector<uint16_t>& r, std::vector<uint16_t>& g, std::vector<uint16_t>& b) {
                              return ReadLUTTables(r, g, b);
                          });
}

bool CKVX3Card::Get12BitLUTTables(std::vector<double>& red, std::vector<double>& green, std::vector<double>& blue)
{
    red.assign(k12BitEntries, 0.0);
    green.assign(k12BitEntries, 0.0);
    blue.assign(k12BitEntries, 0.0);
    // Tested after the tables are cleared, so without 12-bit mode the caller gets 4096 zeros per
    // colour and false.
    if (!Has12BitLUTSupport())
        return false;
    return codesToDoubles(*this, "Get12BitLUTTables", red, green, blue, k12BitEntries,
                          [this](std::vector<uint16_t>& r, std::vector<uint16_t>& g, std::vector<uint16_t>& b) {
                              return Read12BitLUTTables(r, g, b);
                          });
}

bool CKVX3Card::DownloadLUTToHW(const std::vector<double>& red, const std::vector<double>& green,
                                const std::vector<double>& blue, KVX3Channel channel, int bank)
{
    // The lambda captures by reference, which holds because download calls it before returning.
    // The checks and LUT selection are done by then, and the lambda performs just the conversion
    // and table write.
    return download(*this, "DownloadLUTToHW", red, green, blue, channel, bank, false,
                    [&] { return LoadLUTTables(red, green, blue); });
}

bool CKVX3Card::Download12BitLUTToHW(const std::vector<double>& red, const std::vector<double>& green,
                                     const std::vector<double>& blue, KVX3Channel channel, int bank)
{
    // The true flag raises the required size to 4096 entries and makes 12-bit support a condition.
    return download(*this, "Download12BitLUTToHW", red, green, blue, channel, bank, true,
                    [&] { return Load12BitLUTTables(red, green, blue); });
}

bool CKVX3Card::DownloadLUTToHW(const std::vector<uint16_t>& red, const std::vector<uint16_t>& green,
                                const std::vector<uint16_t>& blue, KVX3Channel channel, int bank)
{
    // Codes need no conversion, so this goes straight to WriteLUTTables, which masks each entry to
    // ten bits and does not clamp: 1024 would be written as 0.
    return download(*this, "DownloadLUTToHW", red, green, blue, channel, bank, false,
                    [&] { return WriteLUTTables(red, green, blue); });
}

bool CKVX3Card::Download12BitLUTToHW(const std::vector<uint16_t>& red, const std::vector<uint16_t>& green,
                                     const std::vector<uint16_t>& blue, KVX3Channel channel, int bank)
{
    // Passes raw codes as well; bits above the twelfth are dropped by the writer's mask.
    return download(*this, "Download12BitLUTToHW", red, green, blue, channel, bank, true,
                    [&] { return Write12BitLUTTables(red, green, blue); });
}

// The pointer form checks silently, then downloads one table for all three colours.
bool CKVX3Card::DownloadLUTToHW(const double* table, KVX3Channel channel, int bank)
{
    if (!table || uint32_t(channel) > 7 || uint32_t(bank) > 1)
        return false;
    // The copy satisfies the size check in download, while the write itself starts again from the
    // pointer. The caller must therefore supply 1024 readable doubles.
    const std::vector<double> values(table, table + k10BitEntries);
    return download(*this, "DownloadLUTToHW", values, values, values, channel, bank, false,
                    [&] { return LoadLUTTable(table); });
}

// Writes one curve to red, green and blue in the LUT and bank host access already points at. The
// pointer must lead to at least 1024 doubles, since the length cannot be checked.
bool CKVX3Card::LoadLUTTable(const double* table)
{
    if (!table)
        return false;
    const std::vector<double> values(table, table + k10BitEntries);
    return LoadLUTTables(values, values, values);
}
