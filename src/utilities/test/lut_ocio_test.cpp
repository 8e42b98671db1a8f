// Reading LUT files through OpenColorIO.
#include "lut_handler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using testsupport::MessageCapture;
using testsupport::TempDir;

namespace {

// Passing 0 for edge1D leaves out both the 1D header and its rows. Any other edge must be at least
// 2, because positions are divided by the edge minus 1.
QByteArray cubeText(int edge1D, int edge3D)
{
    QByteArray out;
    if (edge1D)
        out += "LUT_1D_SIZE " + QByteArray::number(edge1D) + '\n';
    out += "LUT_3D_SIZE " + QByteArray::number(edge3D) + '\n';
    for (int i = 0; i < edge1D; ++i) {
        const QByteArray v = QByteArray::number(std::pow(i / double(edge1D - 1), 0.8), 'f', 8);
        out += v + ' ' + v + ' ' + v + '\n';
    }
    // Red runs fastest, as the .cube layout requires, so entry r + edge * (g + edge * b) belongs
    // to that grid point.
    for (int b = 0; b < edge3D; ++b)
        for (int g = 0; g < edge3D; ++g)
            for (int r = 0; r < edge3D; ++r) {
                const double n = edge3D - 1;
                // Each channel follows its own rule, so swapped axes show up. With edge 17, r = 8
                // gives 0.5 squared = 0.25, and g = 8 with b = 16 gives 24 / 32 = 0.75.
                out += QByteArray::number(std::pow(r / n, 2.0), 'f', 8) + ' ' +
                       QByteArray::number((g + b) / (2 * n), 'f', 8) + ' ' + QByteArray::number(b / n, 'f', 8) + '\n';
            }
    return out;
}

// Two identity-shaped tables listed with blue fastest, the second at half height, so a result
// tells which one was used.
const char kTwoLut3D[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ProcessList id="two" compCLFversion="3">
  <LUT3D inBitDepth="32f" outBitDepth="32f"><Array dim="2 2 2 3">
0 0 0  0 0 1  0 1 0  0 1 1  1 0 0  1 0 1  1 1 0  1 1 1
  </Array></LUT3D>
  <LUT3D inBitDepth="32f" outBitDepth="32f"><Array dim="2 2 2 3">
0 0 0  0 0 .5  0 .5 0  0 .5 .5  .5 0 0  .5 0 .5  .5 .5 0  .5 .5 .5
  </Array></LUT3D>
</ProcessList>
)";

// Each matrix row yields one output channel: red out is 0.5 * red + 0.25 * green.
const char kMatrixClf[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ProcessList id="m" compCLFversion="3">
  <Matrix inBitDepth="32f" outBitDepth="32f"><Array dim="3 3">
0.5 0.25 0
0.1 0.8 0
0 0 1
  </Array></Matrix>
</ProcessList>
)";

class LutOcio : public ::testing::Test
{
protected:
    QString file(const char* name, const QByteArray& content)
    {
        const QString path = dir.path(QLatin1String(name));
        EXPECT_TRUE(testsupport::writeFile(path, content));
        return path;
    }
    TempDir dir;
};

} // namespace

TEST_F(LutOcio, CubeIsResampledTo33)
{
    const QString path = file("seventeen.cube", cubeText(0, 17));
    CLUTHandler h;
    // A stale code, to show that a successful read clears it.
    h.errorCode = 3;
    ASSERT_TRUE(h.readLUTFileWithOCIO(path));
    EXPECT_EQ(h.lut3DSize, 33);
    EXPECT_EQ(h.lut1DSize, 0);
    EXPECT_EQ(h.fileType, CLUTHandler::LutFileTypeResolveCube);
    EXPECT_EQ(h.errorCode, 0u);
    EXPECT_EQ(h.errorText, QStringLiteral("No Error"));
    EXPECT_EQ(h.typeText, QStringLiteral("Unknown File Type"));
    EXPECT_TRUE(h.infoText.isEmpty());

    // The same as the handler's own reader followed by the same resampling.
    CLUTHandler own;
    ASSERT_TRUE(own.readLUTFile(path));
    ASSERT_TRUE(own.resize3DLut(33));
    // 97 shares no factor with 33, so the 371 samples move through all red positions instead of
    // staying on one.
    for (int i = 0; i < own.lut3D.size(); i += 97) {
        EXPECT_NEAR(h.lut3D[i].r, own.lut3D[i].r, 1e-6);
        EXPECT_NEAR(h.lut3D[i].g, own.lut3D[i].g, 1e-6);
    }
}

TEST_F(LutOcio, ShaperAndCube)
{
    CLUTHandler h;
    ASSERT_TRUE(h.readLUTFileWithOCIO(file("shaper.cube", cubeText(1024, 33))));
    // The 1,024 entries of the file are stretched to 4,096; the curve's end point must stay at 1.
    EXPECT_EQ(h.lut1DSize, 4096);
    EXPECT_EQ(h.lut3DSize, 33);
    EXPECT_NEAR(h.lut1D[4095].r, 1.0, 1e-6);
    // Entry 32 is full red with green and blue at 0, where the file holds 1 squared.
    EXPECT_NEAR(h.lut3D[32].r, 1.0, 1e-6) << "copied unchanged";
}

TEST_F(LutOcio, OnlyTheFirst3DLutIsTaken)
{
    // Has to exist before the read, so that the message logged during it is counted.
    MessageCapture capture;
    CLUTHandler h;
    ASSERT_TRUE(h.readLUTFileWithOCIO(file("two.xclf", kTwoLut3D)));
    EXPECT_EQ(h.fileType, CLUTHandler::LutFileTypeNone) << "a suffix outside the handler's list";
    EXPECT_EQ(h.lut3DSize, 33);
    EXPECT_NEAR(h.lut3D[32].r, 1.0, 1e-6) << "the first table, not the halved second";
    EXPECT_EQ(capture.count(QStringLiteral("Aleady decoded 1 3DLUT")), 1);
}

TEST_F(LutOcio, ClfIsSampledOnThe33Grid)
{
    CLUTHandler h;
    ASSERT_TRUE(h.readLUTFileWithOCIO(file("matrix.clf", kMatrixClf)));
    EXPECT_EQ(h.fileType, CLUTHandler::LutFileTypeCLF);
    ASSERT_EQ(h.lut3DSize, 33);
    // Entry 32 is pure red, so it returns the matrix's first column: 0.5, 0.1, 0.
    const RGBValues<double> red = h.lut3D[32];
    EXPECT_NEAR(red.r, 0.5, 1e-6);
    EXPECT_NEAR(red.g, 0.1, 1e-6);
    EXPECT_NEAR(red.b, 0.0, 1e-6);
    // Entry 16 * 33 = 528 is green at 16 / 32 = 0.5 with the others at 0, so red out is 0.25 * 0.5
    // = 0.125.
    const RGBValues<double> green = h.lut3D[16 * 33];
    EXPECT_NEAR(green.r, 0.125, 1e-6);
}

TEST_F(LutOcio, FailuresReportTheReason)
{
    CLUTHandler h;
    // Unlike a successful read, a failed one leaves this code as it was.
    h.errorCode = 4;
    EXPECT_FALSE(h.readLUTFileWithOCIO(dir.path(QStringLiteral("absent.cube"))));
    EXPECT_EQ(h.fileType, CLUTHandler::LutFileTypeNone);
    EXPECT_EQ(h.lut3DSize, 0);
    EXPECT_EQ(h.lut1DSize, 0);
    EXPECT_NE(h.errorText, QStringLiteral("No Error"));
    EXPECT_FALSE(h.errorText.isEmpty());
    EXPECT_EQ(h.errorCode, 4u) << "the reason is in errorText";

    // OpenColorIO accepts NaN in a cube; the handler does not pass it on.
    QByteArray nan = cubeText(0, 2);
    // The search text must match the eight decimals cubeText writes. Only the black row, the first
    // of the eight, has three zeros.
    nan.replace("0.00000000 0.00000000 0.00000000", "nan 0 0");
    CLUTHandler n;
    EXPECT_FALSE(n.readLUTFileWithOCIO(file("nan.cube", nan)));
    EXPECT_EQ(n.lut3DSize, 0);
    EXPECT_TRUE(n.errorText.contains(QStringLiteral("finite")));
}
