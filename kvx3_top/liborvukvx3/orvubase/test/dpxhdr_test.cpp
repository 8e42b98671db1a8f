/*
 * Checks how a fixed-size DPX image header is read, written and range-checked in both byte orders.
 * readHeader loads raw bytes from disk into a DpxHdr, and fieldBytes cuts a slice out of them, so
 * a test can compare a decoded value with the stored layout. The first tests exchange real files
 * with the ImageMagick and GraphicsMagick command line tools, which must be installed; the later
 * ones work in memory. The magic number at offset 0 decides how numbers are decoded, so init or a
 * copied magic has to come before setters such as set_ii_pixels take effect. Several expected byte
 * strings assume a little-endian host.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dpxhdr.h"
#include "run_command.h"
#include "tempdir.h"

namespace {

DpxHdr readHeader(const std::string& path)
{
    DpxHdr hdr;
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(hdr.data()), std::streamsize(DpxHdr::size()));
    // A short file is reported here but the header is still returned. ASSERT_EQ cannot be used
    // because it needs a function returning void, so callers check valid() themselves.
    EXPECT_EQ(in.gcount(), std::streamsize(DpxHdr::size())) << path;
    return hdr;
}

// Returns the stored bytes without decoding them. The explicit length keeps embedded zero bytes,
// and offset plus length must stay within DpxHdr::size() because nothing is checked here.
std::string fieldBytes(const DpxHdr& hdr, size_t offset, size_t length)
{
    return std::string(reinterpret_cast<const char*>(hdr.data()) + offset, length);
}

// 40x20 10-bit RGB written big-endian by ImageMagick with some header fields set.
std::string writeImageMagickDpx(const TempDir& dir)
{
    const std::string path = dir.file("im.dpx");
    // Starts at a failing value, so the check below passes only if runCommand really stores an
    // exit status of 0.
    int status = -1;
    runCommand("convert -size 40x20 xc:red -depth 10 -set dpx:file.creator OrvuTest "
               "-set dpx:file.project Proj -set dpx:file.copyright Mine "
               "-set dpx:television.time.code 01:02:03:04 -set dpx:film.frame_rate 24 "
               "-set dpx:film.frame_id Shot7 '" + path + "' 2>&1",
               &status);
    EXPECT_EQ(status, 0) << "ImageMagick convert failed";
    return path;
}

TEST(DpxHdr, ReadsBigEndianHeaderFromImageMagick)
{
    TempDir dir;
    const DpxHdr hdr = readHeader(writeImageMagickDpx(dir));
    // Stops here on a bad magic, since getters such as get_ii_pixels would then return all ones
    // and bury the cause under follow-up failures.
    ASSERT_TRUE(hdr.valid());
    EXPECT_EQ(fieldBytes(hdr, 0, 4), "SDPX");
    EXPECT_EQ(hdr.get_ii_pixels(), 40u);
    EXPECT_EQ(hdr.get_ii_lines(), 20u);
    EXPECT_EQ(hdr.get_ii_element_number(), 1u);
    EXPECT_EQ(hdr.get_ie_descriptor(0), 50u);  // RGB
    EXPECT_EQ(hdr.get_ie_bit_size(0), 10u);
    EXPECT_EQ(hdr.get_fi_version(), "V2.0");
    EXPECT_EQ(hdr.get_fi_creator(), "OrvuTest");
    EXPECT_EQ(hdr.get_fi_project(), "Proj");
    EXPECT_EQ(hdr.get_fi_copyright(), "Mine");
    EXPECT_EQ(hdr.get_film_frame_id(), "Shot7");
    // The time code packs two decimal digits into each byte, so 01:02:03:04 becomes 0x01020304 and
    // can be read off in hexadecimal.
    EXPECT_EQ(hdr.get_tv_timecode(), 0x01020304u);
    EXPECT_FLOAT_EQ(hdr.get_film_frame_rate(), 24.0f);
    // Pixel data cannot start before the end of the 2048-byte header, but a writer may place it
    // later, hence a lower bound instead of an exact value.
    EXPECT_GE(hdr.get_fi_image_offset(), 2048u);
    EXPECT_EQ(hdr.get_ie_data_offset(0), hdr.get_fi_image_offset());
}

TEST(DpxHdr, ReadsLittleEndianHeaderFromGraphicsMagick)
{
    TempDir dir;
    const std::string be = writeImageMagickDpx(dir);
    const std::string le = dir.file("gm.dpx");
    int status = -1;
    // GraphicsMagick rewrites the big-endian file with its low byte first, so the same picture and
    // metadata arrive in the other byte order and the getters must give the same values as before.
    runCommand("gm convert '" + be + "' -endian LSB '" + le + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << "GraphicsMagick convert failed";

    const DpxHdr hdr = readHeader(le);
    ASSERT_TRUE(hdr.valid());
    // The magic is stored reversed in a little-endian file, and that reversal is how a reader
    // recognises the order.
    EXPECT_EQ(fieldBytes(hdr, 0, 4), "XPDS");
    EXPECT_EQ(hdr.get_ii_pixels(), 40u);
    EXPECT_EQ(hdr.get_ii_lines(), 20u);
    EXPECT_EQ(hdr.get_ie_descriptor(0), 50u);
    EXPECT_EQ(hdr.get_ie_bit_size(0), 10u);
    EXPECT_EQ(hdr.get_tv_timecode(), 0x01020304u);
    EXPECT_FLOAT_EQ(hdr.get_film_frame_rate(), 24.0f);
    const std::string size = runCommand("stat -c %s '" + le + "'");
    // stoul stops at the first character that is not a digit, so a line break after the number
    // printed by stat does no harm.
    EXPECT_EQ(hdr.get_fi_file_size(), std::stoul(size));
    EXPECT_EQ(hdr.get_ie_data_offset(0), hdr.get_fi_image_offset());
}

// Headers we build in either byte order are read back by ImageMagick.
TEST(DpxHdr, HeadersWeWriteAreReadByImageMagick)
{
    struct Order
    {
        uint32_t magic;
        const char* name;
    };
    // Runs the same steps once per byte order. The reader must report identical text for both,
    // which shows that the magic and the numeric fields were written in matching order.
    for (const Order order : {Order{DPX_MAGIC, "host"}, Order{DPX_MAGIC_SWAPPED, "swapped"}}) {
        TempDir dir;
        // A row takes 8 * 3 = 24 bytes, or six 32-bit words, so no padding is needed between rows
        // and the pixel block is 8 * 3 * 3 = 72 bytes.
        const uint32_t width = 8, height = 3;  // rows a whole number of 32-bit words
        const std::vector<uint8_t> pixels(width * height * 3, 0x80);
        DpxHdr hdr;
        // Must come before the setters: without a valid magic they leave the header unchanged.
        hdr.init(order.magic);
        hdr.set_fi_image_offset(2048);
        hdr.set_fi_version("V2.0");
        // The total is 2048 + 72 = 2120 bytes, matching what the two writes below put into the
        // file.
        hdr.set_fi_file_size(2048 + pixels.size());
        hdr.set_fi_creator("orvu writer");
        hdr.set_ii_orientation(0);
        hdr.set_ii_element_number(1);
        hdr.set_ii_pixels(width);
        hdr.set_ii_lines(height);
        hdr.set_ie_descriptor(50, 0);
        hdr.set_ie_bit_size(8, 0);
        hdr.set_ie_packing(0, 0);
        hdr.set_ie_data_offset(2048, 0);
        hdr.set_tv_timecode(0x10203040);

        const std::string path = dir.file("ours.dpx");
        {
            // The inner scope closes the stream, which flushes it, before identify opens the same
            // path.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(hdr.data()), std::streamsize(DpxHdr::size()));
            out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
        }
        int status = -1;
        // Error output is merged into the result, so even a warning from identify breaks the exact
        // comparison below and shows up in the failure message.
        const std::string info = runCommand(
            "identify -format '%w %h %[dpx:file.creator] %[dpx:television.time.code]' '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << order.name << ": " << info;
        EXPECT_EQ(info, "8 3 orvu writer 10:20:30:40") << order.name;
    }
}

// Stores the same bytes under each magic and compares the decoded numbers, then goes the other way
// and compares the bytes that the setters produce.
TEST(DpxHdr, ByteOrderDecidesFieldValues)
{
    DpxHdr big;
    std::memcpy(big.data(), "SDPX", 4);
    // Read high byte first these are 0x00000780 = 1920; read low byte first they are 0x80070000 =
    // 2147942400.
    const uint8_t pixelBytes[] = {0x00, 0x00, 0x07, 0x80};
    std::memcpy(big.data() + 772, pixelBytes, 4);
    DpxHdr little = big;
    std::memcpy(little.data(), "XPDS", 4);
    EXPECT_EQ(big.get_ii_pixels(), 1920u);
    EXPECT_EQ(little.get_ii_pixels(), 2147942400u);

    DpxHdr built;
    // On a little-endian host the swapped magic means big-endian storage, so 1080 = 0x438 is
    // stored as 00 00 04 38.
    built.init(DPX_MAGIC_SWAPPED);
    built.set_ii_lines(1080);
    EXPECT_EQ(fieldBytes(built, 776, 4), std::string("\x00\x00\x04\x38", 4));
    built.set_ii_orientation(0x0102);
    EXPECT_EQ(fieldBytes(built, 768, 2), std::string("\x01\x02", 2));
    built.set_tv_frame_rate(25.0f);
    // 25.0f has the IEEE 754 bit pattern 0x41C80000; floats are swapped as whole 32-bit words,
    // just like integers.
    EXPECT_EQ(fieldBytes(built, 1940, 4), std::string("\x41\xC8\x00\x00", 4));
    EXPECT_FLOAT_EQ(built.get_tv_frame_rate(), 25.0f);

    built.init(DPX_MAGIC);  // same bytes, now read in host order
    // Calling init again changed the order but kept the stored line count, so 00 00 04 38 now
    // reads as 0x38040000.
    EXPECT_EQ(built.get_ii_lines(), 0x38040000u);
}

// A default-constructed header has no valid magic. Numeric getters then return the largest value
// of their width, text getters return the full field length in 0xFF bytes, and the setters tried
// here do nothing.
TEST(DpxHdr, InvalidMagicReadsAllOnesAndWritesNothing)
{
    DpxHdr zero;
    EXPECT_FALSE(zero.valid());
    EXPECT_EQ(zero.get_ii_pixels(), 4294967295u);
    EXPECT_EQ(zero.get_ii_orientation(), 65535u);
    EXPECT_EQ(zero.get_ie_descriptor(0), 255u);
    EXPECT_EQ(zero.get_tv_interlace(), 255u);
    // This is the integer 0xFFFFFFFF converted to float, which rounds up to 2^32. Reinterpreting
    // the same bits would give a NaN, and a NaN never compares equal.
    EXPECT_EQ(zero.get_film_frame_rate(), 4294967296.0f);
    EXPECT_EQ(zero.get_fi_version(), std::string(8, '\xFF'));
    EXPECT_EQ(zero.get_fi_file_name(), std::string(100, '\xFF'));
    EXPECT_EQ(zero.get_film_mfg_id(), std::string(2, '\xFF'));

    zero.set_ii_pixels(1920);
    zero.set_fi_creator("x");
    zero.set_ie_bit_size(10, 0);
    // A second default-constructed header serves as the reference, so the comparison covers the
    // whole block and not just the three fields addressed above.
    const DpxHdr untouched;
    EXPECT_EQ(std::memcmp(zero.data(), untouched.data(), DpxHdr::size()), 0);

    // These three single bytes have no byte order, and they are stored and read back even though
    // the magic is still invalid.
    zero.set_s2_ids(1, 2, 3);
    EXPECT_EQ(fieldBytes(zero, 672, 3), "\x01\x02\x03");
    uint8_t a = 0, b = 0, c = 0;
    zero.get_s2_ids(a, b, c);
    // Weighting the values by 1, 10 and 100 checks their order as well: 1 + 20 + 300 = 321, while
    // swapped outputs would give another sum.
    EXPECT_EQ(a + b * 10 + c * 100, 321);
}

TEST(DpxHdr, TextFieldsCopyTerminatorOnlyWhenRoomy)
{
    DpxHdr hdr;
    hdr.init(DPX_MAGIC);
    // Fills the 8-byte version field with a marker so that untouched bytes remain visible: "V2.0"
    // and its terminator take five bytes and three markers survive.
    std::memset(hdr.data() + 8, 'z', 8);
    hdr.set_fi_version("V2.0");
    EXPECT_EQ(fieldBytes(hdr, 8, 8), std::string("V2.0\0zzz", 8));
    EXPECT_EQ(hdr.get_fi_version(), "V2.0");
    // Nine characters do not fit into eight bytes. The text is cut and no terminator is stored, so
    // the getter has to stop at the field length.
    hdr.set_fi_version("123456789");
    EXPECT_EQ(fieldBytes(hdr, 8, 8), "12345678");
    EXPECT_EQ(hdr.get_fi_version(), "12345678");
    EXPECT_EQ(hdr.data()[16], 0);  // the file size after it is untouched
}

// Overfills fields and looks at the bytes on either side, so a wrong offset or size in one
// accessor shows up as damage to its neighbour.
TEST(DpxHdr, NeighbouringFieldsStayApart)
{
    DpxHdr hdr;
    hdr.init(DPX_MAGIC_SWAPPED);
    hdr.set_film_frame_id(std::string(40, 'F'));
    hdr.set_film_slate_info(std::string(120, 'S'));
    // The user bits sit at 1924, right behind the time code at 1920. Setting them first means a
    // time code write wider than four bytes would overwrite them.
    hdr.set_tv_userbits(0xAABBCCDD);
    hdr.set_tv_timecode(0x1122334455667788ull);  // wide argument: low 32 bits stored
    EXPECT_EQ(hdr.get_film_frame_id(), std::string(32, 'F'));
    EXPECT_EQ(hdr.get_film_slate_info(), std::string(100, 'S'));
    // The frame id covers 1732 to 1763 and the slate info 1764 to 1863, so bytes 1731 and 1864 are
    // the ones just outside the pair.
    EXPECT_EQ(hdr.data()[1732 - 1], 0);
    EXPECT_EQ(hdr.data()[1864], 0);
    EXPECT_EQ(hdr.get_tv_userbits(), 0xAABBCCDDu);
    EXPECT_EQ(hdr.get_tv_timecode(), 0x55667788u);
    EXPECT_EQ(fieldBytes(hdr, 1920, 8), std::string("\x55\x66\x77\x88\xAA\xBB\xCC\xDD", 8));

    // Every text field in a table: offset, size, setter and getter.
    struct TextField
    {
        size_t offset;
        size_t size;
        void (DpxHdr::*set)(const std::string&);
        std::string (DpxHdr::*get)() const;
    };
    const TextField fields[] = {
        {8, 8, &DpxHdr::set_fi_version, &DpxHdr::get_fi_version},
        {36, 100, &DpxHdr::set_fi_file_name, &DpxHdr::get_fi_file_name},
        {136, 24, &DpxHdr::set_fi_create_time, &DpxHdr::get_fi_create_time},
        {160, 100, &DpxHdr::set_fi_creator, &DpxHdr::get_fi_creator},
        {260, 200, &DpxHdr::set_fi_project, &DpxHdr::get_fi_project},
        {460, 200, &DpxHdr::set_fi_copyright, &DpxHdr::get_fi_copyright},
        {1432, 100, &DpxHdr::set_is_filename, &DpxHdr::get_is_filename},
        {1532, 24, &DpxHdr::set_is_creation_time, &DpxHdr::get_is_creation_time},
        {1556, 32, &DpxHdr::set_is_input_device, &DpxHdr::get_is_input_device},
        {1588, 32, &DpxHdr::set_is_input_serial, &DpxHdr::get_is_input_serial},
        {1664, 2, &DpxHdr::set_film_mfg_id, &DpxHdr::get_film_mfg_id},
        {1666, 2, &DpxHdr::set_film_type, &DpxHdr::get_film_type},
        {1668, 2, &DpxHdr::set_film_offset, &DpxHdr::get_film_offset},
        {1670, 6, &DpxHdr::set_film_prefix, &DpxHdr::get_film_prefix},
        {1676, 4, &DpxHdr::set_film_count, &DpxHdr::get_film_count},
        {1680, 32, &DpxHdr::set_film_format, &DpxHdr::get_film_format},
        {1732, 32, &DpxHdr::set_film_frame_id, &DpxHdr::get_film_frame_id},
        {1764, 100, &DpxHdr::set_film_slate_info, &DpxHdr::get_film_slate_info},
    };
    for (const TextField& f : fields) {
        // Each row needs a fresh header because some fields touch: the two bytes at 1664 end where
        // the field at 1666 begins, and leftover letters would fail the border checks.
        DpxHdr h;
        h.init(DPX_MAGIC);
        (h.*f.set)(std::string(f.size + 5, 'Q'));
        EXPECT_EQ((h.*f.get)(), std::string(f.size, 'Q')) << f.offset;
        EXPECT_EQ(fieldBytes(h, f.offset, f.size), std::string(f.size, 'Q')) << f.offset;
        EXPECT_EQ(h.data()[f.offset - 1], 0) << f.offset;
        EXPECT_EQ(h.data()[f.offset + f.size], 0) << f.offset;
    }
    EXPECT_EQ(hdr.get_fi_time_stamp(), hdr.get_fi_create_time());
}

TEST(DpxHdr, ImageElementsByIndexAndOutOfRange)
{
    DpxHdr hdr;
    hdr.init(DPX_MAGIC_SWAPPED);
    // Gives each of the eight elements its own values, so an accessor that ignored the index or
    // used a wrong stride would read back another element's number.
    for (int n = 0; n < 8; ++n) {
        hdr.set_ie_data_offset(0x1000u + uint32_t(n), n);
        hdr.set_ie_bit_size(uint8_t(8 + n), n);
        hdr.set_ie_description("element " + std::to_string(n), n);
        hdr.set_ie_ref_high_quantity(float(n) + 0.5f, n);
    }
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(hdr.get_ie_data_offset(n), 0x1000u + uint32_t(n));
        EXPECT_EQ(hdr.get_ie_bit_size(n), 8 + n);
        EXPECT_EQ(hdr.get_ie_description(n), "element " + std::to_string(n));
        EXPECT_FLOAT_EQ(hdr.get_ie_ref_high_quantity(n), float(n) + 0.5f);
    }
    // Elements start at 780 and are 72 bytes apart, with the bit size at byte 23 of each. Element
    // 1 is therefore at 875 and holds 8 + 1 = 9.
    EXPECT_EQ(hdr.data()[780 + 72 + 23], 9);  // bit size of element 1

    const DpxHdr before = hdr;
    // Index -1 would compute offset 708 and index 8 offset 1356, both still inside the header, so
    // a missing range check would alter bytes that the final memcmp compares.
    for (int n : {-1, 8, 100, -1000}) {
        hdr.set_ie_data_offset(7, n);
        hdr.set_ie_descriptor(7, n);
        hdr.set_ie_packing(7, n);
        hdr.set_ie_ref_low_quantity(7.0f, n);
        hdr.set_ie_description("spill", n);
        EXPECT_EQ(hdr.get_ie_data_offset(n), 4294967295u) << n;
        EXPECT_EQ(hdr.get_ie_descriptor(n), 255u) << n;
        EXPECT_EQ(hdr.get_ie_packing(n), 65535u) << n;
        EXPECT_EQ(hdr.get_ie_description(n), std::string(32, '\xFF')) << n;
    }
    EXPECT_EQ(std::memcmp(hdr.data(), before.data(), DpxHdr::size()), 0);
}

// The last argument selects big-endian when true and little-endian when false, whatever the host
// order is.
TEST(DpxHdr, ByteOrderHelpers)
{
    uint8_t bytes[4] = {};
    dpx_set_u32(bytes, 0x01020304, true);
    EXPECT_EQ(std::memcmp(bytes, "\x01\x02\x03\x04", 4), 0);
    EXPECT_EQ(dpx_get_u32(bytes, true), 0x01020304u);
    EXPECT_EQ(dpx_get_u32(bytes, false), 0x04030201u);
    dpx_set_u16(bytes, 0xABCD, true);
    // The bytes are AB CD, so reading them low byte first gives 0xCDAB.
    EXPECT_EQ(dpx_get_u16(bytes, false), 0xCDABu);
    dpx_set_r32(bytes, 1.0f, true);
    EXPECT_EQ(std::memcmp(bytes, "\x3F\x80\x00\x00", 4), 0);
    EXPECT_EQ(dpx_get_r32(bytes, true), 1.0f);
}

}  // namespace
