// standin_tables: writes stand-ins for the data files that the system image delivers and this
// tree does not hold, computed with the engines' own BT.2100 maths and the published camera-log
// and gamut formulas of standin_colour:
//   EXTRA/extra/NNNN/standin-NNNN.bin16b3d and iosetup.json for every BBC and NBCU LUT-set
//   entry: the conversion the entry's name describes (the Velia conversion, or S-Log3/S-Gamut3
//   and SDR BT.2020 from their formulas), rendered as a 33-point 3D table;
//   EXTRA/extra/5000/WVO-to-LogC4_v1_1D_1024.cube for the camera-log decoder: a 1D table that
//   takes a camera's video signal (gamma 2.4 of white) to the light it stands for and encodes
//   that in ARRI LogC4;
//   COLORFRONT/<table>_v001.lut16 for every table of the Colorfront engine's set: every table
//   whose name names a signal encoding converts through linear light between it and the
//   engine's working space (BT.2408's 203 cd/m² as the common white); the TV transforms
//   between SDR and HDR convert the primaries the TV tables meet over; the looks give back the
//   picture they are given, and the adjustments, roll curves and other TV transforms, which no
//   published formula describes, are identities.
// A LUT-set folder that already holds a table, a decoder file already there, and a Colorfront
// folder that already holds tables, are left as they are, so delivered files are never replaced.
//
// usage: standin_tables EXTRA_DIR COLORFRONT_DIR
#include "bt2100_math.h"
#include "parametric_lut.h"
#include "split_render.h"
#include "stage_sources.h"
#include "standin_colour.h"
#include "velia_engine.h"
#include "velia_model.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QtEndian>
#include <QtGlobal>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
// defaults otherwise; SDR white meets the HDR reference white of BT.2408. Variants the maths has
// no model of ("Strict", "UpMap", "Super", a 4000 cd/m² master) get the plain conversion.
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
    const bool scene = name.find("Scene") != std::string::npos || name.find(" SL") != std::string::npos;
    s.mode = scene ? ModeSceneLight : ModeDisplayLight;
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

// The LUT sets the Velia conversion has no model of, rendered from the published formulas into
// the same table. Lattice index i stands for the 10-bit code i x 1023 / 32; the HLG output is
// a narrow-range signal, limited as the Velia conversion's -7 to 109 % clamp.
template <typename Fn>
void renderLutSet(Fn&& convert)
{
    constexpr int n = velia::kVeliaLutEdge;
    const float lo = velia::legalToFloat(4, 10), hi = velia::legalToFloat(1019, 10);
    auto code = [lo, hi](float v) {
        const float x = velia::fullToLegal(std::clamp(v, lo, hi), 10) * 65535.0f;
        return static_cast<unsigned short>(std::clamp(std::lround(x), 0L, 65535L));
    };
    RGBValues<unsigned short>* e = velia::lutValues3D();
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r, ++e) {
                const floatTriple v = convert(floatTriple{r / float(n - 1), g / float(n - 1), b / float(n - 1)});
                e->r = code(v.r);
                e->g = code(v.g);
                e->b = code(v.b);
            }
}

// S-Log3/S-Gamut3 to HLG in scene light (BT.2408): the reflectance `white` (1.0 for 100 %, 2.0
// for 200 %) at HLG's reference white, 75 %. S-Log3 is coded over the full code range.
void renderSLog3ToHlg(double white)
{
    const standin::Space slog3{standin::Encoding::SLog3, standin::Gamut::SGamut3};
    const velia::Matrix3 toBt2020 = standin::conversion(standin::Gamut::SGamut3, standin::Gamut::BT2020);
    const float scale = static_cast<float>(velia::oetf_inverse_HLG_BT2100(0.75f) / white);
    renderLutSet([&](floatTriple code) {
        const floatTriple l = velia::applyMatrix(toBt2020, standin::linearOf(slog3, code));
        auto hlg = [scale](float x) { return velia::oetf_HLG_BT2100(std::max(x * scale, 0.0f)); };
        return floatTriple{hlg(l.r), hlg(l.g), hlg(l.b)};
    });
}

// SDR BT.2020 to HLG in display light: SDR white at HLG's reference white (203 cd/m²), the
// primaries kept.
void renderBt2020SdrToHlg()
{
    const standin::Space sdr{standin::Encoding::Sdr, standin::Gamut::BT2020};
    const standin::Space hlg{standin::Encoding::Hlg, standin::Gamut::BT2020};
    renderLutSet([&](floatTriple code) {
        const floatTriple e{velia::legalToFull(code.r, 10), velia::legalToFull(code.g, 10),
                            velia::legalToFull(code.b, 10)};
        return standin::signalOf(hlg, standin::linearOf(sdr, e));
    });
}

// The tables hold video-range codes on both sides, which the appliance's "SMPTE Full" names.
QByteArray ioSetup(const std::string& name, Signal from, Signal to)
{
    auto colorimetry = [&name](Signal s) {
        return s == Signal::Sdr && name.find("BT.2020") == std::string::npos ? "BT.709" : "BT.2020";
    };
    const QJsonObject o{{"input colorimetry", colorimetry(from)}, {"input rgbRange", "SMPTE Full"},
                        {"input transfer", transferText(from)}, {"output colorimetry", colorimetry(to)},
                        {"output rgbRange", "SMPTE Full"}, {"output transfer", transferText(to)}};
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
        velia::resetLutValues3D();
        if (from == Signal::SLog3) {
            renderSLog3ToHlg(name.find("200%") != std::string::npos ? 2.0 : 1.0);
        } else if (from == Signal::Sdr && name.find("BT.2020") != std::string::npos) {
            renderBt2020SdrToHlg();
        } else {
            velia::resetVeliaParams();
            velia::deriveVeliaParams(settingsFor(name, from, to));
            velia::RenderLut(velia::kVeliaLutEdge);
        }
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
        const double e = standin::encode(standin::Encoding::LogC4, std::pow(i / double(kSize - 1), 2.4));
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

// The engine's working space ("CfLogAP1D65"): linear light over AP1 primaries with a D65 white,
// in the log curve of the engine's own working-space functions (the light to the power 1/2.4
// through Gamma2CFLog), so that its grading acts on the light as it expects.
float toWorking(float light)
{
    return ParametricLut::Gamma2CFLog(light > 0.0f ? std::pow(light, 1.0f / 2.4f) : light);
}

float fromWorking(float v)
{
    const float g = ParametricLut::CFLog2Gamma(v);
    return g > 0.0f ? std::pow(g, 2.4f) : g;
}

// In TV mode the personality brings the picture to the tables at 100/109 of its full-range
// signal and lifts what they give by 1.09, so that super-whites up to 109 % fit the lattice.
constexpr float kTvHeadroom = 1.09f;

// One side of a table: the working space or a signal of a named space, as the picture meets
// the table. The personality brings narrow-range video to full range around the table except
// for its wide-range spaces (the camera logs published over the full code range, the
// "_Extended" spaces), so a table sees each signal as its curve is published, and an extended
// space's signal at its narrow-range codes.
struct Side
{
    bool working = true;
    // The primaries of the working space's light (the engine's log curve is the same for all).
    standin::Gamut workingGamut = standin::Gamut::AP1D65;
    standin::Space space;
    float signalScale = 1.0f; // the signal is the table's value times this
    // The encoding's code is its 10-bit word over the whole range (S-Log3's black is word 95),
    // and the table meets the word as narrow-range video brought to full range, as TV mode
    // brings every signal.
    bool wordsAsVideo = false;

    standin::Gamut gamut() const { return working ? workingGamut : space.gamut; }
    bool separable() const { return working || standin::separable(space); }
    floatTriple light(floatTriple x) const
    {
        if (working)
            return {fromWorking(x.r), fromWorking(x.g), fromWorking(x.b)};
        x = {x.r * signalScale, x.g * signalScale, x.b * signalScale};
        if (space.extended)
            x = {velia::legalToFull(x.r, 10), velia::legalToFull(x.g, 10), velia::legalToFull(x.b, 10)};
        if (wordsAsVideo)
            x = {velia::fullToLegal(x.r, 10), velia::fullToLegal(x.g, 10), velia::fullToLegal(x.b, 10)};
        return standin::linearOf(space, x);
    }
    floatTriple value(floatTriple l) const
    {
        if (working)
            return {toWorking(l.r), toWorking(l.g), toWorking(l.b)};
        floatTriple e = standin::signalOf(space, l);
        if (space.extended)
            e = {velia::fullToLegal(e.r, 10), velia::fullToLegal(e.g, 10), velia::fullToLegal(e.b, 10)};
        if (wordsAsVideo)
            e = {velia::legalToFull(e.r, 10), velia::legalToFull(e.g, 10), velia::legalToFull(e.b, 10)};
        return {e.r / signalScale, e.g / signalScale, e.b / signalScale};
    }
};

// What a table of the set does: takes a value of one side to the other through linear light,
// or, for the tables no published conversion describes (adjustments, roll curves, the TV
// transforms), gives back the value it is looked up at. Tables looked up at working value x
// 0.56 are scaled.
struct TableMaths
{
    bool identity = true;
    Side from;
    Side to;
    bool scaled = true;
    velia::Matrix3 matrix{};

    floatTriple at(floatTriple p) const
    {
        return scaled ? floatTriple{p.r / kWorkingScale, p.g / kWorkingScale, p.b / kWorkingScale} : p;
    }
    floatTriple value(floatTriple light) const { return to.value(velia::applyMatrix(matrix, light)); }
};

Side signalSide(const std::string& name)
{
    Side s;
    s.working = false;
    if (!standin::spaceOf(name, &s.space)) {
        std::fprintf(stderr, "standin_tables: no colour space for %s\n", name.c_str());
        std::exit(1);
    }
    return s;
}

// The primaries over which the tables of a pair meet in the working space. The engine reads a
// conversion's regular tables, which meet every partner, over AP1 primaries; its "Unity" tables
// only in the pairs that keep to a kind of signal (SDR to SDR, HDR to HDR, a camera log or
// cinema encoding to itself), and the TV-mode tables only among themselves. These meet over the
// pair's own primaries, so that a pair that keeps its primaries keeps every channel: over AP1, a
// colour on the edge of a narrower gamut lies in lattice cells whose other corners lie outside
// it, where the signal's steep rise from nothing cannot be interpolated (75 % cyan's red came
// out at 194 in place of 64).
standin::Gamut unityGamut(const standin::Space& s)
{
    switch (s.encoding) {
    case standin::Encoding::Hlg:
    case standin::Encoding::Pq: return standin::Gamut::BT2020; // holds every gamut of the HDR pairs
    case standin::Encoding::Gamma26:
    case standin::Encoding::XyzGamma26: return standin::Gamut::P3DCI; // P3 and X'Y'Z' pair both ways
    case standin::Encoding::LogC3: return standin::Gamut::AP1D65;       // its output feeds the looks too
    default: return s.gamut;
    }
}

// TV mode: SDR over BT.709 primaries, HDR and S-Log3 over BT.2020; the SDR-to-HDR and
// HDR-to-SDR transforms take the picture from one to the other.
constexpr standin::Gamut kTvSdrGamut = standin::Gamut::BT709;
constexpr standin::Gamut kTvHdrGamut = standin::Gamut::BT2020;

standin::Gamut tvGamut(const standin::Space& s)
{
    return s.encoding == standin::Encoding::Sdr ? kTvSdrGamut : kTvHdrGamut;
}

bool endsWith(const std::string& text, const char* end)
{
    const std::size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

TableMaths mathsOf(const ParametricLut::FileEntry& e)
{
    const std::string name = e.baseName;
    auto after = [&name](const char* mark) {
        const std::size_t at = name.find(mark);
        return at == std::string::npos ? std::string() : name.substr(at + std::strlen(mark));
    };
    const bool unity = endsWith(name, "_Unity");
    TableMaths m;
    m.identity = false;
    switch (e.group) {
    case ParametricLut::GroupInput:
        m.from = signalSide(name.substr(0, name.find("_CfLog")) + after("CfLogAP1D65"));
        if (unity)
            m.to.workingGamut = unityGamut(m.from.space);
        m.scaled = false;
        break;
    case ParametricLut::GroupOutput:
        m.to = signalSide(after("CfLogAP1D65_"));
        if (unity)
            m.from.workingGamut = unityGamut(m.to.space);
        break;
    case ParametricLut::GroupTvInput:
        m.from = signalSide(after("Input_"));
        m.from.signalScale = kTvHeadroom;
        m.from.wordsAsVideo = m.from.space.encoding == standin::Encoding::SLog3;
        m.to.workingGamut = tvGamut(m.from.space);
        m.scaled = false;
        break;
    case ParametricLut::GroupTvOutput:
        m.to = signalSide(after("Output_"));
        m.to.signalScale = kTvHeadroom;
        m.to.wordsAsVideo = m.to.space.encoding == standin::Encoding::SLog3;
        m.from.workingGamut = tvGamut(m.to.space);
        m.scaled = false;
        break;
    case ParametricLut::GroupLook:
        // No look of the maker's: each gives back the picture it is given, as ARRI LogC3 (the
        // live chain looks them up at that, x 0.56) in the working space.
        m.from = signalSide("LogC");
        break;
    default:
        if (name.find("_To_") != std::string::npos) { // the HLG/PQ pair, signal to signal
            m.from = signalSide(name.substr(0, name.find("_To_")));
            m.to = signalSide(after("_To_"));
            m.scaled = false;
        } else if (e.group == ParametricLut::GroupFurther
                   && (e.index == ParametricLut::TvSdrToHdrNorm || e.index == ParametricLut::TvSdrToHdrRT)) {
            m.from.workingGamut = kTvSdrGamut;
            m.to.workingGamut = kTvHdrGamut;
        } else if (e.group == ParametricLut::GroupFurther
                   && (e.index == ParametricLut::TvHdrToSdrNorm || e.index == ParametricLut::TvHdrToSdrRT)) {
            m.from.workingGamut = kTvHdrGamut;
            m.to.workingGamut = kTvSdrGamut;
        } else {
            m.identity = true;
            m.scaled = e.scaled || (e.group == ParametricLut::GroupAdjustment && name != "SDRSoftness"
                                    && name != "Modifier_Bt2408Clamp")
                || (e.group == ParametricLut::GroupFurther && name.compare(0, 8, "TvMode2_") != 0);
        }
    }
    m.matrix = standin::conversion(m.from.gamut(), m.to.gamut());
    return m;
}

// Lattice point (r, g, b) of a table's values, red fastest.
std::size_t latticeIndex(int r, int g, int b)
{
    return static_cast<std::size_t>((b * kCfEdge + g) * kCfEdge + r);
}

// A table that reads the working space, at the lattice points of black's cell and below it.
// The engine interpolates linearly in the working value, and inside the cell that holds black
// the light rises from nothing: HLG, PQ and the display gammas rise steeply there, so sampled
// points lift black by a part of what the point above it holds (HLG's 2.8 %, 24 codes). No
// picture lies below black: those points are set so that the interpolation from each to the
// point one cell above black on the same axes meets the conversion at black.
void extrapolateBelowBlack(const TableMaths& maths, std::vector<floatTriple>& values)
{
    constexpr float k = 1.0f / (kCfEdge - 1);
    const float black = toWorking(0.0f) * (maths.scaled ? kWorkingScale : 1.0f) * (kCfEdge - 1);
    const int cell = static_cast<int>(std::floor(black));
    if (cell < 0 || cell + 1 >= kCfEdge)
        return;
    const float f = black - static_cast<float>(cell);
    const float reach = f / (1.0f - f);
    auto atBlack = [&](int i) { return i <= cell ? black * k : i * k; };
    auto above = [cell](int i) { return i <= cell ? cell + 1 : i; };
    for (int b = 0; b <= kCfEdge - 1; ++b)
        for (int g = 0; g <= kCfEdge - 1; ++g)
            for (int r = 0; r <= kCfEdge - 1; ++r) {
                if (r > cell && g > cell && b > cell)
                    continue;
                const floatTriple onBlack =
                    maths.value(maths.from.light(maths.at({atBlack(r), atBlack(g), atBlack(b)})));
                const floatTriple next = values[latticeIndex(above(r), above(g), above(b))];
                values[latticeIndex(r, g, b)] = {onBlack.r - (next.r - onBlack.r) * reach,
                                                 onBlack.g - (next.g - onBlack.g) * reach,
                                                 onBlack.b - (next.b - onBlack.b) * reach};
            }
}

// Fills one table's lattice codes, red fastest.
void renderTable(const TableMaths& maths, std::vector<int16_t>& codes)
{
    constexpr float k = 1.0f / (kCfEdge - 1);
    std::vector<floatTriple> values(static_cast<std::size_t>(kCfEdge) * kCfEdge * kCfEdge);
    if (maths.identity) {
        for (int b = 0, i = 0; b < kCfEdge; ++b)
            for (int g = 0; g < kCfEdge; ++g)
                for (int r = 0; r < kCfEdge; ++r, ++i)
                    values[static_cast<std::size_t>(i)] = maths.at({r * k, g * k, b * k});
    } else {
        // The light of each lattice value once, where the input side is one function per channel.
        std::vector<float> axis(kCfEdge);
        if (maths.from.separable())
            for (int n = 0; n < kCfEdge; ++n)
                axis[static_cast<std::size_t>(n)] = maths.from.light(maths.at({n * k, n * k, n * k})).r;
        for (int b = 0, i = 0; b < kCfEdge; ++b)
            for (int g = 0; g < kCfEdge; ++g)
                for (int r = 0; r < kCfEdge; ++r, ++i) {
                    const floatTriple light = maths.from.separable()
                        ? floatTriple{axis[static_cast<std::size_t>(r)], axis[static_cast<std::size_t>(g)],
                                      axis[static_cast<std::size_t>(b)]}
                        : maths.from.light(maths.at({r * k, g * k, b * k}));
                    values[static_cast<std::size_t>(i)] = maths.value(light);
                }
        // Working to working (the TV gamut transforms) is linear in the light at black.
        if (maths.from.working && !maths.to.working)
            extrapolateBelowBlack(maths, values);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        codes[3 * i] = codeOf(values[i].r);
        codes[3 * i + 1] = codeOf(values[i].g);
        codes[3 * i + 2] = codeOf(values[i].b);
    }
}

// One table rendered, compressed and written: little-endian int16, red fastest, zlib-compressed
// as the delivered set mostly is.
bool writeTable(const QString& folder, const ParametricLut::FileEntry& e, const TableMaths& maths)
{
    std::vector<int16_t> codes(static_cast<std::size_t>(kCfEdge) * kCfEdge * kCfEdge * 3);
    renderTable(maths, codes);
    QByteArray raw(static_cast<int>(codes.size() * 2), Qt::Uninitialized);
    qToLittleEndian<int16_t>(codes.data(), static_cast<qsizetype>(codes.size()), raw.data());
    std::vector<Bytef> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf length = static_cast<uLongf>(packed.size());
    if (compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(raw.constData()),
                  static_cast<uLong>(raw.size()), 1) != Z_OK)
        return false;
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(e.baseName) + QStringLiteral("_v001.lut16");
    return writeFile(path, QByteArray(reinterpret_cast<const char*>(packed.data()), static_cast<int>(length)));
}

bool writeColorfront(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    if (!QDir(folder).entryList({QStringLiteral("*.lut16")}, QDir::Files).isEmpty()) {
        std::printf("standin_tables: %s holds Colorfront tables, left as they are\n", qPrintable(folder));
        return true;
    }
    velia::resetVeliaParams();
    const std::vector<ParametricLut::FileEntry>& files = ParametricLut::fileList();
    std::vector<TableMaths> maths;
    for (const ParametricLut::FileEntry& e : files)
        maths.push_back(mathsOf(e));
    // The tables are independent: each worker renders, packs and writes whole tables.
    std::atomic<bool> written{true};
    engines::runSlices(static_cast<int>(files.size()), [&](int t) {
        const auto i = static_cast<std::size_t>(t);
        if (!writeTable(folder, files[i], maths[i]))
            written = false;
    });
    if (!written)
        return false;
    const auto identities = std::count_if(maths.begin(), maths.end(), [](const TableMaths& m) { return m.identity; });
    std::printf("standin_tables: %zu Colorfront stand-ins in %s (%d of them identities)\n",
                ParametricLut::fileList().size(), qPrintable(folder), static_cast<int>(identities));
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
