// Shared-memory store of the dynamic-LUT container: lumod stores the tables it has
// loaded into the hardware, portad retrieves them to save them into presets.
#ifndef ORVU_UTILITIES_SHM_HANDLER_H
#define ORVU_UTILITIES_SHM_HANDLER_H

#include "lut_containers.h"

#include <QObject>
#include <QString>

class QSharedMemory;

class TNDynLutShmHandler : public QObject
{
public:
    // The key both daemons agree on.
    static const char* const defaultKey;

    // Creates the segment, or attaches to it when another process created it first.
    // The key is a setting so that tests never share the daemons' segment.
    explicit TNDynLutShmHandler(const QString& key = QString::fromLatin1(defaultKey));
    ~TNDynLutShmHandler() override;

    TNDynLutShmHandler(const TNDynLutShmHandler&) = delete;
    TNDynLutShmHandler& operator=(const TNDynLutShmHandler&) = delete;

    // Copies the container to offset 0 of the segment under the segment's lock.
    bool store(const TavoAllLutsContainer* luts);
    // Copies the segment's first container-sized block into luts; on false luts is untouched.
    bool retrieve(TavoAllLutsContainer* luts);
    // Segment size in bytes; 0 without an attached segment.
    int size();
    int maxSize() const { return kSegmentSize; }
    // Detaches and releases the segment object.
    void cleanup();

private:
    enum class Direction { Store, Retrieve };
    bool copy(Direction direction, TavoAllLutsContainer* luts);

    static constexpr int kSegmentSize = 512000;
    static constexpr int kPayloadSize = static_cast<int>(sizeof(TavoAllLutsContainer));

    QSharedMemory* sharedMemory = nullptr;
};

#endif
