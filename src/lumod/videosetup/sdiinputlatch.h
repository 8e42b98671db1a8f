// The SDI input states a personality receives while a set-up holds the main thread wait in its
// event queue; taken one by one, each stale state would set the whole path up again. The latch
// keeps the newest and acts once, after every state that was already waiting.
#pragma once

#include "OAISDI.h"

#include <QObject>

#include <functional>

namespace videosetup {

class SdiInputLatch
{
public:
    // Keeps `state` as the newest; the first call since the last delivery queues one delivery
    // of the newest state to `apply` on `owner`'s thread. Nothing is delivered once `owner` is
    // gone.
    void take(QObject* owner, const OpenAPI::OAISDI& state,
              std::function<void(const OpenAPI::OAISDI&)> apply);

private:
    OpenAPI::OAISDI newest;
    bool queued = false;
};

} // namespace videosetup
