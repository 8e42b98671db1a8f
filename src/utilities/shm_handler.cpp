/*
 * Shares one block of LUT data between processes through a named shared-memory segment. The
 * constructor creates the segment or joins an existing one, and store and retrieve both run
 * through copy, which moves the whole container under the segment's lock. An unattached handler
 * remains usable: copies return false and the size reads 0.
 */
#include "shm_handler.h"

#include <QDebug>
#include <QSharedMemory>

#include <cstring>

const char* const TNDynLutShmHandler::defaultKey = "tn_dynlut";

TNDynLutShmHandler::TNDynLutShmHandler(const QString& key)
    : QObject(nullptr), sharedMemory(new QSharedMemory(key))
{
    // Creating comes first, so the processes may start in either order. An attached segment keeps
    // the size its creator gave it, which is why copy checks the size again.
    if (sharedMemory->create(kSegmentSize, QSharedMemory::ReadWrite)) {
        qDebug() << "TNDynLutShmHandler shared memory created";
        return;
    }
    if (sharedMemory->error() == QSharedMemory::AlreadyExists) {
        qDebug() << "TNDynLutShmHandler shared memory already exists...";
        if (sharedMemory->attach(QSharedMemory::ReadWrite)) {
            qDebug() << "TNDynLutShmHandler attached to already existing shared memory";
            return;
        }
        qDebug() << "TNDynLutShmHandler could not attach to existing shared memory, got error:"
                 << sharedMemory->error();
    } else {
        qDebug() << "TNDynLutShmHandler failed to attach to shared memory, got error:"
                 << sharedMemory->error();
    }
    // No retry: the handler stays unattached for its lifetime.
    cleanup();
}

TNDynLutShmHandler::~TNDynLutShmHandler()
{
    cleanup();
    // Null after a cleanup that detached, which delete accepts; otherwise this frees the object
    // that never attached.
    delete sharedMemory;
}

void TNDynLutShmHandler::cleanup()
{
    if (sharedMemory && sharedMemory->isAttached()) {
        sharedMemory->detach();
        delete sharedMemory;
        // Later calls test this pointer, so cleanup may run more than once.
        sharedMemory = nullptr;
    }
}

int TNDynLutShmHandler::size()
{
    if (!sharedMemory || !sharedMemory->isAttached())
        return 0;
    const bool locked = sharedMemory->lock();
    const int bytes = sharedMemory->size();
    // Unlocks only a lock that was taken; the size is reported either way.
    if (locked)
        sharedMemory->unlock();
    return bytes;
}

bool TNDynLutShmHandler::store(const TavoAllLutsContainer* luts)
{
    // The cast only lets both directions share copy, which reads from luts when storing.
    return copy(Direction::Store, const_cast<TavoAllLutsContainer*>(luts));
}

bool TNDynLutShmHandler::retrieve(TavoAllLutsContainer* luts)
{
    return copy(Direction::Retrieve, luts);
}

bool TNDynLutShmHandler::copy(Direction direction, TavoAllLutsContainer* luts)
{
    if (!sharedMemory || !sharedMemory->isAttached() || !luts)
        return false;
    // Without the lock another process may be half-way through its copy.
    if (!sharedMemory->lock()) {
        qDebug() << "TNDynLutShmHandler could not lock shared memory, got error:"
                 << sharedMemory->error();
        return false;
    }
    const char* what = direction == Direction::Store ? "store()" : "retrieve()";
    bool result = false;
    const int bytes = sharedMemory->size();
    if (bytes < kPayloadSize) {
        qDebug().noquote() << QStringLiteral("TNDynLutShmHandler::%1 shared memory is not big enough, it is:")
                                  .arg(QLatin1String(what))
                           << bytes << "bytes but need:" << kPayloadSize << "bytes";
    } else if (direction == Direction::Store) {
        // A raw byte copy: both processes must be built with the same container layout.
        std::memcpy(sharedMemory->data(), luts, kPayloadSize);
        result = true;
    } else {
        qDebug() << "TNDynLutShmHandler::retrieve() has enough data in shared memory";
        std::memcpy(luts, sharedMemory->constData(), kPayloadSize);
        result = true;
    }
    // Every path after the lock was taken ends here, including the one for a segment that is too
    // small, so the lock is not left held.
    sharedMemory->unlock();
    return result;
}
