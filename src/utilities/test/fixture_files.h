// Writers of the small colour files the tests read, shared with the fuzz targets'
// seed corpora.
#ifndef ORVU_UTILITIES_TEST_FIXTURE_FILES_H
#define ORVU_UTILITIES_TEST_FIXTURE_FILES_H

#include <dpxhdr.h>

#include <QByteArray>

#include <cstdint>

namespace fixturefiles {

// count copies of line, each ended by a line feed.
inline QByteArray lines(int count, const QByteArray& line)
{
    QByteArray out;
    out.reserve(count * (line.size() + 1));
    for (int i = 0; i < count; ++i)
        out += line + '\n';
    return out;
}

// count triplets "v v v" where v is the running index limited to maxValue.
inline QByteArray triplets(int count, int maxValue)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const QByteArray v = QByteArray::number(i % (maxValue + 1));
        out += v + ' ' + v + ' ' + v + '\n';
    }
    return out;
}

// The eight lines of a 2-point cube, red fastest.
inline QByteArray cube2Data()
{
    return "0 0 0\n0.25 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
}

// The fields of a hand-made DPX header.
struct DpxFields
{
    uint32_t magic = DPX_MAGIC_SWAPPED; // "SDPX" on this little-endian host: big-endian fields
    uint64_t offset = 2048;
    uint32_t width = 2;
    uint32_t height = 1;
    uint8_t descriptor = 50;
    uint8_t bits = 10;
};

// The 2048 header bytes, written through the base layer's DPX header record.
inline QByteArray dpxHeader(const DpxFields& m)
{
    DpxHdr h;
    h.init(m.magic);
    h.set_fi_image_offset(m.offset);
    h.set_ii_pixels(m.width);
    h.set_ii_lines(m.height);
    h.set_ie_descriptor(m.descriptor, 0);
    h.set_ie_bit_size(m.bits, 0);
    return QByteArray(reinterpret_cast<const char*>(h.data()), int(DpxHdr::size()));
}

} // namespace fixturefiles

#endif
