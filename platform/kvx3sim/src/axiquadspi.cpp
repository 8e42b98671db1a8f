// The AXI Quad SPI controller core of the models that carry it: control, status, transmit,
// receive and slave-select registers, a 256-byte FIFO each way. In master mode with the system
// enabled and the master transaction inhibit clear, every byte in the transmit FIFO goes out on
// the bus at once and the chip's answer lands in the receive FIFO (lost when that is full). The
// slave-select register drives the chip select directly (manual slave select; automatic slave
// select is not modelled).
#include <cerrno>

#include "spiflash.h"

namespace kvx3sim {

namespace {

// Control register bits.
constexpr uint32_t kSpiSystemEnable = 1u << 1;
constexpr uint32_t kSpiMaster = 1u << 2;
constexpr uint32_t kSpiTransmitReset = 1u << 5;
constexpr uint32_t kSpiReceiveReset = 1u << 6;
constexpr uint32_t kSpiInhibit = 1u << 8;

// Status register bits.
constexpr uint32_t kSpiReceiveEmpty = 1u << 0;
constexpr uint32_t kSpiReceiveFull = 1u << 1;
constexpr uint32_t kSpiTransmitEmpty = 1u << 2;
constexpr uint32_t kSpiTransmitFull = 1u << 3;

bool coreRuns(const AxiQuadSpiState& core) {
    return (core.control & kSpiSystemEnable) && (core.control & kSpiMaster) && !(core.control & kSpiInhibit);
}

// Shifts the transmit FIFO out while the core runs.
void drainTransmit(NorChipFiles& m) {
    AxiQuadSpiState& core = SpiStateOf(m).core;
    if (!coreRuns(core))
        return;
    for (uint32_t i = 0; i < core.transmitCount; ++i) {
        const uint8_t in = SpiNorExchange(m, core.transmit[i]);
        if (core.receiveCount == kAxiQuadSpiFifoBytes) {
            ++core.receiveOverruns;
            continue;
        }
        core.receive[(core.receiveHead + core.receiveCount++) % kAxiQuadSpiFifoBytes] = in;
    }
    core.transmitCount = 0;
}

// The core's registers exist only on the models that carry it.
NorChipFiles* coreOf(HookContext& ctx) {
    if (!HasAxiQuadSpi(ctx.board.regs()[kRegBoardID]))
        return nullptr;
    NorChipFiles* m = SpiFlashFilesOf(ctx.board);
    if (m)
        ++SpiStateOf(*m).core.accesses;
    return m;
}

}  // namespace

int AxiQuadSpiRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    NorChipFiles* m = coreOf(ctx);
    if (!m)
        return EINVAL;
    AxiQuadSpiState& core = SpiStateOf(*m).core;
    switch (reg) {
    case kRegSpiControl:
        value = core.control;
        break;
    case kRegSpiStatus:
        value = (core.receiveCount ? 0 : kSpiReceiveEmpty) |
                (core.receiveCount == kAxiQuadSpiFifoBytes ? kSpiReceiveFull : 0) |
                (core.transmitCount ? 0 : kSpiTransmitEmpty) |
                (core.transmitCount == kAxiQuadSpiFifoBytes ? kSpiTransmitFull : 0);
        break;
    case kRegSpiReceive:
        value = 0;
        if (core.receiveCount) {
            value = core.receive[core.receiveHead];
            core.receiveHead = (core.receiveHead + 1) % kAxiQuadSpiFifoBytes;
            --core.receiveCount;
        }
        break;
    case kRegSpiSlaveSelect:
        value = core.slaveSelect;
        break;
    default:  // transmit: write-only
        value = 0;
        break;
    }
    return 0;
}

int AxiQuadSpiWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t) {
    NorChipFiles* m = coreOf(ctx);
    if (!m)
        return EINVAL;
    AxiQuadSpiState& core = SpiStateOf(*m).core;
    switch (reg) {
    case kRegSpiControl:
        if (value & kSpiTransmitReset)
            core.transmitCount = 0;
        if (value & kSpiReceiveReset)
            core.receiveHead = core.receiveCount = 0;
        core.control = value & ~(kSpiTransmitReset | kSpiReceiveReset);
        break;
    case kRegSpiTransmit:
        if (core.transmitCount < kAxiQuadSpiFifoBytes)
            core.transmit[core.transmitCount++] = uint8_t(value);
        break;
    case kRegSpiSlaveSelect: {
        const bool wasSelected = !(core.slaveSelect & 1);
        core.slaveSelect = value;
        if (wasSelected != !(value & 1))
            SpiNorSelect(*m, !(value & 1));
        break;
    }
    default:  // status and receive: read-only
        break;
    }
    drainTransmit(*m);
    return 0;
}

}  // namespace kvx3sim
