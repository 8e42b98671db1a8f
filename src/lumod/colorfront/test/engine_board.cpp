#include "engine_board.h"

#include <cmath>
#include <cstring>

void EngineBoard::SetUp()
{
    MonitorBoard::SetUp();
    // Waits for vertical interrupts are answered at once.
    _board->SetClockMode(kvx3sim::ClockMode::Virtual);
    // Design loads that succeed end as soon as the manager reports them; a loaded machine may
    // answer late, so the loader waits up to 30 s rather than half a second.
    ::setenv("LUMOD_FPGA_STATE_POLLS", "300", 1);
    _firmware = std::make_unique<TavoFirmware>(settings());
    ASSERT_TRUE(_firmware->initialize());
}

void EngineBoard::TearDown()
{
    if (_firmware)
        _firmware->release();
    _firmware.reset();
    MonitorBoard::TearDown();
}

QVariantMap EngineBoard::settings() const
{
    return {{"device", 0}};
}

std::vector<uint16_t> EngineBoard::latchedCube()
{
    const std::vector<uint8_t> bytes = _board->LatchedLut(8);
    std::vector<uint16_t> cube(bytes.size() / 2);
    std::memcpy(cube.data(), bytes.data(), cube.size() * 2);
    return cube;
}

uint32_t EngineBoard::cubeLoads()
{
    return _board->LutLoads(8);
}

std::vector<uint16_t> EngineBoard::identityCube()
{
    std::vector<uint16_t> cube;
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r)
                for (int k : {r, g, b})
                    cube.push_back(static_cast<uint16_t>(std::trunc(k * 65535.9 / 32)));
    return cube;
}

std::vector<uint16_t> EngineBoard::constantCube(uint16_t v)
{
    return std::vector<uint16_t>(3 * 35937, v);
}
