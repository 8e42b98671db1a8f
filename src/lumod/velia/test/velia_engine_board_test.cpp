// The board's conversion engine against the rendered cube: for every conversion in both
// lights, the engine registers the personality writes and the 3D LUT it renders for the same
// settings, put on the board directly, give the same picture within 2 codes of 10 bits.
#include "monitorfixture.h"

#include "engine_cube.h"
#include "velia_engine.h"
#include "velia_model.h"

#include "kvx3card.h"
#include "kvx3devicescanner.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

constexpr uint32_t kLutDesign = 0x10922400;
constexpr uint32_t kBoardModelRegister = 50;
constexpr int kWidth = 256;

struct Select {
    uint32_t input, reg, lane, output;
};
// SDI input 1's RGB picture joined by dual-link input 1 into the 3D LUT's crosspoint, whose
// output feeds mixer 1's background input (86), as the Velia personality routes it.
constexpr Select kRoute[] = {
    {61, 191, 0, 0x01}, {62, 191, 1, 0x1E}, {118, 193, 3, 0x83}, {86, 139, 2, 0xC0}};
constexpr uint32_t kEngineIn = 118, kEngineOut = 86;

// The lattice points of the cube inside the narrow range (point k at code 128 k, k = 2 to 29),
// each followed by its six neighbours one 10-bit code (4 codes of 12 bits) off in one
// component; 12-bit R, G, B codes, padded to whole rows.
constexpr int kFirstPoint = 2, kLastPoint = 29, kNeighbours = 6, kStep = 4;
constexpr size_t kPoints = size_t(kLastPoint - kFirstPoint + 1) * (kLastPoint - kFirstPoint + 1) *
                           (kLastPoint - kFirstPoint + 1);

std::vector<uint16_t> latticePicture()
{
    std::vector<uint16_t> codes;
    for (int b = kFirstPoint; b <= kLastPoint; ++b)
        for (int g = kFirstPoint; g <= kLastPoint; ++g)
            for (int r = kFirstPoint; r <= kLastPoint; ++r) {
                const int point[3] = {128 * r, 128 * g, 128 * b};
                codes.insert(codes.end(), {uint16_t(point[0]), uint16_t(point[1]), uint16_t(point[2])});
                for (int n = 0; n < kNeighbours; ++n)
                    for (int c = 0; c < 3; ++c)
                        codes.push_back(uint16_t(point[c] + (c == n / 2 ? (n % 2 ? kStep : -kStep) : 0)));
            }
    while (codes.size() % (3 * kWidth) != 0)
        codes.push_back(2048);
    return codes;
}

struct Case {
    int conversion, mode;
};

// Settings that switch the stages on in turn: both knees, the gamma compensation where the
// conversion has it, each SDR curve, method, clamp and a few peaks and reference levels.
velia::VeliaSettings settingsFor(const Case& c, int i)
{
    using namespace velia::config;
    velia::VeliaSettings s;
    s.enabled = true;
    s.conversion = c.conversion;
    s.mode = c.mode;
    s.gammaComp = i % 3 != 2;
    s.method = i % 2 ? MethodLuma : MethodMaxRgb;
    s.sdrEotf = 1 + i % 4;
    s.clamping = 1 + (i * 3) % 5;
    s.implementation = ImplEngine;
    s.hdrRef = i % 4 == 1 ? 70.0 : 75.0;
    s.sdrRef = i % 5 == 3 ? 95.0 : 100.0;
    const int peaks[] = {1000, 600, 2000, 1000};
    s.hdrPeak = peaks[i % 4];
    s.preKnee = i % 2 ? 70.0 : 100.0;
    s.preAmount = i % 2 ? 0.3 : 0.0;
    s.postKnee = i % 3 ? 80.0 : 100.0;
    s.postAmount = i % 3 ? 0.5 : 0.0;
    return s;
}

class VeliaEngineOnBoard : public MonitorBoard
{
protected:
    void SetUp() override
    {
        MonitorBoard::SetUp();
        velia::resetVeliaParams();
        ASSERT_TRUE(CKVX3DeviceScanner::GetDeviceAtIndex(0, _card));
        for (const Select& s : kRoute)
            ASSERT_TRUE(_board->Poke(s.reg, s.output, 0xFFu << (8 * s.lane), 8 * s.lane));
        kvx3sim::Picture p;
        p.format = kvx3sim::PictureFormat::RGB444_12;
        p.samples = latticePicture();
        p.width = kWidth;
        p.height = static_cast<uint32_t>(p.samples.size() / (3 * kWidth));
        std::string error;
        ASSERT_TRUE(kvx3sim::SetInputPicture(_sim, 0, 0, p, &error)) << error;
        _input = p.samples;
    }
    void TearDown() override
    {
        _card.Close();
        velia::resetVeliaParams();
        MonitorBoard::TearDown();
    }

    std::vector<uint16_t> at(uint32_t crosspoint)
    {
        kvx3sim::CrosspointPicture out;
        std::string error;
        EXPECT_TRUE(kvx3sim::RenderCrosspoint(_sim, 0, crosspoint, out, &error)) << error;
        return out.samples;
    }

    // The engine registers as the personality writes them for the record.
    void writeEngine(const velia::EngineRecord& record)
    {
        for (const velia::RegisterWrite& w : velia::engineRegisterWrites(record))
            ASSERT_TRUE(_board->Poke(w.reg, w.value));
    }

    // The cube the personality renders from the block, loaded as it loads it.
    void loadRenderedCube()
    {
        ASSERT_TRUE(velia::RenderLut(velia::kVeliaLutEdge));
        EngineCube cube{};
        std::memcpy(&cube.table, velia::lutValues3D(), sizeof cube.table);
        enginecube::writeToCard(_card, 20, cube);
    }

    CKVX3Card _card;
    std::vector<uint16_t> _input;
};

// Engine against cube at the lattice points where the conversion is smooth: where one 10-bit
// code of input moves the engine's output by at most two 10-bit codes. (Elsewhere, as where a
// colour leaves the smaller gamut and the SDR curve's root is steep at 0, the cube's lattice
// addresses code 128 k with the value of the 10-bit code 32 k x 1023 / 1024, and that shift
// alone moves the output by more.)
struct Comparison {
    size_t compared = 0;
    double worst = 0;  // in 10-bit codes
    std::string where;
};

Comparison compareAtSmoothPoints(const std::vector<uint16_t>& in, const std::vector<uint16_t>& engine,
                                 const std::vector<uint16_t>& cube)
{
    Comparison result;
    for (size_t point = 0; point < kPoints; ++point) {
        const size_t at = 3 * (kNeighbours + 1) * point;
        int spread = 0;
        for (int n = 1; n <= kNeighbours; ++n)
            for (int c = 0; c < 3; ++c)
                spread = std::max(spread, std::abs(int(engine[at + 3 * n + c]) - int(engine[at + c])));
        if (spread > 2 * kStep)
            continue;
        ++result.compared;
        for (int c = 0; c < 3; ++c) {
            const double d = std::abs(int(engine[at + c]) - int(cube[at + c])) / 4.0;
            if (d > result.worst) {
                result.worst = d;
                std::ostringstream text;
                text << "input " << in[at] << " " << in[at + 1] << " " << in[at + 2] << ", engine "
                     << engine[at] << " " << engine[at + 1] << " " << engine[at + 2] << ", cube " << cube[at]
                     << " " << cube[at + 1] << " " << cube[at + 2];
                result.where = text.str();
            }
        }
    }
    return result;
}

TEST_F(VeliaEngineOnBoard, EveryConversionInBothLightsMatchesTheRenderedCube)
{
    using namespace velia::config;
    int i = 0;
    for (int conversion = ConvHlgToSdr; conversion <= ConvPqToHlg; ++conversion)
        for (int mode : {ModeDisplayLight, ModeSceneLight}) {
            const velia::VeliaSettings s = settingsFor({conversion, mode}, i++);
            velia::deriveVeliaParams(s);
            const velia::EngineRecord record = velia::engineRecordForSettings(velia::veliaParams(), s);
            SCOPED_TRACE("conversion " + std::to_string(conversion) + ", mode " + std::to_string(mode) +
                         ", engine choice " + std::to_string(record.engineChoice));
            // The engine first, while the 3D unit still holds the previous case's cube.
            writeEngine(record);
            ASSERT_TRUE(_board->Poke(kBoardModelRegister, velia::engineDesign(record.engineChoice).deviceId));
            const std::vector<uint16_t> engine = at(kEngineOut);
            // Then the render path of the same settings on the 3D-LUT design.
            loadRenderedCube();
            ASSERT_TRUE(_board->Poke(kBoardModelRegister, kLutDesign));
            const std::vector<uint16_t> cube = at(kEngineOut);
            ASSERT_EQ(engine.size(), _input.size());
            ASSERT_EQ(cube.size(), _input.size());
            const Comparison c = compareAtSmoothPoints(_input, engine, cube);
            EXPECT_LE(c.worst, 2.0) << c.where;
            // A good part of the lattice is compared.
            EXPECT_GT(c.compared, kPoints / 3);
        }
}

TEST_F(VeliaEngineOnBoard, DisabledEnginePassesTheInputAndKeepsNoTable)
{
    velia::VeliaSettings s = settingsFor({velia::config::ConvSdrToPq, velia::config::ModeDisplayLight}, 0);
    velia::deriveVeliaParams(s);
    // A cube of a conversion in the 3D unit, then the engine design with the engine disabled.
    loadRenderedCube();
    s.enabled = false;
    const velia::EngineRecord record = velia::engineRecordForSettings(velia::veliaParams(), s);
    ASSERT_EQ(record.direction, velia::kPassThroughDirection);
    writeEngine(record);
    ASSERT_TRUE(_board->Poke(kBoardModelRegister, velia::engineDesign(record.engineChoice).deviceId));
    EXPECT_EQ(at(kEngineOut), at(kEngineIn));
    EXPECT_EQ(at(kEngineIn), _input);
}

} // namespace
