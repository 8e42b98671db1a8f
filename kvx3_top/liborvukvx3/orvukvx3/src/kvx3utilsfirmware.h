// Firmware file names of the models, the supported-model list, the library's version, and the
// serial-number and percent-encoding text codecs.
#ifndef KVX3UTILSFIRMWARE_H
#define KVX3UTILSFIRMWARE_H

#include "kvx3enums.h"

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

typedef std::set<KVX3DeviceID> KVX3DeviceIDSet;
typedef std::vector<KVX3DeviceID> KVX3DeviceIDList;

// Empty for a model without a firmware file; the flag has no effect.
std::string KVX3GetBitfileName(KVX3DeviceID id, bool useOemNameOnLinux = false);
bool KVX3IsCompatibleBitfileName(const std::string& bitfileName, KVX3DeviceID id);
// 0 (no model) for a name that the reverse table does not hold.
KVX3DeviceID KVX3GetDeviceIDFromBitfileName(const std::string& bitfileName);
std::string KVX3GetFirmwareFolderPath();
KVX3DeviceIDSet KVX3GetSupportedDevices(KVX3DeviceKinds kinds = KVX3_DEVICEKIND_ALL);
std::ostream& operator<<(std::ostream& out, const KVX3DeviceIDList& ids);
std::ostream& operator<<(std::ostream& out, const KVX3DeviceIDSet& ids);
std::string KVX3BitfileTypeToString(KVX3BitfileType type, bool compact = false);

uint16_t KVX3GetSDKVersionComponent(int index);
std::string KVX3GetVersionString(bool withBuildInfo = false);

// A serial number is eight ASCII characters, the first in the least significant byte.
bool StringToSerialNum64(const std::string& text, uint64_t& serialNumber);
std::string SerialNum64ToString(const uint64_t& serialNumber);
// RFC 3986 percent encoding over the unreserved characters.
std::string PercentEncode(const std::string& text);
std::string PercentDecode(const std::string& text);

#endif // KVX3UTILSFIRMWARE_H
