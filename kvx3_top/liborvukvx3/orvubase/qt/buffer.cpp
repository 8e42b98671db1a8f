/*
 * Implements copying and refilling of the byte block; both copy operations go through setSize and
 * setData, so each Buffer owns its own bytes.
 */
#include "qt/buffer.h"

#include <cstring>

namespace orvu {

Buffer::Buffer(unsigned long size)
{
    setSize(size);
}

Buffer::Buffer(const Buffer& other)
{
    setSize(other.size());
    setData(other.buffer(), other.size());
}

Buffer& Buffer::operator=(const Buffer& other)
{
    if (this != &other) {
        setSize(other.size());
        setData(other.buffer(), other.size());
    }
    return *this;
}

void Buffer::setSize(unsigned long size)
{
    if (size != mBytes.size())
        mBytes.resize(size, 0);
}

void Buffer::setData(const unsigned char* src, unsigned long len)
{
    const unsigned char* begin = mBytes.data();
    const bool inside = src && !mBytes.empty() && src >= begin && src < begin + mBytes.size();
    if (inside) {
        // Growing may move the block; take the source bytes out first.
        const unsigned long available = static_cast<unsigned long>(begin + mBytes.size() - src);
        // The copy stops at the end of the block. With 8 bytes held, src at offset 6 and len 4,
        // two bytes are copied and bytes 2 and 3 keep their old values.
        std::vector<unsigned char> copy(src, src + (len < available ? len : available));
        setSize(len);
        if (!copy.empty())
            std::memmove(mBytes.data(), copy.data(), copy.size());
        return;
    }
    setSize(len);
    if (len != 0 && src)
        std::memmove(mBytes.data(), src, len);
}

}  // namespace orvu
