// Linux binding: interrupts, driver messages, board requests and the audio and ownership
// accessors.
#include <cstring>

#include "kvx3driverrequests.h"
#include "kvx3linuxdriverinterface.h"
#include "kvx3linuxrecords.h"
#include "orvudebug.h"

namespace {

// Turns calls on the Linux binding into driver requests and a bool result. Most methods fill a
// small record, hand it to request() and, on failure, report the text that belongs to that
// request. Answers come back in the same record, so its fields are read after request() has
// succeeded. Counts, waits and the two message calls are bracketed by stat timers, which stop
// before the outcome is looked at so that failures are timed too.
constexpr uint32_t kIntCountStatKey = 16;

// Gates GetInterruptCount: the eight outputs, the eight inputs and the auxiliary vertical pass,
// and other kinds are refused before a request is made.
bool isCountedInterrupt(uint32_t kind)
{
    switch (kind)
    {
    case eOutput1: case eInput1: case eInput2: case eAuxVerticalInterrupt: case eInput3: case eInput4:
    case eInput5: case eInput6: case eInput7: case eInput8: case eOutput2: case eOutput3: case eOutput4:
    case eOutput5: case eOutput6: case eOutput7: case eOutput8:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Being a macro, it expands where it is used, so __FILE__ and __LINE__ name the failing call and
// not a shared helper.
#define INTREPORT(severity, operation, text)                                                     \
    ORVUDebug::Report(ORVU_DebugUnit_DriverInterface, severity, __FILE__, __LINE__,               \
                      linuxPrefix(operation) + (text))

bool CKVX3LinuxDriverInterface::ConfigureSubscription(bool, INTERRUPT_ENUMS, uint32_t*&)
{
    // The handle reference is left untouched, so true does not mean that a handle was filled in.
    return true;
}

bool CKVX3LinuxDriverInterface::ConfigureInterrupt(bool enable, INTERRUPT_ENUMS kind)
{
    KVX3InterruptRecord record = {uint32_t(kind), enable ? 1u : 0u, 0};
    if (!request(KVX3Request(kReqInterruptControl).code, &record))
    {
        INTREPORT(ORVU_DebugSeverity_Error, "ConfigureInterrupt", KVX3Request(kReqInterruptControl).failureText);
        return false;
    }
    return true;
}

bool CKVX3LinuxDriverInterface::GetInterruptCount(INTERRUPT_ENUMS kind, uint32_t& count)
{
    if (!isCountedInterrupt(kind))
    {
        INTREPORT(ORVU_DebugSeverity_Error, "GetInterruptCount",
                  "Unsupported interrupt count request. Only vertical input interrupts counted.");
        return false;
    }
    // For a query the first field carries the command eGetIntCount, and the interrupt asked about
    // travels in the count field. The driver's answer replaces it there.
    KVX3InterruptRecord record = {uint32_t(eGetIntCount), 0, uint32_t(kind)};
    ORVUDebug::StatTimerStart(kIntCountStatKey);
    const bool ok = request(KVX3Request(kReqInterruptControl).code, &record);
    ORVUDebug::StatTimerStop(kIntCountStatKey);
    if (!ok)
    {
        INTREPORT(ORVU_DebugSeverity_Error, "GetInterruptCount", KVX3Request(kReqInterruptControl).failureText);
        return false;
    }
    // Assigned after success, so the caller's value survives both failure returns.
    count = record.count;
    return true;
}

bool CKVX3LinuxDriverInterface::WaitForInterrupt(INTERRUPT_ENUMS kind, uint32_t timeoutMs)
{
    if (IsRemote())
        return CKVX3DriverInterface::WaitForInterrupt(kind, timeoutMs);
    KVX3WaitRecord record = {uint32_t(kind), timeoutMs, 0};
    // Kinds 0 to 40 index the table directly and the rest share entry 41: kind 7 uses entry 7,
    // kind 60 uses entry 41. A negative kind turns into a large unsigned value and lands on 41
    // too.
    const uint32_t key = kIntWaitStatKeys[uint32_t(kind) < 41 ? uint32_t(kind) : 41u];
    ORVUDebug::StatTimerStart(key);
    const bool ok = request(KVX3Request(kReqWaitForInterrupt).code, &record);
    ORVUDebug::StatTimerStop(key);
    if (!ok)
    {
        INTREPORT(ORVU_DebugSeverity_Error, "WaitForInterrupt", KVX3Request(kReqWaitForInterrupt).failureText);
        return false;
    }
    BumpEventCount(kind);
    // A request can succeed and still carry result 0. That returns false without an error report,
    // unlike a failed request.
    return record.result != 0;
}

bool CKVX3LinuxDriverInterface::KVX3Message(KVX3_HEADER* message)
{
    if (!message)
        return false;
    if (IsRemote())
        return CKVX3DriverInterface::KVX3Message(message);
    ORVUDebug::StatTimerStart(22);
    const bool ok = request(KVX3Request(kReqMessage).code, message);
    ORVUDebug::StatTimerStop(22);
    if (!ok)
        INTREPORT(ORVU_DebugSeverity_Error, "KVX3Message", KVX3Request(kReqMessage).failureText);
    return ok;
}

bool CKVX3LinuxDriverInterface::HevcSendMessage(hevcMessageHeader* message)
{
    // Both -1 and 0 count as no open device. The call then returns before the timer starts and
    // reports nothing.
    if (!message || _hDevice == -1 || _hDevice == 0)
        return false;
    ORVUDebug::StatTimerStart(23);
    const bool ok = request(KVX3Request(kReqHevcMessage).code, message);
    ORVUDebug::StatTimerStop(23);
    if (!ok)
        INTREPORT(ORVU_DebugSeverity_Error, "HevcSendMessage", KVX3Request(kReqHevcMessage).failureText);
    return ok;
}

bool CKVX3LinuxDriverInterface::SetupBoard()
{
    if (!request(KVX3Request(kReqSetupBoard).code, nullptr))
    {
        INTREPORT(ORVU_DebugSeverity_Error, "SetupBoard", KVX3Request(kReqSetupBoard).failureText);
        return false;
    }
    return true;
}

bool CKVX3LinuxDriverInterface::RestoreHardwareProcampRegisters()
{
    // A remote device gets a silent false here, with no fallback to the base class.
    if (IsRemote())
        return false;
    if (!request(KVX3Request(kReqRestoreProcamp).code, nullptr))
    {
        INTREPORT(ORVU_DebugSeverity_Error, "RestoreHardwareProcampRegisters",
                  KVX3Request(kReqRestoreProcamp).failureText);
        return false;
    }
    return true;
}

bool CKVX3LinuxDriverInterface::ControlDriverDebugMessages(KVX3_DriverDebugMessageSet messageSet, bool enable)
{
    KVX3DebugMessagesRecord record;
    // Clears the pad bytes and the result, so no stack contents reach the driver and a result it
    // leaves alone reads as false.
    std::memset(&record, 0, sizeof(record));
    record.messageSet = messageSet;
    record.enable = enable ? 1 : 0;
    if (!request(KVX3Request(kReqControlDriverDebugMessages).code, &record))
    {
        INTREPORT(ORVU_DebugSeverity_Error, "ControlDriverDebugMessages",
                  KVX3Request(kReqControlDriverDebugMessages).failureText);
        return false;
    }
    return record.result != 0;
}

bool CKVX3LinuxDriverInterface::SetAudioOutputMode(KVX3_GlobalAudioPlaybackMode mode)
{
    return WriteRegister(kVRegGlobalAudioPlaybackMode, mode);
}

bool CKVX3LinuxDriverInterface::GetAudioOutputMode(KVX3_GlobalAudioPlaybackMode* mode)
{
    if (!mode)
        return false;
    // Read into a local first, so *mode changes only when the register read succeeded.
    uint32_t value = 0;
    if (!ReadRegister(kVRegGlobalAudioPlaybackMode, value))
        return false;
    *mode = KVX3_GlobalAudioPlaybackMode(value);
    return true;
}

bool CKVX3LinuxDriverInterface::GetStreamingApplication(uint32_t& appCode, int32_t& pid)
{
    // The class name is needed: an unqualified call would pick this same overload and recurse
    // without end.
    return CKVX3DriverInterface::GetStreamingApplication(appCode, pid);
}

bool CKVX3LinuxDriverInterface::GetStreamingApplication(uint32_t* appCode, int32_t* pid)
{
    if (!appCode || !pid)
        return false;
    return CKVX3DriverInterface::GetStreamingApplication(*appCode, *pid);
}

#undef INTREPORT
