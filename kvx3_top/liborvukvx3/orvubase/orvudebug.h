// The process-shared debug log: one POSIX shared-memory area that every process attaches to,
// with a destination mask per debug unit, a ring of message slots and a block of statistics
// records. Messages are kept only while a client (an outside log viewer) is registered and
// the message's unit has a non-zero mask. All operations are static.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "orvustatus.h"

class ORVUDebugStat;

// Debug units with a fixed name; units up to 65,535 exist, 59 to 84 are named "unused".
enum ORVUDebugUnit : int32_t
{
    ORVU_DebugUnit_Unknown = 0,
    ORVU_DebugUnit_Critical,
    ORVU_DebugUnit_DriverGeneric,
    ORVU_DebugUnit_ServiceGeneric,
    ORVU_DebugUnit_UserGeneric,
    ORVU_DebugUnit_VideoGeneric,
    ORVU_DebugUnit_AudioGeneric,
    ORVU_DebugUnit_TimecodeGeneric,
    ORVU_DebugUnit_AncGeneric,
    ORVU_DebugUnit_RoutingGeneric,
    ORVU_DebugUnit_StatsGeneric,
    ORVU_DebugUnit_Enumeration,
    ORVU_DebugUnit_Application,
    ORVU_DebugUnit_QuickTime,
    ORVU_DebugUnit_ControlPanel,
    ORVU_DebugUnit_Watcher,
    ORVU_DebugUnit_Plugins,
    ORVU_DebugUnit_CCLine21Decode,
    ORVU_DebugUnit_CCLine21Encode,
    ORVU_DebugUnit_CC608DataQueue,
    ORVU_DebugUnit_CC608MsgQueue,
    ORVU_DebugUnit_CC608Decode,
    ORVU_DebugUnit_CC608DecodeChannel,
    ORVU_DebugUnit_CC608DecodeScreen,
    ORVU_DebugUnit_CC608Encode,
    ORVU_DebugUnit_CC708Decode,
    ORVU_DebugUnit_CC708Service,
    ORVU_DebugUnit_CC708ServiceBlockQueue,
    ORVU_DebugUnit_CC708Window,
    ORVU_DebugUnit_CC708Encode,
    ORVU_DebugUnit_CCFont,
    ORVU_DebugUnit_SMPTEAnc,
    ORVU_DebugUnit_ORVUAncData,
    ORVU_DebugUnit_ORVUAncList,
    ORVU_DebugUnit_Testing,
    ORVU_DebugUnit_PnP,
    ORVU_DebugUnit_Persistence,
    ORVU_DebugUnit_Reserved37,
    ORVU_DebugUnit_DriverInterface,
    ORVU_DebugUnit_AutoCirculate,
    ORVU_DebugUnit_NMOS,
    ORVU_DebugUnit_App_DiskRead,
    ORVU_DebugUnit_App_DiskWrite,
    ORVU_DebugUnit_App_Decode,
    ORVU_DebugUnit_App_Encode,
    ORVU_DebugUnit_App_DMA,
    ORVU_DebugUnit_App_Screen,
    ORVU_DebugUnit_App_User1,
    ORVU_DebugUnit_App_User2,
    ORVU_DebugUnit_Anc2110Xmit,
    ORVU_DebugUnit_Anc2110Rcv,
    ORVU_DebugUnit_DemoPlayout,
    ORVU_DebugUnit_DemoCapture,
    ORVU_DebugUnit_CSC,
    ORVU_DebugUnit_LUT,
    ORVU_DebugUnit_Cables,
    ORVU_DebugUnit_RPCServer,
    ORVU_DebugUnit_RPCClient,
    ORVU_DebugUnit_Firmware,
    ORVU_DebugUnit_FirstUnused, // 59: first of the units named "ORVU_DebugUnit_Unused_<n>"
};

// Message severities, most severe first.
enum ORVUDebugSeverity : int32_t
{
    ORVU_DebugSeverity_Emergency = 0,
    ORVU_DebugSeverity_Alert,
    ORVU_DebugSeverity_Assert,
    ORVU_DebugSeverity_Error,
    ORVU_DebugSeverity_Warning,
    ORVU_DebugSeverity_Notice,
    ORVU_DebugSeverity_Info,
    ORVU_DebugSeverity_Debug,
};

class ORVUDebug
{
public:
    ORVUDebug() = delete;

    // Name of the shared-memory area, without the leading "/". May only be changed while the
    // log is closed in this process (tests use a name of their own).
    static const char* DefaultShareName(); // "orvu-shm-debug"
    static ORVUStatus SetShareName(const std::string& name);
    static std::string ShareName();

    // Attaching and detaching; the flag registers or deregisters the caller as a client.
    static ORVUStatus Open(bool incrementRefCount = false);
    static ORVUStatus Close(bool decrementRefCount = false);
    static bool IsOpen();
    static uint32_t Version();
    static uint32_t TotalBytes();
    static void* GetPrivateDataLoc();
    static size_t GetPrivateDataLen();
    static ORVUStatus GetClientReferenceCount(int32_t& refCount);
    static ORVUStatus SetClientReferenceCount(int32_t refCount);
    static bool IsDebugBuild();

    // Destination masks of the units.
    static ORVUStatus SetDestination(int32_t unit, uint32_t destination);
    static ORVUStatus GetDestination(int32_t unit, uint32_t& destination);
    static ORVUStatus Enable(int32_t unit, uint32_t destination);
    static ORVUStatus Disable(int32_t unit, uint32_t destination);
    static bool IsActive(int32_t unit);

    // Names of units and severities.
    static std::string GroupName(int32_t unit);
    static const char* GetGroupString(int32_t unit);
    static std::string SeverityName(int32_t severity);
    static const char* GetSeverityString(int32_t severity);

    // Posting. The first variable argument of the first form is a printf format.
    static void Report(int32_t unit, int32_t severity, const char* fileName, int32_t lineNumber,
                       ...);
    static void Report(int32_t unit, int32_t severity, const char* fileName, int32_t lineNumber,
                       const std::string& message);
    // A single text without arguments is stored as it is (no format expansion, no copy into
    // a string first); null stores "no message".
    static void Report(int32_t unit, int32_t severity, const char* fileName, int32_t lineNumber,
                       const char* message);
    static void AssertWithMessage(const char* fileName, int32_t lineNumber,
                                  const std::string& message);
    // Monotonic clock in microseconds.
    static uint64_t DebugTime();

    // Reading the ring. Message n sits in slot n modulo the ring capacity; it is still there
    // when GetMessageSequenceNumber(n) answers n.
    static uint32_t MessageRingCapacity();
    static ORVUStatus GetSequenceNumber(uint64_t& sequenceNumber);
    static ORVUStatus GetMessageSequenceNumber(uint64_t n, uint64_t& sequenceNumber);
    static ORVUStatus GetMessageGroup(uint64_t n, int32_t& unit);
    static ORVUStatus GetMessageDestination(uint64_t n, uint32_t& destination);
    static ORVUStatus GetMessageTime(uint64_t n, uint64_t& time);
    static ORVUStatus GetMessageWallClockTime(uint64_t n, int64_t& time);
    static ORVUStatus GetMessageFileName(uint64_t n, std::string& fileName);
    static ORVUStatus GetMessageFileName(uint64_t n, const char** fileName);
    static ORVUStatus GetMessageLineNumber(uint64_t n, int32_t& lineNumber);
    static ORVUStatus GetMessageSeverity(uint64_t n, int32_t& severity);
    static ORVUStatus GetMessageText(uint64_t n, std::string& text);
    static ORVUStatus GetMessageText(uint64_t n, const char** text);
    static ORVUStatus GetProcessId(uint64_t n, uint64_t& pid);
    static ORVUStatus GetThreadId(uint64_t n, uint64_t& tid);
    static ORVUStatus GetMessagesAccepted(uint64_t& count);
    static ORVUStatus GetMessagesIgnored(uint64_t& count);

    // Mask state files.
    static ORVUStatus SaveState(const std::string& path);
    static ORVUStatus RestoreState(const std::string& path);

    // Statistics records at the end of the area, addressed by key.
    static uint32_t StatsCapacity();
    static bool HasStats();
    static bool StatIsAllocated(uint32_t key);
    static ORVUStatus StatAllocate(uint32_t key);
    static ORVUStatus StatFree(uint32_t key);
    static ORVUStatus StatReset(uint32_t key);
    static ORVUStatus StatGetInfo(uint32_t key, ORVUDebugStat& info);
    static ORVUStatus StatTimerStart(uint32_t key);
    static ORVUStatus StatTimerStop(uint32_t key);
    static ORVUStatus StatCounterIncrement(uint32_t key, uint32_t n = 1);
    static ORVUStatus StatSetValue(uint32_t key, uint32_t value);
    static ORVUStatus StatGetKeys(std::set<uint32_t>& keys, uint32_t& changeCounter);
    static ORVUStatus StatGetKeys(std::vector<uint32_t>& keys, uint32_t& changeCounter);
    static ORVUStatus StatGetSequenceNum(uint32_t& changeCounter);
};
