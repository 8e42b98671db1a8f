// Bounds and messages of the flash busy waits.
#include "kvx3flashwait.h"

#include <algorithm>

namespace {

// Generous for the slowest chip of the tables, but never unbounded.
constexpr FlashWaitBound kWaitBounds[] = {
    {FlashWait::Command, 100000, "command"},
    {FlashWait::Page, 200000, "page program"},
    {FlashWait::Sector, 2000000, "sector erase"},
    {FlashWait::Chip, 100000000, "chip erase"},
};

}  // namespace

// Searches the table by kind; a value that is not listed gets the first entry, the command bound.
// The reference points into the static table and stays valid.
const FlashWaitBound& FlashWaitBoundOf(FlashWait what)
{
    for (const FlashWaitBound& b : kWaitBounds)
        if (b.what == what)
            return b;
    return kWaitBounds[0];
}

// Zero reads per poll counts as one, which avoids dividing by zero. A command wait at 3 reads per
// poll gets 100000 / 3 = 33333 polls.
uint32_t FlashWaitPolls(FlashWait what, uint32_t readsPerPoll)
{
    return std::max<uint32_t>(1, FlashWaitBoundOf(what).maxReads / std::max<uint32_t>(1, readsPerPoll));
}

std::string FlashStillBusyText(FlashWait what, uint32_t reads)
{
    return "Flash still busy after " + std::to_string(reads) + " status reads waiting for " +
           FlashWaitBoundOf(what).name;
}

std::string FlashStatusFailedText(FlashWait what)
{
    return std::string("Flash status read failed waiting for ") + FlashWaitBoundOf(what).name;
}
