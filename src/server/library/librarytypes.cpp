/*
 * Looks up rows of kLibraryTypes and makes or checks the names used in slot folders; the lookups
 * return pointers into the static table, so these stay valid and must not be deleted.
 */
#include "librarytypes.h"

namespace library {

const LibraryType* typeByCode(const QString& code)
{
    for (const LibraryType& type : kLibraryTypes) {
        if (code == QLatin1String(type.code))
            return &type;
    }
    return nullptr;
}

const LibraryType* typeByRestName(const QString& restName)
{
    for (const LibraryType& type : kLibraryTypes) {
        if (restName == QLatin1String(type.restName))
            return &type;
    }
    return nullptr;
}

QString slotName(int entry)
{
    return QStringLiteral("%1").arg(entry, 2, 10, QLatin1Char('0'));
}

QString lastPathComponent(const QString& name)
{
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // Without a separator both searches give -1.
    return cut < 0 ? name : name.mid(cut + 1);
}

bool isPlainEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        return false;
    for (const char* reserved : {"binary", "info", "username"}) {
        if (name == QLatin1String(reserved))
            return false;
    }
    // The limit counts bytes, not characters: 200 letters "é" make 400 bytes in UTF-8 and are
    // refused.
    return name.toUtf8().size() <= 255;
}

} // namespace library
