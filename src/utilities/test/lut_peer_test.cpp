// LUT files written by OpenColorIO (ociobakelut, or its Python binding for the
// formats ociobakelut cannot bake) read here must give the tables OpenColorIO's
// own processor gives at the grid points.
#include "lut_handler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using testsupport::expectHardwareTable;
using testsupport::TempDir;

namespace {

struct Reference
{
    QVector<RGBValues<double>> lut3D;
    int edge = 0;
    QVector<RGBValues<double>> lut1D;
};

// The per-LUT blocks that ocio_reference.py "transforms" prints.
Reference referenceFor(const QString& path)
{
    const auto r = testsupport::runPython(QStringLiteral("ocio_reference.py"), {QStringLiteral("transforms"), path});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    Reference ref;
    QVector<RGBValues<double>>* target = nullptr;
    for (const QByteArray& line : r.out.split('\n')) {
        if (line.startsWith("LUT3D ")) {
            ref.edge = line.mid(6).toInt();
            target = &ref.lut3D;
        } else if (line.startsWith("LUT1D ")) {
            target = &ref.lut1D;
        } else if (target) {
            *target += testsupport::parseTriples(line);
        }
    }
    return ref;
}

void expectTablesEqual(const QVector<RGBValues<double>>& ours, const QVector<RGBValues<double>>& theirs,
                       double tolerance)
{
    ASSERT_EQ(ours.size(), theirs.size());
    int failures = 0;
    for (int i = 0; i < ours.size() && failures < 5; ++i) {
        const bool same = std::fabs(ours[i].r - theirs[i].r) <= tolerance &&
                          std::fabs(ours[i].g - theirs[i].g) <= tolerance &&
                          std::fabs(ours[i].b - theirs[i].b) <= tolerance;
        if (!same) {
            ++failures;
            ADD_FAILURE() << "entry " << i << ": ours " << ours[i].r << " " << ours[i].g << " " << ours[i].b
                          << " OpenColorIO " << theirs[i].r << " " << theirs[i].g << " " << theirs[i].b;
        }
    }
}

// Bakes a grade; with saturation the channels mix and OpenColorIO writes a 3D
// table, without it a separable grade becomes a 1D table where the format allows.
bool bake(const QString& format, const QString& out, int cubeSize, bool mixChannels = true)
{
    QStringList args{QStringLiteral("--power"), QStringLiteral("2.2"),  QStringLiteral("1.8"),
                     QStringLiteral("0.6"),     QStringLiteral("--slope"), QStringLiteral("0.9"),
                     QStringLiteral("1.05"),    QStringLiteral("1.0")};
    if (mixChannels)
        args += {QStringLiteral("--sat"), QStringLiteral("0.8")};
    args += {QStringLiteral("--format"), format, QStringLiteral("--cubesize"), QString::number(cubeSize), out};
    const auto r = testsupport::run(QStringLiteral("ociobakelut"), args);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.exitCode == 0;
}

class LutPeer : public ::testing::Test
{
protected:
    TempDir dir;
};

} // namespace

TEST_F(LutPeer, BakedFilesGiveOpenColorIOsTables)
{
    struct Case
    {
        const char* format;
        const char* file;
        bool mixChannels;
        int fileType;
    };
    const Case cases[] = {
        {"resolve_cube", "resolve.cube", true, CLUTHandler::LutFileTypeResolveCube},
        {"resolve_cube", "resolve1d.cube", false, CLUTHandler::LutFileTypeResolveCube},
        {"iridas_cube", "iridas.cube", true, CLUTHandler::LutFileTypeResolveCube},
        {"flame", "flame.3dl", true, CLUTHandler::LutFileType3dl},
        {"lustre", "lustre.3dl", true, CLUTHandler::LutFileType3dl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.path(QLatin1String(c.file));
        ASSERT_TRUE(bake(QLatin1String(c.format), path, 17, c.mixChannels));
        const Reference ref = referenceFor(path);
        ASSERT_FALSE(ref.lut3D.isEmpty() && ref.lut1D.isEmpty());

        CLUTHandler h;
        ASSERT_TRUE(h.readLUTFile(path)) << h.getFileErrorString().toStdString();
        EXPECT_EQ(h.fileType, c.fileType);
        EXPECT_EQ(h.lut3DSize, ref.edge);
        expectTablesEqual(h.lut3D.mid(0, h.lut3DSize * h.lut3DSize * h.lut3DSize), ref.lut3D, 2e-6);
        if (h.fileType != CLUTHandler::LutFileType3dl) { // a .3dl shaper maps the 3D table's inputs
            EXPECT_EQ(h.lut1DSize, ref.lut1D.size());
            expectTablesEqual(h.lut1D.mid(0, h.lut1DSize), ref.lut1D, 2e-6);
        }

        if (QLatin1String(c.format) == QLatin1String("lustre")) {
            // The lustre flavour is also a 3D mesh file.
            const QString mesh = dir.path(QStringLiteral("lustre.lut"));
            ASSERT_TRUE(QFile::copy(path, mesh));
            CLUTHandler m;
            ASSERT_TRUE(m.readLUTFile(mesh)) << m.getFileErrorString().toStdString();
            EXPECT_EQ(m.fileType, CLUTHandler::LutFileTypeLut);
            ASSERT_EQ(m.lut3DSize, 17);
            expectTablesEqual(m.lut3D, ref.lut3D, 2e-6);
        }
    }
}

TEST_F(LutPeer, SpiFilesGiveOpenColorIOsTables)
{
    const QString spi1d = dir.path(QStringLiteral("curve.spi1d"));
    const QString spi3d = dir.path(QStringLiteral("cube.spi3d"));
    ASSERT_EQ(testsupport::runPython(QStringLiteral("ocio_reference.py"),
                                     {QStringLiteral("spi1d"), spi1d, QStringLiteral("1024")}).exitCode, 0);
    ASSERT_EQ(testsupport::runPython(QStringLiteral("ocio_reference.py"),
                                     {QStringLiteral("spi3d"), spi3d, QStringLiteral("9")}).exitCode, 0);

    CLUTHandler one;
    ASSERT_TRUE(one.readLUTFile(spi1d)) << one.getFileErrorString().toStdString();
    const Reference ref1 = referenceFor(spi1d);
    expectTablesEqual(one.lut1D, ref1.lut1D, 2e-7);

    // Resampled to the hardware's 4,096 entries: OpenColorIO applying the file there.
    ASSERT_TRUE(one.resize1DLut(4096));
    QVector<RGBValues<double>> applied;
    {
        const auto r = testsupport::runPython(QStringLiteral("ocio_reference.py"),
                                              {QStringLiteral("apply1d"), spi1d, QStringLiteral("4096")});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        applied = testsupport::parseTriples(r.out);
    }
    expectTablesEqual(one.lut1D, applied, 2e-6);

    CLUTHandler three;
    ASSERT_TRUE(three.readLUTFile(spi3d)) << three.getFileErrorString().toStdString();
    EXPECT_EQ(three.fileType, CLUTHandler::LutFileTypeSpi3d);
    const Reference ref3 = referenceFor(spi3d);
    ASSERT_EQ(three.lut3DSize, ref3.edge);
    expectTablesEqual(three.lut3D, ref3.lut3D, 2e-7);
}

TEST_F(LutPeer, ResamplingTo33MatchesOpenColorIOApplyingTheSource)
{
    for (int edge : {17, 65}) {
        SCOPED_TRACE(edge);
        const QString path = dir.path(QStringLiteral("src%1.cube").arg(edge));
        ASSERT_TRUE(bake(QStringLiteral("iridas_cube"), path, edge));
        const auto r = testsupport::runPython(QStringLiteral("ocio_reference.py"),
                                              {QStringLiteral("apply"), path, QStringLiteral("33")});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QVector<RGBValues<double>> applied = testsupport::parseTriples(r.out);

        CLUTHandler h;
        ASSERT_TRUE(h.readLUTFile(path));
        ASSERT_TRUE(h.resize3DLut(33));
        expectTablesEqual(h.lut3D, applied, 3e-6);

        // The hardware table: the same values clamped and scaled, within one code.
        std::vector<RGBValues<unsigned short>> table(33 * 33 * 33);
        ASSERT_TRUE(h.render3DLut(table.data(), 33));
        auto code = [](double v) { return std::lround(std::min(1.0, std::max(0.0, v)) * 65535.0); };
        int off = 0;
        for (int i = 0; i < applied.size(); ++i) {
            off += std::abs(table[i].r - code(applied[i].r)) > 1;
            off += std::abs(table[i].g - code(applied[i].g)) > 1;
            off += std::abs(table[i].b - code(applied[i].b)) > 1;
        }
        EXPECT_EQ(off, 0);
    }
}

// A file's input domain (DOMAIN_MIN / DOMAIN_MAX, the input ranges of a Resolve cube, an
// spi1d's From) places its table over other inputs than 0..1: the hardware tables rendered
// from it, read by the format's reader or through OpenColorIO, give what OpenColorIO gives
// applying the file at the hardware's inputs.
TEST_F(LutPeer, DomainsGiveOpenColorIOsResultAtTheHardwareInputs)
{
    // Tables as functions of the normalised entry position u (0..1), values 0..1.
    auto table3D = [](int edge) {
        QByteArray text;
        for (int b = 0; b < edge; ++b)
            for (int g = 0; g < edge; ++g)
                for (int r = 0; r < edge; ++r) {
                    const double ur = r / (edge - 1.0), ug = g / (edge - 1.0), ub = b / (edge - 1.0);
                    text += QByteArray::number(0.9 * std::pow(ur, 0.8) + 0.1 * ug, 'f', 7) + ' '
                        + QByteArray::number(ug * ug, 'f', 7) + ' '
                        + QByteArray::number(0.8 * std::sqrt(ub) + 0.2 * ur * ug, 'f', 7) + '\n';
                }
        return text;
    };
    auto table1D = [](int length, bool mono) {
        QByteArray text;
        for (int i = 0; i < length; ++i) {
            const double u = i / (length - 1.0);
            text += QByteArray::number(std::pow(u, 2.2), 'f', 7);
            if (!mono)
                text += ' ' + QByteArray::number(std::sqrt(u), 'f', 7) + ' ' + QByteArray::number(u, 'f', 7);
            text += '\n';
        }
        return text;
    };
    struct Case
    {
        const char* file;
        QByteArray content;
        bool threeD;
    };
    const Case cases[] = {
        {"iridas3d.cube", "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\nLUT_3D_SIZE 17\n" + table3D(17), true},
        {"channels3d.cube", "LUT_3D_SIZE 17\nDOMAIN_MIN -0.1 0 0.05\nDOMAIN_MAX 1.5 2 1.2\n" + table3D(17), true},
        {"resolve3d.cube", "LUT_3D_SIZE 33\nLUT_3D_INPUT_RANGE -0.25 1.25\n" + table3D(33), true},
        {"iridas1d.cube", "LUT_1D_SIZE 1024\nDOMAIN_MIN -0.2 0 0.1\nDOMAIN_MAX 1.2 2 0.9\n" + table1D(1024, false),
         false},
        {"resolve1d.cube", "LUT_1D_INPUT_RANGE 0 4\nLUT_1D_SIZE 4096\n" + table1D(4096, false), false},
        {"extended.spi1d",
         "Version 1\nFrom -0.125 1.125\nLength 4096\nComponents 3\n{\n" + table1D(4096, false) + "}\n", false},
        {"mono.spi1d", "Version 1\nFrom 0.25 2\nLength 1024\nComponents 1\n{\n" + table1D(1024, true) + "}\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.path(QLatin1String(c.file));
        ASSERT_TRUE(testsupport::writeFile(path, c.content));
        const auto r = testsupport::runPython(
            QStringLiteral("ocio_reference.py"),
            {QLatin1String(c.threeD ? "apply" : "apply1d"), path, QLatin1String(c.threeD ? "33" : "4096")});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QVector<RGBValues<double>> applied = testsupport::parseTriples(r.out);
        ASSERT_EQ(applied.size(), c.threeD ? kLut3DHardwareEntries : kLut1DHardwareEntries);
        for (bool throughOcio : {false, true}) {
            SCOPED_TRACE(throughOcio ? "read through OpenColorIO" : "read by the format's reader");
            CLUTHandler h;
            ASSERT_TRUE(throughOcio ? h.readLUTFileWithOCIO(path) : h.readLUTFile(path))
                << h.getFileErrorString().toStdString();
            expectHardwareTable(h, c.threeD, applied);
        }
    }
}

// A curve ahead of the 3D table (a .3dl shaper line, the 1D table of a .cube that also holds
// a 3D one) is part of the table's input mapping: the hardware's 33-point table rendered from
// the file gives what OpenColorIO gives applying the whole file at the lattice inputs.
TEST_F(LutPeer, ShapersAheadOfThe3DTableGiveOpenColorIOsResult)
{
    // A channel-mixing grade on a 17-point grid, as codes of `full` listed blue fastest
    // (.3dl) or as values listed red fastest (.cube).
    auto grade = [](double r, double g, double b) {
        return RGBValues<double>{0.7 * r + 0.2 * g * g + 0.1 * b, 0.15 * r + 0.7 * std::sqrt(g) + 0.15 * b,
                                 0.1 * r + 0.1 * g + 0.8 * b * b};
    };
    const int edge = 17;
    auto threeDl = [&](const std::vector<int>& shaper, int full) {
        QByteArray text = "# shaped\n";
        for (int v : shaper)
            text += QByteArray::number(v) + ' ';
        text += '\n';
        for (int i = 0; i < edge; ++i)
            for (int j = 0; j < edge; ++j)
                for (int k = 0; k < edge; ++k) {
                    const RGBValues<double> v = grade(i / (edge - 1.0), j / (edge - 1.0), k / (edge - 1.0));
                    auto code = [full](double c) { return QByteArray::number(static_cast<int>(std::lround(c * full))); };
                    text += code(v.r) + ' ' + code(v.g) + ' ' + code(v.b) + '\n';
                }
        return text;
    };
    auto shaper = [&](double (*curve)(double), int full) {
        std::vector<int> codes;
        for (int i = 0; i < edge; ++i)
            codes.push_back(static_cast<int>(std::lround(curve(i / (edge - 1.0)) * full)));
        return codes;
    };
    auto cube = [&](const QByteArray& header) {
        QByteArray text = header + "LUT_3D_SIZE " + QByteArray::number(edge) + '\n';
        for (int i = 0; i < 64; ++i) {
            const double u = i / 63.0;
            text += QByteArray::number(std::pow(u, 2.0), 'f', 7) + ' ' + QByteArray::number(std::sqrt(u), 'f', 7) + ' '
                + QByteArray::number(0.2 + 0.6 * u, 'f', 7) + '\n';
        }
        for (int b = 0; b < edge; ++b)
            for (int g = 0; g < edge; ++g)
                for (int r = 0; r < edge; ++r) {
                    const RGBValues<double> v = grade(r / (edge - 1.0), g / (edge - 1.0), b / (edge - 1.0));
                    text += QByteArray::number(v.r, 'f', 7) + ' ' + QByteArray::number(v.g, 'f', 7) + ' '
                        + QByteArray::number(v.b, 'f', 7) + '\n';
                }
        return text;
    };
    // The uniform ramp of a depth as baking tools write it (0 64 128 ... 960 1023 for 10 bits,
    // up to 0.94 codes off the exact ramp), its inner values moved by `off` codes.
    auto bakedRamp = [&](int full, int off) {
        std::vector<int> codes;
        for (int i = 0; i < edge; ++i)
            codes.push_back(i == edge - 1 ? full : i * (full + 1) / (edge - 1) + (i > 0 ? off : 0));
        return codes;
    };
    struct Case
    {
        std::string file;
        QByteArray content;
    };
    std::vector<Case> cases = {
        {"squared.3dl", threeDl(shaper([](double u) { return u * u; }, 1023), 1023)},
        {"partial.3dl", threeDl(shaper([](double u) { return 0.25 + 0.5 * u; }, 1023), 1023)},
        {"squared12.3dl", threeDl(shaper([](double u) { return u * u; }, 4095), 1023)},
        {"beyond.3dl", threeDl(shaper([](double u) { return 0.4 * u; }, 1023), 4095)}, // an 8-bit shaper
        {"shaper.cube", cube("LUT_1D_SIZE 64\n")},
        {"ranges.cube", cube("LUT_1D_SIZE 64\nLUT_1D_INPUT_RANGE -0.1 1.25\nLUT_3D_INPUT_RANGE 0.1 0.9\n")},
    };
    // A shaper within two codes of its depth's uniform ramp everywhere is no shaper; three
    // codes off, or curved, it maps the table's inputs. The table at another depth than the line.
    for (int bits : {10, 12, 16}) {
        const int full = (1 << bits) - 1;
        const std::string depth = std::to_string(bits);
        const int tableFull = bits == 10 ? 4095 : 1023;
        cases.push_back({"uniform" + depth + ".3dl", threeDl(bakedRamp(full, 0), tableFull)});
        cases.push_back({"off1_" + depth + ".3dl", threeDl(bakedRamp(full, 1), tableFull)});
        cases.push_back({"off3_" + depth + ".3dl", threeDl(bakedRamp(full, 3), tableFull)});
        cases.push_back({"curved" + depth + ".3dl", threeDl(shaper([](double u) { return std::sqrt(u); }, full), tableFull)});
    }
    // OpenColorIO applies every file in one run: one block of 33^3 entries each.
    QStringList args{QStringLiteral("applyeach"), QStringLiteral("33")};
    for (const Case& c : cases) {
        args += dir.path(QString::fromStdString(c.file));
        ASSERT_TRUE(testsupport::writeFile(args.last(), c.content));
    }
    const auto r = testsupport::runPython(QStringLiteral("ocio_reference.py"), args);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QVector<RGBValues<double>> all = testsupport::parseTriples(r.out);
    ASSERT_EQ(all.size(), kLut3DHardwareEntries * static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        const QString path = dir.path(QString::fromStdString(c.file));
        const QVector<RGBValues<double>> applied = all.mid(static_cast<int>(i) * kLut3DHardwareEntries,
                                                           kLut3DHardwareEntries);
        CLUTHandler h;
        ASSERT_TRUE(h.readLUTFile(path)) << h.getFileErrorString().toStdString();
        expectHardwareTable(h, true, applied);
    }
}
