// Design tables: primary design names, (design ID, bitfile ID) pairs, the two design-name maps
// built on first use, and the rule that says which bitfiles may go into a model's flash.
#include <map>
#include <utility>

#include "kvx3bitfile.h"
#include "kvx3utilsfirmware.h"
#include "system/orvulock.h"
#include "orvustringutils.h"

namespace {

// Maps between models, design names and (design ID, bitfile ID) pairs, and decides from a design
// name whether a bitfile may be flashed into a model. The constant rows are the source, and three
// maps are filled from them on first use, each under its own lock. The name maps take their keys
// from GetPrimaryHardwareDesignName for the supported models, while pair look-ups go through
// withPairTable. A missing entry comes back as DEVICE_ID_NOTFOUND, 0 or an empty string, depending
// on the result type.
struct DesignNameRow
{
    KVX3DeviceID deviceID;
    const char* name;
};

constexpr DesignNameRow kPrimaryDesignNames[] = {
    {DEVICE_ID_PEXA5_3DLUT, "pexa5_3d_lut"},
    {DEVICE_ID_PEXA5_VE1, "pexa5_ve_cfg1"},
    {DEVICE_ID_PEXA5_VE2, "pexa5_ve_cfg2"},
    {DEVICE_ID_PEXA5_VE3, "pexa5_ve_cfg3"},
    {DEVICE_ID_PEXA5_VE4, "pexa5_ve_cfg4"},
    {DEVICE_ID_PEXA5_VE5, "pexa5_ve_cfg5"},
    {DEVICE_ID_PEXA5_VE6, "pexa5_ve_cfg6"},
    {DEVICE_ID_PEXA5_VE7, "pexa5_ve_cfg7"},
    {DEVICE_ID_TAVO_3DLUT, "tavo_3dlut"},
    {DEVICE_ID_TAVO_VE1, "tavo_ve_cfg1"},
    {DEVICE_ID_TAVO_VE2, "tavo_ve_cfg2"},
    {DEVICE_ID_TAVO_VE3, "tavo_ve_cfg3"},
    {DEVICE_ID_TAVO_VE4, "tavo_ve_cfg4"},
    {DEVICE_ID_TAVO_VE5, "tavo_ve_cfg5"},
    {DEVICE_ID_TAVO_VE6, "tavo_ve_cfg6"},
    {DEVICE_ID_TAVO_VE7, "tavo_ve_cfg7"},
    {DEVICE_ID_TAVO_DIAGS, "tavo_diags"},
};

struct DesignPairRow
{
    uint32_t designID;
    uint32_t bitfileID;
    KVX3DeviceID deviceID;
};

// Each pair is unique but a model may have several: DEVICE_ID_PEXA5_3DLUT stands at (1, 4) and (3,
// 4). Both lead to the model, while the way back gives the smaller pair, 1 and 4.
constexpr DesignPairRow kDesignPairs[] = {
    {1, 4, DEVICE_ID_PEXA5_3DLUT}, {1, 5, DEVICE_ID_PEXA5_VE1},
    {3, 4, DEVICE_ID_PEXA5_3DLUT}, {3, 5, DEVICE_ID_PEXA5_VE1},
    {3, 6, DEVICE_ID_PEXA5_VE2},   {3, 7, DEVICE_ID_PEXA5_VE3},
    {3, 8, DEVICE_ID_PEXA5_VE4},   {3, 9, DEVICE_ID_PEXA5_VE5},
    {3, 10, DEVICE_ID_PEXA5_VE6},  {3, 11, DEVICE_ID_PEXA5_VE7},
    {3, 17, DEVICE_ID_TAVO_VE1},   {3, 18, DEVICE_ID_TAVO_VE2},
    {3, 19, DEVICE_ID_TAVO_VE3},   {3, 20, DEVICE_ID_TAVO_VE4},
    {3, 21, DEVICE_ID_TAVO_VE5},   {3, 22, DEVICE_ID_TAVO_VE6},
    {3, 23, DEVICE_ID_TAVO_VE7},   {3, 24, DEVICE_ID_TAVO_3DLUT},
};

// Targets whose flash takes any design of the card family list.
constexpr KVX3DeviceID kFamilyTargets[] = {
    DEVICE_ID_PEXA5_3DLUT, DEVICE_ID_PEXA5_VE1, DEVICE_ID_PEXA5_VE2, DEVICE_ID_PEXA5_VE3,
    DEVICE_ID_PEXA5_VE4,   DEVICE_ID_PEXA5_VE5, DEVICE_ID_PEXA5_VE6, DEVICE_ID_PEXA5_VE7,
    DEVICE_ID_TAVO_3DLUT,  DEVICE_ID_TAVO_VE1,  DEVICE_ID_TAVO_VE2,  DEVICE_ID_TAVO_VE3,
    DEVICE_ID_TAVO_VE4,    DEVICE_ID_TAVO_VE5,  DEVICE_ID_TAVO_VE6,  DEVICE_ID_TAVO_VE7,
    DEVICE_ID_TAVO_DIAGS,
};

// Plain names of the family list; every model below also lends its name with "_tprom".
constexpr const char* kFamilyPlainNames[] = {"pexa5_3d_lut", "pexa5_ve_cfg1"};
// DEVICE_ID_TAVO_DIAGS is a family target but has no place in this list, so "tavo_diags_tprom" is
// not a family name.
constexpr KVX3DeviceID kFamilyTpromModels[] = {
    DEVICE_ID_PEXA5_3DLUT, DEVICE_ID_PEXA5_VE1, DEVICE_ID_PEXA5_VE2, DEVICE_ID_PEXA5_VE3,
    DEVICE_ID_PEXA5_VE4,   DEVICE_ID_PEXA5_VE5, DEVICE_ID_PEXA5_VE6, DEVICE_ID_PEXA5_VE7,
    DEVICE_ID_TAVO_3DLUT,  DEVICE_ID_TAVO_VE1,  DEVICE_ID_TAVO_VE2,  DEVICE_ID_TAVO_VE3,
    DEVICE_ID_TAVO_VE4,    DEVICE_ID_TAVO_VE5,  DEVICE_ID_TAVO_VE6,  DEVICE_ID_TAVO_VE7,
};

// Pairs sort by design ID first and bitfile ID second, which fixes the row firstPairOf finds for a
// model with several.
typedef std::pair<uint32_t, uint32_t> DesignPair;
std::map<DesignPair, KVX3DeviceID> sDesignPairToIDMap;
ORVULock sDesignPairToIDMapLock;
std::map<std::string, KVX3DeviceID> gDesignNameToDeviceIDs;

// Compares whole names, case included: "tavo_ve_cfg2_tprom" belongs to the family, plain
// "tavo_ve_cfg2" does not.
bool isFamilyDesignName(const std::string& name)
{
    for (const char* plain : kFamilyPlainNames)
        if (name == plain)
            return true;
    for (KVX3DeviceID model : kFamilyTpromModels)
        if (name == CKVX3Bitfile::GetPrimaryHardwareDesignName(model) + "_tprom")
            return true;
    return false;
}

// Runs `lookup` over the filled pair table with its lock held.
template <typename F> auto withPairTable(F lookup)
{
    // The lock covers both the filling and the look-up. `lookup` should return a value, not a
    // pointer into the table, because the lock is released when this function returns.
    ORVUAutoLock guard(&sDesignPairToIDMapLock);
    if (sDesignPairToIDMap.empty())
        CDesignPairToIDMapMaker::Init();
    return lookup(sDesignPairToIDMap);
}

// The first row in pair order whose model is `deviceID`, or null.
const std::pair<const DesignPair, KVX3DeviceID>* firstPairOf(
    const std::map<DesignPair, KVX3DeviceID>& table, KVX3DeviceID deviceID)
{
    for (const auto& row : table)
        if (row.second == deviceID)
            return &row;
    return nullptr;
}

}  // namespace

// Takes no lock itself; withPairTable calls it with the lock held. Because it assigns by key, a
// second run writes the same entries again.
void CDesignPairToIDMapMaker::Init()
{
    for (const DesignPairRow& row : kDesignPairs)
        sDesignPairToIDMap[DesignPair(row.designID, row.bitfileID)] = row.deviceID;
}

KVX3DeviceID CDesignNameToIDMapMaker::DesignNameToID(const std::string& name)
{
    static ORVULock sDesignNameToIDMapLock;
    static std::map<std::string, KVX3DeviceID> sDesignNameToIDMap;
    ORVUAutoLock guard(&sDesignNameToIDMapLock);
    if (sDesignNameToIDMap.empty())
    {
        for (KVX3DeviceID model : KVX3GetSupportedDevices(KVX3DeviceKinds(0xFFFF)))
        {
            const std::string primary = CKVX3Bitfile::GetPrimaryHardwareDesignName(model);
            // Without this test a model that has no name row would be entered under the empty
            // name.
            if (!primary.empty())
                sDesignNameToIDMap[primary] = model;
        }
    }
    const auto found = sDesignNameToIDMap.find(name);
    return found == sDesignNameToIDMap.end() ? DEVICE_ID_NOTFOUND : found->second;
}

// A model without a row gives an empty string, so callers test for that before using the result as
// a key or in a comparison.
std::string CKVX3Bitfile::GetPrimaryHardwareDesignName(KVX3DeviceID deviceID)
{
    for (const DesignNameRow& row : kPrimaryDesignNames)
        if (row.deviceID == deviceID)
            return row.name;
    return std::string();
}

KVX3DeviceID CKVX3Bitfile::ConvertToDeviceID(uint32_t designID, uint32_t bitfileID)
{
    return withPairTable([&](const std::map<DesignPair, KVX3DeviceID>& table) {
        const auto found = table.find(DesignPair(designID, bitfileID));
        return found == table.end() ? DEVICE_ID_NOTFOUND : found->second;
    });
}

// Answers 0 for a model without a pair, such as DEVICE_ID_TAVO_DIAGS. No row uses 0 as its design
// ID, so the answer is unambiguous.
uint32_t CKVX3Bitfile::ConvertToDesignID(KVX3DeviceID deviceID)
{
    return withPairTable([&](const std::map<DesignPair, KVX3DeviceID>& table) {
        const auto* row = firstPairOf(table, deviceID);
        return row ? row->first.first : 0u;
    });
}

// Uses the same row as ConvertToDesignID, so the two answers together form a pair that
// ConvertToDeviceID turns back into the model.
uint32_t CKVX3Bitfile::ConvertToBitfileID(KVX3DeviceID deviceID)
{
    return withPairTable([&](const std::map<DesignPair, KVX3DeviceID>& table) {
        const auto* row = firstPairOf(table, deviceID);
        return row ? row->first.second : 0u;
    });
}

// Ignores case by lowering both the keys and the searched name, unlike DesignNameToID, and so
// needs a map of its own.
KVX3DeviceID CKVX3Bitfile::GetDeviceIDFromHardwareDesignName(const std::string& name)
{
    static ORVULock gDesignNameDeviceIDsLock;
    ORVUAutoLock guard(&gDesignNameDeviceIDsLock);
    if (gDesignNameToDeviceIDs.empty())
    {
        for (KVX3DeviceID model : KVX3GetSupportedDevices(KVX3DeviceKinds(0xFFFF)))
        {
            std::string primary = GetPrimaryHardwareDesignName(model);
            // If two names became equal in lower case, emplace would keep the model entered first.
            if (!primary.empty())
                gDesignNameToDeviceIDs.emplace(orvu::lower(primary), model);
        }
    }
    // orvu::lower changes its argument in place, hence the copy of the const name.
    std::string lowered = name;
    const auto found = gDesignNameToDeviceIDs.find(orvu::lower(lowered));
    return found == gDesignNameToDeviceIDs.end() ? DEVICE_ID_NOTFOUND : found->second;
}

bool CKVX3Bitfile::CanFlashDevice(KVX3DeviceID target) const
{
    // Tested before the names, so that a matching design name cannot let a partial or clear
    // bitfile through.
    if (IsPartial() || IsClear())
        return false;
    const std::string name = mHeader.DesignName();
    // The empty test matters: a target without a primary name yields an empty string, which an
    // empty design name would equal.
    if (!name.empty() && name == GetPrimaryHardwareDesignName(target))
        return true;
    // Family targets also take designs other than their own. For DEVICE_ID_TAVO_VE3,
    // "tavo_ve_cfg3" has passed above, "pexa5_ve_cfg1" and "tavo_ve_cfg2_tprom" pass here, and
    // "tavo_ve_cfg2" is refused.
    for (KVX3DeviceID family : kFamilyTargets)
        if (family == target)
            return isFamilyDesignName(name);
    return false;
}
