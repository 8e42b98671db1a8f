// The kernel driver's requests: one row per request with its code, record size, statistics
// key and failure text. The binding and its tests read this table; codes follow the Linux
// ioctl layout with type 0xBB.
#pragma once

#include <linux/ioctl.h>

#include <cstddef>
#include <cstdint>

enum KVX3RequestID : uint32_t
{
#define KVX3_REQUEST(id, code, nr, bytes, statKey, failure) id,
#include "kvx3driverrequests.def"
#undef KVX3_REQUEST
    kNumKVX3Requests
};

struct KVX3DriverRequest
{
    const char* name;
    unsigned long code;
    uint32_t number;
    uint32_t recordBytes;
    int32_t statKey;  // -1: the request is not timed
    const char* failureText;
};

constexpr KVX3DriverRequest kKVX3DriverRequests[kNumKVX3Requests] = {
#define KVX3_REQUEST(id, code, nr, bytes, statKey, failure) {#id, code, nr, bytes, statKey, failure},
#include "kvx3driverrequests.def"
#undef KVX3_REQUEST
};

constexpr const KVX3DriverRequest& KVX3Request(KVX3RequestID id)
{
    return kKVX3DriverRequests[id];
}

// Statistics keys of interrupt waits, by interrupt kind (0-41).
constexpr uint32_t kIntWaitStatKeys[42] = {
    10, 15, 2, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 12, 11, 15, 15, 15, 15, 15,
    15, 15, 15, 4,  5,  14, 13, 15, 6,  7,  8,  9,  15, 15, 15, 15, 15, 15, 15, 15, 15};
