// An owned, growable block of bytes; growing adds zero bytes, shrinking keeps the capacity.
#pragma once

#include <vector>

namespace orvu {

class Buffer
{
public:
    Buffer() = default;
    explicit Buffer(unsigned long size);
    Buffer(const Buffer& other);
    Buffer& operator=(const Buffer& other);
    virtual ~Buffer() = default;

    unsigned long size() const { return static_cast<unsigned long>(mBytes.size()); }
    // Null when the size is 0.
    unsigned char* data() { return mBytes.empty() ? nullptr : mBytes.data(); }
    const unsigned char* data() const { return mBytes.empty() ? nullptr : mBytes.data(); }
    unsigned char* buffer() { return data(); }
    const unsigned char* buffer() const { return data(); }

    void setSize(unsigned long size);
    // Resizes to len, then copies len bytes from src (which may lie in this buffer); a null
    // src leaves the bytes as they are.
    void setData(const unsigned char* src, unsigned long len);

private:
    std::vector<unsigned char> mBytes;
};

}  // namespace orvu
