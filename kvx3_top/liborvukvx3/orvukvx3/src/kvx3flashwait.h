// Bounds of the flash busy waits, shared by the flash registers' path and the AXI SPI flash's:
// each kind of wait gives up after as many register reads as the slowest known chip could need,
// and says so in the same words.
#pragma once

#include <cstdint>
#include <string>

// What a busy wait waits for; each has its own bound.
enum class FlashWait : uint32_t
{
    Command,
    Page,
    Sector,
    Chip,
};

struct FlashWaitBound
{
    FlashWait what;
    uint32_t maxReads;  // register reads of the status before the wait gives up
    const char* name;
};

const FlashWaitBound& FlashWaitBoundOf(FlashWait what);
// How many status polls a path whose every poll takes `readsPerPoll` register accesses may
// make within the wait's bound (at least one).
uint32_t FlashWaitPolls(FlashWait what, uint32_t readsPerPoll);
// "Flash still busy after N status reads waiting for <what>".
std::string FlashStillBusyText(FlashWait what, uint32_t reads);
// "Flash status read failed waiting for <what>".
std::string FlashStatusFailedText(FlashWait what);
