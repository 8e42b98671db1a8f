/*
 * Merges bursts of input states: take() overwrites the stored state and posts one queued call,
 * which hands over whatever is newest when it runs.
 */
#include "sdiinputlatch.h"

#include <utility>

namespace videosetup {

void SdiInputLatch::take(QObject* owner, const OpenAPI::OAISDI& state,
                         std::function<void(const OpenAPI::OAISDI&)> apply)
{
    newest = state;
    if (queued)
        return;
    queued = true;
    QMetaObject::invokeMethod(
        owner,
        [this, apply = std::move(apply)] {
            // Cleared before apply, so a state taken during apply queues another delivery.
            queued = false;
            apply(newest);
        },
        Qt::QueuedConnection);
}

} // namespace videosetup
