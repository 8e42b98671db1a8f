/*
 * Turns the raw bytes of an input device into events: readPending passes each chunk it reads to
 * feed, which decodes whole records and keeps a cut-off tail in _partial for the next chunk.
 */
#include "InputEvents.h"

#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t kTypeOffset = 16;
constexpr size_t kCodeOffset = 18;
constexpr size_t kValueOffset = 20;
// Reads per call at the most, so that a device that never runs dry cannot hold the tick.
constexpr int kMaxReads = 64;

InputEvent decode(const char *record)
{
    InputEvent e;
    memcpy(&e.type, record + kTypeOffset, sizeof e.type);
    memcpy(&e.code, record + kCodeOffset, sizeof e.code);
    memcpy(&e.value, record + kValueOffset, sizeof e.value);
    return e;
}

} // namespace

std::vector<InputEvent> InputEventReader::feed(const char *data, size_t size)
{
    _partial.append(data, size);
    std::vector<InputEvent> events;
    // Rounds down to whole records: of 60 buffered bytes, 48 are decoded as two records and 12
    // stay in _partial.
    size_t whole = _partial.size() / kRecordSize * kRecordSize;
    for (size_t at = 0; at < whole; at += kRecordSize)
        events.push_back(decode(_partial.data() + at));
    _partial.erase(0, whole);
    return events;
}

std::vector<InputEvent> InputEventReader::readPending(int fd)
{
    std::vector<InputEvent> events;
    char buffer[kRecordSize * 64];
    for (int i = 0; i < kMaxReads; ++i) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        // An empty queue (-1 on a non-blocking descriptor), end of file and an error all end the
        // loop alike; events decoded so far are still returned.
        if (n <= 0)
            break;
        std::vector<InputEvent> more = feed(buffer, static_cast<size_t>(n));
        events.insert(events.end(), more.begin(), more.end());
    }
    return events;
}
