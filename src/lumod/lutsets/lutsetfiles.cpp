/*
 * Finds one LUT set on disk and turns it into a table, a colour description and an outcome.
 * readLutSet drives it: the entry number becomes a folder, the folder yields its table path, the
 * table is read at its exact size, and only then is the JSON description looked at. No state is
 * kept between calls, so the caller must act on the returned outcome, and applyIoSetup is a
 * separate step for it.
 */
#include "lutsetfiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace lutsets {

namespace {

// The width is a minimum: 7 at 4 digits gives "0007", while 12345 stays whole.
QString padded(int entry, int digits)
{
    return QStringLiteral("%1").arg(entry, digits, 10, QLatin1Char('0'));
}

template <class E>
E enumFrom(const QJsonObject& object, const char* key)
{
    E value;
    value.fromJson(object.value(QLatin1String(key)).toString());
    return value;
}

} // namespace

LutSetRange lutSetRange(LutSetKind kind)
{
    return kind == LutSetKind::Bbc ? LutSetRange{3000, 3999} : LutSetRange{2000, 2999};
}

bool inLutSetRange(LutSetKind kind, int entry)
{
    const LutSetRange range = lutSetRange(kind);
    return entry >= range.first && entry <= range.last;
}

QString lutSetFolder(const QString& extraDir, int entry)
{
    return extraDir + QStringLiteral("/extra/%1/").arg(padded(entry, 4));
}

// The name is appended directly, so folder must end in a slash, as lutSetFolder returns it. Two
// matches are treated like none rather than one being picked.
QString lutSetTablePath(const QString& folder)
{
    const QStringList tables =
        QDir(folder).entryList({QStringLiteral("*.bin16b3d")}, QDir::Files, QDir::NoSort);
    return tables.size() == 1 ? folder + tables.first() : QString();
}

IoSetup parseIoSetup(const QByteArray& bytes, QString* error)
{
    const int nul = bytes.indexOf('\0');
    QJsonParseError parseError;
    // QJsonDocument rejects bytes after the closing brace, so a tail behind a NUL has to be cut
    // off first.
    const QJsonDocument document = QJsonDocument::fromJson(nul < 0 ? bytes : bytes.left(nul), &parseError);
    if (error) {
        if (parseError.error != QJsonParseError::NoError)
            *error = parseError.errorString();
        else if (!document.isObject())
            *error = QStringLiteral("not a JSON object");
        else
            error->clear();
    }
    const QJsonObject object = document.object();
    IoSetup io;
    io.inColorimetry = enumFrom<OpenAPI::OAIColorimetry>(object, "input colorimetry");
    io.inRgbRange = enumFrom<OpenAPI::OAIRgbRange>(object, "input rgbRange");
    io.inTransfer = enumFrom<OpenAPI::OAITransfer>(object, "input transfer");
    io.outColorimetry = enumFrom<OpenAPI::OAIColorimetry>(object, "output colorimetry");
    io.outRgbRange = enumFrom<OpenAPI::OAIRgbRange>(object, "output rgbRange");
    io.outTransfer = enumFrom<OpenAPI::OAITransfer>(object, "output transfer");
    return io;
}

void applyIoSetup(const IoSetup& io, OpenAPI::OAISDI& pipelineInput, OpenAPI::OAISDI& pipelineOutput)
{
    pipelineInput.setColorimetry(io.inColorimetry);
    pipelineInput.setRgbRange(io.inRgbRange);
    pipelineInput.setTransfer(io.inTransfer);
    pipelineOutput.setColorimetry(io.outColorimetry);
    pipelineOutput.setRgbRange(io.outRgbRange);
    pipelineOutput.setTransfer(io.outTransfer);
}

LutSet readLutSet(const QString& extraDir, int entry, Tavo3DLUTContainer& table)
{
    LutSet set;
    set.folder = lutSetFolder(extraDir, entry);
    if (!QDir(set.folder).exists())
        return set;
    set.tablePath = lutSetTablePath(set.folder);
    switch (readExactTable(set.tablePath, &table, kLutSetTableBytes)) {
    case TableRead::NotOpened:
        set.outcome = LutSet::CannotOpen;
        return set;
    case TableRead::WrongSize:
        set.outcome = LutSet::WrongSize;
        return set;
    case TableRead::Read:
        break;
    }
    // From here the outcome stays Loaded: a description that is missing or does not parse shows
    // only in hasIoSetup and ioSetupError, because the table is already in place.
    set.outcome = LutSet::Loaded;
    set.ioSetupPath = set.folder + QStringLiteral("iosetup.json");
    QFile ioFile(set.ioSetupPath);
    if (ioFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        set.hasIoSetup = true;
        set.ioSetup = parseIoSetup(ioFile.readAll(), &set.ioSetupError);
    }
    return set;
}

} // namespace lutsets
