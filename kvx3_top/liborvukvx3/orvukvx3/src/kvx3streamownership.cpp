// Device object base: stream ownership through the driver's ownership registers, and the
// per-interrupt event counters and subscriptions.
#include "kvx3driverinterface.h"

#include "orvudebug.h"
#include "system/orvuprocess.h"
#include "system/orvutime.h"

namespace {

// Decides which process owns the card's streaming, through driver registers that hold an
// application code and a process ID, and keeps one event counter per interrupt kind. The plain
// acquire tries to write the code and treats a refused write as a sign that the stream is taken.
// The variant with reference reads the owner first and lets the same code and process acquire
// repeatedly, each acquire being paired with a release. Counters are accessed atomically, because
// waits on several threads may bump them while others read or reset them.
constexpr int kAcquireRounds = 20;
// Twenty rounds of 50 ms make about one second of waiting per series of attempts.
constexpr int32_t kAcquireRoundMs = 50;
// Highest kind accepted, so the counter and event arrays need at least 41 entries.
constexpr uint32_t kLastInterruptKind = 40;

}  // namespace

bool CKVX3DriverInterface::SetStreamingApplication(uint32_t appCode, int32_t pid)
{
    if (!WriteRegister(kVRegForceApplicationCode, appCode))
        return false;
    return WriteRegister(kVRegForceApplicationPID, uint32_t(pid));
}

// When the second read fails, appCode has already been overwritten while pid keeps the caller's
// value, so neither should be used after a false return.
bool CKVX3DriverInterface::GetStreamingApplication(uint32_t& appCode, int32_t& pid)
{
    if (!ReadRegister(kVRegApplicationCode, appCode))
        return false;
    uint32_t owner = 0;
    if (!ReadRegister(kVRegApplicationPID, owner))
        return false;
    pid = int32_t(owner);
    return true;
}

// The application code is ignored; the process ID alone is written to the release register.
bool CKVX3DriverInterface::ReleaseStreamForApplication(uint32_t, int32_t pid)
{
    if (!WriteRegister(kVRegReleaseApplication, uint32_t(pid)))
        return false;
    // Runs only after an accepted release, and its result does not affect the return value.
    WriteRegister(kVRegAcquireLinuxReferenceCount, 0);
    return true;
}

// Makes up to two series of attempts. A living owner ends the call after the first, about one
// second; a vanished owner is released and the second series follows, for about two seconds in
// all.
bool CKVX3DriverInterface::AcquireStreamForApplication(uint32_t appCode, int32_t pid)
{
    for (int stage = 0; stage < 2; ++stage)
    {
        for (int round = 0; round < kAcquireRounds; ++round)
        {
            // The code write is the claim itself, so the process ID is written only once the
            // driver has accepted the code.
            if (WriteRegister(kVRegApplicationCode, appCode))
                return WriteRegister(kVRegApplicationPID, uint32_t(pid));
            ORVUTime::Sleep(kAcquireRoundMs);
        }
        if (stage == 1)
            break;
        // The driver keeps refusing: take over only from an owner that has gone away.
        uint32_t ownerCode = 0;
        int32_t ownerPid = 0;
        if (!GetStreamingApplication(ownerCode, ownerPid))
            return false;
        // Going through uint32_t prevents sign extension: -1 becomes 0xFFFFFFFF, not a 64-bit
        // value of all ones.
        if (ORVUProcess::IsValid(uint64_t(uint32_t(ownerPid))))
            return false;
        ReleaseStreamForApplication(ownerCode, ownerPid);
    }
    return false;
}

bool CKVX3DriverInterface::AcquireStreamForApplicationWithReference(uint32_t appCode, int32_t pid)
{
    uint32_t ownerCode = 0;
    int32_t ownerPid = 0;
    if (!GetStreamingApplication(ownerCode, ownerPid))
        return false;
    if (!ORVUProcess::IsValid(uint64_t(uint32_t(ownerPid))))
    {
        ReleaseStreamForApplication(ownerCode, ownerPid);
        // The first round below uses these values without reading again, so they must reflect the
        // release.
        if (!GetStreamingApplication(ownerCode, ownerPid))
            return false;
    }
    for (int round = 0; round < kAcquireRounds; ++round)
    {
        if (round > 0 && !GetStreamingApplication(ownerCode, ownerPid))
            return false;
        // Process ID 0 marks a free stream. The reference count is restarted at 1 before the
        // process ID is written.
        if (ownerPid == 0)
        {
            if (!WriteRegister(kVRegApplicationCode, appCode))
                return false;
            WriteRegister(kVRegAcquireLinuxReferenceCount, 0);
            WriteRegister(kVRegAcquireLinuxReferenceCount, 1);
            return WriteRegister(kVRegApplicationPID, uint32_t(pid));
        }
        // The caller already owns the stream, so this only records one more reference.
        if (ownerCode == appCode && ownerPid == pid)
            return WriteRegister(kVRegAcquireLinuxReferenceCount, 1);
        ORVUTime::Sleep(kAcquireRoundMs);
    }
    return false;
}

// Only the recorded owner may release. With two references, the first call drops one; the next
// finds a count of 1 and gives up the ownership itself.
bool CKVX3DriverInterface::ReleaseStreamForApplicationWithReference(uint32_t appCode, int32_t pid)
{
    uint32_t ownerCode = 0;
    int32_t ownerPid = 0;
    uint32_t references = 0;
    if (!GetStreamingApplication(ownerCode, ownerPid))
        return false;
    if (!ReadRegister(kVRegAcquireLinuxReferenceCount, references))
        return false;
    if (ownerCode != appCode || ownerPid != pid)
        return false;
    if (references > 1)
        return WriteRegister(kVRegReleaseLinuxReferenceCount, 1);
    if (references == 1)
        return ReleaseStreamForApplication(ownerCode, ownerPid);
    // With no reference recorded there is nothing to drop: the owner registers stay as they are
    // and the call succeeds.
    return true;
}

bool CKVX3DriverInterface::GetInterruptEventCount(INTERRUPT_ENUMS kind, uint32_t& count)
{
    // Cleared before the range check, so a refused kind yields 0.
    count = 0;
    if (kind > kLastInterruptKind)
        return false;
    count = __atomic_load_n(&_eventCounts[kind], __ATOMIC_RELAXED);
    return true;
}

bool CKVX3DriverInterface::SetInterruptEventCount(INTERRUPT_ENUMS kind, uint32_t count)
{
    if (kind > kLastInterruptKind)
        return false;
    __atomic_store_n(&_eventCounts[kind], count, __ATOMIC_RELAXED);
    return true;
}

void CKVX3DriverInterface::BumpEventCount(INTERRUPT_ENUMS kind)
{
    // Waits on one kind may run on several threads: the count is bumped atomically (and wraps).
    if (kind <= kLastInterruptKind)
        __atomic_fetch_add(&_eventCounts[kind], 1u, __ATOMIC_RELAXED);
}

uint32_t* CKVX3DriverInterface::GetInterruptEvent(INTERRUPT_ENUMS kind)
{
    return kind > kLastInterruptKind ? nullptr : _interruptEvents[kind];
}

bool CKVX3DriverInterface::ConfigureSubscription(bool subscribe, INTERRUPT_ENUMS kind, uint32_t*& handle)
{
    if (kind > kLastInterruptKind)
        return false;
    // Overwrites whatever the caller passed in, for subscribing and unsubscribing alike.
    handle = _interruptEvents[kind];
    const std::string name = KVX3InterruptEnumString(kind);
    if (subscribe)
    {
        __atomic_store_n(&_eventCounts[kind], 0u, __ATOMIC_RELAXED);
        ORVUDebug::Report(ORVU_DebugUnit_DriverInterface, ORVU_DebugSeverity_Debug, __FILE__, __LINE__,
                          reportPrefix("ConfigureSubscription") + "Subscribing '" + name + "' (" +
                              std::to_string(kind) + "), event counter reset");
    }
    else
    {
        // Unsubscribing reports the counter but does not reset it, so the total stays readable
        // until the next subscription.
        ORVUDebug::Report(ORVU_DebugUnit_DriverInterface, ORVU_DebugSeverity_Debug, __FILE__, __LINE__,
                          reportPrefix("ConfigureSubscription") + "Unsubscribing '" + name + "' (" +
                              std::to_string(kind) + "), " + std::to_string(__atomic_load_n(&_eventCounts[kind], __ATOMIC_RELAXED)) +
                              " event(s) received");
    }
    return true;
}
