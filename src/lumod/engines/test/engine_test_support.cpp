/*
 * Connects the engine tests to their Python helpers and converts between JSON and plain vectors. A
 * peer request travels as one compact JSON argument and its reply is parsed from the script's
 * output, so both a failed run and unparsable output reach the test as an empty object. Sets
 * written by makeLutSet come with a manifest that manifestCode searches.
 */
#include "engine_test_support.h"

#include <QJsonDocument>

namespace enginetest {

QJsonObject peer(const QString& command, const QJsonObject& args)
{
    const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    const testsupport::ProcessResult r =
        testsupport::runPython(QStringLiteral("engine_peers.py"), {command, json});
    if (r.exitCode != 0)
        return {};
    return QJsonDocument::fromJson(r.out).object();
}

bool makeLutSet(const QString& folder, int edge, const QString& mode, const QStringList& extra)
{
    QStringList args{folder, QString::number(edge), mode};
    args += extra;
    return testsupport::runPython(QStringLiteral("make_lutset.py"), args).exitCode == 0;
}

// An absent name, an unreadable number and a stored zero all give 0, so callers should treat 0 as
// not found.
int manifestCode(const QString& folder, const QString& name)
{
    const QByteArray text = testsupport::readFile(folder + QStringLiteral("/manifest.txt"));
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && QString::fromUtf8(parts[0]) == name)
            return parts[1].toInt();
    }
    return 0;
}

QJsonArray toArray(const std::vector<double>& values)
{
    QJsonArray a;
    for (double v : values)
        a.append(v);
    return a;
}

std::vector<double> toDoubles(const QJsonValue& array)
{
    std::vector<double> out;
    for (const QJsonValue& v : array.toArray())
        out.push_back(v.toDouble());
    return out;
}

} // namespace enginetest
