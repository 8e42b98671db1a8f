// Linux input event records as the front-panel key device delivers them: 24 bytes each, time
// (16 bytes), type (16 bits), code (16 bits), value (signed 32 bits), in host byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct InputEvent {
    uint16_t type = 0;
    uint16_t code = 0;
    int32_t value = 0;
};

class InputEventReader {
public:
    static constexpr size_t kRecordSize = 24;

    // Decodes every complete record in data, after what was left over from the last call; a
    // trailing partial record waits for the rest.
    std::vector<InputEvent> feed(const char *data, size_t size);

    // Reads everything pending on a non-blocking descriptor and decodes it.
    std::vector<InputEvent> readPending(int fd);

private:
    std::string _partial;
};
