// LUT files written by OpenColorIO (ociobakelut, or its Python binding for the
// formats ociobakelut cannot bake) read here must give the tables OpenColorIO's
// own processor gives at the grid points.
#include "lut_handler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <vector>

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
        if (h.fileType != CLUTHandler::LutFileType3dl) { // a .3dl shaper is not read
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
