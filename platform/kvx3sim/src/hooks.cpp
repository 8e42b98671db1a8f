// The register hooks of the board. A hook claims a register or a range: its onRead shapes
// what a read shows and its onWrite what a write stores (or refuses it). Extensions add a
// row to kBuiltinHooks; tests may add hooks at run time with AddRegisterHook.
#include <mutex>
#include <deque>

#include "ancunits.h"
#include "clock.h"
#include "edid.h"
#include "extraclocks.h"
#include "flashchip.h"
#include "framesize.h"
#include "hdmi.h"
#include "inputstatus.h"
#include "linecount.h"
#include "lutunits.h"
#include "mailbox.h"
#include "ownership.h"
#include "readonlybits.h"
#include "registers.h"
#include "spiflash.h"

namespace kvx3sim {

namespace {

const RegisterHook kBuiltinHooks[] = {
    // first, last, onRead, onWrite, onBoardStore
    {kRegGlobalControl, kRegGlobalControl, nullptr, FormatAndFrameSizeWrite, true},
    // Frame sizes the board keeps itself until software sets one
    {kRegCh1Control, kRegCh1Control, nullptr, Channel1FrameSizeWrite, false},
    {5, 5, nullptr, Channel2FrameSizeWrite, false},
    {kRegStatus, kRegStatus, FieldStatusRead, nullptr, false},
    {18, 18, LineCountRead, nullptr, false},
    {22, 22, InputStatusRead, nullptr, false},
    {232, 232, InputStatusRead, nullptr, false},
    {188, 189, InputVPIDRead, nullptr, false},
    {238, 239, InputVPIDRead, nullptr, false},
    {kVRegApplicationPID, kVRegForceApplicationCode, OwnershipRead, OwnershipWrite, false},
    {kVRegAcquireReferenceCount, kVRegReleaseReferenceCount, OwnershipRead, OwnershipWrite, false},
    // HDMI output: status while a sink is attached, every-frame copy of the HDR values
    {kHdmiVRegOutStatus, kHdmiVRegOutStatus, HDMIStatusRead, HDMIStatusWrite, false},
    {kHdmiRegHDRFirst, kHdmiRegHDRControl, HDRMetadataRead, HDRMetadataWrite, true},
    {kHdmiVRegHDRFirst, kHdmiVRegHDRLast, HDRMetadataRead, HDRMetadataWrite, true},
    {kHdmiVRegEveryFrameTasks, kHdmiVRegEveryFrameTasks, HDRMetadataRead, HDRMetadataWrite, true},
    {kRegFlashControlStatus, kRegFlashDataOut, FlashRegisterRead, FlashRegisterWrite, false},
    // AXI Quad SPI core and its SPI flash (models 0x10710850-0x10710852)
    {kRegSpiControl, kRegSpiSlaveSelect, AxiQuadSpiRead, AxiQuadSpiWrite, false},
    {kRegI2C1Address, kRegI2C1Address, nullptr, EdidAddressWrite, false},
    // LUT units: load strobes, the read-only 12-bit LUT mode bit and the register windows
    {kRegLUT3DLocation, kRegLUT3DLocation, nullptr, LutLocationWrite, false},
    {kRegLUT1DLocation1, kRegLUT1DLocation1 + 7, nullptr, LutLocationWrite, false},
    {kRegLUTV2Control, kRegLUTV2Control, nullptr, ReadOnlyBitsWrite, false},
    {kRegLUTWindowFirst, kRegLUTWindowLast, LutWindowRead, LutWindowWrite, false},
    {kRegLUT12BitWindowFirst, kRegLUT12BitWindowLast, LutWindowRead, LutWindowWrite, false},
    {9, 9, nullptr, ReadOnlyBitsWrite, false},
    {17, 17, nullptr, ReadOnlyBitsWrite, false},
    {48, 48, MirrorBitsRead, ReadOnlyBitsWrite, false},
    {63, 63, nullptr, ReadOnlyBitsWrite, false},
    {67, 67, nullptr, ReadOnlyBitsWrite, false},
    {88, 89, nullptr, ReadOnlyBitsWrite, false},
    {119, 119, nullptr, ReadOnlyBitsWrite, false},
    {195, 195, nullptr, ReadOnlyBitsWrite, false},
    {5952, 5955, MirrorBitsRead, ReadOnlyBitsWrite, false},
    {5959, 5959, nullptr, ReadOnlyBitsWrite, false},
    {10371, 10371, nullptr, ReadOnlyBitsWrite, false},
    {kVRegMailBoxAcquire, kVRegMailBoxAbort, MailBoxRead, ReadOnlyBitsWrite, false},
    // Output 2's own clock in multi-format mode.
    {267, 267, nullptr, MultiFormatWrite, true},
    {377, 377, nullptr, Channel2FormatWrite, true},
    // HDMI input status registers: set by the receivers (SetHDMIInputStatus), not the driver
    {126, 126, nullptr, HDMIStatusWrite, false},
    {7445, 7445, nullptr, HDMIStatusWrite, false},
    {9493, 9493, nullptr, HDMIStatusWrite, false},
    {11283, 11283, nullptr, HDMIStatusWrite, false},
    {12307, 12307, nullptr, HDMIStatusWrite, false},
    // Anc extractors (field ticks carried out before any access) and inserters (bit 29)
    {kAncExtractorFirst, kAncExtractorLast, AncExtractorRead, AncExtractorWrite, true},
    {kAncInserterFirst, kAncInserterLast, nullptr, AncInserterWrite, false},
};

std::mutex& AddedHooksLock() {
    static std::mutex lock;
    return lock;
}

std::deque<RegisterHook>& AddedHooks() {
    static std::deque<RegisterHook> hooks;
    return hooks;
}

}  // namespace

void AddRegisterHook(const RegisterHook& hook) {
    std::lock_guard<std::mutex> guard(AddedHooksLock());
    AddedHooks().push_back(hook);
}

const RegisterHook* FindRegisterHook(uint32_t reg) {
    {
        std::lock_guard<std::mutex> guard(AddedHooksLock());
        const std::deque<RegisterHook>& added = AddedHooks();
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            if (reg >= it->first && reg <= it->last)
                return &*it;
    }
    for (const RegisterHook& hook : kBuiltinHooks)
        if (reg >= hook.first && reg <= hook.last)
            return &hook;
    return nullptr;
}

}  // namespace kvx3sim
