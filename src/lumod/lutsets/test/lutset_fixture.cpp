/*
 * Writes test files by running one Python script with a subcommand per file kind. Each file writer
 * only builds the argument list; script() runs it and turns the exit code into the result. Success
 * therefore means exit code 0, not that the file was checked.
 */
#include "lutset_fixture.h"

#include "test_support.h"

#include <QDir>

namespace lutsettest {

namespace {

bool script(const QStringList& arguments)
{
    const testsupport::ProcessResult result =
        testsupport::runPython(QStringLiteral("make_lutset_fixture.py"), arguments);
    if (result.exitCode != 0)
        qWarning("make_lutset_fixture.py failed: %s", result.err.constData());
    return result.exitCode == 0;
}

} // namespace

bool writeTable(const QString& path, const QString& pattern, int bytes)
{
    QStringList arguments{QStringLiteral("table"), path, pattern};
    if (bytes >= 0)
        arguments << QStringLiteral("--bytes") << QString::number(bytes);
    return script(arguments);
}

bool writeIoSetup(const QString& path, const QStringList& arguments)
{
    return script(QStringList{QStringLiteral("iosetup"), path} + arguments);
}

bool writeDecoder(const QString& path)
{
    return script({QStringLiteral("decoder"), path});
}

bool makeFolder(const QString& path)
{
    // mkpath also succeeds when the folder already exists.
    return QDir().mkpath(path);
}

} // namespace lutsettest
