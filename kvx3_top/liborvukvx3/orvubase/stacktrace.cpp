/*
 * Captures the return addresses of the running thread and writes one text line for each to a
 * stream, a character buffer or a descriptor. The three trace functions differ only in the sink
 * they fill in and in whether names are demangled; one shared routine captures, resolves and
 * formats. Each line is assembled in a single reused text object and handed to the sink whole.
 */
#include "stacktrace.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include "fullwrite.h"
#include "signalsafetext.h"

namespace orvu {

namespace {

constexpr unsigned kMaxCapturedFrames = 256;
constexpr int kAddressWidth = 18;
constexpr size_t kBufferLineLength = 255;
constexpr size_t kDemangleBufferSize = 256;

// Where the trace goes: a stream, a text buffer or a descriptor.
struct TraceSink
{
    // Callers set one target; put() tries stream, buffer and descriptor in that order.
    FILE* stream = nullptr;
    char* buffer = nullptr;
    size_t bufferSize = 0;
    int fd = -1;

    void put(const SignalSafeText& line) const
    {
        if (stream) {
            std::fwrite(line.c_str(), 1, line.size(), stream);
        } else if (buffer) {
            // The end of the text is searched afresh for each line, so the trace lands after
            // whatever the buffer already holds. With bufferSize 100 and 90 bytes used, 9 more fit
            // before the terminator.
            const size_t used = strnlen(buffer, bufferSize);
            size_t length = line.size() < kBufferLineLength ? line.size() : kBufferLineLength;
            if (used + 1 >= bufferSize)
                return;
            if (length > bufferSize - 1 - used)
                length = bufferSize - 1 - used;
            std::memcpy(buffer + used, line.c_str(), length);
            buffer[used + length] = '\0';
        } else if (fd >= 0) {
            writeFully(fd, line.c_str(), line.size());
        }
    }
};

// What backtrace_symbols writes for an address without a symbol name:
// "file(+0xoffset) [0xaddress]", or "[0xaddress]" when the object is unknown.
void appendPlatformText(SignalSafeText& line, void* address, const Dl_info* info)
{
    if (info && info->dli_fname && info->dli_fname[0]) {
        // The distance from the load base does not depend on where the object was mapped: address
        // 0x7f0000001234 in an object at 0x7f0000000000 gives 0x1234.
        const uintptr_t offset =
            reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info->dli_fbase);
        line.append(info->dli_fname).append("(+");
        line.appendPointer(reinterpret_cast<void*>(offset)).append(") ");
    }
    line.appendChar('[').appendPointer(address).appendChar(']');
}

void internal_st(const TraceSink& sink, unsigned maxFrames, bool demangle)
{
    if (!sink.stream && !sink.buffer && sink.fd < 0)
        return;
    // Limited while still unsigned, so the array bound holds and the conversion to int below
    // cannot turn negative.
    if (maxFrames > kMaxCapturedFrames)
        maxFrames = kMaxCapturedFrames;
    void* addresses[kMaxCapturedFrames];
    const int count = backtrace(addresses, int(maxFrames));

    size_t demangledSize = kDemangleBufferSize;
    // If this allocation fails the pointer is null and names are printed in mangled form.
    char* demangled = demangle ? static_cast<char*>(std::malloc(demangledSize)) : nullptr;

    SignalSafeText line;
    line.append("stack trace").append(":\n");
    sink.put(line);
    // Address 0 is this routine itself.
    for (int i = 1; i < count; ++i) {
        line.clear();
        line.appendInt(i - 1, 3, true).appendChar(' ');
        line.appendPointer(addresses[i], kAddressWidth).appendChar(' ');
        Dl_info info;
        const bool found = dladdr(addresses[i], &info) != 0;
        if (found && info.dli_sname) {
            const char* name = info.dli_sname;
            // Mangled C++ function names start with an underscore. Without this test a plain C
            // name such as "f" would be decoded as a type.
            if (demangled && name[0] == '_') {
                int status = -1;
                char* result = abi::__cxa_demangle(name, demangled, &demangledSize, &status);
                // The demangler may have reallocated the buffer for a long name, so its result
                // replaces the old pointer. On failure it returns null and the old buffer stays in
                // use for the next frame.
                if (result)
                    demangled = result;
                if (status == 0)
                    name = demangled;
            }
            line.append(name).append(" + ");
            line.appendInt(static_cast<const char*>(addresses[i]) -
                           static_cast<const char*>(info.dli_saddr));
        } else {
            appendPlatformText(line, addresses[i], found ? &info : nullptr);
        }
        line.appendChar('\n');
        sink.put(line);
    }
    std::free(demangled);

    // The limit also counts the skipped first address, so maxFrames 63 gives at most 62 numbered
    // lines. A stack of exactly that depth is marked too, since a full array looks the same in
    // both cases.
    if (unsigned(count) == maxFrames) {
        line.clear();
        line.append("[truncated]").appendChar('\n');
        sink.put(line);
    }
    // Ends the text of a buffer that came in without a terminator, to which put() adds nothing.
    if (sink.buffer && sink.bufferSize > 0)
        sink.buffer[sink.bufferSize - 1] = '\0';
}

} // namespace

void stacktrace(FILE* stream, unsigned maxFrames)
{
    TraceSink sink;
    sink.stream = stream;
    internal_st(sink, maxFrames, true);
}

void stacktrace(char* buffer, int size, unsigned maxFrames)
{
    if (!buffer || size <= 0)
        return;
    TraceSink sink;
    sink.buffer = buffer;
    sink.bufferSize = size_t(size);
    internal_st(sink, maxFrames, true);
}

void stacktrace_to_fd(int fd, unsigned maxFrames, bool demangle)
{
    TraceSink sink;
    sink.fd = fd;
    internal_st(sink, maxFrames, demangle);
}

void prepare_stacktrace()
{
    void* address[2];
    backtrace(address, 2);
}

} // namespace orvu
