/*
 * Gates single-field register access behind a caller-supplied permission and a width test, and
 * separately builds the text that warns of audio memory overlap.
 */
#include "kvx3audiofields.h"

#include <iomanip>
#include <sstream>

bool KVX3CheckedWrite(CKVX3Card& card, bool allowed, const KVX3RegField& field, uint32_t value)
{
    // Shifting the mask down gives the field's largest value: mask 0x70 with shift 4 allows 7, so
    // 8 is refused.
    if (!allowed || value > (field.mask >> field.shift))
        return false;
    return KVX3WriteField(card, field, value);
}

bool KVX3CheckedRead(CKVX3Card& card, bool allowed, const KVX3RegField& field, uint32_t& value)
{
    return allowed && KVX3ReadField(card, field, value);
}

std::string KVX3AudioOverlapWarning(const void* card, const char* operation, KVX3AudioSystem system,
                                    uint32_t firstBlock, uint32_t blockCount, const std::string& tags)
{
    std::ostringstream oss;
    oss << " " << std::hex << std::uppercase << std::setw(16) << std::setfill('0')
        << reinterpret_cast<uintptr_t>(card) << std::dec << "::" << operation << ": Aud"
        << (uint32_t(system) + 1) << " memory overlap/interference: ";
    // The '0' fill set above persists, so blocks print zero-padded: first 8 with count 4 gives
    // "008-011".
    if (blockCount <= 1)
        oss << "8MB Frm  " << std::setw(3) << firstBlock;
    else
        oss << "8MB Frms " << std::setw(3) << firstBlock << "-" << std::setw(3)
            << (firstBlock + blockCount - 1);
    oss << ": " << tags;
    return oss.str();
}
