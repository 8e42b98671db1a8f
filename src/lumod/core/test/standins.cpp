#include "standins.h"

#include <QMutexLocker>

namespace {

QMutex recorderLock;
std::vector<RecordedCall> recorded;

} // namespace

std::atomic<bool> StandInPreview::grabOnStop{false};
OpenAPI::OAIFrame StandInPreview::frame;
std::atomic<bool> StandInDevice::failInitialize{false};

void Recorder::add(const QObject* o, const char* slot, const QString& detail)
{
    QMutexLocker lock(&recorderLock);
    recorded.push_back({o->objectName(), slot, QThread::currentThread(), detail});
}

std::vector<RecordedCall> Recorder::calls()
{
    QMutexLocker lock(&recorderLock);
    // The copy is finished before the lock is released, so the caller can walk it while slots go
    // on recording.
    return recorded;
}

void Recorder::clear()
{
    QMutexLocker lock(&recorderLock);
    recorded.clear();
}

int Recorder::count(const QString& slot, const QString& object)
{
    QMutexLocker lock(&recorderLock);
    int n = 0;
    for (const RecordedCall& c : recorded)
        n += c.slot == slot && (object.isEmpty() || c.object == object);
    return n;
}
