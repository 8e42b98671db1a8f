// LUT files and matrices through the simulated board's colour chain give on SDI output 2
// what OpenColorIO gives applying the same files and matrices to the same picture. Each case
// runs twice: set up straight through the board's registers and card memory, and through
// the device library's routing, LUT location, DMA and load, and converter calls.
//
// The bound, in 10-bit codes. The board rounds every block's result to a whole 12-bit code
// (1/8 code of error each) and the output to 10 bits (1/2 code). Its 3D LUT reads the
// lattice at code / 128, where the file's producer and OpenColorIO put point 32 at 1.0
// (code 4095): the position moves by at most 1/128 of a cell, which at the test cube's
// steepest slope (1.7) is 1.7 12-bit codes, and it scales 3D results by 65535 / 16 instead
// of 4095 (under one 12-bit code). With the 3D LUT alone that makes 1/2 + 1/8 + 3/8: one
// code. The full chain adds eight more roundings; they do not line up, so a quarter more
// covers them. Over the picture the differences stay close to the output rounding's own
// spread (an rms of 0.29 codes): the rms may not pass 0.4.
#include "lut_handler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/ioctl.h>
#include <memory>
#include <stdlib.h>
#include <string>
#include <vector>

#include "kvx3card.h"
#include "kvx3csclut.h"
#include "kvx3enhancedcsc.h"
#include "kvx3sim/kvx3sim.h"
#include "kvx3syscallport.h"

using testsupport::TempDir;

namespace {

constexpr uint32_t kPictureSide = 64;
constexpr uint64_t kFrameBytes = 8u << 20;  // the board's reset frame size
constexpr uint64_t kTableSlotBytes = 0x40000;

// Select register and byte lane of the input crosspoints the chains route.
struct Select {
    uint32_t input, reg, lane;
};
constexpr Select kSelects[] = {
    {17, 136, 1}, {19, 140, 2}, {21, 301, 0}, {23, 301, 2}, {33, 136, 0}, {34, 140, 1},
    {35, 193, 0}, {36, 193, 1}, {47, 138, 2}, {48, 251, 1}, {61, 191, 0}, {62, 191, 1},
    {78, 163, 2}, {86, 139, 2}, {88, 139, 0}, {118, 193, 3},
};

// A 3x3 converter matrix in green, blue, red (Y, Cb, Cr) order with offsets in 12-bit codes:
// out = M (in - pre) + post; `preset` the converter preset it is (0: a custom matrix).
struct Matrix {
    double m[9];
    double pre[3];
    double post[3];
    uint32_t preset;
};

// Presets as the converter tables give them (offsets there in eighths of a 12-bit code).
constexpr Matrix kYCbCr709ToFullRGB = {
    {1.167786, -0.213898, -0.534515, 1.167786, 2.118591, 0, 1.167786, 0, 1.797974},
    {2048 / 8.0, 16384 / 8.0, 16384 / 8.0},
    {0, 0, 0},
    9};
constexpr Matrix kFullRGBToYCbCr709 = {
    {0.612427, 0.061829, 0.182068, -0.337585, 0.437927, -0.100342, -0.397766, -0.040161, 0.437927},
    {0, 0, 0},
    {2048 / 8.0, 16384 / 8.0, 16384 / 8.0},
    5};
// Two custom matrices of the pipeline.
constexpr Matrix kMixing = {{0.8, 0.1, 0.1, 0.05, 0.9, 0.05, 0.1, 0.1, 0.8}, {0, 0, 0}, {20, -10, 5}, 0};
constexpr Matrix kContrast = {{1.1, -0.05, -0.05, -0.1, 1.2, -0.1, 0, 0, 1}, {128, 128, 128}, {128, 128, 128}, 0};
// G' = 0.9 G + 0.3 B, B' = 0.7 B + 0.2 R, R' = 0.1 G + 0.8 R, and the same matrix written in
// red, green, blue order (what a converter given the wrong order would apply).
constexpr Matrix kSkew = {{0.9, 0.3, 0, 0, 0.7, 0.2, 0.1, 0, 0.8}, {0, 0, 0}, {0, 0, 0}, 0};
constexpr Matrix kSkewInRGBOrder = {{0.8, 0.1, 0, 0, 0.9, 0.3, 0.2, 0, 0.7}, {0, 0, 0}, {0, 0, 0}, 0};

// How the test sets the board up: straight through its registers and card memory, or
// through the device library's calls.
enum class Path { Registers, Library };

// The driver's register write: {register, value, mask, shift}.
struct RegisterRecord {
    uint32_t reg, value, mask, shift;
};
constexpr unsigned long kWriteRegister = _IOW(0xBB, 48, RegisterRecord);

class ColourChainTest : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        sim = dir.path(QStringLiteral("sim")).toStdString();
        std::string error;
        ASSERT_TRUE(kvx3sim::CreateBoard(sim, 0, 0x10922400, kvx3sim::ClockMode::Stepped, &error)) << error;
        board = kvx3sim::Board::Open(sim, 0, &error);
        ASSERT_TRUE(board) << error;
        ::setenv(kvx3sim::kSimulationSetting, sim.c_str(), 1);
        if (GetParam() == Path::Library) {
            card.reset(new CKVX3Card(0));
            ASSERT_TRUE(card->IsOpen());
        } else {
            fd = KVX3SimulatedSyscallPort().open("/dev/orvukvx30", O_RDWR);
            ASSERT_GE(fd, 0);
        }
        const auto r = testsupport::runPython(QStringLiteral("colourchain_reference.py"),
                                              {QStringLiteral("make"), dir.path(QString())});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    }

    void TearDown() override
    {
        card.reset();
        if (fd >= 0)
            KVX3SimulatedSyscallPort().close(fd);
        ::unsetenv(kvx3sim::kSimulationSetting);
    }

    // A register written as the driver writes it (the board latches LUT tables then).
    void driverWrite(uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift)
    {
        RegisterRecord r{reg, value, mask, shift};
        ASSERT_EQ(KVX3SimulatedSyscallPort().ioctl(fd, kWriteRegister, &r), 0) << reg;
    }

    std::string file(const char* name) const { return dir.path(QString::fromLatin1(name)).toStdString(); }

    void route(uint32_t input, uint32_t output)
    {
        if (card) {
            ASSERT_TRUE(card->Connect(static_cast<KVX3InputCrosspointID>(input),
                                      static_cast<KVX3OutputCrosspointID>(output), false));
            return;
        }
        for (const Select& s : kSelects)
            if (s.input == input) {
                ASSERT_TRUE(board->Poke(s.reg, output, 0xFFu << (8 * s.lane), 8 * s.lane));
                return;
            }
        FAIL() << "no select for input crosspoint " << input;
    }

    void setPicture(kvx3sim::PictureFormat format, const char* name)
    {
        const QByteArray bytes = testsupport::readFile(QString::fromStdString(file(name)));
        kvx3sim::Picture p;
        p.width = kPictureSide;
        p.height = kPictureSide;
        p.format = format;
        p.samples.resize(static_cast<size_t>(bytes.size()) / 2);
        std::memcpy(p.samples.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
        std::string error;
        ASSERT_TRUE(kvx3sim::SetInputPicture(sim, 0, 0, p, &error)) << error;
    }

    // The three steps of a table load: DMA into a slot of a frame, point the unit at a
    // slot, raise its load bit. Unit 8 is the 3D LUT, 0-7 the 1D LUTs.
    static uint32_t locationRegister(unsigned unit) { return unit == 8 ? 343 : 2200 + unit; }

    void writeTable(uint32_t frame, uint32_t slot, const void* table, size_t bytes)
    {
        if (card)
            ASSERT_TRUE(card->DMAWriteLUTTable(frame, static_cast<const uint32_t*>(table), slot,
                                               static_cast<uint32_t>(bytes)));
        else
            ASSERT_TRUE(board->WriteMemory(frame * kFrameBytes + slot * kTableSlotBytes, table, bytes));
    }

    void point(unsigned unit, uint32_t frame, uint32_t slot)
    {
        if (card) {
            ASSERT_TRUE(unit == 8 ? card->Set3DLUTTableLocation(frame, slot)
                                  : card->Set1DLUTTableLocation(static_cast<KVX3Channel>(unit), frame, slot));
            return;
        }
        const uint64_t address = frame * kFrameBytes + slot * kTableSlotBytes;
        driverWrite(locationRegister(unit), static_cast<uint32_t>(address / 4), 0x3FFFFFFF, 0);
    }

    void latch(unsigned unit)
    {
        if (card) {
            ASSERT_TRUE(unit == 8 ? card->Load3DLUTTable() : card->Load1DLUTTable(static_cast<KVX3Channel>(unit)));
            return;
        }
        driverWrite(locationRegister(unit), 0, 1u << 31, 31);
        driverWrite(locationRegister(unit), 1, 1u << 31, 31);
    }

    void loadTable(unsigned unit, uint32_t frame, uint32_t slot, const void* table, size_t bytes)
    {
        point(unit, frame, slot);
        writeTable(frame, slot, table, bytes);
        latch(unit);
    }

    void load3D(const char* name)
    {
        CLUTHandler h;
        ASSERT_TRUE(h.readLUTFile(QString::fromStdString(file(name)))) << h.errorText.toStdString();
        std::vector<RGBValues<unsigned short>> table(kLut3DHardwareEntries + 1);  // + 2 padding bytes
        ASSERT_TRUE(h.render3DLut(table.data(), kLut3DHardwareEdge));
        loadTable(8, 5, 0, table.data(), 215624);
    }

    std::vector<RGBValues<short>> render1D(const char* name)
    {
        CLUTHandler h;
        EXPECT_TRUE(h.readLUTFile(QString::fromStdString(file(name)))) << h.errorText.toStdString();
        std::vector<RGBValues<short>> table(kLut1DHardwareEntries);
        EXPECT_TRUE(h.render1DLut(table.data(), kLut1DHardwareEntries));
        return table;
    }

    void load1D(unsigned channel, const char* name)
    {
        loadTable(channel, 6, channel, render1D(name).data(), 24576);
    }

    // The enhanced converter of `channel`: method enhanced, offsets as eighths of a code
    // (16 bits each), coefficients in signed 8.24.
    void setConverter(unsigned channel, const Matrix& m, uint32_t method = 0x20000000)
    {
        if (card) {
            const KVX3Channel ch = static_cast<KVX3Channel>(channel);
            ASSERT_TRUE(card->SetColorSpaceMethod(method ? KVX3_CSC_METHOD_ENHANCED : KVX3_CSC_METHOD_BASIC, ch));
            CKVX3EnhancedCSC csc;
            CKVX3CSCMatrix& matrix = csc.Matrix();
            if (m.preset) {
                matrix.InitMatrix(static_cast<KVX3ColorSpaceMatrixType>(m.preset));
            } else {
                for (uint32_t i = 0; i < 9; ++i)
                    matrix.SetCoefficient(static_cast<KVX3CSCCoeff>(i), m.m[i]);
                for (uint32_t i = 0; i < 3; ++i) {
                    matrix.SetOffset(static_cast<KVX3CSCOffset>(i), static_cast<int16_t>(m.pre[i] * 8));
                    matrix.SetOffset(static_cast<KVX3CSCOffset>(3 + i), static_cast<int16_t>(m.post[i] * 8));
                }
            }
            ASSERT_TRUE(csc.SendToHardware(*card, ch));
            return;
        }
        const uint32_t base = 5120 + 64 * channel;
        const auto offset = [](double codes) { return static_cast<uint16_t>(static_cast<int16_t>(codes * 8)); };
        uint32_t words[17] = {};
        words[0] = method;
        words[1] = offset(m.pre[0]) | uint32_t(offset(m.pre[1])) << 16;
        words[2] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(offset(m.pre[2]))));
        for (int i = 0; i < 9; ++i)
            words[3 + i] = static_cast<uint32_t>(static_cast<int32_t>(m.m[i] * 16777216.0));
        words[12] = offset(m.post[0]) | uint32_t(offset(m.post[1])) << 16;
        words[13] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(offset(m.post[2]))));
        for (uint32_t i = 0; i < 17; ++i)
            ASSERT_TRUE(board->Poke(base + i, words[i]));
    }

    static std::string matrixStage(const Matrix& m)
    {
        auto list = [](const double* v, int n) {
            std::string s = "[";
            for (int i = 0; i < n; ++i)
                s += (i ? "," : "") + std::to_string(v[i]);
            return s + "]";
        };
        return "{\"matrix\":" + list(m.m, 9) + ",\"pre\":" + list(m.pre, 3) + ",\"post\":" + list(m.post, 3) + "}";
    }

    // OpenColorIO's 10-bit values for the chain, in the SDI output's sample layout.
    std::vector<double> reference(const std::string& chain)
    {
        const QString chainPath = dir.path(QStringLiteral("chain.json"));
        EXPECT_TRUE(testsupport::writeFile(chainPath, QByteArray::fromStdString(chain)));
        const QString out = dir.path(QStringLiteral("expected.bin"));
        const auto r = testsupport::runPython(QStringLiteral("colourchain_reference.py"),
                                              {QStringLiteral("apply"), dir.path(QString()), chainPath, out});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        const QByteArray bytes = testsupport::readFile(out);
        std::vector<double> values(static_cast<size_t>(bytes.size()) / sizeof(double));
        std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(double));
        return values;
    }

    // SDI output 2 against the reference: the largest difference, in 10-bit codes.
    double compareOutput(kvx3sim::PictureFormat format, const std::vector<double>& expected)
    {
        kvx3sim::Picture out;
        std::vector<uint32_t> loops;
        std::string error;
        EXPECT_TRUE(kvx3sim::RenderSdiOutput(sim, 0, 1, out, &loops, &error)) << error;
        EXPECT_TRUE(loops.empty());
        EXPECT_EQ(out.format, format);
        EXPECT_EQ(out.samples.size(), expected.size());
        double worst = 0, squares = 0;
        size_t at = 0;
        const size_t n = std::min(out.samples.size(), expected.size());
        for (size_t i = 0; i < n; ++i) {
            const double d = std::fabs(out.samples[i] - expected[i]);
            squares += d * d;
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (n == 0)
            return 1e9;
        rms = std::sqrt(squares / n);
        std::printf("largest difference %.3f codes at sample %zu (board %u, OpenColorIO %.3f), rms %.3f\n",
                    worst, at, out.samples[at], expected[at], rms);
        return worst;
    }

    TempDir dir;
    double rms = 0;  // of the last comparison
    std::string sim;
    std::unique_ptr<kvx3sim::Board> board;
    std::unique_ptr<CKVX3Card> card;  // the library path's device
    int fd = -1;                      // the registers path's driver descriptor
};

// Output crosspoint values.
enum : uint32_t {
    kBlack = 0x00, kSDIIn1 = 0x01, kSDIIn1DS2 = 0x1E, kDLIn1 = 0x83, kDLOut2 = 0x1C,
    kDLOut2DS2 = 0x27, k3DLUT1RGB = 0xC0, kCSC1VidRGB = 0x85, kLUT1Out = 0x84,
    kCSC2VidRGB = 0x90, kLUT2Out = 0x8D, kLUT3Out = 0xA9, kCSC3VidRGB = 0xBA, kLUT4Out = 0xAA,
    kFB2RGB = 0x8F, kMixer1VidRGB = 0x92, kCSC4VidYUV = 0x3C, kCSC1VidYUV = 0x05,
};

// The cube, the same table over the input domain 0..2 (its upper half out of reach), and
// tables read through a curve ahead of them (.3dl shaper lines, a .cube's 1D table), whose
// bend between lattice points a 33-point table cannot follow: those go against OpenColorIO's
// own 33-point resampling of the file. A shaper line within two codes of a uniform ramp is no
// curve: its file goes against OpenColorIO applying it directly.
TEST_P(ColourChainTest, ThreeDLutOnTheRgbDualLinkMatchesOpenColorIO)
{
    setPicture(kvx3sim::PictureFormat::RGB444_10, "picture-rgb.raw");
    route(61, kSDIIn1);
    route(62, kSDIIn1DS2);
    route(118, kDLIn1);
    route(78, k3DLUT1RGB);
    route(47, kDLOut2);
    route(48, kDLOut2DS2);
    const std::pair<const char*, const char*> files[] = {
        {"grade.cube", ""}, {"extended.cube", ""}, {"squared.3dl", ",\"lattice\":33"},
        {"partial.3dl", ",\"lattice\":33"}, {"shaper.cube", ",\"lattice\":33"},
        {"ramp10.3dl", ""}, {"near12.3dl", ""}, {"off3.3dl", ",\"lattice\":33"}};
    for (const auto& [name, lattice] : files) {
        SCOPED_TRACE(name);
        load3D(name);
        const std::vector<double> expected = reference(std::string("{\"picture\":\"rgb\",\"output\":\"rgb\",")
                                                       + "\"stages\":[{\"lut3d\":\"" + name + "\"" + lattice + "}]}");
        EXPECT_LE(compareOutput(kvx3sim::PictureFormat::RGB444_10, expected), 1.0);
        EXPECT_LE(rms, 0.4);
    }
}

TEST_P(ColourChainTest, LutPersonalityChainOnYCbCrMatchesOpenColorIO)
{
    setPicture(kvx3sim::PictureFormat::YCbCr422_10, "picture-ycbcr.raw");
    // The LUT personality's pipeline for a YCbCr input and output.
    route(61, kSDIIn1);
    route(62, kSDIIn1DS2);
    route(33, kCSC1VidRGB);
    route(19, kLUT1Out);
    route(34, kCSC2VidRGB);
    route(118, kLUT2Out);
    route(35, k3DLUT1RGB);
    route(21, kLUT3Out);
    route(36, kCSC3VidRGB);
    route(86, kLUT4Out);
    route(88, kFB2RGB);
    route(23, kMixer1VidRGB);
    route(17, kSDIIn1);
    route(47, kCSC4VidYUV);
    route(48, kBlack);
    setConverter(0, kYCbCr709ToFullRGB);
    setConverter(1, kMixing);
    setConverter(2, kContrast);
    setConverter(3, kFullRGBToYCbCr709);
    load1D(0, "curve1.cube");
    load1D(1, "curve2.cube");
    load1D(2, "curve3.cube");
    load1D(3, "curve4.cube");
    load3D("grade.cube");
    const std::string chain = "{\"picture\":\"ycbcr\",\"output\":\"ycbcr\",\"stages\":[" +
                              matrixStage(kYCbCr709ToFullRGB) + ",{\"lut1d\":\"curve1.cube\"}," +
                              matrixStage(kMixing) + ",{\"lut1d\":\"curve2.cube\"},{\"lut3d\":\"grade.cube\"}," +
                              "{\"lut1d\":\"curve3.cube\"}," + matrixStage(kContrast) +
                              ",{\"lut1d\":\"curve4.cube\"}," + matrixStage(kFullRGBToYCbCr709) + "]}";
    EXPECT_LE(compareOutput(kvx3sim::PictureFormat::YCbCr422_10, reference(chain)), 1.25);
    EXPECT_LE(rms, 0.4);
}

// One thing of the plumbing wrong at a time, each with the picture it must give.
TEST_P(ColourChainTest, PlumbingRowsEachGiveTheirOwnPicture)
{
    setPicture(kvx3sim::PictureFormat::RGB444_10, "picture-rgb.raw");
    route(61, kSDIIn1);
    route(62, kSDIIn1DS2);
    route(19, kDLIn1);
    route(34, kCSC2VidRGB);
    route(78, kLUT2Out);
    route(47, kDLOut2);
    route(48, kDLOut2DS2);
    const std::string lut = "{\"lut1d\":\"curve2.cube\"}";
    const auto chain = [](const std::string& stages) {
        return "{\"picture\":\"rgb\",\"output\":\"rgb\",\"stages\":[" + stages + "]}";
    };

    setConverter(1, kSkew);
    load1D(1, "curve2.cube");
    const std::vector<double> right = reference(chain(matrixStage(kSkew) + "," + lut));
    EXPECT_LE(compareOutput(kvx3sim::PictureFormat::RGB444_10, right), 1.0);

    // The converter left at the basic method passes an RGB picture to its RGB output unchanged.
    setConverter(1, kSkew, 0);
    EXPECT_LE(compareOutput(kvx3sim::PictureFormat::RGB444_10, reference(chain(lut))), 1.0);

    // A matrix in red, green, blue order is applied as green, blue, red.
    setConverter(1, kSkewInRGBOrder);
    const std::vector<double> swapped = reference(chain(matrixStage(kSkewInRGBOrder) + "," + lut));
    EXPECT_LE(compareOutput(kvx3sim::PictureFormat::RGB444_10, swapped), 1.0);
    double apart = 0;
    for (size_t i = 0; i < std::min(right.size(), swapped.size()); ++i)
        apart = std::max(apart, std::fabs(right[i] - swapped[i]));
    EXPECT_GT(apart, 50.0);

    // The LUT pointed at a slot its table never went to (it lies in slot 1) and latched: the
    // unit takes the empty memory there, zeros, which the output sends as its lowest video
    // word, 4.
    setConverter(1, kSkew);
    const std::vector<double> black(3 * kPictureSide * kPictureSide, 4.0);
    point(1, 6, 2);
    latch(1);
    EXPECT_EQ(compareOutput(kvx3sim::PictureFormat::RGB444_10, black), 0.0);

    // Back at slot 1, a strobe without a DMA latches the table the slot still holds.
    point(1, 6, 1);
    latch(1);
    EXPECT_LE(compareOutput(kvx3sim::PictureFormat::RGB444_10, right), 1.0);

    // A DMA without a strobe changes nothing; the strobe then takes the new table.
    writeTable(6, 1, render1D("curve3.cube").data(), 24576);
    EXPECT_LE(compareOutput(kvx3sim::PictureFormat::RGB444_10, right), 1.0);
    latch(1);
    EXPECT_LE(compareOutput(kvx3sim::PictureFormat::RGB444_10,
                            reference(chain(matrixStage(kSkew) + ",{\"lut1d\":\"curve3.cube\"}"))),
              1.0);
}

// The converter presets as their table gives them (offsets in eighths of a 12-bit code), each
// alone between SDI input 1 and SDI output 2: YCbCr or RGB in and out as the preset says.
struct Preset {
    int type;
    bool rgbIn, rgbOut;
    double m[9];
    double pre8[3];
    double post8[3];
};
constexpr Preset kPresets[] = {
    {5, true, false, {0.612427, 0.061829, 0.182068, -0.337585, 0.437927, -0.100342, -0.397766, -0.040161, 0.437927}, {0, 0, 0}, {2048, 16384, 16384}},
    {6, true, false, {0.502655, 0.097626, 0.256042, -0.290131, 0.437927, -0.147797, -0.366699, -0.071228, 0.437927}, {0, 0, 0}, {2048, 16384, 16384}},
    {7, true, false, {0.71521, 0.072205, 0.212585, -0.394226, 0.511414, -0.117188, -0.464508, -0.046906, 0.511414}, {2048, 2048, 2048}, {2048, 16384, 16384}},
    {8, true, false, {0.587006, 0.113983, 0.299011, -0.338837, 0.511414, -0.172577, -0.428253, -0.08316, 0.511414}, {2048, 2048, 2048}, {2048, 16384, 16384}},
    {9, false, true, {1.167786, -0.213898, -0.534515, 1.167786, 2.118591, 0, 1.167786, 0, 1.797974}, {2048, 16384, 16384}, {0, 0, 0}},
    {10, false, true, {1.167786, -0.392944, -0.815399, 1.167786, 2.023163, 0, 1.167786, 0, 1.600708}, {2048, 16384, 16384}, {0, 0, 0}},
    {11, false, true, {1, -0.183167, -0.457642, 1, 1.814148, 0, 1, 0, 1.539673}, {2048, 16384, 16384}, {2048, 2048, 2048}},
    {12, false, true, {1, -0.336426, -0.698181, 1, 1.732483, 0, 1, 0, 1.370728}, {2048, 16384, 16384}, {2048, 2048, 2048}},
    {13, false, false, {1, -0.11554975, -0.20793764, 0, 1.01863972, 0.11461795, 0, 0.07504945, 1.02532707}, {0, 0, 0}, {0, 0, 0}},
    {14, false, false, {1, 0.09931166, 0.19169955, 0, 0.98985381, -0.11065251, 0, -0.07245296, 0.98339782}, {0, 0, 0}, {0, 0, 0}},
    {15, true, true, {0.856321, 0, 0, 0, 0.856321, 0, 0, 0, 0.856321}, {0, 0, 0}, {2048, 2048, 2048}},
    {16, true, true, {1.167786, 0, 0, 0, 1.167786, 0, 0, 0, 1.167786}, {2048, 2048, 2048}, {0, 0, 0}},
    {17, true, false, {0.58057, 0.05078, 0.22495, -0.31563, 0.43793, -0.1223, -0.40271, -0.03522, 0.43793}, {0, 0, 0}, {2048, 16384, 16384}},
    {18, true, false, {0.678009, 0.059296, 0.262695, -0.368591, 0.511414, -0.142822, -0.470276, -0.041138, 0.511414}, {2048, 2048, 2048}, {2048, 16384, 16384}},
    {19, false, true, {1.167786, -0.187877, -0.652337, 1.167786, 2.148061, 0, 1.167786, 0, 1.683611}, {2048, 16384, 16384}, {0, 0, 0}},
    {20, false, true, {1, -0.160889, -0.558594, 1, 1.839386, 0, 1, 0, 1.441681}, {2048, 16384, 16384}, {2048, 2048, 2048}},
};

// One converter between exact input codes and the output: its own rounding (1/8 code) and
// the output's (1/2 code), and a little for OpenColorIO's single-precision arithmetic.
TEST_P(ColourChainTest, ConverterPresetsMatchOpenColorIO)
{
    for (const Preset& p : kPresets) {
        SCOPED_TRACE("preset " + std::to_string(p.type));
        Matrix m{};
        m.preset = static_cast<uint32_t>(p.type);
        for (int i = 0; i < 9; ++i)
            m.m[i] = p.m[i];
        for (int i = 0; i < 3; ++i) {
            m.pre[i] = p.pre8[i] / 8;
            m.post[i] = p.post8[i] / 8;
        }
        setPicture(p.rgbIn ? kvx3sim::PictureFormat::RGB444_10 : kvx3sim::PictureFormat::YCbCr422_10,
                   p.rgbIn ? "picture-rgb.raw" : "picture-ycbcr.raw");
        route(61, kSDIIn1);
        route(62, kSDIIn1DS2);
        route(17, p.rgbIn ? kDLIn1 : kSDIIn1);
        route(78, kCSC1VidRGB);
        route(47, p.rgbOut ? kDLOut2 : kCSC1VidYUV);
        route(48, p.rgbOut ? kDLOut2DS2 : kBlack);
        setConverter(0, m);
        const std::string chain = std::string("{\"picture\":\"") + (p.rgbIn ? "rgb" : "ycbcr") +
                                  "\",\"output\":\"" + (p.rgbOut ? "rgb" : "ycbcr") + "\",\"stages\":[" +
                                  matrixStage(m) + "]}";
        EXPECT_LE(compareOutput(p.rgbOut ? kvx3sim::PictureFormat::RGB444_10 : kvx3sim::PictureFormat::YCbCr422_10,
                                reference(chain)),
                  0.63);
    }
}

// The basic method: a converter turns YCbCr into RGB or RGB into YCbCr, as the form of its input
// and of the output asked of it say, with the BT.709 or BT.601 matrix and the RGB range that its
// control bits select; a picture already in the asked form passes unchanged. The peer builds
// each conversion from the standard's luma weights and ranges: the bound is the presets' one
// and what the presets' six-place constants differ from the standards' (0.06 codes at most).
struct BasicCase {
    unsigned channel;
    bool rgbIn, rgbOut, bt601, smpteRgb;
};
constexpr BasicCase kBasicCases[] = {
    {0, false, true, false, false}, {1, false, true, false, true}, {2, false, true, true, false},
    {3, false, true, true, true},   {1, true, false, false, false}, {2, true, false, false, true},
    {3, true, false, true, false},  {0, true, false, true, true},   {2, false, false, true, true},
    {3, true, true, true, true},
};

TEST_P(ColourChainTest, BasicConvertersApplyTheirStandardsMatrix)
{
    constexpr uint32_t kCscVideoYUV[] = {0x05, 0x10, 0x3A, 0x3C};
    constexpr uint32_t kCoefficients12[] = {142, 147, 291, 296};
    for (const BasicCase& c : kBasicCases) {
        const std::string setting = std::string(c.bt601 ? "601" : "709") + ", RGB " + (c.smpteRgb ? "smpte" : "full") +
                                    (c.rgbIn ? ", RGB in" : ", YCbCr in") + (c.rgbOut ? ", RGB out" : ", YCbCr out");
        SCOPED_TRACE("converter " + std::to_string(c.channel + 1) + ": " + setting);
        setPicture(c.rgbIn ? kvx3sim::PictureFormat::RGB444_10 : kvx3sim::PictureFormat::YCbCr422_10,
                   c.rgbIn ? "picture-rgb.raw" : "picture-ycbcrgrid.raw");
        route(61, kSDIIn1);
        route(62, kSDIIn1DS2);
        route(17 + 2 * c.channel, c.rgbIn ? kDLIn1 : kSDIIn1);
        route(78, kCscVideoYUV[c.channel] + 0x80);
        route(47, c.rgbOut ? kDLOut2 : kCscVideoYUV[c.channel]);
        route(48, c.rgbOut ? kDLOut2DS2 : kBlack);
        if (card) {
            const KVX3Channel ch = static_cast<KVX3Channel>(c.channel);
            ASSERT_TRUE(card->SetColorSpaceMethod(KVX3_CSC_METHOD_BASIC, ch));
            ASSERT_TRUE(card->SetColorSpaceUseCustomCoefficient(0, ch));
            ASSERT_TRUE(card->SetColorSpaceMatrixSelect(c.bt601 ? KVX3_MatrixType_Rec601 : KVX3_MatrixType_Rec709, ch));
            ASSERT_TRUE(card->SetColorSpaceRGBBlackRange(c.smpteRgb ? KVX3_CSC_RGB_RANGE_SMPTE : KVX3_CSC_RGB_RANGE_FULL, ch));
        } else {
            const uint32_t coefficients12 = kCoefficients12[c.channel];
            ASSERT_TRUE(board->Poke(5120 + 64 * c.channel, 0, 0x30000000, 0));
            ASSERT_TRUE(board->Poke(coefficients12, c.bt601 ? 1 : 0, 1u << 30, 30));
            ASSERT_TRUE(board->Poke(coefficients12, 0, 1u << 31, 31));
            ASSERT_TRUE(board->Poke(coefficients12 + 1, c.smpteRgb ? 1 : 0, 1u << 31, 31));
        }
        std::string stage;
        if (c.rgbIn != c.rgbOut)
            stage = std::string("{\"standard\":\"") + (c.bt601 ? "601" : "709") + "\",\"rgb\":\"" +
                    (c.smpteRgb ? "smpte" : "full") + "\",\"to\":\"" + (c.rgbOut ? "rgb" : "ycbcr") + "\"}";
        const std::string chain = std::string("{\"picture\":\"") + (c.rgbIn ? "rgb" : "ycbcrgrid") +
                                  "\",\"output\":\"" + (c.rgbOut ? "rgb" : "ycbcr") + "\",\"stages\":[" + stage + "]}";
        EXPECT_LE(compareOutput(c.rgbOut ? kvx3sim::PictureFormat::RGB444_10 : kvx3sim::PictureFormat::YCbCr422_10,
                                reference(chain)),
                  0.7);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ColourChainTest, ::testing::Values(Path::Registers, Path::Library),
                         [](const ::testing::TestParamInfo<Path>& info) {
                             return std::string(info.param == Path::Registers ? "Registers" : "Library");
                         });

}  // namespace
