/*
 * Builds the daemon's settings from environment variables. Most fields start from the default
 * their type gives them and pass it as the fallback, so an absent or unusable variable leaves that
 * default in place. Numbers are then bounded, which also keeps those stored as int within range.
 * main calls this once, before it builds the store and the server, and adds the library factories
 * to the result.
 */
#include "portadsettings.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

// A variable set to an empty text counts as unset, so it cannot blank out a default.
QString text(const char* name, const QString& fallback)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : QString::fromUtf8(value);
}

// Takes only a whole positive number: "5000" gives 5000, while "5s", "0", "-1" or a value too
// large for 64 bits gives the fallback.
qint64 number(const char* name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qgetenv(name).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

PortadSettings PortadSettings::fromEnvironment()
{
    PortadSettings s;
    s.daemonKeyFile = text("ORVU_DAEMON_KEY_FILE", QStringLiteral("/mnt/config/daemonKey"));
    s.mountConfigDir = text("PORTAD_MOUNT_CONFIG_DIR", QString());
    s.web.initialPassword = text("PORTAD_INITIAL_PASSWORD", s.web.initialPassword);
    s.web.sharedFilesDir = text("PORTAD_SHARED_FILES_DIR", s.web.sharedFilesDir);
    s.web.resolvConfPath = text("PORTAD_RESOLV_CONF", s.web.resolvConfPath);
    QHttpEngine::ServerLimits& limits = s.web.limits;
    limits.maxBodyBytes = number("PORTAD_MAX_BODY_BYTES", limits.maxBodyBytes);
    limits.maxHeaderBytes = number("PORTAD_MAX_HEADER_BYTES", limits.maxHeaderBytes);
    limits.maxPathBytes = number("PORTAD_MAX_PATH_BYTES", limits.maxPathBytes);
    limits.maxJsonBodyBytes = number("PORTAD_MAX_JSON_BODY_BYTES", limits.maxJsonBodyBytes);
    // number() returns the fallback unchecked, so the lower bound of 1 guards against a default of
    // 0 or less.
    limits.minBodyBytesPerSecond =
        qMax<qint64>(1, number("PORTAD_MIN_BODY_BYTES_PER_SECOND", limits.minBodyBytesPerSecond));
    limits.minAnswerBytesPerSecond =
        qMax<qint64>(1, number("PORTAD_MIN_ANSWER_BYTES_PER_SECOND", limits.minAnswerBytesPerSecond));
    // Bounds the result to 1 ms up to 24 hours, so "100000000" becomes 86400000. A default is
    // bounded in the same way.
    auto milliseconds = [](const char* name, int fallback) {
        return static_cast<int>(qBound<qint64>(1, number(name, fallback), 24 * 3600 * 1000));
    };
    limits.idleTimeoutMs = milliseconds("PORTAD_IDLE_TIMEOUT_MS", limits.idleTimeoutMs);
    limits.headTimeoutMs = milliseconds("PORTAD_HEAD_TIMEOUT_MS", limits.headTimeoutMs);
    limits.bodyTimeoutMs = milliseconds("PORTAD_BODY_TIMEOUT_MS", limits.bodyTimeoutMs);
    limits.bodyRateWindowMs = milliseconds("PORTAD_BODY_RATE_WINDOW_MS", limits.bodyRateWindowMs);
    limits.maxTextChars = static_cast<int>(
        qBound<qint64>(1, number("PORTAD_MAX_TEXT_CHARS", limits.maxTextChars), 1 << 30));
    limits.maxConnections = static_cast<int>(
        qBound<qint64>(1, number("PORTAD_MAX_CONNECTIONS", limits.maxConnections), 65536));
    // Here the lower bound is 0, so a default of 0 is kept; the variable itself cannot set 0,
    // since number() refuses it.
    limits.maxConnectionsPerAddress = static_cast<int>(qBound<qint64>(
        0, number("PORTAD_MAX_CONNECTIONS_PER_ADDRESS", limits.maxConnectionsPerAddress), 65536));
    QHttpEngine::LoginThrottle& login = s.web.loginThrottle;
    login.failureDecayMs = milliseconds("PORTAD_LOGIN_FAILURE_DECAY_MS", login.failureDecayMs);
    login.maxWaitMs = milliseconds("PORTAD_LOGIN_MAX_WAIT_MS", login.maxWaitMs);
    return s;
}
