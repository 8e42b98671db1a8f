// The die temperature: the FPGA system monitor's code to degrees Celsius, and the mean of the
// last ten readings that the status report shows.
#pragma once

#include <array>
#include <cstdint>

namespace lumodmonitors {

// Degrees Celsius of the system-monitor register word (code in bits 6-15):
// code x 507.592131 / 1024 - 279.4265768, the last multiply and the add fused.
double dieTemperatureOfRegister(uint32_t word);

// The mean of the readings taken, up to the last ten: before ten readings exist only those
// taken count, so the first report is the first reading itself.
class DieTemperatureMean
{
public:
    static constexpr int kSlots = 10;
    void add(double reading);
    double mean() const;
    int count() const { return _count; }

private:
    std::array<double, kSlots> _readings{};
    int _next = 0;
    int _count = 0;
};

} // namespace lumodmonitors
