/*
 * Gathers the program's version and build details into one static record, filled on the first
 * call; callers share it and must not free it.
 */
#include "buildinfo.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace orvu {
namespace tintora {

namespace {

// The compiler's build date ("Mmm dd yyyy") as "yyyy-MM-dd".
const char* isoBuildDate()
{
    static char text[24] = "0000-00-00";
    static const char* const kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* date = __DATE__;
    const char* found = std::strstr(kMonths, std::string(date, 3).c_str());
    // Each month takes three letters: for "Mar  5 2024", "Mar" is at offset 6, so 6 / 3 + 1 = 3.
    // The day's padding space counts as 0, giving "2024-03-05".
    const int month = found ? static_cast<int>(found - kMonths) / 3 + 1 : 0;
    const int day = (date[4] == ' ' ? 0 : date[4] - '0') * 10 + (date[5] - '0');
    std::snprintf(text, sizeof text, "%.4s-%02d-%02d", date + 7, month, day);
    return text;
}

} // namespace

const BuildInfo* getBuildInfo()
{
    static const BuildInfo info = {
        "tintora_proj", PORTAD_APP_VERSION, PORTAD_SOURCE_REVISION, isoBuildDate(), __TIME__,
        PORTAD_BUILD_MACHINE, PORTAD_BUILD_TYPE,
    };
    return &info;
}

} // namespace tintora
} // namespace orvu
