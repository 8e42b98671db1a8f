// The key shared by the appliance's daemons, sent in the header "X-API-KEY". It is read once
// from the key file that a setting names and is never logged or shown.
#pragma once

#include <QMap>
#include <QString>

namespace DaemonKey {

constexpr int kLength = 11;

// Reads the key file: its first line, which must be 11 printable characters other than the
// blank. On failure the key stays unset (no request then counts as a daemon's) and error
// says why, without the file's content.
bool load(const QString& path, QString& error);
void set(const QString& key); // for tests
bool isSet();

// True when value is the key: whole text, letter case and length included, compared in
// constant time.
bool matches(const QByteArray& value);
// True when the map holds the header "X-API-KEY" (name in any letter case) with the key.
bool inHeaders(const QMap<QString, QString>& headers);

} // namespace DaemonKey
