// Fuzzes the DPX reader. Seeds are the DPX tests' hand-made headers.
#include "../test/fixture_files.h"
#include "fuzz_file.h"
#include "imgfile_handler.h"
#include "orvu_fuzz_seeds.h"

namespace {

using HandMade = fixturefiles::DpxFields;

// Byte i after the header is i * 37 + 11 cut to 8 bits (11, 48, 85, ...), so seeds are the same on
// each run.
QByteArray dpx(const HandMade& m, int dataBytes)
{
    QByteArray out = fixturefiles::dpxHeader(m);
    for (int i = 0; i < dataBytes; ++i)
        out += char(i * 37 + 11);
    return out;
}

std::pair<std::string, std::string> seed(const char* name, const QByteArray& bytes)
{
    return {name, bytes.toStdString()};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Data lengths follow the reader's size rules: 8 bytes are two 10-bit pixels, 12 bytes two of
    // 12 or 16 bits, and 128 bytes one CbYCrY row of 48 pixels.
    HandMade rgb10, rgb12, rgb16, little, cbycry, offset;
    rgb12.bits = 12;
    rgb16.bits = 16;
    little.magic = DPX_MAGIC;
    cbycry.descriptor = 100;
    cbycry.width = 48;
    offset.offset = 2100;
    orvufuzz::writeSeedsAndExitIfAsked({
        seed("rgb10.dpx", dpx(rgb10, 8)),
        seed("rgb12.dpx", dpx(rgb12, 12)),
        seed("rgb16.dpx", dpx(rgb16, 12)),
        seed("little.dpx", dpx(little, 8)),
        seed("cbycry.dpx", dpx(cbycry, 128)),
        seed("offset.dpx", dpx(offset, 60)),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzfile::write(QStringLiteral("in.dpx"), data, size);
    // One handler for the run: its constructor reserves a whole 4K frame.
    static CIMGFileHandler h;
    // Only a successful read is checked: a refused file can leave its width and height beside an
    // earlier input's pixels. Widening to 64 bits keeps the product from wrapping.
    if (h.readImageFile(path) && uint64_t(h.pixels.size()) != uint64_t(h.width) * h.height)
        std::abort();
    return 0;
}
