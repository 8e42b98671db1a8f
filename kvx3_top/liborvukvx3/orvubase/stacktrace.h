// Stack trace of the calling thread: one line per return address with the symbol (demangled
// where allowed) and the distance from its start, "[truncated]" when maxFrames were filled.
#pragma once

#include <cstdio>

namespace orvu {

// Writes the trace to a stream.
void stacktrace(FILE* stream, unsigned maxFrames = 63);
// Appends the trace to the zero-terminated text in a buffer of size bytes; each line is
// cut at 255 characters.
void stacktrace(char* buffer, int size, unsigned maxFrames = 63);

// Writes to a descriptor with write(2). Without demangling nothing is allocated and symbol
// names stay in their mangled form: the form for signal handlers.
void stacktrace_to_fd(int fd, unsigned maxFrames, bool demangle);

// Loads the unwinder ahead of time; its first use would otherwise load a shared library,
// which is not safe inside a signal handler.
void prepare_stacktrace();

} // namespace orvu
