/*
 * Reads and writes the fields of a DPX file header directly in its 2048 raw bytes, at fixed
 * offsets. The public accessors are thin wrappers that hand an offset, for image elements one
 * computed from the element index, to a few typed helpers. Those helpers first check that the
 * magic number is one of the two known values and then let it decide whether numbers are
 * byte-swapped. The magic therefore has to be in place, through init or a header loaded via
 * data(), before a helper stores anything; until then they read fixed substitute values.
 */
#include "dpxhdr.h"

#include <algorithm>
#include <cstring>

namespace {

// Field offsets from the start of the header.
namespace off {
// This field tells the byte order of all the others, so it is itself read without any swap.
constexpr std::size_t magic = 0;
constexpr std::size_t imageOffset = 4;
constexpr std::size_t fileSize = 16;
constexpr std::size_t s2TcFrame = 664;
constexpr std::size_t s2FileNumber = 668;
constexpr std::size_t s2Ids = 672;
constexpr std::size_t orientation = 768;
constexpr std::size_t elementNumber = 770;
constexpr std::size_t pixels = 772;
constexpr std::size_t lines = 776;
constexpr std::size_t elements = 780;
// Distance from one element to the next: element n starts at 780 + 72 * n, so element 7 starts at
// 1284 and ends before 1356.
constexpr std::size_t elementSize = 72;
// The film numbers begin where the last of the adjoining film texts ends: 1680 + 32 = 1712.
constexpr std::size_t filmFramePosition = 1712;
constexpr std::size_t filmSequenceLen = 1716;
constexpr std::size_t filmHeldCount = 1720;
constexpr std::size_t filmFrameRate = 1724;
constexpr std::size_t filmShutterAngle = 1728;
constexpr std::size_t tvTimecode = 1920;
constexpr std::size_t tvUserbits = 1924;
constexpr std::size_t tvInterlace = 1928;
constexpr std::size_t tvFrameRate = 1940;
}  // namespace off

// Offsets within an image element.
namespace ie {
constexpr std::size_t dataSign = 0;
constexpr std::size_t refLowData = 4;
constexpr std::size_t refLowQuantity = 8;
constexpr std::size_t refHighData = 12;
constexpr std::size_t refHighQuantity = 16;
constexpr std::size_t descriptor = 20;
constexpr std::size_t transfer = 21;
constexpr std::size_t colorimetric = 22;
constexpr std::size_t bitSize = 23;
constexpr std::size_t packing = 24;
constexpr std::size_t encoding = 26;
constexpr std::size_t dataOffset = 28;
constexpr std::size_t eolPadding = 32;
constexpr std::size_t eoImagePadding = 36;
constexpr std::size_t description = 40;
// Fills the element to its end: 40 + 32 = 72, which is off::elementSize.
constexpr std::size_t descriptionSize = 32;
}  // namespace ie

// Results of reading through an unusable header or element index. A valid header may hold the same
// integers, so a caller who must tell the two cases apart asks valid() first.
constexpr uint32_t kBadU32 = 0xFFFFFFFFu;
constexpr uint16_t kBadU16 = 0xFFFF;
constexpr uint8_t kBadU8 = 0xFF;
// 2^32, the float nearest to 0xFFFFFFFF. A float field whose bits are all ones reads as NaN
// instead, so it does not compare equal to this.
constexpr float kBadR32 = 4294967296.0f;

uint32_t swap32(uint32_t v)
{
    return __builtin_bswap32(v);
}

uint16_t swap16(uint16_t v)
{
    return __builtin_bswap16(v);
}

}  // namespace

// The memcpy allows any address for field; the header is a byte array and promises no alignment
// for a direct 32-bit access. Example on a little-endian host: the bytes 00 00 08 00 load as
// 0x00080000, and with swap they give 0x00000800 = 2048.
uint32_t dpx_get_u32(const void* field, bool swap)
{
    uint32_t v;
    std::memcpy(&v, field, sizeof(v));
    return swap ? swap32(v) : v;
}

// Turns the bytes before storing, so dpx_get_u32 with the same swap flag returns the value
// unchanged.
void dpx_set_u32(void* field, uint32_t value, bool swap)
{
    const uint32_t v = swap ? swap32(value) : value;
    std::memcpy(field, &v, sizeof(v));
}

// Same scheme for two bytes: 00 0A loads as 0x0A00 on a little-endian host and becomes 10 with
// swap.
uint16_t dpx_get_u16(const void* field, bool swap)
{
    uint16_t v;
    std::memcpy(&v, field, sizeof(v));
    return swap ? swap16(v) : v;
}

void dpx_set_u16(void* field, uint16_t value, bool swap)
{
    const uint16_t v = swap ? swap16(value) : value;
    std::memcpy(field, &v, sizeof(v));
}

// The bytes are put in order as an integer and only then reinterpreted, so a half-converted
// pattern is never handled as a float. The memcpy keeps the bits; a cast would convert the number.
float dpx_get_r32(const void* field, bool swap)
{
    const uint32_t bits = dpx_get_u32(field, swap);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Mirror of dpx_get_r32: takes the float's bits first and leaves the swap to dpx_set_u32.
void dpx_set_r32(void* field, float value, bool swap)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    dpx_set_u32(field, bits, swap);
}

// An all-zero header has no known magic, so valid() is false and the field setters do nothing
// until init or a load through data().
DpxHdr::DpxHdr()
{
    std::memset(mBytes, 0, sizeof(mBytes));
}

DpxHdr& DpxHdr::operator=(const DpxHdr& other)
{
    // memcpy must not be given overlapping ranges, which a self-assignment would do.
    if (this != &other)
        std::memcpy(mBytes, other.mBytes, sizeof(mBytes));
    return *this;
}

// The value passed selects the byte order of later accesses: DPX_MAGIC keeps the host's order,
// DPX_MAGIC_SWAPPED makes the helpers swap. Fields already stored are not converted, so call it
// before filling the header.
void DpxHdr::init(uint32_t magic)
{
    std::memcpy(mBytes + off::magic, &magic, sizeof(magic));
}

// Looks at the magic alone; sizes, offsets and counts in the header are not examined.
bool DpxHdr::valid() const
{
    const uint32_t magic = dpx_get_u32(mBytes + off::magic, false);
    return magic == DPX_MAGIC || magic == DPX_MAGIC_SWAPPED;
}

// Also false for an unknown magic, which is why the helpers ask usable() before relying on it.
bool DpxHdr::swapped() const
{
    return dpx_get_u32(mBytes + off::magic, false) == DPX_MAGIC_SWAPPED;
}

// The byte order is worked out from the magic on each call, so a header overwritten through data()
// is read correctly without any further step.
uint32_t DpxHdr::u32At(std::size_t offset) const
{
    return usable(offset) ? dpx_get_u32(mBytes + offset, swapped()) : kBadU32;
}

// Silently drops the value when the header has no known magic or the offset is kNoField.
void DpxHdr::setU32At(std::size_t offset, uint32_t value)
{
    if (usable(offset))
        dpx_set_u32(mBytes + offset, value, swapped());
}

uint16_t DpxHdr::u16At(std::size_t offset) const
{
    return usable(offset) ? dpx_get_u16(mBytes + offset, swapped()) : kBadU16;
}

void DpxHdr::setU16At(std::size_t offset, uint16_t value)
{
    if (usable(offset))
        dpx_set_u16(mBytes + offset, value, swapped());
}

// The substitute is kBadR32, an ordinary finite number, so a test for NaN does not detect an
// unusable header.
float DpxHdr::r32At(std::size_t offset) const
{
    return usable(offset) ? dpx_get_r32(mBytes + offset, swapped()) : kBadR32;
}

void DpxHdr::setR32At(std::size_t offset, float value)
{
    if (usable(offset))
        dpx_set_r32(mBytes + offset, value, swapped());
}

// A single byte has no byte order, so only the usability check remains.
uint8_t DpxHdr::u8At(std::size_t offset) const
{
    return usable(offset) ? mBytes[offset] : kBadU8;
}

void DpxHdr::setU8At(std::size_t offset, uint8_t value)
{
    if (usable(offset))
        mBytes[offset] = value;
}

// Field texts end at the first zero or, when they fill the field, at its size.
std::string DpxHdr::textAt(TextField field) const
{
    // Gives the full field width of 0xFF bytes rather than an empty string: two of them for a
    // 2-byte film field.
    if (!usable(field.offset))
        return std::string(field.size, '\xFF');
    const char* begin = reinterpret_cast<const char*>(mBytes + field.offset);
    // strnlen stops at the field's end, since a text of full length has no terminator and the next
    // field may follow directly.
    return std::string(begin, strnlen(begin, field.size));
}

// Example with the 8-byte version field: "V1.0" copies 5 bytes including the zero and leaves the
// last 3 as they were; a text of 8 characters fills the field without a terminator; a longer one
// is cut to 8.
void DpxHdr::setTextAt(TextField field, const std::string& text)
{
    if (!usable(field.offset))
        return;
    // Copies the terminator too when there is room; a full-length text has none.
    std::memcpy(mBytes + field.offset, text.c_str(), std::min(text.size() + 1, field.size));
}

// Example: the descriptor of element 2 is at 780 + 2 * 72 + 20 = 944.
std::size_t DpxHdr::elementOffset(int n, std::size_t fieldOffset)
{
    // Must come before the arithmetic: a negative n converted to size_t would give a wrapped
    // offset.
    if (n < 0 || n >= DPX_IMAGE_ELEMENTS)
        return kNoField;
    return off::elements + std::size_t(n) * off::elementSize + fieldOffset;
}

// Text fields: offset and size.
namespace {
namespace text {
// TextField is private to DpxHdr, so the constants here are plain pairs that the macro below
// unpacks.
constexpr std::size_t version[] = {8, 8};
constexpr std::size_t fileName[] = {36, 100};
constexpr std::size_t createTime[] = {136, 24};
constexpr std::size_t creator[] = {160, 100};
constexpr std::size_t project[] = {260, 200};
constexpr std::size_t copyright[] = {460, 200};
constexpr std::size_t isFileName[] = {1432, 100};
constexpr std::size_t isCreationTime[] = {1532, 24};
constexpr std::size_t isInputDevice[] = {1556, 32};
constexpr std::size_t isInputSerial[] = {1588, 32};
// The film texts from here to filmFormat adjoin without gaps, so the size limit in setTextAt is
// what keeps a long value out of the next field.
constexpr std::size_t filmMfgId[] = {1664, 2};
constexpr std::size_t filmType[] = {1666, 2};
constexpr std::size_t filmOffset[] = {1668, 2};
constexpr std::size_t filmPrefix[] = {1670, 6};
constexpr std::size_t filmCount[] = {1676, 4};
constexpr std::size_t filmFormat[] = {1680, 32};
constexpr std::size_t filmFrameId[] = {1732, 32};
constexpr std::size_t filmSlateInfo[] = {1764, 100};
}  // namespace text
}  // namespace

// Defines one getter and one setter from a name in namespace text. The third argument is pasted
// behind text::, so it must be spelled exactly like a constant there.
#define DPX_TEXT_ACCESSORS(getter, setter, field)                                       \
    std::string DpxHdr::getter() const { return textAt({text::field[0], text::field[1]}); } \
    void DpxHdr::setter(const std::string& value) { setTextAt({text::field[0], text::field[1]}, value); }

// The version field is plain text to these accessors; nothing here fills it in by itself.
DPX_TEXT_ACCESSORS(get_fi_version, set_fi_version, version)
DPX_TEXT_ACCESSORS(get_fi_file_name, set_fi_file_name, fileName)
DPX_TEXT_ACCESSORS(get_fi_create_time, set_fi_create_time, createTime)
DPX_TEXT_ACCESSORS(get_fi_creator, set_fi_creator, creator)
DPX_TEXT_ACCESSORS(get_fi_project, set_fi_project, project)
DPX_TEXT_ACCESSORS(get_fi_copyright, set_fi_copyright, copyright)
DPX_TEXT_ACCESSORS(get_is_filename, set_is_filename, isFileName)
DPX_TEXT_ACCESSORS(get_is_creation_time, set_is_creation_time, isCreationTime)
DPX_TEXT_ACCESSORS(get_is_input_device, set_is_input_device, isInputDevice)
DPX_TEXT_ACCESSORS(get_is_input_serial, set_is_input_serial, isInputSerial)
DPX_TEXT_ACCESSORS(get_film_mfg_id, set_film_mfg_id, filmMfgId)
DPX_TEXT_ACCESSORS(get_film_type, set_film_type, filmType)
DPX_TEXT_ACCESSORS(get_film_offset, set_film_offset, filmOffset)
DPX_TEXT_ACCESSORS(get_film_prefix, set_film_prefix, filmPrefix)
DPX_TEXT_ACCESSORS(get_film_count, set_film_count, filmCount)
DPX_TEXT_ACCESSORS(get_film_format, set_film_format, filmFormat)
DPX_TEXT_ACCESSORS(get_film_frame_id, set_film_frame_id, filmFrameId)
DPX_TEXT_ACCESSORS(get_film_slate_info, set_film_slate_info, filmSlateInfo)
#undef DPX_TEXT_ACCESSORS

std::string DpxHdr::get_fi_time_stamp() const { return get_fi_create_time(); }
void DpxHdr::set_fi_time_stamp() {}

// Numeric fields; wider arguments keep their low 32 bits.
uint32_t DpxHdr::get_fi_image_offset() const { return u32At(off::imageOffset); }
void DpxHdr::set_fi_image_offset(uint64_t v) { setU32At(off::imageOffset, uint32_t(v)); }
uint32_t DpxHdr::get_fi_file_size() const { return u32At(off::fileSize); }
// Example of the narrowing: 5368709120 (5 GiB) is stored as 1073741824.
void DpxHdr::set_fi_file_size(uint64_t v) { setU32At(off::fileSize, uint32_t(v)); }
uint32_t DpxHdr::get_s2_tcframe() const { return u32At(off::s2TcFrame); }
void DpxHdr::set_s2_tcframe(uint32_t v) { setU32At(off::s2TcFrame, v); }
uint32_t DpxHdr::get_s2_filenumber() const { return u32At(off::s2FileNumber); }
void DpxHdr::set_s2_filenumber(uint32_t v) { setU32At(off::s2FileNumber, v); }
uint16_t DpxHdr::get_ii_orientation() const { return u16At(off::orientation); }
void DpxHdr::set_ii_orientation(uint16_t v) { setU16At(off::orientation, v); }
uint16_t DpxHdr::get_ii_element_number() const { return u16At(off::elementNumber); }
// Independent of the element accessors: they accept indexes 0 to 7 whatever count is stored here.
void DpxHdr::set_ii_element_number(uint16_t v) { setU16At(off::elementNumber, v); }
uint32_t DpxHdr::get_ii_pixels() const { return u32At(off::pixels); }
void DpxHdr::set_ii_pixels(uint32_t v) { setU32At(off::pixels, v); }
uint32_t DpxHdr::get_ii_lines() const { return u32At(off::lines); }
void DpxHdr::set_ii_lines(uint32_t v) { setU32At(off::lines, v); }
uint32_t DpxHdr::get_film_frame_position() const { return u32At(off::filmFramePosition); }
void DpxHdr::set_film_frame_position(uint64_t v) { setU32At(off::filmFramePosition, uint32_t(v)); }
uint32_t DpxHdr::get_film_sequence_len() const { return u32At(off::filmSequenceLen); }
void DpxHdr::set_film_sequence_len(uint64_t v) { setU32At(off::filmSequenceLen, uint32_t(v)); }
uint32_t DpxHdr::get_film_held_count() const { return u32At(off::filmHeldCount); }
void DpxHdr::set_film_held_count(uint64_t v) { setU32At(off::filmHeldCount, uint32_t(v)); }
float DpxHdr::get_film_frame_rate() const { return r32At(off::filmFrameRate); }
void DpxHdr::set_film_frame_rate(float v) { setR32At(off::filmFrameRate, v); }
float DpxHdr::get_film_shutter_angle() const { return r32At(off::filmShutterAngle); }
void DpxHdr::set_film_shutter_angle(float v) { setR32At(off::filmShutterAngle, v); }
uint32_t DpxHdr::get_tv_timecode() const { return u32At(off::tvTimecode); }
void DpxHdr::set_tv_timecode(uint64_t v) { setU32At(off::tvTimecode, uint32_t(v)); }
uint32_t DpxHdr::get_tv_userbits() const { return u32At(off::tvUserbits); }
void DpxHdr::set_tv_userbits(uint64_t v) { setU32At(off::tvUserbits, uint32_t(v)); }
uint8_t DpxHdr::get_tv_interlace() const { return u8At(off::tvInterlace); }
// One byte at 1928; the frame rate follows at 1940, and the bytes between have no accessor.
void DpxHdr::set_tv_interlace(uint8_t v) { setU8At(off::tvInterlace, v); }
float DpxHdr::get_tv_frame_rate() const { return r32At(off::tvFrameRate); }
void DpxHdr::set_tv_frame_rate(float v) { setR32At(off::tvFrameRate, v); }

// Goes to the bytes directly, without usable(), so it returns what is stored even when the magic
// is unknown.
void DpxHdr::get_s2_ids(uint8_t& id1, uint8_t& id2, uint8_t& id3) const
{
    id1 = mBytes[off::s2Ids];
    id2 = mBytes[off::s2Ids + 1];
    id3 = mBytes[off::s2Ids + 2];
}

// Also skips the magic check, so unlike the numeric setters it takes effect before init.
void DpxHdr::set_s2_ids(uint8_t id1, uint8_t id2, uint8_t id3)
{
    mBytes[off::s2Ids] = id1;
    mBytes[off::s2Ids + 1] = id2;
    mBytes[off::s2Ids + 2] = id3;
}

// Image element fields.
uint32_t DpxHdr::get_ie_data_sign(int n) const { return u32At(elementOffset(n, ie::dataSign)); }
// In the element setters the value comes first and the index second. Both are numbers, so
// exchanged arguments compile and would address another element.
void DpxHdr::set_ie_data_sign(uint32_t v, int n) { setU32At(elementOffset(n, ie::dataSign), v); }
uint32_t DpxHdr::get_ie_ref_low_data(int n) const { return u32At(elementOffset(n, ie::refLowData)); }
void DpxHdr::set_ie_ref_low_data(uint32_t v, int n) { setU32At(elementOffset(n, ie::refLowData), v); }
float DpxHdr::get_ie_ref_low_quantity(int n) const { return r32At(elementOffset(n, ie::refLowQuantity)); }
// The reference quantities are floats while the reference data values are integers, hence the
// different helpers for neighbouring fields.
void DpxHdr::set_ie_ref_low_quantity(float v, int n) { setR32At(elementOffset(n, ie::refLowQuantity), v); }
uint32_t DpxHdr::get_ie_ref_high_data(int n) const { return u32At(elementOffset(n, ie::refHighData)); }
void DpxHdr::set_ie_ref_high_data(uint32_t v, int n) { setU32At(elementOffset(n, ie::refHighData), v); }
float DpxHdr::get_ie_ref_high_quantity(int n) const { return r32At(elementOffset(n, ie::refHighQuantity)); }
void DpxHdr::set_ie_ref_high_quantity(float v, int n) { setR32At(elementOffset(n, ie::refHighQuantity), v); }
uint8_t DpxHdr::get_ie_descriptor(int n) const { return u8At(elementOffset(n, ie::descriptor)); }
void DpxHdr::set_ie_descriptor(uint8_t v, int n) { setU8At(elementOffset(n, ie::descriptor), v); }
uint8_t DpxHdr::get_ie_transfer(int n) const { return u8At(elementOffset(n, ie::transfer)); }
void DpxHdr::set_ie_transfer(uint8_t v, int n) { setU8At(elementOffset(n, ie::transfer), v); }
uint8_t DpxHdr::get_ie_colorimetric(int n) const { return u8At(elementOffset(n, ie::colorimetric)); }
void DpxHdr::set_ie_colorimetric(uint8_t v, int n) { setU8At(elementOffset(n, ie::colorimetric), v); }
uint8_t DpxHdr::get_ie_bit_size(int n) const { return u8At(elementOffset(n, ie::bitSize)); }
void DpxHdr::set_ie_bit_size(uint8_t v, int n) { setU8At(elementOffset(n, ie::bitSize), v); }
uint16_t DpxHdr::get_ie_packing(int n) const { return u16At(elementOffset(n, ie::packing)); }
void DpxHdr::set_ie_packing(uint16_t v, int n) { setU16At(elementOffset(n, ie::packing), v); }
uint16_t DpxHdr::get_ie_encoding(int n) const { return u16At(elementOffset(n, ie::encoding)); }
void DpxHdr::set_ie_encoding(uint16_t v, int n) { setU16At(elementOffset(n, ie::encoding), v); }
uint32_t DpxHdr::get_ie_data_offset(int n) const { return u32At(elementOffset(n, ie::dataOffset)); }
void DpxHdr::set_ie_data_offset(uint32_t v, int n) { setU32At(elementOffset(n, ie::dataOffset), v); }
uint32_t DpxHdr::get_ie_eol_padding(int n) const { return u32At(elementOffset(n, ie::eolPadding)); }
void DpxHdr::set_ie_eol_padding(uint32_t v, int n) { setU32At(elementOffset(n, ie::eolPadding), v); }
uint32_t DpxHdr::get_ie_eo_image_padding(int n) const { return u32At(elementOffset(n, ie::eoImagePadding)); }
void DpxHdr::set_ie_eo_image_padding(uint32_t v, int n) { setU32At(elementOffset(n, ie::eoImagePadding), v); }

std::string DpxHdr::get_ie_description(int n) const
{
    // An index outside 0 to 7 arrives in textAt as kNoField and yields 32 bytes of 0xFF.
    return textAt({elementOffset(n, ie::description), ie::descriptionSize});
}

void DpxHdr::set_ie_description(const std::string& v, int n)
{
    // At most 32 bytes are copied, so the text cannot run into the next element, which starts
    // right behind it.
    setTextAt({elementOffset(n, ie::description), ie::descriptionSize}, v);
}
