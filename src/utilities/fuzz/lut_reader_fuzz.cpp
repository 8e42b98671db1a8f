// Fuzzes the LUT readers through the format dispatch: the first input byte
// picks the file name's extension, the rest is the file. A table that was read
// is also rendered for the hardware, as the daemons do with every loaded LUT.
#include "../test/fixture_files.h"
#include "fuzz_file.h"
#include "lut_handler.h"
#include "orvu_fuzz_seeds.h"

#include <iterator>
#include <vector>

using fixturefiles::lines;
using fixturefiles::triplets;

namespace {

constexpr const char* kNames[] = {"in.cube", "in.3dl", "in.lut", "in.txt", "in.spi1d", "in.spi3d", "in.none"};

// The input shaper line of the 3dl and mesh files: 17 points.
QByteArray shaper(int step)
{
    QByteArray out;
    for (int i = 0; i < 17; ++i)
        out += QByteArray::number(i * step) + ' ';
    return out;
}

const QByteArray kCube2 = fixturefiles::cube2Data();

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using fuzzfile::seed;
    orvufuzz::writeSeedsAndExitIfAsked({
        seed("resolve.cube", 0, "TITLE \"t\"\n# note\nLUT_3D_SIZE 2\n" + kCube2),
        seed("iridas.cube", 0, "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE  2\n" + kCube2),
        seed("domain.cube", 0, "DOMAIN_MIN -0.5 0 0\nDOMAIN_MAX 2 1 4\nLUT_3D_SIZE 2\n" + kCube2),
        seed("range.cube", 0, "LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 0 2\n0 0 0\n1 1 1\n"),
        seed("shaper.cube", 0, "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0.5 0.5 0.5\n0.75 0.75 0.75\n" + kCube2),
        seed("crlf.cube", 0, "LUT_3D_SIZE 2\r\n" + QByteArray(kCube2).replace("\n", "\r\n")),
        seed("shaper.3dl", 1, "# comment\n" + shaper(64) + "\n" + triplets(4913, 1023)),
        seed("mesh.lut", 2, "3DMESH\nMesh 4 12\n" + shaper(64) + "\n" + triplets(4913, 4095) + "LUT8\ngamma 1.0\n"),
        seed("small.lut", 2, "Mesh 1 16\n65535 0 0\n" + triplets(26, 0)),
        seed("onedim.txt", 3, triplets(1024, 1023).replace("\n", "\r\n")),
        seed("vertices.txt", 3, "vertices 17\nmax x 4095\n" + triplets(4913, 4095)),
        seed("onedim.spi1d", 4, "Version 1\nFrom 0.0 1.0\nLength 1024\nComponents 1\n{\n" + lines(1024, "  0.5") + "}\n"),
        seed("extended.spi1d", 4, "Version 1\nFrom -0.125 1.125\nLength 1024\nComponents 3\n{\n" + lines(1024, "0.5 0 1") + "}\n"),
        seed("cube.spi3d", 5, "SPILUT 1.0\n3 3\n2 2 2\n0 0 0 0 0 0\n1 0 0 1 0 0\n0 1 0 0 1 0\n1 1 0 1 1 0\n"
                              "0 0 1 0 0 1\n1 0 1 1 0 1\n0 1 1 0 1 1\n1 1 1 1 1 1\n"),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* name = kNames[data[0] % std::size(kNames)];
    const QString path = fuzzfile::write(QLatin1String(name), data + 1, size - 1);
    // One handler for the run, as a daemon keeps one: its constructor reserves the largest tables.
    static CLUTHandler h;
    if (!h.readLUTFile(path))
        return 0;
    (void)h.getFileTypeString();
    (void)h.getFileErrorString();
    static std::vector<RGBValues<unsigned short>> table3D(65 * 65 * 65);
    static std::vector<RGBValues<short>> table1D(kLut1DHardwareEntries);
    if (h.lut3DSize > 0)
        h.render3DLut(table3D.data(), 17);
    if (h.lut1DSize > 0)
        h.render1DLut(table1D.data(), kLut1DHardwareEntries);
    return 0;
}
