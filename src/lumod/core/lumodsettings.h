// lumod's settings: the settings map built from the command line, which every worker and
// personality is constructed from, and the settings it reads from the environment.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <string>

// Environment settings shared with the other daemons that talk to portad.
struct LumodRestSettings {
    std::string keyFile;      // ORVU_DAEMON_KEY_FILE
    long connectTimeoutMs;    // ORVU_REST_CONNECT_TIMEOUT_MS, 1000
    long timeoutMs;           // ORVU_REST_TIMEOUT_MS, 2000
    static LumodRestSettings fromEnvironment();
};

// Where the websocket server listens: LUMOD_WEBSOCKET_PORT (5000) and
// LUMOD_WEBSOCKET_ADDRESS (empty: all addresses).
struct LumodWebSocketSettings {
    quint16 port;
    QString address;
    static LumodWebSocketSettings fromEnvironment();
};

// What looking at card `index` gave: a card holding a design of the product's (its display name
// set); a card that answers but holds no design of the product's: one the device library opens
// (another product's design, the diagnostics design; its display name set), or one it does not
// (a fallback or factory image, or no design at all), where the library's device scan ends, so
// that no card after it can be opened; no card at that index; or a card that is there but does
// not answer (yet).
enum class CardProbeResult { Opened, Foreign, Unlisted, Absent, Unusable };
using LumodCardProbe = std::function<CardProbeResult(int index, std::string& displayName)>;

// findTavo's answer when the search met a card that is there but does not open.
constexpr int kCardUnusable = -2;
// The card search: the first of indexes 0..3 whose display name begins with one of the
// product's model prefixes; else the first card that answers but holds no design of the
// product's, which the loader then gives the product's design; -1 when there is neither (the
// search ends at the first index with no card); kCardUnusable when an index's card does not
// answer before a card was found. The search ends too at a card the device library does not
// open, as the library's scan does: a card after it could not be opened.
int findTavo(const LumodCardProbe& probe);
// The probe over the device library's card object.
LumodCardProbe cardProbe();

// The result of reading the command line.
struct LumodCommandLine {
    enum Outcome { Run, Exit };
    Outcome outcome = Run;
    int exitStatus = 0;
    QVariantMap settings;
    bool writeLog = false;
};

// Parses the arguments of the running application (help and errors are written by the
// parser) and builds the settings map; a "-d" that is no card index is refused. A card that is
// there but does not open is waited for, tried again with a growing pause, until a quit signal
// (Exit with status 0).
LumodCommandLine parseLumodCommandLine(const QStringList& arguments, const LumodCardProbe& probe);
