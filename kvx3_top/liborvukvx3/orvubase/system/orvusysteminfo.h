// A table of labelled facts about the host (machine, OS, CPU, memory, display adapter,
// well-known folders), filled section by section and formatted as aligned text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "orvustatus.h"

enum ORVUSystemInfoTag : int32_t
{
    ORVU_SystemInfoTag_System_Model = 0,
    ORVU_SystemInfoTag_System_BIOS,
    ORVU_SystemInfoTag_System_Name,
    ORVU_SystemInfoTag_System_BootTime,
    ORVU_SystemInfoTag_OS_ProductName,
    ORVU_SystemInfoTag_OS_Version,
    ORVU_SystemInfoTag_OS_Build,
    ORVU_SystemInfoTag_OS_KernelVersion,
    ORVU_SystemInfoTag_CPU_Type,
    ORVU_SystemInfoTag_CPU_NumCores,
    ORVU_SystemInfoTag_Memory_Total,
    ORVU_SystemInfoTag_Memory_Used,
    ORVU_SystemInfoTag_Memory_Free,
    ORVU_SystemInfoTag_GPU_Type,
    ORVU_SystemInfoTag_Path_UserHome,
    ORVU_SystemInfoTag_Path_UserPersistenceStore,
    ORVU_SystemInfoTag_Path_SystemPersistenceStore,
    ORVU_SystemInfoTag_Path_Applications,
    ORVU_SystemInfoTag_Path_Utilities,
    ORVU_SystemInfoTag_Path_Firmware,
    ORVU_SystemInfoTag_Count
};

enum ORVUSystemInfoSections : int32_t
{
    ORVU_SystemInfoSection_CPU = 0x01,
    ORVU_SystemInfoSection_GPU = 0x02,
    ORVU_SystemInfoSection_Memory = 0x04,
    ORVU_SystemInfoSection_OS = 0x08,
    ORVU_SystemInfoSection_Path = 0x10,
    ORVU_SystemInfoSection_System = 0x20,
    ORVU_SystemInfoSection_All = 0x3F
};

enum ORVUSystemInfoMemoryUnit : int32_t
{
    ORVU_SystemInfoMemoryUnit_Bytes = 0,
    ORVU_SystemInfoMemoryUnit_Kilobytes = 1,
    ORVU_SystemInfoMemoryUnit_Megabytes = 2,
    ORVU_SystemInfoMemoryUnit_Gigabytes = 3
};

using ORVULabelValuePair = std::pair<std::string, std::string>;
using ORVULabelValueList = std::vector<ORVULabelValuePair>;

class ORVUSystemInfoImpl;

class ORVUSystemInfo
{
public:
    explicit ORVUSystemInfo(ORVUSystemInfoMemoryUnit memoryUnit = ORVU_SystemInfoMemoryUnit_Gigabytes,
                            ORVUSystemInfoSections sections = ORVU_SystemInfoSection_All);
    virtual ~ORVUSystemInfo();

    ORVUSystemInfo(const ORVUSystemInfo&) = delete;
    ORVUSystemInfo& operator=(const ORVUSystemInfo&) = delete;

    // Rewrites the labels and scans the asked sections; FAIL when no section bit is set.
    virtual ORVUStatus Rescan(ORVUSystemInfoSections sections = ORVU_SystemInfoSection_All);
    virtual ORVUStatus GetValue(ORVUSystemInfoTag tag, std::string& value) const;
    virtual ORVUStatus GetLabel(ORVUSystemInfoTag tag, std::string& label) const;
    virtual ORVUStatus GetLabelValuePairs(ORVULabelValueList& pairs, bool clearFirst = true) const;
    virtual ORVUStatus ToString(std::string& text) const;
    // The whole table under the heading "HOST INFO".
    virtual std::string ToString(std::size_t wrapWidth = 0, std::size_t gutter = 3) const;

    // Layout of any pair list: labels aligned, values after the gutter, long values wrapped.
    static std::string ToString(const ORVULabelValueList& pairs, std::size_t wrapWidth = 0,
                                std::size_t gutter = 3);
    static ORVULabelValueList& append(ORVULabelValueList& pairs, const std::string& label,
                                      const std::string& value);

private:
    ORVUStatus RescanLabels(ORVUSystemInfoSections sections);

    ORVUSystemInfoImpl* mpImpl;
};

std::ostream& operator<<(std::ostream& out, const ORVUSystemInfo& info);
// Compact forms: Label_With_Underscores=value, pairs separated by ", ".
std::ostream& operator<<(std::ostream& out, const ORVULabelValuePair& pair);
std::ostream& operator<<(std::ostream& out, const ORVULabelValueList& pairs);
