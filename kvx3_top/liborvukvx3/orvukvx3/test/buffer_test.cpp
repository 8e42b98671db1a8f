// Host buffer: ownership, typed access, copies, comparisons, byte order, readers, searching
// and its text forms (checked against xxd and Python where they have a peer).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "driver_fixture.h"
#include "kvx3publicinterface.h"

namespace {

// Copies the whole buffer out through AppendU8s, so one comparison with a vector literal checks
// the length as well as the contents.
std::vector<uint8_t> bytesOf(const KVX3Buffer& b)
{
    std::vector<uint8_t> out;
    b.AppendU8s(out);
    return out;
}

}  // namespace

// Set takes address and count as a pair. One without the other is refused and leaves the buffer
// null, while null with a count of 0 is accepted as the empty state.
TEST(KVX3BufferTest, SettersKeepAddressAndCountTogether)
{
    uint8_t block[16] = {};
    KVX3Buffer b;
    EXPECT_FALSE(b.Set(block, 0));
    EXPECT_TRUE(b.IsNULL());
    EXPECT_FALSE(b.Set(nullptr, 16));
    EXPECT_TRUE(b.IsNULL());
    EXPECT_EQ(b.GetByteCount(), 0u);
    EXPECT_TRUE(b.Set(nullptr, 0));
    EXPECT_TRUE(b.Set(block, 16));
    EXPECT_FALSE(b.IsAllocatedBySDK());
    // True is returned even though there is nothing to free. The two checks below show that the
    // borrowed address and count survive the call.
    EXPECT_TRUE(b.Deallocate());  // borrowed: nothing changes
    EXPECT_EQ(b.GetHostPointer(), block);
    EXPECT_EQ(b.GetByteCount(), 16u);
    // Unlike Set(nullptr, 0), which succeeds, a fill with no bytes to write reports false.
    EXPECT_FALSE(KVX3Buffer().SetAndFill(nullptr, 0, 1));
    EXPECT_TRUE(b.SetAndFill(block, 16, 0xAB));
    EXPECT_EQ(block[15], 0xAB);
}

TEST(KVX3BufferTest, AllocationZeroesEveryByteAndKeepsASameSizedBlock)
{
    KVX3Buffer sized(uint32_t(6));
    EXPECT_EQ(bytesOf(sized), std::vector<uint8_t>(6, 0));
    KVX3Buffer b;
    ASSERT_TRUE(b.Allocate(7, false));
    // Dirties the block first, so that the zeros checked below have to come from the second
    // Allocate clearing it and not from memory that happened to be zero.
    std::memset(b.GetHostPointer(), 0xEE, 7);
    void* block = b.GetHostPointer();
    ASSERT_TRUE(b.Allocate(7, true));  // same size: same block, still unaligned, cleared
    EXPECT_EQ(b.GetHostPointer(), block);
    EXPECT_FALSE(b.IsPageAligned());
    EXPECT_EQ(bytesOf(b), std::vector<uint8_t>(7, 0));  // the trailing 3 bytes too
    // A size of 0 releases the block and still counts as success. The ownership flag goes with it.
    EXPECT_TRUE(b.Allocate(0, false));
    EXPECT_TRUE(b.IsNULL());
    EXPECT_FALSE(b.IsAllocatedBySDK());
}

TEST(KVX3BufferTest, PageSizeAndAlignedAllocation)
{
    // Neither 0 nor 3000 is a power of two, and both are refused.
    EXPECT_FALSE(KVX3Buffer::SetDefaultPageSize(0));
    EXPECT_FALSE(KVX3Buffer::SetDefaultPageSize(3000));
    ASSERT_TRUE(KVX3Buffer::SetDefaultPageSize(65536));
    KVX3Buffer b;
    ASSERT_TRUE(b.Allocate(100, true));
    EXPECT_TRUE(b.IsPageAligned());
    // 65536 is stricter than the 4096 used below, so a block aligned to the smaller size would
    // usually fail here.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetHostPointer()) % 65536, 0u);
    b.Deallocate();
    // The page size is static, shared by all buffers in the process. Without this call the tests
    // that run later would allocate with 65536.
    ASSERT_TRUE(KVX3Buffer::SetDefaultPageSize(4096));
    EXPECT_GT(KVX3Buffer::HostPageSize(), 0);
}

TEST(KVX3BufferTest, CopiesAndAssignment)
{
    uint8_t block[4] = {1, 2, 3, 4};
    KVX3Buffer borrowed(block, 4);
    // The copy constructor allocates memory of its own even when the source borrows, so the copy
    // does not depend on the lifetime of block.
    KVX3Buffer copy(borrowed);
    EXPECT_TRUE(copy.IsAllocatedBySDK());
    EXPECT_NE(copy.GetHostPointer(), block);
    EXPECT_EQ(bytesOf(copy), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Equal counts: the bytes go into the target's existing (borrowed) block.
    uint8_t other[4] = {};
    KVX3Buffer target(other, 4);
    target = copy;
    EXPECT_EQ(target.GetHostPointer(), other);
    EXPECT_EQ(other[3], 4);
    // Assigning a null buffer drops the borrowed address instead of treating it as a copy of zero
    // bytes into the old block.
    target = KVX3Buffer();
    EXPECT_TRUE(target.IsNULL());
    EXPECT_TRUE(KVX3Buffer(KVX3Buffer()).IsNULL());

    KVX3Buffer fromAddress;
    EXPECT_TRUE(fromAddress.CopyFrom(block, 3));
    EXPECT_EQ(bytesOf(fromAddress), (std::vector<uint8_t>{1, 2, 3}));
    // A null address with a count is refused, while a valid address with a count of 0 succeeds and
    // empties the buffer.
    EXPECT_FALSE(fromAddress.CopyFrom(nullptr, 3));
    EXPECT_TRUE(fromAddress.CopyFrom(block, 0));
    EXPECT_TRUE(fromAddress.IsNULL());

    KVX3Buffer range(uint32_t(8));
    // The numbers are source offset, destination offset and count: source bytes 1 to 3, holding 2,
    // 3 and 4, land at 5 to 7 and fill the target exactly to its end.
    EXPECT_TRUE(range.CopyFrom(borrowed, 1, 5, 3));
    EXPECT_EQ(bytesOf(range), (std::vector<uint8_t>{0, 0, 0, 0, 0, 2, 3, 4}));
    // Source bytes 2 to 4 would be needed and the source ends at 3. The next call fails on the
    // other side, since 6 + 3 is past the 8 bytes of the target.
    EXPECT_FALSE(range.CopyFrom(borrowed, 2, 0, 3));
    EXPECT_FALSE(range.CopyFrom(borrowed, 0, 6, 3));
}

TEST(KVX3BufferTest, SegmentedCopyFollowsTheDescriptor)
{
    std::vector<uint16_t> source(32);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint16_t(i);
    // The count is in bytes, hence twice the 32 elements. Since element i holds the value i, the
    // output below shows directly which source positions were read.
    KVX3Buffer from(source.data(), uint32_t(source.size() * 2));
    KVX3Buffer to(uint32_t(64));
    KVX3SegmentedXferInfo info;
    // Offsets, pitches and lengths are in elements of 2 bytes. The three segments read elements
    // 1-2, 9-10 and 17-18 and write them at 0, 4 and 8, leaving two untouched zeros after each
    // pair.
    info.setElementLength(2).setSegmentCount(3).setSegmentLength(2).setSourceOffset(1).setSourcePitch(8)
        .setDestOffset(0).setDestPitch(4);
    ASSERT_TRUE(to.CopyFrom(from, info));
    std::vector<uint16_t> out;
    ASSERT_TRUE(to.GetU16s(out, 0, 12));
    EXPECT_EQ(out, (std::vector<uint16_t>{1, 2, 0, 0, 9, 10, 0, 0, 17, 18, 0, 0}));
    // Segment 3 still reads elements 25 and 26, but segment 4 would start at 1 + 4 * 8 = 33 in a
    // source of 32.
    info.setSegmentCount(40);  // runs past the source: stops with the segments copied so far
    EXPECT_FALSE(to.CopyFrom(from, info));
    // A default-constructed descriptor is refused as well.
    EXPECT_FALSE(to.CopyFrom(from, KVX3SegmentedXferInfo()));
}

TEST(KVX3BufferTest, TypedWritesAndAddressing)
{
    KVX3Buffer six(uint32_t(6)), eight(uint32_t(8));
    // The index counts elements, so index 1 means bytes 4 to 7. Six bytes hold just half of that,
    // and the write is refused whole: the zeros below rule out a partial store.
    EXPECT_FALSE(six.PutU32s({0x11223344}, 1));
    EXPECT_EQ(bytesOf(six), std::vector<uint8_t>(6, 0));
    EXPECT_TRUE(eight.PutU32s({0x11223344}, 1));
    // The expected order, low byte first, assumes a little-endian host.
    EXPECT_EQ(bytesOf(eight), (std::vector<uint8_t>{0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}));
    // The last argument asks for a byte swap, which puts the high byte 0x01 first in memory.
    EXPECT_TRUE(eight.PutU16s({0x0102}, 0, true));
    EXPECT_EQ(bytesOf(eight)[0], 0x01);
    // Writing no values succeeds even at an index far outside the buffer.
    EXPECT_TRUE(eight.PutU64s({}, 5));
    // Two bytes from offset 7 would need nine.
    EXPECT_FALSE(eight.PutU8s({1, 2}, 7));
    // Offset 8 is one past the last byte and yields null, counted from the start or, with true,
    // from the end. Offset 1 from the end is byte 8 - 1 = 7.
    EXPECT_EQ(eight.GetHostAddress(8), nullptr);
    EXPECT_EQ(eight.GetHostAddress(8, true), nullptr);
    EXPECT_EQ(eight.GetHostAddress(1, true), static_cast<uint8_t*>(eight.GetHostPointer()) + 7);
    KVX3Buffer view;
    eight.Segment(view, 4, 4);
    EXPECT_EQ(view.GetByteCount(), 4u);
    // 6 + 4 exceeds 8, so the view becomes null. It does not keep the good segment set just
    // before.
    eight.Segment(view, 6, 4);
    EXPECT_TRUE(view.IsNULL());

    const char text[] = {'a', 0, 'b', 'c'};
    KVX3Buffer t(text, 4);
    std::string s;
    // The text length comes from the byte count and not from a terminator, so the NUL in the
    // middle is kept.
    EXPECT_TRUE(t.GetString(s));
    EXPECT_EQ(s, std::string(text, 4));
    EXPECT_TRUE(t.GetString(s, 1, 2));
    // The explicit length is needed here: built from the bare literal, the expected string would
    // end at its leading NUL and be empty.
    EXPECT_EQ(s, std::string("\0b", 2));
    // An offset equal to the size is already out of range.
    EXPECT_FALSE(t.GetString(s, 4));
}

TEST(KVX3BufferTest, ComparisonsAndRingRanges)
{
    KVX3Buffer a(uint32_t(100)), b(uint32_t(100));
    // The offset is both input and output. 0xFFFFFFFF is refused as a starting point, but on
    // return it means that no difference was found, and the call itself still succeeds.
    uint32_t offset = 0xFFFFFFFF;
    EXPECT_FALSE(a.NextDifference(b, offset));
    offset = 0;
    EXPECT_TRUE(a.NextDifference(b, offset));
    EXPECT_EQ(offset, 0xFFFFFFFFu);
    EXPECT_TRUE(a.IsContentEqual(b));

    struct Case
    {
        std::vector<std::pair<uint32_t, uint32_t>> changed;  // inclusive ranges
        uint32_t first, last;
    };
    // Equal buffers give the byte count, 100, for both ends. Changes that touch both byte 0 and
    // byte 99 with a gap between them are joined across the wrap, so first exceeds last: 95 to 4.
    // With byte 99 unchanged the range is simply 0 to 50.
    const Case cases[] = {
        {{}, 100, 100}, {{{10, 19}}, 10, 19}, {{{0, 4}, {95, 99}}, 95, 4}, {{{0, 0}}, 0, 0},
        {{{0, 99}}, 0, 99}, {{{0, 3}, {50, 50}}, 0, 50},
    };
    for (const Case& c : cases)
    {
        KVX3Buffer changed(b);
        for (auto range : c.changed)
            for (uint32_t i = range.first; i <= range.second; ++i)
                static_cast<uint8_t*>(changed.GetHostPointer())[i] = 1;
        uint32_t first = 0, last = 0;
        EXPECT_TRUE(a.GetRingChangedByteRange(changed, first, last));
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
    uint32_t first = 0, last = 0;
    // Two bytes are too few for a ring range, even with equal contents.
    EXPECT_FALSE(KVX3Buffer(uint32_t(2)).GetRingChangedByteRange(KVX3Buffer(uint32_t(2)), first, last));

    uint8_t raw[4] = {};
    KVX3Buffer borrowed(raw, 4), owned(uint32_t(4));
    // The sizes match, so it is the mix of borrowed and owned memory that makes the swap fail.
    EXPECT_FALSE(borrowed.SwapWith(owned));
}

TEST(KVX3BufferTest, ByteSwapsLeaveTrailingBytes)
{
    uint8_t raw[7] = {1, 2, 3, 4, 5, 6, 7};
    KVX3Buffer b(raw, 7);
    // The swaps work in place and build on one another. This one turns bytes 0 to 3 around and
    // leaves 5, 6, 7; the 16-bit swap then exchanges three pairs of that result and leaves the 7.
    EXPECT_TRUE(b.ByteSwap32());
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + 7), (std::vector<uint8_t>{4, 3, 2, 1, 5, 6, 7}));
    EXPECT_TRUE(b.ByteSwap16());
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + 7), (std::vector<uint8_t>{3, 4, 1, 2, 6, 5, 7}));
    EXPECT_TRUE(b.ByteSwap64());  // shorter than a unit: nothing to swap
    // A null buffer is an error, unlike the buffer above that is merely too short for one unit.
    EXPECT_FALSE(KVX3Buffer().ByteSwap16());
}

TEST(KVX3BufferTest, TypedReadersAndSearch)
{
    uint8_t ten[10] = {0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0};
    KVX3Buffer b(ten, 10);
    std::vector<uint32_t> words;
    // Index 2 starts at byte 8, inside the ten bytes but with two left, so the read succeeds with
    // no values. Index 3 starts at byte 12, outside, and fails. In an 8-byte buffer index 2 is
    // exactly the end and fails too.
    EXPECT_TRUE(b.GetU32s(words, 2));
    EXPECT_TRUE(words.empty());
    EXPECT_FALSE(b.GetU32s(words, 3));
    EXPECT_FALSE(KVX3Buffer(ten, 8).GetU32s(words, 2));
    std::vector<uint16_t> halves;
    // With the swap the bytes 12 34 read as 0x1234; without it a little-endian host gives 0x3412.
    ASSERT_TRUE(b.GetU16s(halves, 0, 1, true));
    EXPECT_EQ(halves, std::vector<uint16_t>{0x1234});
    ASSERT_TRUE(b.GetU16s(halves, 0, 1, false));
    EXPECT_EQ(halves, std::vector<uint16_t>{0x3412});
    // The request for 100 is cut to what exists: five halves less the one skipped.
    ASSERT_TRUE(b.GetU16s(halves, 1, 100));
    EXPECT_EQ(halves.size(), 4u);
    std::vector<uint8_t> all;
    // A count of 0 means everything up to the end.
    ASSERT_TRUE(b.GetU8s(all, 0, 0));
    EXPECT_EQ(all.size(), 10u);

    uint8_t hay[4] = {7, 8, 7, 8};
    uint8_t needle[2] = {7, 8};
    std::set<uint32_t> found;
    EXPECT_EQ(KVX3Buffer(hay, 4).FindAll(found, KVX3Buffer(needle, 2)), (std::set<uint32_t>{0, 2}));
    // The same set is passed in again, so the position 2 found before must not carry over into
    // this result.
    EXPECT_EQ(KVX3Buffer(hay, 4).FindAll(found, KVX3Buffer(hay, 4)), (std::set<uint32_t>{0}));
    // A search key longer than the buffer finds nothing.
    EXPECT_TRUE(KVX3Buffer(needle, 2).FindAll(found, KVX3Buffer(hay, 4)).empty());
}

TEST(KVX3BufferTest, PrintAndAsString)
{
    std::ostringstream oss;
    // Printing shows the address and count without reading the memory, so an invented address will
    // do.
    oss << KVX3Buffer(reinterpret_cast<void*>(0x7F12AB000000ull), 4096);
    EXPECT_EQ(oss.str(), "0x00007F12AB000000/4096");
    oss.str("");
    // The 255 checks that the hex base and zero fill used for the address do not leak into later
    // output on the stream.
    oss << KVX3Buffer() << " " << 255;
    EXPECT_EQ(oss.str(), "0x0000000000000000/0 255");
    KVX3Buffer owned(uint32_t(2));
    oss.str("");
    oss << owned;
    // Owned memory is marked by a capital X in the prefix, borrowed memory by a small one.
    EXPECT_EQ(oss.str().substr(0, 2), "0X");

    const uint8_t bytes[4] = {0x01, 0x02, 0x0A, 0xFF};
    KVX3Buffer b(bytes, 4);
    std::ostringstream address;
    address << "0x" << std::hex << std::uppercase << std::setw(16) << std::setfill('0')
            << reinterpret_cast<uintptr_t>(bytes);
    // The argument limits how many bytes are shown. With 0 the last colon goes as well as the
    // bytes.
    EXPECT_EQ(b.AsString(8), address.str() + ":4 bytes:01020AFF");
    EXPECT_EQ(b.AsString(0), address.str() + ":4 bytes");
    EXPECT_EQ(KVX3Buffer().AsString(100), "0x0000000000000000:0 bytes");
    KVX3Buffer big(uint32_t(300));
    const std::string s = big.AsString(1000);
    // 512 hex digits are 256 bytes: the text stops there although 1000 were asked for and 300
    // exist.
    EXPECT_EQ(s.size() - s.rfind(':') - 1, 512u);
}

TEST(KVX3BufferTest, DumpForms)
{
    std::vector<uint8_t> letters;
    for (uint8_t c = 0x41; c <= 0x54; ++c)
        letters.push_back(c);
    KVX3Buffer b(letters.data(), uint32_t(letters.size()));
    std::string out;
    // After the output string come start, byte count (0 for all), radix, bytes per group, groups
    // per row, address radix, the text column switch and an address offset. In the short last row,
    // 28 spaces stand for the separator plus three absent groups of nine, so the text stays
    // aligned.
    b.Dump(out, 0, 0, 16, 4, 4, 16, true, 0);
    EXPECT_EQ(out, "0000000000000000: 41424344 45464748 494A4B4C 4D4E4F50 ABCDEFGHIJKLMNOP\n"
                   "0000000000000010: 51525354" + std::string(28, ' ') + "QRST\n");
    // With 0 groups per row everything goes on one line, and the address and text columns are left
    // out even though both are requested.
    b.Dump(out, 0, 8, 16, 4, 0, 16, true, 0);
    EXPECT_EQ(out, "41424344 45464748 \n");
    b.Dump(out, 0, 16, 16, 4, 4, 10, false, 0);
    EXPECT_EQ(out, "0000000000000000: 41424344 45464748 494A4B4C 4D4E4F50 \n");
    const uint8_t octal[2] = {8, 255};
    // Radix 8 puts an o before each value. Radix 2 below pads each byte to eight digits, so a
    // group of two bytes gives sixteen.
    KVX3Buffer(octal, 2).Dump(out, 0, 0, 8, 1, 0, 0, false, 0);
    EXPECT_EQ(out, "o10 o377 \n");
    KVX3Buffer(octal, 2).Dump(out, 0, 0, 2, 2, 0, 0, false, 0);
    EXPECT_EQ(out, "0000100011111111 \n");
    // Starting at the end, byte 20 of 20, gives an empty string in place of the text left by the
    // previous call.
    b.Dump(out, 20, 0, 16, 4, 4, 16, true, 0);
    EXPECT_EQ(out, "");
    // A count past the end stops at the end.
    b.Dump(out, 16, 100, 16, 4, 4, 0, false, 0);
    EXPECT_EQ(out, "51525354 \n");
    // An unsupported radix such as 7, or a group size of 0 as below, produces no output and clears
    // what the string held.
    b.Dump(out, 0, 0, 7, 4, 4, 0, false, 0);
    EXPECT_EQ(out, "");
    b.Dump(out, 0, 0, 16, 0, 4, 0, false, 0);
    EXPECT_EQ(out, "");
}

TEST(KVX3BufferTest, DumpMatchesXxd)
{
    std::vector<uint8_t> data(100);
    // 37 is odd, so the 100 values are all different and mix printable with unprintable bytes. 100
    // is also no multiple of 16, which leaves a last row of four bytes.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 + 11);
    char path[] = "/tmp/orvukvx3-xxd-XXXXXX";
    // mkstemp replaces the X characters in path itself, so the later uses of path name the file
    // just created.
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, data.data(), data.size()), ssize_t(data.size()));
    ::close(fd);
    const std::string xxd = drivertest::runCommand(std::string("xxd -u -g 4 -c 16 ") + path);
    ::unlink(path);
    // Empty output would mean the tool did not run, which is clearer to report here than as a
    // mismatch below.
    ASSERT_FALSE(xxd.empty());
    std::string ours;
    KVX3Buffer(data.data(), uint32_t(data.size())).Dump(ours, 0, 0, 16, 4, 4, 16, true, 0);
    // Same bytes and characters; the address column and the spacing differ in form only.
    auto normalise = [](const std::string& text) {
        std::istringstream in(text);
        std::string line, out;
        while (std::getline(in, line))
        {
            // The first colon ends the address, which holds hex digits, so a colon in the text
            // column cannot be taken for it.
            line = line.substr(line.find(':') + 1);
            std::istringstream words(line);
            std::string word, joined;
            // Splitting at white space and joining with single spaces evens out the column
            // padding. A space among the dumped characters is treated alike on both sides.
            while (words >> word)
                joined += word + " ";
            out += joined + "\n";
        }
        return out;
    };
    EXPECT_EQ(normalise(ours), normalise(xxd));
}

TEST(KVX3BufferTest, CommaStrMatchesPython)
{
    // The values cover zero, both sides of the first comma, several commas and the largest 32-bit
    // number.
    const uint32_t values[] = {0, 7, 999, 1000, 1234567, 4294967295u};
    std::string script = "for n in [";
    std::string ours;
    for (uint32_t v : values)
    {
        // The comma left after the last value is legal in a Python list.
        script += std::to_string(v) + ",";
        ours += CommaStr(v) + "\n";
    }
    script += "]: print(f\"{n:,}\")";
    // The single quotes keep the script one argument, which is why it uses double quotes inside.
    const std::string python = drivertest::runCommand(std::string(ORVU_TEST_PYTHON) + " -c '" + script + "'");
    EXPECT_EQ(ours, python);
}
