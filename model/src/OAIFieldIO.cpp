/*
 * Translates between enumeration text and positions in a caller-supplied name table; both
 * directions need the same table and order to round-trip.
 */
#include "OAIFieldIO.h"

namespace OpenAPI {
namespace detail {

int enumMatch(const char *const *names, int count, const QString &text)
{
    for (int i = 0; i < count; ++i) {
        if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

QString enumText(const char *const *names, int count, int value)
{
    // With count 3, the values 1 to 3 read names[0] to names[2].
    if (value < 1 || value > count)
        return QString();
    return QString::fromLatin1(names[value - 1]);
}

} // namespace detail
} // namespace OpenAPI
