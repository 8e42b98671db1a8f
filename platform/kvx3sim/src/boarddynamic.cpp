// The board handle's side of the dynamic design, partial images and HEVC switch.
#include "dynamicdesign.h"
#include "kvx3sim/kvx3sim.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kVRegBaseFirmwareDeviceID = 10640;

}  // namespace

// Loads the stored design, changes two fields and saves it under one lock, so the image list and
// the HEVC switch keep their values.
bool Board::SetDynamicDesign(uint32_t designWord, uint32_t baseDeviceID) {
    BoardLock lock(*files_);
    HookContext ctx{*files_, 0};
    DynamicDesign design = LoadDynamicDesign(*files_);
    design.designWord = designWord;
    design.clearLoaded = 0;
    // The register is written once the design has been saved; a failed save skips it, while a
    // failed register store leaves the saved design in place.
    return SaveDynamicDesign(*files_, design) == 0 &&
           StoreRegister(ctx, kVRegBaseFirmwareDeviceID, baseDeviceID, 0xFFFFFFFF, 0) == 0;
}

bool Board::AddPartialImage(const void* bytes, uint64_t size, uint32_t deviceID) {
    BoardLock lock(*files_);
    DynamicDesign design = LoadDynamicDesign(*files_);
    // A full list is refused before anything is saved.
    if (design.numImages >= kMaxPartialImages)
        return false;
    // Keeps a checksum and the device ID, not the bytes; with numImages 2 the entry goes to
    // images[2] and the count becomes 3.
    design.images[design.numImages++] = {ImageChecksum(static_cast<const uint8_t*>(bytes), size), deviceID};
    return SaveDynamicDesign(*files_, design) == 0;
}

bool Board::SetHevcAccepts(bool accepts) {
    BoardLock lock(*files_);
    DynamicDesign design = LoadDynamicDesign(*files_);
    design.hevcAccepts = accepts ? 1 : 0;
    return SaveDynamicDesign(*files_, design) == 0;
}

}  // namespace kvx3sim
