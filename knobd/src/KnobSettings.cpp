/*
 * Fills the settings from environment variables and derives from the platform root both the full
 * paths and the permission for system actions.
 */
#include "KnobSettings.h"

#include <cstdlib>

#include "RestEnvironment.h"

namespace {

bool isRealRoot(const std::string &root)
{
    // Also true for "//" and for an empty root, since neither holds a character other than a
    // slash.
    return root.find_first_not_of('/') == std::string::npos;
}

} // namespace

KnobSettings KnobSettings::fromEnvironment()
{
    KnobSettings s;
    s.platformRoot = envText("ORVU_PLATFORM_ROOT", "/");
    s.rest = RestEnvironment::fromEnvironment();
    std::string test = envText("ORVU_TEST_MODE", "0");
    // Only the exact text "0" means off; "false" turns test mode on.
    s.testMode = test != "0";
    s.organizationDomain = envText("ORVU_ORGANIZATION_DOMAIN", "orvu-video.com");
    return s;
}

QString KnobSettings::path(const char *platformPath) const
{
    if (isRealRoot(platformRoot))
        return QString::fromLatin1(platformPath);
    QString root = QString::fromStdString(platformRoot);
    // platformPath brings its own leading slash, so "/tmp/sim/" is cut to "/tmp/sim" first.
    while (root.endsWith('/'))
        root.chop(1);
    return root + QString::fromLatin1(platformPath);
}

bool KnobSettings::systemActionsAllowed() const
{
    return !(testMode && isRealRoot(platformRoot));
}

DaemonRestClient::Options KnobSettings::restOptions() const
{
    return rest.clientOptions();
}
