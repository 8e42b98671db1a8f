// CIMGFileHandler: DPX images, header through the base layer's DpxHdr.
//
// The image size the header promises is computed in 64 bits and checked against
// the file size before anything is allocated.
#include "imgfile_handler.h"

#include <dpxhdr.h>

#include <QFile>

#include <cstring>
#include <limits>

namespace {

constexpr uint8_t kDescriptorRgb = 50;
constexpr uint8_t kDescriptorCbYCrY = 100;
// Both the number of bytes read as the header and the earliest position at which image data may
// start.
constexpr qint64 kHeaderSize = 2048;

// Bytes of image data the header promises, or -1 for a layout without a known size.
int64_t expectedDataSize(uint8_t descriptor, uint8_t bits, uint64_t width, uint64_t height)
{
    // A 10-bit RGB pixel is one 32-bit word, and other depths count as three 16-bit words: 1920 x
    // 1080 at 10 bits gives 8,294,400 bytes. Depths that cannot be converted are refused later by
    // the caller.
    if (descriptor == kDescriptorRgb)
        return static_cast<int64_t>(width * height * (bits == 10 ? 4 : 6));
    if (descriptor == kDescriptorCbYCrY) {
        // Every 48 pixels take 128 bytes. A row of 1920 is 40 whole groups, 5120 bytes; a row of
        // 1280 is rounded up to 27 groups, 3456 bytes.
        if (width % 48 == 0)
            return static_cast<int64_t>(width * height * 8 / 3);
        return static_cast<int64_t>((width / 48 + 1) * height * 128);
    }
    return -1;
}

// Each byte is widened before its shift, so a first byte of 128 or more does not reach the sign
// bit of an int.
inline uint32_t bigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline unsigned short bigEndian16(const unsigned char* p)
{
    return static_cast<unsigned short>((p[0] << 8) | p[1]);
}

} // namespace

// After a failure the size fields may describe the refused file and pixels may already be resized,
// so callers must go by the result or errorCode.
bool CIMGFileHandler::readDpxFile(QString name)
{
    errorCode = ErrorNone;
    infoText.clear();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        errorCode = ErrorFileNotOpened;
        fileType = ImageFileTypeNone;
        return false;
    }
    const qint64 fileSize = file.size();

    DpxHdr header;
    header.init(DPX_MAGIC_SWAPPED);
    const qint64 got = file.read(reinterpret_cast<char*>(header.data()), kHeaderSize);
    // A file shorter than the header fails both tests, so no field of a partly filled header is
    // used.
    const bool bigEndian = got == kHeaderSize && std::memcmp(header.data(), "SDPX", 4) == 0;
    const bool littleEndian = got == kHeaderSize && std::memcmp(header.data(), "XPDS", 4) == 0;

    if (!bigEndian && !littleEndian) {
        errorCode = ErrorNotDpx;
    } else {
        dataOffset = header.get_fi_image_offset();
        height = header.get_ii_lines();
        width = header.get_ii_pixels();
        const uint8_t descriptor = header.get_ie_descriptor(0);
        const uint8_t bits = header.get_ie_bit_size(0);
        bitsPerSample = bits;

        // An offset inside the header is raised to 2048, while 2100 stays 2100. The signed 64-bit
        // type lets a start beyond the end of the file give a negative remainder below, which ends
        // in ErrorSize.
        const qint64 dataStart = dataOffset > kHeaderSize ? qint64(dataOffset) : kHeaderSize;
        // Bounding the pixel count first keeps every size product inside 64 bits.
        const uint64_t pixelCount = uint64_t(width) * height;
        const bool countFits =
            pixelCount <= uint64_t(std::numeric_limits<int>::max()) / sizeof(RGBValues<unsigned short>);
        const int64_t expected = countFits ? expectedDataSize(descriptor, bits, width, height) : -1;
        if (!countFits || expected < 0 || expected > fileSize - dataStart ||
            expected > std::numeric_limits<int>::max()) {
            errorCode = ErrorSize;
        } else {
            dataSize = static_cast<uint32_t>(expected);
            // The casts to int here and below hold because both the pixel count and the byte count
            // were bounded above.
            pixels.resize(static_cast<int>(pixelCount));
            QByteArray data;
            if (file.seek(dataStart))
                data = file.read(dataSize);
            file.close();
            // A failed seek leaves data empty and a short read leaves it too small; both end here
            // unless no bytes were expected.
            if (data.size() != static_cast<int>(dataSize)) {
                errorCode = ErrorSize;
            } else if (descriptor != kDescriptorRgb || !bigEndian || (bits != 10 && bits != 12 && bits != 16)) {
                // Only big-endian RGB of 10, 12 or 16 bits converts to pixels.
                errorCode = ErrorLayoutNotSupported;
            } else {
                samplesPerPixel = 3;
                const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
                RGBValues<unsigned short>* out = pixels.data();
                if (bits == 10) {
                    for (uint64_t i = 0; i < pixelCount; ++i, in += 4) {
                        const uint32_t word = bigEndian32(in);
                        // Red is in bits 31-22, green in 21-12 and blue in 11-2; the lowest two
                        // bits are dropped. The shift by 6 brings 10 bits to the 16-bit range, so
                        // 1023 becomes 65472.
                        out[i] = {static_cast<unsigned short>(((word >> 22) & 0x3FF) << 6),
                                  static_cast<unsigned short>(((word >> 12) & 0x3FF) << 6),
                                  static_cast<unsigned short>(((word >> 2) & 0x3FF) << 6)};
                    }
                } else {
                    // Samples of 12 and 16 bits are both taken as whole 16-bit words, with no
                    // scaling by depth.
                    for (uint64_t i = 0; i < pixelCount; ++i, in += 6)
                        out[i] = {bigEndian16(in), bigEndian16(in + 2), bigEndian16(in + 4)};
                }
            }
        }
    }

    if (errorCode != ErrorNone) {
        fileType = ImageFileTypeNone;
        return false;
    }
    // The text is built from the member fields, so this must follow the assignments above.
    writeInfo("DPX");
    fileType = ImageFileTypeDpx;
    return true;
}
