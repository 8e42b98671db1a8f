// Fixture of the audio tests: the card register fixture, and a card of a model outside the
// capability table (no stacked audio, no frame buffers, HDMI version 0).
#pragma once

#include "cardregister_fixture.h"
#include "kvx3card.h"

namespace audiotest {

struct UnlistedModelCard : CKVX3Card
{
    UnlistedModelCard() : CKVX3Card(0) {}
    KVX3DeviceID GetDeviceID() override { return KVX3DeviceID(0x12345678); }
};

}  // namespace audiotest
