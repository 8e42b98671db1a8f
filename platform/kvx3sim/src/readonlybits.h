// Register bits the firmware and the driver own: driver writes leave them as they are, the
// board (control program, tests) sets them. Some are mirrors computed on every read.
#pragma once

#include "registers.h"

namespace kvx3sim {

constexpr uint32_t kRegMultiRasterSupport = 5959;

// Keeps the read-only bits of the register from `previous`.
int ReadOnlyBitsWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);

// Register 48: bits 24-27 mirror the reference select (register 0 bits 10-12), bit 31 the lock.
// Registers 5952-5955: bit 24 mirrors the multi-raster bypass (register 5956 bit 20).
int MirrorBitsRead(HookContext& ctx, uint32_t reg, uint32_t& value);

// The multi-raster support field (register 5959) a model's firmware image reports.
uint32_t MultiRasterSupportOf(uint32_t model);

}  // namespace kvx3sim
