// Peers and fixtures of the colour-engine tests.
#ifndef LUMOD_ENGINES_TEST_SUPPORT_H
#define LUMOD_ENGINES_TEST_SUPPORT_H

#include "test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <vector>

namespace enginetest {

// Runs a command of engine_peers.py; an empty object when it failed.
QJsonObject peer(const QString& command, const QJsonObject& args);

// Writes a LUT set with make_lutset.py into folder; true on success.
bool makeLutSet(const QString& folder, int edge, const QString& mode, const QStringList& extra = {});

// "name code" lines of a constant set's manifest.
int manifestCode(const QString& folder, const QString& name);

QJsonArray toArray(const std::vector<double>& values);
std::vector<double> toDoubles(const QJsonValue& array);

} // namespace enginetest

#endif
