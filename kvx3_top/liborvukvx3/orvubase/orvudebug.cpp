/*
 * Keeps a debug log in a shared-memory area that several processes attach to: a ring of messages
 * plus a destination mask per unit. Open maps the area, sets it up if it is new and stores its
 * address in spShare, through which postings, reads and mask changes work; while it is null they
 * have no effect. A posting checks the unit's mask, claims a slot by advancing writeIndex, fills
 * it and stores the sequence number last. Readers address messages by that number. Open, Close and
 * the share name are serialised by sLock, which postings and message reads do not take.
 */
#include "orvudebug.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>

#include "orvudebugshare.h"
#include "orvustringutils.h"
#include "system/orvuatomic.h"
#include "system/orvulock.h"
#include "system/orvumemory.h"
#include "system/orvuprocess.h"
#include "system/orvuthread.h"
#include "system/orvutime.h"

using namespace orvu_debug;

namespace {

// Units with a name, 0 to 84. The mask array is bounded by kUnitCount instead, and the state file
// lists units from 85 up as custom ones.
constexpr int32_t kUnitNameCount = 85;
// Severities run from 0 to 7, the indexes of sSeverityString.
constexpr uint32_t kSeverityCount = 8;
// How long Open waits for another process that is setting up a new area.
constexpr uint64_t kInitWaitMs = 5000;

// Indexed by unit number, so the order matters: Reserved37 stands at index 37. A name inserted in
// the middle would shift the labels of the units after it.
constexpr const char* kFixedUnitNames[ORVU_DebugUnit_FirstUnused] = {
    "ORVU_DebugUnit_Unknown", "ORVU_DebugUnit_Critical", "ORVU_DebugUnit_DriverGeneric",
    "ORVU_DebugUnit_ServiceGeneric", "ORVU_DebugUnit_UserGeneric", "ORVU_DebugUnit_VideoGeneric",
    "ORVU_DebugUnit_AudioGeneric", "ORVU_DebugUnit_TimecodeGeneric", "ORVU_DebugUnit_AncGeneric",
    "ORVU_DebugUnit_RoutingGeneric", "ORVU_DebugUnit_StatsGeneric", "ORVU_DebugUnit_Enumeration",
    "ORVU_DebugUnit_Application", "ORVU_DebugUnit_QuickTime", "ORVU_DebugUnit_ControlPanel",
    "ORVU_DebugUnit_Watcher", "ORVU_DebugUnit_Plugins", "ORVU_DebugUnit_CCLine21Decode",
    "ORVU_DebugUnit_CCLine21Encode", "ORVU_DebugUnit_CC608DataQueue",
    "ORVU_DebugUnit_CC608MsgQueue", "ORVU_DebugUnit_CC608Decode",
    "ORVU_DebugUnit_CC608DecodeChannel", "ORVU_DebugUnit_CC608DecodeScreen",
    "ORVU_DebugUnit_CC608Encode", "ORVU_DebugUnit_CC708Decode", "ORVU_DebugUnit_CC708Service",
    "ORVU_DebugUnit_CC708ServiceBlockQueue", "ORVU_DebugUnit_CC708Window",
    "ORVU_DebugUnit_CC708Encode", "ORVU_DebugUnit_CCFont", "ORVU_DebugUnit_SMPTEAnc",
    "ORVU_DebugUnit_ORVUAncData", "ORVU_DebugUnit_ORVUAncList", "ORVU_DebugUnit_Testing",
    "ORVU_DebugUnit_PnP", "ORVU_DebugUnit_Persistence", "ORVU_DebugUnit_Reserved37",
    "ORVU_DebugUnit_DriverInterface", "ORVU_DebugUnit_AutoCirculate", "ORVU_DebugUnit_NMOS",
    "ORVU_DebugUnit_App_DiskRead", "ORVU_DebugUnit_App_DiskWrite", "ORVU_DebugUnit_App_Decode",
    "ORVU_DebugUnit_App_Encode", "ORVU_DebugUnit_App_DMA", "ORVU_DebugUnit_App_Screen",
    "ORVU_DebugUnit_App_User1", "ORVU_DebugUnit_App_User2", "ORVU_DebugUnit_Anc2110Xmit",
    "ORVU_DebugUnit_Anc2110Rcv", "ORVU_DebugUnit_DemoPlayout", "ORVU_DebugUnit_DemoCapture",
    "ORVU_DebugUnit_CSC", "ORVU_DebugUnit_LUT", "ORVU_DebugUnit_Cables",
    "ORVU_DebugUnit_RPCServer", "ORVU_DebugUnit_RPCClient", "ORVU_DebugUnit_Firmware",
};

// The position is the severity's number, from 0 for emergency to 7 for debug.
constexpr const char* sSeverityString[kSeverityCount] = {
    "emergency", "alert", "assert", "error", "warning", "notice", "info", "debug",
};

// Process-local state. All of it is constant- or zero-initialised, so the log is safe to
// call before static initialisation has run.
std::atomic<Share*> spShare{nullptr};
// Orders threads of this process only; between processes the atomic words in the area do that.
ORVULock sLock;
bool sDebug = false;
// Read by Open when it attaches, so a change matters only before that. It holds 255 characters and
// the terminator.
char sShareName[256] = "orvu-shm-debug";

// Unit names. The texts never change, so the table is filled once and readers see either
// an empty table or the full one; the pointers stay valid for the life of the process.
const char* sGroupLabelVector[kUnitNameCount];
// Storage for the generated names. The longest, such as "ORVU_DebugUnit_Unused_84", needs 24
// characters and a zero, so 32 bytes are enough.
char sUnusedNames[kUnitNameCount - ORVU_DebugUnit_FirstUnused][32];
std::atomic<int32_t> sGroupLabelCount{0};

// Runs inside Open under sLock, so one thread at a time fills the table; a later Open finds the
// count set and returns.
void buildGroupLabels()
{
    if (sGroupLabelCount.load(std::memory_order_acquire) == kUnitNameCount)
        return;
    for (int32_t unit = 0; unit < kUnitNameCount; ++unit) {
        if (unit < ORVU_DebugUnit_FirstUnused) {
            sGroupLabelVector[unit] = kFixedUnitNames[unit];
        } else {
            char* name = sUnusedNames[unit - ORVU_DebugUnit_FirstUnused];
            const std::string text = "ORVU_DebugUnit_Unused_" + orvu::to_string(unit);
            orvu::safer_strncpy(name, text.c_str(), text.size(), sizeof sUnusedNames[0]);
            sGroupLabelVector[unit] = name;
        }
    }
    // Stored last with release order: a reader that loads the full count also sees the pointers
    // and texts written before it.
    sGroupLabelCount.store(kUnitNameCount, std::memory_order_release);
}

// The area's words are plain integers, not std::atomic, so the compiler's atomic builtins are
// applied to them. Acquire here pairs with the release in storeShared.
template <typename T>
T loadShared(const T& word)
{
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}

template <typename T>
void storeShared(T& word, T value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

// expected is passed by value, so a failed exchange does not hand back the word's current value; a
// loop has to load it again, as Close does.
template <typename T>
bool casShared(T& word, T expected, T desired)
{
    return __atomic_compare_exchange_n(&word, &expected, desired, false, __ATOMIC_ACQ_REL,
                                       __ATOMIC_ACQUIRE);
}

// Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it exists
// but belongs to someone else, so it counts as alive.
bool processAlive(uint32_t pid)
{
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Clears the area in three pieces around the version word and the claim. The pieces rely on the
// member order version, writeIndex, initOwner, messagesAccepted; a member added in one of the gaps
// would not be cleared.
void writeNewHeader(Share* share)
{
    // Everything but the version word and the set-up claim, which are in use right now.
    std::memset(reinterpret_cast<char*>(share), 0, offsetof(Share, version));
    std::memset(reinterpret_cast<char*>(share) + offsetof(Share, writeIndex), 0,
                offsetof(Share, initOwner) - offsetof(Share, writeIndex));
    std::memset(reinterpret_cast<char*>(share) + offsetof(Share, messagesAccepted), 0,
                kShareSize - offsetof(Share, messagesAccepted));
    // The fixed values follow the clearing, which would otherwise wipe them.
    share->magic = kMagic;
    share->messageRingCapacity = kRingSize;
    share->messageTextCapacity = kTextSize;
    share->messageFileNameCapacity = kFileNameSize;
    share->unitArraySize = kUnitCount;
    share->statCapacity = kStatCapacity;
    // The other units start with mask 0, for which reportCommon stores nothing, so a new area
    // accepts only this unit until SetDestination or Enable is called.
    share->unitArray[ORVU_DebugUnit_Critical] = 2;
}

// A new area (version 0) is set up by exactly one process: the one whose id it manages to
// place in the claim word. Others wait until the version word shows the finished layout; a
// claim left by a process that died takes over.
bool initialiseOrWait(Share* share)
{
    const uint32_t self = uint32_t(ORVUProcess::GetPid());
    // Set once, so the time limit covers all rounds of the loop together.
    const uint64_t deadline = ORVUTime::GetSystemMilliseconds() + kInitWaitMs;
    for (;;) {
        const uint32_t version = loadShared(share->version);
        if (version == kVersion)
            return true;
        if (version != 0)
            return false; // another layout: never touched
        // The exact owner seen here is the value the exchange expects, so of several processes
        // that find the same dead owner only one takes over.
        const uint32_t owner = loadShared(share->initOwner);
        // The test for 0 comes first because kill with process id 0 addresses the caller's own
        // process group and would report a free claim as a living owner.
        if ((owner == 0 || !processAlive(owner)) && casShared(share->initOwner, owner, self)) {
            if (loadShared(share->version) != 0) {
                // Finished by another process between our two reads.
                casShared(share->initOwner, self, 0u);
                continue;
            }
            writeNewHeader(share);
            // The version goes out before the claim is released. In the other order a process
            // could find the claim free with version still 0 and clear the area a second time.
            storeShared(share->version, kVersion);
            storeShared(share->initOwner, 0u);
            return true;
        }
        // Reached while a living process holds the claim or when the exchange was lost to another
        // one.
        if (ORVUTime::GetSystemMilliseconds() > deadline)
            return false;
        ORVUTime::Sleep(1);
    }
}

// Process and thread ids cost a system call each, which is most of the time of a posting;
// they are kept per process and per thread and looked up again in the child after fork().
std::atomic<uint32_t> sForkGeneration{1};
// 0 means not looked up yet.
std::atomic<uint64_t> sPid{0};
thread_local uint64_t tTid = 0;
// Starts at 0 while sForkGeneration starts at 1, so a thread's first posting looks its id up.
thread_local uint32_t tTidGeneration = 0;

// The child inherits the parent's cached ids. Clearing the process id and moving the generation on
// makes both caches look stale at the next posting.
void afterForkInChild()
{
    sPid.store(0);
    sForkGeneration.fetch_add(1);
}

// Called by Open under sLock, which guards the static flag. A failed registration leaves the flag
// false, so the next Open tries again; a second registration after success would run the handler
// twice.
void watchForks()
{
    static bool registered = false;
    if (!registered)
        registered = pthread_atfork(nullptr, nullptr, afterForkInChild) == 0;
}

// Two threads may both find 0 and look the id up; they store the same value, so relaxed order is
// enough.
uint64_t cachedPid()
{
    uint64_t pid = sPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = ORVUProcess::GetPid();
        sPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

// A thread-local value cannot be reset from outside its thread, hence the generation comparison.
uint64_t cachedTid()
{
    const uint32_t generation = sForkGeneration.load(std::memory_order_relaxed);
    if (tTidGeneration != generation || tTid == 0) {
        tTid = ORVUThread::GetThreadId();
        tTidGeneration = generation;
    }
    return tTid;
}

// Scales whole seconds and the remainder separately. Multiplying the full counter by 1000000 would
// overflow 64 bits after about 2.5 hours with a 1 GHz counter. Example: counter 2500 at frequency
// 1000 gives 2 * 1000000 + 500 * 1000000 / 1000 = 2500000.
uint64_t microsecondsFromCounter(int64_t counter, int64_t frequency)
{
    if (frequency == 0)
        return 0;
    return uint64_t(counter / frequency) * 1000000 +
           uint64_t((counter % frequency) * 1000000) / uint64_t(frequency);
}

// Checks and claims a slot for one message; null when the message is not stored.
Message* reportCommon(Share* share, int32_t unit, int32_t severity, const char* fileName,
                      int32_t lineNumber, uint64_t& sequence)
{
    // With no registered client the message is dropped and not counted as ignored.
    if (!share || loadShared(share->clientRefCount) <= 0)
        return nullptr;
    // The cast turns negative units into large numbers, so one comparison catches both ends: -1
    // becomes 4294967295 and is filed under unit 0.
    if (uint32_t(unit) >= kUnitCount)
        unit = 0;
    // Loaded once, so the destination stored with the message is the very value that passed the
    // test, even if another process changes the mask meanwhile.
    const uint32_t destination = loadShared(share->unitArray[unit]);
    if (destination == 0) {
        ORVUAtomic::Increment(&share->messagesIgnored);
        return nullptr;
    }
    // A severity outside 0 to 7 does not lose the message; it is kept as a warning.
    if (uint32_t(severity) >= kSeverityCount)
        severity = ORVU_DebugSeverity_Warning;
    if (!fileName)
        fileName = "unknown";

    // The atomic step gives each poster its own number, across threads and processes, so no lock
    // is needed to pick a slot.
    sequence = ORVUAtomic::Increment(&share->writeIndex);
    // The mask wraps the number into the ring, so a new message replaces the one posted kRingSize
    // numbers earlier.
    Message* slot = &share->messages[sequence & kRingMask];
    slot->unit = unit;
    slot->destination = destination;
    slot->time = ORVUDebug::DebugTime();
    slot->wallTime = int64_t(time(nullptr));
    orvu::safer_strncpy(slot->fileName, fileName, std::strlen(fileName), kFileNameSize);
    slot->severity = severity;
    slot->lineNumber = lineNumber;
    slot->pid = cachedPid();
    slot->tid = cachedTid();
    return slot;
}

// Second half of a posting, after the caller has written the text into the slot from reportCommon.
// Until then the slot still carries the sequence number of its previous message.
void publish(Share* share, Message* slot, uint64_t sequence)
{
    // The fields written above become visible before the sequence number that validates them.
    std::atomic_thread_fence(std::memory_order_release);
    ORVUAtomic::Exchange(&slot->sequenceNumber, sequence);
    ORVUAtomic::Increment(&share->messagesAccepted);
}

// Acquire pairs with the release store in Open, so whoever sees the pointer also sees the finished
// set-up.
Share* attached()
{
    return spShare.load(std::memory_order_acquire);
}

// Common path of the message getters: finds the slot for number n and lets read take what it
// needs. The same slot serves all numbers that are kRingSize apart, so GetMessageSequenceNumber is
// what tells which message was last published there.
template <typename Read>
ORVUStatus readMessage(uint64_t n, Read read)
{
    Share* share = attached();
    if (!share)
        return ORVU_STATUS_INITIALIZE;
    // A number beyond writeIndex has not been handed out yet.
    if (n > loadShared(share->writeIndex))
        return ORVU_STATUS_RANGE;
    return read(share->messages[n & kRingMask]);
}

} // namespace

Share* orvu_debug::AttachedShare()
{
    return attached();
}

const char* ORVUDebug::DefaultShareName()
{
    return "orvu-shm-debug";
}

// Refused with BUSY while attached, because the name is used only when Open maps the area. A
// rejected name leaves the old one in place.
ORVUStatus ORVUDebug::SetShareName(const std::string& name)
{
    if (!sLock.IsValid())
        return ORVU_STATUS_INITIALIZE;
    ORVUAutoLock guard(&sLock);
    if (attached())
        return ORVU_STATUS_BUSY;
    // The length test leaves one byte for the terminator: 255 characters pass, 256 do not.
    if (name.empty() || name.size() >= sizeof sShareName || name.find('/') != std::string::npos)
        return ORVU_STATUS_BAD_PARAM;
    orvu::safer_strncpy(sShareName, name.c_str(), name.size(), sizeof sShareName);
    return ORVU_STATUS_SUCCESS;
}

std::string ORVUDebug::ShareName()
{
    ORVUAutoLock guard(sLock.IsValid() ? &sLock : nullptr);
    return sShareName;
}

// Attaches this process to the area, creating it if needed. Repeated calls succeed without mapping
// again and without raising the client count, so calls need not be balanced by as many Close
// calls. A failure after mapping frees the block again.
ORVUStatus ORVUDebug::Open(bool incrementRefCount)
{
    if (!sLock.IsValid())
        return ORVU_STATUS_INITIALIZE;
    ORVUAutoLock guard(&sLock);
    sDebug = false;
    if (attached())
        return ORVU_STATUS_SUCCESS;
    // Registered before any posting can cache an id, since postings need the pointer stored
    // further down.
    watchForks();

    void* block = nullptr;
    try {
        size_t size = kShareSize;
        block = ORVUMemory::AllocateShared(&size, sShareName, false);
        if (!block)
            return ORVU_STATUS_FAIL;
        Share* share = static_cast<Share*>(block);
        // Set-up has to succeed before the area is used; a foreign version or an expired wait ends
        // up here as well.
        if (size < kShareSizeWithoutStats || !initialiseOrWait(share)) {
            ORVUMemory::FreeShared(block);
            return ORVU_STATUS_FAIL;
        }
        // Left out on request, for a client that should not keep logging alive: reportCommon
        // stores messages only while the count is above 0.
        if (incrementRefCount)
            __atomic_add_fetch(&share->clientRefCount, 1, __ATOMIC_ACQ_REL);
        buildGroupLabels();
        // Last step, since from here on other threads use the area without taking sLock.
        spShare.store(share, std::memory_order_release);
        return ORVU_STATUS_SUCCESS;
    } catch (...) {
        if (block)
            ORVUMemory::FreeShared(block);
        return ORVU_STATUS_FAIL;
    }
}

// Detaches this process; closing when nothing is open counts as success. The unit names stay
// available.
ORVUStatus ORVUDebug::Close(bool decrementRefCount)
{
    if (!sLock.IsValid())
        return ORVU_STATUS_SUCCESS;
    ORVUAutoLock guard(&sLock);
    Share* share = attached();
    if (!share)
        return ORVU_STATUS_SUCCESS;
    if (decrementRefCount) {
        int32_t count = loadShared(share->clientRefCount);
        // Other processes change the count at the same time, so the exchange repeats until it hits
        // an unchanged value. The result stops at 0: 3 becomes 2, 1 becomes 0, and 0 stays 0.
        while (!casShared(share->clientRefCount, count, count > 1 ? count - 1 : 0))
            count = loadShared(share->clientRefCount);
    }
    // Cleared before the memory is freed, so calls that start later find the log closed.
    spShare.store(nullptr, std::memory_order_release);
    // An exception from freeing is swallowed; the log counts as closed by then anyway.
    try {
        ORVUMemory::FreeShared(share);
    } catch (...) {
    }
    return ORVU_STATUS_SUCCESS;
}

bool ORVUDebug::IsOpen()
{
    return attached() != nullptr;
}

// Version word of the attached area, or 0 when closed.
uint32_t ORVUDebug::Version()
{
    Share* share = attached();
    return share ? loadShared(share->version) : 0;
}

uint32_t ORVUDebug::TotalBytes()
{
    Share* share = attached();
    if (!share)
        return 0;
    // statCapacity, taken from the area itself, tells whether it includes the statistics part.
    return uint32_t(share->statCapacity ? kShareSize : kShareSizeWithoutStats);
}

// Gives the raw start of the area; the address is good only until Close.
void* ORVUDebug::GetPrivateDataLoc()
{
    if (!sLock.IsValid())
        return nullptr;
    ORVUAutoLock guard(&sLock);
    return attached();
}

size_t ORVUDebug::GetPrivateDataLen()
{
    if (!sLock.IsValid())
        return 0;
    ORVUAutoLock guard(&sLock);
    return attached() ? kShareSize : 0;
}

ORVUStatus ORVUDebug::GetClientReferenceCount(int32_t& refCount)
{
    refCount = 0;
    Share* share = attached();
    if (!share)
        return ORVU_STATUS_INITIALIZE;
    refCount = loadShared(share->clientRefCount);
    return ORVU_STATUS_SUCCESS;
}

// Overwrites the count for all processes instead of adjusting it. A value of 0 or less also
// detaches the caller and stops postings from everyone.
ORVUStatus ORVUDebug::SetClientReferenceCount(int32_t refCount)
{
    Share* share = attached();
    if (!share)
        return ORVU_STATUS_INITIALIZE;
    storeShared(share->clientRefCount, refCount);
    if (refCount <= 0) {
        try {
            // No decrement, because the count has just been set to the wanted value.
            Close(false);
        } catch (...) {
            return ORVU_STATUS_FAIL;
        }
    }
    return ORVU_STATUS_SUCCESS;
}

bool ORVUDebug::IsDebugBuild()
{
    return sDebug;
}

// Replaces the whole mask, for every attached process; 0 turns the unit off. Enable and Disable
// change single bits.
ORVUStatus ORVUDebug::SetDestination(int32_t unit, uint32_t destination)
{
    Share* share = attached();
    if (!share)
        return ORVU_STATUS_INITIALIZE;
    // Rejects a bad unit, whereas a posting with one falls back to unit 0.
    if (uint32_t(unit) >= kUnitCount)
        return ORVU_STATUS_RANGE;
    storeShared(share->unitArray[unit], destination);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUDebug::GetDestination(int32_t unit, uint32_t& destination)
{
    Share* share = attached();
    if (!share)
        return ORVU_STATUS_INITIALIZE;
    if (uint32_t(unit) >= kUnitCount)
        return ORVU_STATUS_RANGE;
    destination = loadShared(share->unitArray[unit]);
    return ORVU_STATUS_SUCCESS;
}

// Adds bits to the mask and keeps the rest: 0x2 with destination 0x5 gives 0x7.
ORVUStatus ORVUDebug::Enable(int32_t unit, uint32_t destination)
{
    uint32_t mask = 0;
    const ORVUStatus status = GetDestination(unit, mask);
    return status != ORVU_STATUS_SUCCESS ? status : SetDestination(unit, mask | destination);
}

// Removes only the given bits: 0x7 without 0x2 leaves 0x5.
ORVUStatus ORVUDebug::Disable(int32_t unit, uint32_t destination)
{
    uint32_t mask = 0;
    const ORVUStatus status = GetDestination(unit, mask);
    return status != ORVU_STATUS_SUCCESS ? status : SetDestination(unit, mask & ~destination);
}

// Lets a caller skip the work of building a message nobody takes. False when closed or when the
// unit is out of range.
bool ORVUDebug::IsActive(int32_t unit)
{
    Share* share = attached();
    return share && uint32_t(unit) < kUnitCount && loadShared(share->unitArray[unit]) != 0;
}

// Before the first Open the count is 0, so each index is reported as bad. Custom units from 85 up
// have no name either.
std::string ORVUDebug::GroupName(int32_t unit)
{
    if (unit < 0 || unit >= sGroupLabelCount.load(std::memory_order_acquire))
        return "<bad index>";
    const char* name = sGroupLabelVector[unit];
    return (name && *name) ? name : "<empty>";
}

// Same lookup as GroupName with other fallback texts; the returned pointer stays valid for good
// and must not be freed.
const char* ORVUDebug::GetGroupString(int32_t unit)
{
    if (unit < 0 || unit >= sGroupLabelCount.load(std::memory_order_acquire))
        return "index range error";
    const char* name = sGroupLabelVector[unit];
    return (name && *name) ? name : "no label";
}

// Out of range gives an empty string here, but a readable error text in GetSeverityString.
std::string ORVUDebug::SeverityName(int32_t severity)
{
    return uint32_t(severity) < kSeverityCount ? sSeverityString[severity] : "";
}

const char* ORVUDebug::GetSeverityString(int32_t severity)
{
    return uint32_t(severity) < kSeverityCount ? sSeverityString[severity]
                                               : "severity range error";
}

// The printf form: the format is the first variable argument. A call with a single const char*
// after the line number picks the overload below instead, so a percent sign in such a message is
// stored as it stands.
void ORVUDebug::Report(int32_t unit, int32_t severity, const char* fileName, int32_t lineNumber,
                       ...)
{
    Share* share = attached();
    uint64_t sequence = 0;
    try {
        Message* slot = reportCommon(share, unit, severity, fileName, lineNumber, sequence);
        if (!slot)
            return;
        va_list args;
        va_start(args, lineNumber);
        const char* format = va_arg(args, const char*);
        // Formats straight into the slot; vsnprintf cuts at kTextSize and adds the terminator.
        vsnprintf(slot->text, kTextSize, format ? format : "no message", args);
        va_end(args);
        publish(share, slot, sequence);
    } catch (...) {
    }
}

namespace {

// Stores a finished text without formatting. It swallows exceptions, so a failing log call does
// not disturb the caller.
void reportText(int32_t unit, int32_t severity, const char* fileName, int32_t lineNumber,
                const char* text, size_t length)
{
    Share* share = attached();
    uint64_t sequence = 0;
    try {
        Message* slot = reportCommon(share, unit, severity, fileName, lineNumber, sequence);
        if (!slot)
            return;
        // Keeps one byte for the terminator, so a longer text loses its end.
        if (length >= kTextSize)
            length = kTextSize - 1;
        std::memcpy(slot->text, text, length);
        slot->text[length] = '\0';
        publish(share, slot, sequence);
    } catch (...) {
    }
}

} // namespace

void ORVUDebug::Report(int32_t unit, int32_t severity, const char* fileName, int32_t lineNumber,
                       const std::string& message)
{
    reportText(unit, severity, fileName, lineNumber, message.data(), message.size());
}

void ORVUDebug::Report(int32_t unit, int32_t severity, const char* fileName, int32_t lineNumber,
                       const char* message)
{
    if (!message)
        message = "no message";
    // strnlen looks at no more than kTextSize bytes, so a very long message is not scanned to its
    // end; reportText then cuts it.
    reportText(unit, severity, fileName, lineNumber, message, strnlen(message, kTextSize));
}

void ORVUDebug::AssertWithMessage(const char*, int32_t, const std::string&) {}

uint64_t ORVUDebug::DebugTime()
{
    return microsecondsFromCounter(ORVUTime::GetSystemCounter(), ORVUTime::GetSystemFrequency());
}

// 0 while closed, so check it before using it to step through the ring.
uint32_t ORVUDebug::MessageRingCapacity()
{
    return attached() ? kRingSize : 0;
}

namespace {

// One plain field of message n.
template <typename T, typename Out>
ORVUStatus readField(uint64_t n, T Message::*field, Out& out)
{
    return readMessage(n, [&](const Message& m) {
        out = m.*field;
        return ORVU_STATUS_SUCCESS;
    });
}

// A text field of message n, copied up to its terminating zero.
template <size_t N>
ORVUStatus readText(uint64_t n, char (Message::*field)[N], std::string& out)
{
    return readMessage(n, [&](const Message& m) {
        try {
            out.clear();
            // The length is bounded by the array size N, so the read stays within the field even
            // without a terminator.
            out.assign(m.*field, strnlen(m.*field, N));
            return ORVU_STATUS_SUCCESS;
        } catch (...) {
            return ORVU_STATUS_FAIL;
        }
    });
}

// A text field of message n, handed out as a pointer into the area.
template <size_t N>
ORVUStatus readText(uint64_t n, char (Message::*field)[N], const char** out)
{
    return readMessage(n, [&](const Message& m) {
        // Checked only after the log was found open and n in range, so those errors take
        // precedence.
        if (!out)
            return ORVU_STATUS_NULL;
        *out = m.*field;
        return ORVU_STATUS_SUCCESS;
    });
}

// A 64-bit counter of the header.
ORVUStatus readCounter(uint64_t Share::*counter, uint64_t& out)
{
    Share* share = attached();
    if (!share)
        return ORVU_STATUS_INITIALIZE;
    out = loadShared(share->*counter);
    return ORVU_STATUS_SUCCESS;
}

} // namespace

// The latest number handed out. Its message may still be in the making; compare with
// GetMessageSequenceNumber.
ORVUStatus ORVUDebug::GetSequenceNumber(uint64_t& sequenceNumber)
{
    return readCounter(&Share::writeIndex, sequenceNumber);
}

// Equals n once message n is published. An older number means that n is not finished, a larger one
// that its slot has been reused.
ORVUStatus ORVUDebug::GetMessageSequenceNumber(uint64_t n, uint64_t& sequenceNumber)
{
    return readMessage(n, [&](const Message& m) {
        sequenceNumber = loadShared(m.sequenceNumber);
        return ORVU_STATUS_SUCCESS;
    });
}

// A message posted with a bad unit shows 0 here, the value substituted when it was stored.
ORVUStatus ORVUDebug::GetMessageGroup(uint64_t n, int32_t& unit)
{
    return readField(n, &Message::unit, unit);
}

ORVUStatus ORVUDebug::GetMessageDestination(uint64_t n, uint32_t& destination)
{
    return readField(n, &Message::destination, destination);
}

// Microseconds from the system counter, as DebugTime gives them; GetMessageWallClockTime has
// calendar time in whole seconds.
ORVUStatus ORVUDebug::GetMessageTime(uint64_t n, uint64_t& time)
{
    return readField(n, &Message::time, time);
}

ORVUStatus ORVUDebug::GetMessageWallClockTime(uint64_t n, int64_t& time)
{
    return readField(n, &Message::wallTime, time);
}

ORVUStatus ORVUDebug::GetMessageFileName(uint64_t n, std::string& fileName)
{
    return readText(n, &Message::fileName, fileName);
}

// The pointer leads into the shared slot, so the text changes when the slot is reused and the
// pointer must not be kept past Close. The string overload copies.
ORVUStatus ORVUDebug::GetMessageFileName(uint64_t n, const char** fileName)
{
    return readText(n, &Message::fileName, fileName);
}

ORVUStatus ORVUDebug::GetMessageLineNumber(uint64_t n, int32_t& lineNumber)
{
    return readField(n, &Message::lineNumber, lineNumber);
}

ORVUStatus ORVUDebug::GetMessageSeverity(uint64_t n, int32_t& severity)
{
    return readField(n, &Message::severity, severity);
}

ORVUStatus ORVUDebug::GetMessageText(uint64_t n, std::string& text)
{
    return readText(n, &Message::text, text);
}

// The same limits apply as for the file name pointer.
ORVUStatus ORVUDebug::GetMessageText(uint64_t n, const char** text)
{
    return readText(n, &Message::text, text);
}

ORVUStatus ORVUDebug::GetProcessId(uint64_t n, uint64_t& pid)
{
    return readField(n, &Message::pid, pid);
}

ORVUStatus ORVUDebug::GetThreadId(uint64_t n, uint64_t& tid)
{
    return readField(n, &Message::tid, tid);
}

// Counts published messages, over all processes since the area was set up.
ORVUStatus ORVUDebug::GetMessagesAccepted(uint64_t& count)
{
    return readCounter(&Share::messagesAccepted, count);
}

// Counts messages dropped because their unit's mask was 0; those refused for lack of a client are
// not included.
ORVUStatus ORVUDebug::GetMessagesIgnored(uint64_t& count)
{
    return readCounter(&Share::messagesIgnored, count);
}

// Writes two version lines and one line for each unit with a non-zero mask. Unit 1 with mask 2
// gives "GroupDestination:      1 : 00000002".
ORVUStatus ORVUDebug::SaveState(const std::string& path)
{
    Share* share = attached();
    if (!share)
        return ORVU_STATUS_INITIALIZE;
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return ORVU_STATUS_FAIL;
    std::fprintf(file, "ORVUDebugVersion: %d\n", int(loadShared(share->version)));
    std::fprintf(file, "ORVUDebugStateFileVersion: %d\n", int(kStateFileVersion));
    for (uint32_t unit = 0; unit < kUnitCount; ++unit) {
        const uint32_t mask = loadShared(share->unitArray[unit]);
        if (mask == 0)
            continue;
        std::fprintf(file,
                     unit < uint32_t(kUnitNameCount) ? "GroupDestination: %6d : %08x\n"
                                                     : "CustomGroupDestination: %6d : %08x\n",
                     int(unit), unsigned(mask));
    }
    // Asked before fclose, after which the stream may no longer be used.
    const bool written = !std::ferror(file);
    // fclose stands first so that the file is closed even after a write error. It can fail itself,
    // because buffered data may reach the disk only now.
    return (std::fclose(file) == 0 && written) ? ORVU_STATUS_SUCCESS : ORVU_STATUS_FAIL;
}

// Applies the masks from a SaveState file to the shared area, hence for every attached process.
// Units not listed in the file keep their current masks.
ORVUStatus ORVUDebug::RestoreState(const std::string& path)
{
    Share* share = attached();
    if (!share)
        return ORVU_STATUS_INITIALIZE;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return ORVU_STATUS_FAIL;
    int version = 0;
    int stateVersion = 0;
    // Both version lines must match before any mask is touched, so a file of another layout
    // changes nothing.
    if (std::fscanf(file, " ORVUDebugVersion: %d", &version) != 1 ||
        uint32_t(version) != loadShared(share->version) ||
        std::fscanf(file, " ORVUDebugStateFileVersion: %d", &stateVersion) != 1 ||
        uint32_t(stateVersion) != kStateFileVersion) {
        std::fclose(file);
        return ORVU_STATUS_FAIL;
    }
    for (;;) {
        int unit = 0;
        unsigned mask = 0;
        // On a custom line the first pattern fails at its first letter, and fscanf leaves that
        // letter unread, so the second pattern starts at the right place. When neither fits, at
        // the end or at an unknown line, reading stops and what was applied stays.
        if (std::fscanf(file, " GroupDestination: %d : %x", &unit, &mask) != 2 &&
            std::fscanf(file, " CustomGroupDestination: %d : %x", &unit, &mask) != 2)
            break;
        // An out-of-range unit is skipped, negative ones included through the cast, and reading
        // goes on.
        if (uint32_t(unit) < kUnitCount)
            storeShared(share->unitArray[unit], uint32_t(mask));
    }
    std::fclose(file);
    return ORVU_STATUS_SUCCESS;
}
