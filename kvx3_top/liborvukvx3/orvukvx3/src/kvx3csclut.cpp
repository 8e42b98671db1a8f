// LUT table locations and loads: point a LUT unit at a table slot in device memory and raise
// its load bit so the hardware fetches the table; and the LUT log line.
#include "kvx3csclut.h"

#include <iomanip>
#include <sstream>

#include "kvx3card.h"
#include "kvx3devicememory.h"
#include "kvx3regfield.h"
#include "orvudebug.h"

namespace {

constexpr uint32_t kReg3DLUTLocation = 343;  // kRegReserved343
constexpr KVX3ChannelRegTable kChannelTo1DLutControlRegNum = {2200, 2201, 2202, 2203, 2204, 2205, 2206, 2207, 0};

constexpr uint32_t kLocationMask = 0x3FFFFFFF;
constexpr uint32_t kLoadMask = 0x80000000, kLoadShift = 31;
constexpr uint32_t kLUTIndexMask = 0x3FFF;

// The table a unit fetches on a load: 33^3 points of three 16-bit components, or 4096 entries.
constexpr uint64_t k3DTableBytes = 215622;
constexpr uint64_t k1DTableBytes = 24576;

// Location field of slot `index` of frame `frame`: its byte address / 4. The whole table must
// lie in the active memory, so the value never leaves bits 0-29.
bool writeLocation(CKVX3Card& card, uint32_t reg, uint32_t frame, uint32_t index, uint64_t tableBytes)
{
    uint64_t address = 0;
    if (!KVX3LUTSlotAddress(card, frame, index & kLUTIndexMask, tableBytes, address) ||
        (address >> 2) > kLocationMask)
        return false;
    return card.WriteRegister(reg, uint32_t(address >> 2), kLocationMask, 0);
}

// A rising edge of the load bit: 0 (its result ignored), then 1.
bool strobeLoad(CKVX3Card& card, uint32_t reg)
{
    card.WriteRegister(reg, 0, kLoadMask, kLoadShift);
    return card.WriteRegister(reg, 1, kLoadMask, kLoadShift);
}

}  // namespace

void KVX3LUTReport(const CKVX3Card& card, int32_t severity, const char* operation, const std::string& text)
{
    std::ostringstream oss;
    oss << "0x" << std::hex << std::nouppercase << std::setw(16) << std::setfill('0')
        << reinterpret_cast<uintptr_t>(&card) << "::" << operation << ": " << text;
    ORVUDebug::Report(ORVU_DebugUnit_LUT, severity, __FILE__, __LINE__, oss.str());
}

bool CKVX3Card::Set3DLUTTableLocation(uint32_t frame, uint32_t lutIndex)
{
    return writeLocation(*this, kReg3DLUTLocation, frame, lutIndex, k3DTableBytes);
}

bool CKVX3Card::Load3DLUTTable()
{
    return strobeLoad(*this, kReg3DLUTLocation);
}

bool CKVX3Card::Set1DLUTTableLocation(KVX3Channel channel, uint32_t frame, uint32_t lutIndex)
{
    return !IS_CHANNEL_INVALID(channel) &&
           writeLocation(*this, kChannelTo1DLutControlRegNum[channel], frame, lutIndex, k1DTableBytes);
}

bool CKVX3Card::Load1DLUTTable(KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && strobeLoad(*this, kChannelTo1DLutControlRegNum[channel]);
}
