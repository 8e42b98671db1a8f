// Decoder tables of the DMA engine registers and of the driver-held version, type,
// application code and transfer rate registers.
#include "kvx3registerdecoders_texts.h"

namespace kvx3decode {
namespace dma {

const char* const sBuildTypes[] = {"Release", "Beta", "Alpha", "Development"};
const char* const sBldTypes[] = {"", "b", "a", "d"};

// major.minor.point, and the build type's letter with the build number unless a release.
void FormatDriverVersion(std::string& out, uint32_t value, const Context&, const Value&)
{
    const uint32_t type = value >> 30;
    AppendDec(out, (value >> 22) & 0x7F);
    out.push_back('.');
    AppendDec(out, (value >> 16) & 0x3F);
    out.push_back('.');
    AppendDec(out, (value >> 10) & 0x3F);
    if (type == 0)
        return;
    out.append(sBldTypes[type]);
    AppendDec(out, value & 0x3FF);
}

// Four bytes, most significant first, each as itself when printable, else "?".
void FormatFourCC(std::string& out, uint32_t value, const Context&, const Value&)
{
    out.push_back('\'');
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((value >> shift) & 0xFF);
        out.push_back(c >= 0x20 && c <= 0x7E ? c : '?');
    }
    out.push_back('\'');
}

// Only PCIe generations 1 to 3 and up to 8 lanes are valid.
constexpr const char* kGenerationMarks[] = {" <invalid>", "", "", ""};
constexpr const char* kLaneMarks[] = {"", "", "", "", "", "", "", "", ""};

constexpr Row kControl[] = {
    LoopRow(Repeat(1, 4, 1, 1, 1)),
    B("DMA @ Int Active?: ", 27, "Y", "N"),
    B("Bus Error Int Active?: ", 31, "Y", "N"),
    // Engine n's busy flag is bit n - 1.
    LoopRow(Repeat(1, 4, 1, 1, 1)),
    B("DMA @ Busy?: ", 0, "Y", "N"),
    B("Strap: ", 7, "Installed", "Not Installed"),
    R("Firmware Rev: ", F(8, 8), HexDec(2)),
    R("Gen: ", F(20, 4), Dec()),
    Join(R("", F(20, 4), Texts(kGenerationMarks, " <invalid>"))),
    R("Lanes: ", F(16, 4), Dec()),
    Join(R("", F(16, 4), Texts(kLaneMarks, " <invalid>"))),
};

constexpr Row kIntControl[] = {
    LoopRow(Repeat(1, 4, 1, 1, 1)),
    B("DMA @ Enabled?: ", 0, "Y", "N"),
    B("Bus Error Enabled?: ", 4, "Y", "N"),
    LoopRow(Repeat(1, 4, 1, 1, 1)),
    B("DMA @ Active?: ", 27, "Y", "N"),
    B("Bus Error: ", 31, "Y", "N"),
};

constexpr Row kTransferRate[] = {R("", F(0, 32), Dec(" [MB/sec] [kB/ms] [B/us]"))};

constexpr Row kDriverVersion[] = {
    R("Driver Version: ", F(0, 32), Format(FormatDriverVersion)),
    R("Major Version: ", F(22, 7), Dec()),
    R("Minor Version: ", F(16, 6), Dec()),
    R("Point Version: ", F(10, 6), Dec()),
    R("Build Type: ", F(30, 2), Texts(sBuildTypes)),
    R("Build Number: ", F(0, 10), Dec()),
};

constexpr Row kFourCC[] = {R("", F(0, 32), Format(FormatFourCC))};

} // namespace dma
} // namespace kvx3decode

KVX3_DECODER_TABLE(dma, DecodeDMAControl, Rows(Always(), kControl))
KVX3_DECODER_TABLE(dma, DecodeDMAIntControl, Rows(Always(), kIntControl))
KVX3_DECODER_TABLE(dma, DecodeDMAXferRate, Rows(Always(), kTransferRate))
KVX3_DECODER_TABLE(dma, DecodeDriverVersion, Rows(Always(), kDriverVersion))
KVX3_DECODER_TABLE(dma, DecodeFourCC, Rows(Always(), kFourCC))
KVX3_DECODER_TABLE(dma, DecodeDriverType, Whole(Always(), "(Normal)"))
