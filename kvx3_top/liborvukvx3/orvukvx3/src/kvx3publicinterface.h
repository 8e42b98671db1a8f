// The public records of the driver interface: host buffer, tagged driver messages,
// auto-circulate records, status records, firmware-information records, and the text forms
// and set helpers that go with them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "kvx3autocirculate.h"
#include "kvx3buffer.h"
#include "kvx3messages.h"
#include "kvx3statusrecords.h"
#include "kvx3driverenums.h"
#include "kvx3supporteditems.h"

// Appenders and readers of the remote wire form (RPCEncode / RPCDecode of the records). The
// appenders write most significant byte first when `networkOrder` is set (every encoder sets
// it); the readers raise std::out_of_range when the data ends.
namespace kvx3nub {
void PUSHU32(uint32_t value, std::vector<uint8_t>& out, bool networkOrder = true);
void PUSHU64(uint64_t value, std::vector<uint8_t>& out, bool networkOrder = true);
void POPU32(uint32_t& out, const std::vector<uint8_t>& data, size_t& position);
void POPU64(uint64_t& out, const std::vector<uint8_t>& data, size_t& position, bool hostOrder = false);
}  // namespace kvx3nub

// Firmware image record of the running design (1108 bytes).
struct BITFILE_INFO_STRUCT
{
    uint32_t checksum;
    uint32_t structVersion;
    uint32_t structSize;
    uint32_t numBytes;
    char dateStr[16];
    char timeStr[16];
    char designNameStr[100];
    uint32_t bitFileType;
    char partNameStr[16];
    uint32_t whichFPGA;
    uint8_t reserved[1108 - 172];
};
static_assert(sizeof(BITFILE_INFO_STRUCT) == 1108, "bitfile information is 1108 bytes");
static_assert(offsetof(BITFILE_INFO_STRUCT, numBytes) == 12, "image size at 12");
static_assert(offsetof(BITFILE_INFO_STRUCT, dateStr) == 16, "date at 16");
static_assert(offsetof(BITFILE_INFO_STRUCT, timeStr) == 32, "time at 32");
static_assert(offsetof(BITFILE_INFO_STRUCT, bitFileType) == 148, "type at 148");

struct BUILD_INFO_STRUCT
{
    uint8_t bytes[2048];
};
static_assert(sizeof(BUILD_INFO_STRUCT) == 2048, "build information is 2048 bytes");

struct PACKAGE_INFO_STRUCT
{
    std::string date;
    std::string time;
    std::string buildNumber;
    std::string packageNumber;
};

typedef std::set<KVX3Channel> KVX3ChannelSet;
typedef std::vector<KVX3Channel> KVX3ChannelList;
typedef std::set<KVX3AudioSystem> KVX3AudioSystemSet;

// Channel sets and lists; only channels 0-7 are kept by the range forms.
KVX3ChannelSet KVX3MakeChannelSet(KVX3Channel first, uint16_t count = 1);
KVX3ChannelSet KVX3MakeChannelSet(const KVX3ChannelList& list);
KVX3ChannelList KVX3MakeChannelList(KVX3Channel first, uint16_t count = 1);
KVX3ChannelList KVX3MakeChannelList(const KVX3ChannelSet& set);
KVX3AudioSystemSet KVX3MakeAudioSystemSet(KVX3AudioSystem first, uint16_t count = 1);

// Every geometry related to the geometry of a supported video format of the model.
bool KVX3DeviceGetSupportedGeometries(KVX3DeviceID deviceID, KVX3GeometrySet& out);
KVX3GeometrySet& operator+=(KVX3GeometrySet& left, const KVX3GeometrySet& right);
KVX3TCIndexes& operator+=(KVX3TCIndexes& left, const KVX3TCIndexes& right);

std::ostream& KVX3PrintChannelList(const KVX3ChannelList& list, bool compact, std::ostream& stream);
std::ostream& KVX3PrintChannelSet(const KVX3ChannelSet& set, bool compact, std::ostream& stream);
std::ostream& KVX3PrintAudioSystemSet(const KVX3AudioSystemSet& set, bool compact, std::ostream& stream);
std::string KVX3ChannelListToStr(const KVX3ChannelList& list, bool compact = true);
std::string KVX3ChannelSetToStr(const KVX3ChannelSet& set, bool compact = true);
std::string KVX3AudioSystemSetToStr(const KVX3AudioSystemSet& set, bool compact = true);

std::ostream& operator<<(std::ostream& stream, const std::vector<uint16_t>& values);
std::ostream& operator<<(std::ostream& stream, const std::vector<uint32_t>& values);
std::ostream& operator<<(std::ostream& stream, const std::vector<uint64_t>& values);
std::ostream& KVX3PrintULWordVector(const std::vector<uint32_t>& values, std::ostream& stream);
std::ostream& operator<<(std::ostream& stream, const KVX3RegisterValueMap& values);

std::ostream& operator<<(std::ostream& stream, const KVX3TimeCodes& timecodes);
std::ostream& operator<<(std::ostream& stream, const KVX3TCIndexes& indexes);
std::ostream& operator<<(std::ostream& stream, const KVX3VideoFormatSet& formats);
std::ostream& operator<<(std::ostream& stream, const KVX3FrameBufferFormatSet& formats);
std::ostream& operator<<(std::ostream& stream, const KVX3StandardSet& standards);
std::ostream& operator<<(std::ostream& stream, const KVX3GeometrySet& geometries);
std::ostream& operator<<(std::ostream& stream, const KVX3InputSourceSet& sources);
std::ostream& operator<<(std::ostream& stream, const KVX3OutputDestinations& destinations);
std::ostream& operator<<(std::ostream& stream, const KVX3FrameRateSet& rates);

// Decimal with "," between groups of three digits.
std::string CommaStr(const uint32_t& value);
