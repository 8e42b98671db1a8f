#include "descriptorbudget.h"

#include <sys/resource.h>

namespace QHttpEngine {

namespace {

// Taken as the limit when there is none.
constexpr qint64 kUnlimited = 1 << 20;
// The daemon's own part: a quarter of the limit, within these bounds. It uses about a dozen
// descriptors idle.
constexpr qint64 kOwnLeast = 32;
constexpr qint64 kOwnMost = 128;
constexpr qint64 kPerConnection = 3;

} // namespace

DescriptorBudget fitDescriptors(qint64 openFiles, const DescriptorBudget& wanted)
{
    const qint64 own = qBound(kOwnLeast, openFiles / 4, kOwnMost);
    const qint64 left = qMax<qint64>(0, openFiles - own);
    const qint64 asked = qint64(wanted.connections) + wanted.daemonReserve;
    const qint64 admitted = qMin(asked, qMax<qint64>(2, left / (2 * kPerConnection)));

    DescriptorBudget fitted = wanted;
    if (admitted < asked) {
        fitted.daemonReserve = static_cast<int>(qMin<qint64>(wanted.daemonReserve, qMax<qint64>(1, admitted / 2)));
        fitted.connections = static_cast<int>(qMax<qint64>(1, admitted - fitted.daemonReserve));
    }
    const qint64 lobby = (left - kPerConnection * admitted) / 2;
    fitted.waiting = static_cast<int>(qMin<qint64>(wanted.waiting, qMax<qint64>(1, lobby)));
    return fitted;
}

qint64 openFilesLimit()
{
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur == RLIM_INFINITY)
        return kUnlimited;
    return static_cast<qint64>(qMin<rlim_t>(descriptors.rlim_cur, kUnlimited));
}

void raiseOpenFilesLimit()
{
    rlimit descriptors{};
    // Linux has no unlimited hard limit for open files (it is at most fs.nr_open).
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_max == RLIM_INFINITY ||
        descriptors.rlim_cur >= descriptors.rlim_max)
        return;
    descriptors.rlim_cur = descriptors.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
}

} // namespace QHttpEngine
