// The 2048-byte header of a DPX image file (SMPTE 268M) as one raw record, with accessors
// that convert between the file's byte order (told by the magic number) and the host's.
#pragma once

#include <cstdint>
#include <string>

// On a little-endian host a file starting with the bytes "SDPX" loads as 0x58504453, the swapped
// constant, and one starting with "XPDS" loads as this one.
constexpr uint32_t DPX_MAGIC = 0x53445058;          // "SDPX" read in the file's own order
constexpr uint32_t DPX_MAGIC_SWAPPED = 0x58504453;  // the same, byte-swapped
// Exclusive upper bound of the element index n.
constexpr int DPX_IMAGE_ELEMENTS = 8;

// For these six functions swap means that the field's byte order differs from the host's. The
// field needs no particular alignment, and the caller guarantees that enough bytes are there.
uint32_t dpx_get_u32(const void* field, bool swap);
void dpx_set_u32(void* field, uint32_t value, bool swap);
uint16_t dpx_get_u16(const void* field, bool swap);
void dpx_set_u16(void* field, uint16_t value, bool swap);
// Reinterprets the 32 stored bits as a float; the host's float must have the file's 4-byte format.
float dpx_get_r32(const void* field, bool swap);
void dpx_set_r32(void* field, float value, bool swap);

// Holds nothing but the file's bytes, so an object can be filled from a file and written back as
// it is. Numbers are converted at each access and stay in file order in between. Without a known
// magic the number and text getters return all-ones style substitutes and the setters change
// nothing; only the s2 ids are exempt.
class DpxHdr
{
public:
    // Zeroes everything, the magic included, so valid() is false afterwards.
    DpxHdr();
    DpxHdr(const DpxHdr& other) = default;
    // Copies the magic too, so the target takes over the source's byte order.
    DpxHdr& operator=(const DpxHdr& other);

    // Stores the magic number in host order; nothing else changes.
    void init(uint32_t magic);
    // True for either byte order of the magic; no other field is checked.
    bool valid() const;

    // Raw bytes, for reading a header straight from a file and writing it back.
    uint8_t* data() { return mBytes; }
    // Fields seen through this pointer are in the file's byte order, unconverted.
    const uint8_t* data() const { return mBytes; }
    // Number of bytes to transfer to or from data().
    static constexpr std::size_t size() { return kSize; }

    // File information.
    uint32_t get_fi_image_offset() const;
    // Takes 64 bits, as several setters do, but the field holds 32; the upper half is dropped.
    void set_fi_image_offset(uint64_t offset);
    std::string get_fi_version() const;
    // Text setters cut the value to the field's size; a text that fills it is stored without a
    // terminator.
    void set_fi_version(const std::string& version);
    uint32_t get_fi_file_size() const;
    void set_fi_file_size(uint64_t size);
    std::string get_fi_file_name() const;
    void set_fi_file_name(const std::string& name);
    std::string get_fi_create_time() const;
    void set_fi_create_time(const std::string& time);
    std::string get_fi_time_stamp() const;
    void set_fi_time_stamp();
    std::string get_fi_creator() const;
    void set_fi_creator(const std::string& creator);
    std::string get_fi_project() const;
    void set_fi_project(const std::string& project);
    std::string get_fi_copyright() const;
    void set_fi_copyright(const std::string& copyright);

    // System fields kept in the file header's reserved area.
    uint32_t get_s2_tcframe() const;
    void set_s2_tcframe(uint32_t frame);
    uint32_t get_s2_filenumber() const;
    void set_s2_filenumber(uint32_t number);
    // Reads the raw bytes even if the header is not valid.
    void get_s2_ids(uint8_t& id1, uint8_t& id2, uint8_t& id3) const;
    void set_s2_ids(uint8_t id1, uint8_t id2, uint8_t id3);

    // Image information.
    uint16_t get_ii_orientation() const;
    void set_ii_orientation(uint16_t orientation);
    uint16_t get_ii_element_number() const;
    // Does not limit which elements the accessors below can reach.
    void set_ii_element_number(uint16_t count);
    uint32_t get_ii_pixels() const;
    void set_ii_pixels(uint32_t pixels);
    uint32_t get_ii_lines() const;
    void set_ii_lines(uint32_t lines);

    // Image element n (0 to 7); other indexes read as invalid and write nothing.
    uint32_t get_ie_data_sign(int n) const;
    // Value first, index second, as in the other element setters.
    void set_ie_data_sign(uint32_t sign, int n);
    uint32_t get_ie_ref_low_data(int n) const;
    void set_ie_ref_low_data(uint32_t data, int n);
    float get_ie_ref_low_quantity(int n) const;
    void set_ie_ref_low_quantity(float quantity, int n);
    uint32_t get_ie_ref_high_data(int n) const;
    void set_ie_ref_high_data(uint32_t data, int n);
    float get_ie_ref_high_quantity(int n) const;
    void set_ie_ref_high_quantity(float quantity, int n);
    uint8_t get_ie_descriptor(int n) const;
    void set_ie_descriptor(uint8_t descriptor, int n);
    uint8_t get_ie_transfer(int n) const;
    void set_ie_transfer(uint8_t transfer, int n);
    uint8_t get_ie_colorimetric(int n) const;
    void set_ie_colorimetric(uint8_t colorimetric, int n);
    uint8_t get_ie_bit_size(int n) const;
    void set_ie_bit_size(uint8_t bits, int n);
    uint16_t get_ie_packing(int n) const;
    void set_ie_packing(uint16_t packing, int n);
    uint16_t get_ie_encoding(int n) const;
    void set_ie_encoding(uint16_t encoding, int n);
    uint32_t get_ie_data_offset(int n) const;
    void set_ie_data_offset(uint32_t offset, int n);
    uint32_t get_ie_eol_padding(int n) const;
    void set_ie_eol_padding(uint32_t padding, int n);
    uint32_t get_ie_eo_image_padding(int n) const;
    void set_ie_eo_image_padding(uint32_t padding, int n);
    std::string get_ie_description(int n) const;
    // Holds up to 32 bytes.
    void set_ie_description(const std::string& description, int n);

    // Image source information.
    std::string get_is_filename() const;
    void set_is_filename(const std::string& name);
    std::string get_is_creation_time() const;
    void set_is_creation_time(const std::string& time);
    std::string get_is_input_device() const;
    void set_is_input_device(const std::string& device);
    std::string get_is_input_serial() const;
    void set_is_input_serial(const std::string& serial);

    // Motion-picture film information.
    std::string get_film_mfg_id() const;
    // A text of at most 2 bytes; film type and film offset are limited in the same way.
    void set_film_mfg_id(const std::string& id);
    std::string get_film_type() const;
    void set_film_type(const std::string& type);
    std::string get_film_offset() const;
    void set_film_offset(const std::string& offset);
    std::string get_film_prefix() const;
    // Up to 6 bytes; the film count after it takes 4.
    void set_film_prefix(const std::string& prefix);
    std::string get_film_count() const;
    void set_film_count(const std::string& count);
    std::string get_film_format() const;
    void set_film_format(const std::string& format);
    uint32_t get_film_frame_position() const;
    // Keeps the low 32 bits, as do the sequence length and held count setters.
    void set_film_frame_position(uint64_t position);
    uint32_t get_film_sequence_len() const;
    void set_film_sequence_len(uint64_t length);
    uint32_t get_film_held_count() const;
    void set_film_held_count(uint64_t count);
    float get_film_frame_rate() const;
    void set_film_frame_rate(float rate);
    float get_film_shutter_angle() const;
    void set_film_shutter_angle(float angle);
    std::string get_film_frame_id() const;
    void set_film_frame_id(const std::string& id);
    std::string get_film_slate_info() const;
    void set_film_slate_info(const std::string& info);

    // Television information.
    uint32_t get_tv_timecode() const;
    // The timecode is stored as a plain 32-bit number; its digits are not interpreted or checked.
    void set_tv_timecode(uint64_t timecode);
    uint32_t get_tv_userbits() const;
    void set_tv_userbits(uint64_t userbits);
    uint8_t get_tv_interlace() const;
    void set_tv_interlace(uint8_t interlace);
    float get_tv_frame_rate() const;
    void set_tv_frame_rate(float rate);

private:
    // Fixed by the file format; the offsets in the implementation lie within it.
    static constexpr std::size_t kSize = 2048;

    // Place of a text in the header. The size is the most that is read or written, terminator
    // included if there is one.
    struct TextField
    {
        std::size_t offset;
        std::size_t size;
    };

    // Meaningful only for a valid header; false otherwise.
    bool swapped() const;
    // The typed helpers take byte offsets from the start of the header. They check usable() but
    // not the upper end, so an offset must leave room for the whole field.
    uint32_t u32At(std::size_t offset) const;
    void setU32At(std::size_t offset, uint32_t value);
    uint16_t u16At(std::size_t offset) const;
    void setU16At(std::size_t offset, uint16_t value);
    float r32At(std::size_t offset) const;
    void setR32At(std::size_t offset, float value);
    uint8_t u8At(std::size_t offset) const;
    void setU8At(std::size_t offset, uint8_t value);
    // Returns field.size bytes of 0xFF when the field is not usable.
    std::string textAt(TextField field) const;
    void setTextAt(TextField field, const std::string& text);
    // Offset of a field of image element n, or kNoField when n is outside 0..7; the field
    // helpers treat kNoField like an invalid header.
    static constexpr std::size_t kNoField = ~std::size_t(0);
    // fieldOffset counts from the start of the element, not of the header.
    static std::size_t elementOffset(int n, std::size_t fieldOffset);
    // The single gate for both failure cases, a bad element index and an unknown magic.
    bool usable(std::size_t offset) const { return offset != kNoField && valid(); }

    // The only data member; another one would break the size check below.
    uint8_t mBytes[kSize];
};

// Guards against a virtual function or an added member, either of which would shift or lengthen
// what data() callers read and write.
static_assert(sizeof(DpxHdr) == 2048, "DpxHdr is exactly the file header");
