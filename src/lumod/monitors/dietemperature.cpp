/*
 * Converts the system monitor's register word to degrees and averages readings in a fixed ring.
 */
#include "dietemperature.h"

#include <cmath>

namespace lumodmonitors {

double dieTemperatureOfRegister(uint32_t word)
{
    // Word 0xA000 holds code 640, which gives about 317.2 - 279.4 = 37.8 degrees.
    const uint32_t code = (word >> 6) & 0x3FF;
    return std::fma(static_cast<double>(code) * 507.592131, 0x1p-10, -279.4265768);
}

void DieTemperatureMean::add(double reading)
{
    _readings[_next] = reading;
    // Wraps from slot 9 to 0, so a full ring overwrites its oldest reading.
    _next = _next == kSlots - 1 ? 0 : _next + 1;
    if (_count < kSlots)
        ++_count;
}

double DieTemperatureMean::mean() const
{
    // Until the ring is full the readings fill slots 0 .. count-1.
    double sum = 0.0;
    for (int i = 0; i < _count; ++i)
        sum += _readings[i];
    return _count ? sum / _count : 0.0;
}

} // namespace lumodmonitors
