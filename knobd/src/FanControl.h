// Fan steering by die temperature. The fan's DAC takes smaller values for more cooling; the
// setting moves at most one step per check, with hysteresis between the steps.
#pragma once

namespace FanControl {

constexpr int kInitialSetting = 170;

// The next DAC value from the current one at temperature t (degrees Celsius); a current value
// that is not one of the four steps stays as it is.
int nextSetting(int current, int t);

} // namespace FanControl
