// The basic method of the colour-space converters: a fixed YCbCr <-> RGB matrix chosen by the
// control bits of the converter's coefficient registers.
#pragma once

#include <cstdint>

#include "pixelblocks.h"

namespace kvx3sim {

// The setting of a basic-method converter whose input picture is in RGB form or not
// (`rgbIn`) and whose asked output is (`rgbOut`). `coefficients12` and `coefficients34` are
// the converter's first two coefficient registers: bit 30 of the first selects BT.601 (else
// BT.709), bit 31 of the second SMPTE-range RGB (else full range). Between YCbCr and RGB the
// converter applies the preset of that standard and range; between two pictures of one form
// it passes the picture unchanged. The custom coefficients are not modelled.
CscSetting BasicCscSetting(uint32_t coefficients12, uint32_t coefficients34, bool rgbIn, bool rgbOut);

}  // namespace kvx3sim
