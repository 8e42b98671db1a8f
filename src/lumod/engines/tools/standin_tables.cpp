// standin_tables: writes stand-ins for the data files that the system image delivers and this
// tree does not hold, computed with the engines' own BT.2100 maths:
//   EXTRA/extra/NNNN/standin-NNNN.bin16b3d and iosetup.json for every BBC and NBCU LUT-set
//   entry: the Velia conversion the entry's name describes, rendered as a 33-point 3D table;
//   EXTRA/extra/5000/WVO-to-LogC4_v1_1D_1024.cube for the camera-log decoder: a 1D table that
//   takes a camera's video signal (gamma 2.4 of white) to the light it stands for and encodes
//   that in ARRI LogC4;
//   COLORFRONT/<table>_v001.lut16 for every table of the Colorfront engine's set: input and
//   output tables of SDR, HLG and PQ signals convert through display light (BT.2408's 203 cd/m²
//   as the common white), every other table is the identity of the engine's working space.
// A LUT-set folder that already holds a table, a decoder file already there, and a Colorfront
// folder that already holds tables, are left as they are, so delivered files are never replaced.
//
// usage: standin_tables EXTRA_DIR COLORFRONT_DIR
#include "bt2100_math.h"
#include "parametric_lut.h"
#include "stage_sources.h"
#include "velia_engine.h"
#include "velia_model.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using velia::floatTriple;

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        std::fprintf(stderr, "standin_tables: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// --- LUT sets --------------------------------------------------------------------------------

enum class Signal { Sdr, Hlg, Pq, SLog3 };

Signal signalIn(const std::string& text)
{
    if (text.find("S-Log3") != std::string::npos)
        return Signal::SLog3;
    if (text.find("HLG") != std::string::npos)
        return Signal::Hlg;
    if (text.find("PQ") != std::string::npos)
        return Signal::Pq;
    return Signal::Sdr;
}

const char* transferText(Signal s)
{
    switch (s) {
    case Signal::Hlg: return "HLG";
    case Signal::Pq: return "PQ";
    case Signal::Sdr: return "SDR";
    default: return "Auto"; // no transfer of the REST model names a camera log
    }
}

// The Velia settings for a LUT-set name such as "SDR Scene > HLG, #4-1a": its source and target
// signals on either side of ">" and scene light for "Scene" or "SL", with the configuration's
// defaults otherwise; SDR white meets the HDR reference white of BT.2408. A camera log (no Velia
// input) is taken as SDR scene light. Variants the maths has no model of ("Strict", "UpMap",
// a 4000 cd/m² master) get the plain conversion.
velia::VeliaSettings settingsFor(const std::string& name, Signal from, Signal to)
{
    using namespace velia::config;
    velia::VeliaSettings s;
    s.enabled = true;
    s.method = MethodMaxRgb;
    s.sdrEotf = Eotf24;
    s.implementation = ImplRender;
    s.hdrRef = 75.0;
    s.sdrRef = 100.0;
    s.hdrPeak = 1000;
    s.preKnee = 100.0;
    s.postKnee = 100.0;
    s.clamping = Clamp7To109;
    const bool scene = name.find("Scene") != std::string::npos || name.find(" SL") != std::string::npos
        || from == Signal::SLog3;
    s.mode = scene ? ModeSceneLight : ModeDisplayLight;
    if (from == Signal::SLog3)
        from = Signal::Sdr;
    if (from == Signal::Sdr)
        s.conversion = to == Signal::Pq ? ConvSdrToPq : ConvSdrToHlg;
    else if (from == Signal::Hlg)
        s.conversion = to == Signal::Pq ? ConvHlgToPq : ConvHlgToSdr;
    else
        s.conversion = to == Signal::Hlg ? ConvPqToHlg : ConvPqToSdr;
    // The reference level is a signal level of the HDR side: BT.2408's HDR reference white,
    // 75 % in HLG, 58 % in PQ (203 cd/m²), where SDR white lands.
    if (s.conversion == ConvSdrToPq || s.conversion == ConvPqToSdr)
        s.hdrRef = 58.0;
    return s;
}

QByteArray ioSetup(const std::string& name, Signal from, Signal to)
{
    auto colorimetry = [&name](Signal s) {
        return s == Signal::Sdr && name.find("BT.2020") == std::string::npos ? "BT.709" : "BT.2020";
    };
    const QJsonObject o{{"input colorimetry", colorimetry(from)}, {"input rgbRange", "SMPTE Narrow"},
                        {"input transfer", transferText(from)}, {"output colorimetry", colorimetry(to)},
                        {"output rgbRange", "SMPTE Narrow"}, {"output transfer", transferText(to)}};
    return QJsonDocument(o).toJson();
}

bool hasTable(const QDir& folder)
{
    return !folder.entryList({QStringLiteral("*.bin16b3d")}, QDir::Files).isEmpty();
}

bool writeLutSets(const QString& extraDir)
{
    int written = 0;
    for (const stagesources::Source& source : stagesources::kSources) {
        if (!source.set[0])
            continue;
        const QString number = QString::number(source.entry).rightJustified(4, QLatin1Char('0'));
        const QString folder = extraDir + QStringLiteral("/extra/") + number + QLatin1Char('/');
        if (!QDir().mkpath(folder))
            return false;
        if (hasTable(QDir(folder)))
            continue;
        const std::string name = source.text;
        const std::size_t arrow = name.find('>');
        const Signal from = signalIn(name.substr(0, arrow));
        const Signal to = signalIn(name.substr(arrow + 1));
        velia::resetVeliaParams();
        velia::deriveVeliaParams(settingsFor(name, from, to));
        velia::resetLutValues3D();
        velia::RenderLut(velia::kVeliaLutEdge);
        const QByteArray table(reinterpret_cast<const char*>(velia::lutValues3D()),
                               static_cast<int>(sizeof(RGBValues<unsigned short>) * velia::kVeliaLutEdge
                                                * velia::kVeliaLutEdge * velia::kVeliaLutEdge));
        if (!writeFile(folder + QStringLiteral("iosetup.json"), ioSetup(name, from, to))
            || !writeFile(folder + QStringLiteral("standin-") + number + QStringLiteral(".bin16b3d"), table))
            return false;
        ++written;
    }
    std::printf("standin_tables: %d LUT-set stand-ins in %s/extra\n", written, qPrintable(extraDir));
    return true;
}

// --- Camera-log decoder ---------------------------------------------------------------------

// ARRI LogC4 of scene-linear light (its published encoding: 18 % grey at 0.278, 0 at 0.093).
double logC4(double x)
{
    const double a = (std::pow(2.0, 18.0) - 16.0) / 117.45;
    const double b = (1023.0 - 95.0) / 1023.0;
    const double c = 95.0 / 1023.0;
    const double s = (7.0 * std::log(2.0) * std::pow(2.0, 7.0 - 14.0 * c / b)) / (a * b);
    const double t = (std::pow(2.0, 14.0 * (-c / b) + 6.0) - 64.0) / a;
    if (x < t)
        return (x - t) / s + c;
    return (std::log2(a * x + 64.0) - 6.0) / 14.0 * b + c;
}

bool writeCameraLogDecoder(const QString& extraDir)
{
    const QString folder = extraDir + QStringLiteral("/extra/5000/");
    const QString path = folder + QStringLiteral("WVO-to-LogC4_v1_1D_1024.cube");
    if (!QDir().mkpath(folder))
        return false;
    if (QFile::exists(path))
        return true;
    constexpr int kSize = 1024;
    QByteArray text = "# Stand-in camera-log decoder: video signal (gamma 2.4 of white) to ARRI LogC4\n"
                      "TITLE \"WVO to LogC4 stand-in\"\nLUT_1D_SIZE 1024\n";
    for (int i = 0; i < kSize; ++i) {
        const double e = logC4(std::pow(i / double(kSize - 1), 2.4));
        const QByteArray v = QByteArray::number(e, 'f', 6);
        text += v + ' ' + v + ' ' + v + '\n';
    }
    if (!writeFile(path, text))
        return false;
    std::printf("standin_tables: camera-log decoder stand-in in %s\n", qPrintable(folder));
    return true;
}

// --- Colorfront tables -----------------------------------------------------------------------

constexpr int kCfEdge = 65;
constexpr float kWhiteNits = 203.0f; // HDR reference white (BT.2408), SDR white
constexpr float kHlgPeak = 1000.0f;
constexpr float kWorkingScale = 0.56f; // the engine looks tables up at working value x 0.56

// The log code of a value, as the engine's tables store it.
int16_t codeOf(float v)
{
    if (v == 0.0f || std::isnan(v))
        return 0;
    const double k = std::round(16000.0 + 3200.0 * std::log10(std::fabs(static_cast<double>(v))));
    const int16_t code = static_cast<int16_t>(std::clamp(k, 1.0, 32767.0));
    return v > 0.0f ? code : static_cast<int16_t>(-code);
}

enum class Curve { Working, Sdr, Hlg, Pq };

Curve curveOf(const std::string& signal)
{
    auto has = [&signal](const char* s) { return signal.find(s) != std::string::npos; };
    if (has("HLG") || has("hlg"))
        return Curve::Hlg;
    if (has("HDR") || has("PQ"))
        return Curve::Pq;
    if (has("BT709") || has("Rec709") || has("rec709"))
        return Curve::Sdr;
    return Curve::Working;
}

// Display light relative to the common white, from a signal, and back.
floatTriple toLight(Curve c, floatTriple e)
{
    switch (c) {
    case Curve::Hlg: {
        const floatTriple nits = velia::eotf_HLG_BT2100(e, kHlgPeak);
        return {nits.r / kWhiteNits, nits.g / kWhiteNits, nits.b / kWhiteNits};
    }
    case Curve::Pq:
        return {velia::eotf_PQ_BT2100(e.r) / kWhiteNits, velia::eotf_PQ_BT2100(e.g) / kWhiteNits,
                velia::eotf_PQ_BT2100(e.b) / kWhiteNits};
    default:
        return {std::pow(std::max(e.r, 0.0f), 2.4f), std::pow(std::max(e.g, 0.0f), 2.4f),
                std::pow(std::max(e.b, 0.0f), 2.4f)};
    }
}

floatTriple fromLight(Curve c, floatTriple l)
{
    switch (c) {
    case Curve::Hlg:
        return velia::eotf_inverse_HLG_BT2100({l.r * kWhiteNits, l.g * kWhiteNits, l.b * kWhiteNits}, kHlgPeak);
    case Curve::Pq:
        return {velia::eotf_inverse_PQ_BT2100(l.r * kWhiteNits), velia::eotf_inverse_PQ_BT2100(l.g * kWhiteNits),
                velia::eotf_inverse_PQ_BT2100(l.b * kWhiteNits)};
    default:
        return {std::pow(std::max(l.r, 0.0f), 1.0f / 2.4f), std::pow(std::max(l.g, 0.0f), 1.0f / 2.4f),
                std::pow(std::max(l.b, 0.0f), 1.0f / 2.4f)};
    }
}

// What a table of the set does. The working space is an SDR signal (gamma 2.4 of the common
// white): an input table takes a signal into it, an output table out of it (the live chain's
// looked up at working value x 0.56, the TV chain's at the working value), and every other
// table gives back the working value it is looked up at.
struct TableMaths
{
    Curve from = Curve::Working;
    Curve to = Curve::Working;
    bool scaled = true; // looked up at working value x 0.56

    bool identity() const { return from == Curve::Working || to == Curve::Working; }
    // Only HLG's system gamma mixes the channels; every other table is one function per channel.
    bool mixes() const { return !identity() && (from == Curve::Hlg || to == Curve::Hlg); }
    floatTriple value(floatTriple p) const
    {
        const floatTriple w = scaled ? floatTriple{p.r / kWorkingScale, p.g / kWorkingScale, p.b / kWorkingScale} : p;
        return identity() ? w : fromLight(to, toLight(from, w));
    }
};

TableMaths mathsOf(const ParametricLut::FileEntry& e)
{
    const std::string name = e.baseName;
    auto after = [&name](const char* mark) {
        const std::size_t at = name.find(mark);
        return at == std::string::npos ? std::string() : name.substr(at + std::strlen(mark));
    };
    switch (e.group) {
    case ParametricLut::GroupInput: return {curveOf(name.substr(0, name.find("_CfLog"))), Curve::Sdr, false};
    case ParametricLut::GroupOutput: return {Curve::Sdr, curveOf(after("CfLogAP1D65_")), true};
    case ParametricLut::GroupTvInput: return {curveOf(after("Input_")), Curve::Sdr, false};
    case ParametricLut::GroupTvOutput: return {Curve::Sdr, curveOf(after("Output_")), false};
    default:
        // tables looked up with the signal itself, as the test sets describe them
        return {Curve::Working, Curve::Working, name != "SDRSoftness" && name != "Modifier_Bt2408Clamp"};
    }
}

bool writeColorfront(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    if (!QDir(folder).entryList({QStringLiteral("*.lut16")}, QDir::Files).isEmpty()) {
        std::printf("standin_tables: %s holds Colorfront tables, left as they are\n", qPrintable(folder));
        return true;
    }
    std::vector<int16_t> codes(static_cast<std::size_t>(kCfEdge) * kCfEdge * kCfEdge * 3);
    std::vector<Bytef> packed(compressBound(static_cast<uLong>(codes.size() * 2)));
    velia::resetVeliaParams();
    for (const ParametricLut::FileEntry& e : ParametricLut::fileList()) {
        const TableMaths maths = mathsOf(e);
        constexpr float k = 1.0f / (kCfEdge - 1);
        int16_t axis[kCfEdge];
        for (int n = 0; n < kCfEdge; ++n)
            axis[n] = codeOf(maths.value({n * k, n * k, n * k}).r);
        std::size_t i = 0;
        for (int b = 0; b < kCfEdge; ++b)
            for (int g = 0; g < kCfEdge; ++g)
                for (int r = 0; r < kCfEdge; ++r) {
                    if (maths.mixes()) {
                        const floatTriple v = maths.value({r * k, g * k, b * k});
                        codes[i++] = codeOf(v.r);
                        codes[i++] = codeOf(v.g);
                        codes[i++] = codeOf(v.b);
                    } else {
                        codes[i++] = axis[r];
                        codes[i++] = axis[g];
                        codes[i++] = axis[b];
                    }
                }
        // little-endian int16, red fastest, zlib-compressed as the delivered set mostly is
        QByteArray raw(static_cast<int>(codes.size() * 2), Qt::Uninitialized);
        for (std::size_t j = 0; j < codes.size(); ++j) {
            const auto u = static_cast<uint16_t>(codes[j]);
            raw[static_cast<int>(2 * j)] = static_cast<char>(u & 0xff);
            raw[static_cast<int>(2 * j + 1)] = static_cast<char>(u >> 8);
        }
        uLongf length = static_cast<uLongf>(packed.size());
        if (compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(raw.constData()),
                      static_cast<uLong>(raw.size()), 1) != Z_OK)
            return false;
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(e.baseName) + QStringLiteral("_v001.lut16");
        if (!writeFile(path, QByteArray(reinterpret_cast<const char*>(packed.data()), static_cast<int>(length))))
            return false;
    }
    std::printf("standin_tables: %zu Colorfront stand-ins in %s\n", ParametricLut::fileList().size(),
                qPrintable(folder));
    return true;
}

// The conversion model's debug lines are of no use here.
void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietDebug);
    if (argc != 3) {
        std::fprintf(stderr, "usage: standin_tables EXTRA_DIR COLORFRONT_DIR\n");
        return 2;
    }
    const QString extraDir = QString::fromLocal8Bit(argv[1]);
    const bool ok = writeLutSets(extraDir) && writeCameraLogDecoder(extraDir)
        && writeColorfront(QString::fromLocal8Bit(argv[2]));
    return ok ? 0 : 1;
}
