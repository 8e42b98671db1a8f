// Fuzzes the matrix readers: the first input byte picks the format by the file
// name, the rest is the file.
#include "fuzz_file.h"
#include "mtx_handler.h"
#include "orvu_fuzz_seeds.h"

#include <cmath>
#include <iterator>

namespace {

constexpr const char* kNames[] = {"in.orvumtx", "in.spimtx", "in.none"};

const QByteArray kSwapGreenBlue = "PRE_OFFSET\n0 0 0\nPOST_OFFSET\n0.01 0.01 0.01\n3X3_SIZE 3\n1 0 0\n0 0 1\n0 1 0\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using fuzzfile::seed;
    orvufuzz::writeSeedsAndExitIfAsked({
        seed("swap.orvumtx", 0, "# swap\n" + kSwapGreenBlue),
        seed("extra.orvumtx", 0, "3X3_SIZE 3\n1 2 3 4\n4 5 6\n7 8 9\n"),
        seed("crlf.orvumtx", 0, QByteArray(kSwapGreenBlue).replace("\n", "\r\n")),
        seed("scale.spimtx", 1, "1 0 0 0\n0 1 0 0\n0 0 1 6553.5\n"),
        seed("oneline.spimtx", 1, "0.5 0.25 0.25 100 0 1 0 0 0 0 1 -100\n"),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString path = fuzzfile::write(QLatin1String(kNames[data[0] % std::size(kNames)]), data + 1, size - 1);
    CMtxHandler h;
    if (h.readMTXFile(path)) {
        // A matrix that was read holds only finite numbers.
        for (double v : h.coefficients)
            if (!std::isfinite(v))
                std::abort();
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(h.preOffset[i]) || !std::isfinite(h.postOffset[i]))
                std::abort();
    }
    return 0;
}
