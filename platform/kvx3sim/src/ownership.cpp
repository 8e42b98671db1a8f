#include "ownership.h"

#include <cerrno>

namespace kvx3sim {

namespace {

uint32_t& VReg(HookContext& ctx, uint32_t reg) { return *RegisterSlot(ctx.board, reg); }

}  // namespace

// Writes are taken whole (the library always uses the full mask):
// 10184 owner pid; 10185 owner code, refused while another live process id is the owner;
// 10186 releases when it names the owner; 10187/10188 install regardless;
// 10326 1 adds a reference, 0 clears the count; 10327 1 drops one reference.
int OwnershipWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous) {
    switch (reg) {
    case kVRegApplicationCode: {
        const uint32_t owner = VReg(ctx, kVRegApplicationPID);
        if (owner != 0 && owner != static_cast<uint32_t>(ctx.pid))
            return EBUSY;
        return 0;
    }
    case kVRegReleaseApplication:
        if (value != 0 && value == VReg(ctx, kVRegApplicationPID)) {
            VReg(ctx, kVRegApplicationPID) = 0;
            VReg(ctx, kVRegApplicationCode) = 0;
            VReg(ctx, kVRegAcquireReferenceCount) = 0;
        }
        value = 0;
        return 0;
    case kVRegForceApplicationPID:
        VReg(ctx, kVRegApplicationPID) = value;
        value = 0;
        return 0;
    case kVRegForceApplicationCode:
        VReg(ctx, kVRegApplicationCode) = value;
        value = 0;
        return 0;
    case kVRegAcquireReferenceCount:
        if (value == 1) {
            value = previous + 1;
            return 0;
        }
        if (value == 0)
            return 0;
        return EINVAL;
    case kVRegReleaseReferenceCount: {
        if (value != 1)
            return EINVAL;
        uint32_t& count = VReg(ctx, kVRegAcquireReferenceCount);
        if (count > 0)
            --count;
        value = 0;
        return 0;
    }
    default:
        return 0;
    }
}

// The write-only registers read as 0.
int OwnershipRead(HookContext&, uint32_t reg, uint32_t& value) {
    if (reg == kVRegReleaseApplication || reg == kVRegForceApplicationPID ||
        reg == kVRegForceApplicationCode || reg == kVRegReleaseReferenceCount)
        value = 0;
    return 0;
}

}  // namespace kvx3sim
