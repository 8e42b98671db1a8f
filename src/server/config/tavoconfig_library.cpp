// The library slot lists: memory-only JSON arrays of the primary store, rebuilt by the scans
// of the library handler and addressed by list key or library type code.
#include "tavoconfig.h"

#include "sectionjson.h"

#include "qt/configjson.h"

#include <cstdio>

namespace {

struct LibraryType
{
    const char* code;
    const char* key;
};

constexpr LibraryType kLibraryTypes[] = {
    {"1d", "1dLutLibrary"},   {"3d", "3dLutLibrary"},         {"mx", "matrixLibrary"},
    {"im", "imageLibrary"},   {"ol", "overlayLibrary"},       {"amf", "amfLibrary"},
    {"sp", "systemPresetLibrary"}, {"op", "veliaPresetLibrary"},
};

// The list key of a type code (exact comparison); empty when the code is unknown.
QString listKeyOf(const QString& code)
{
    for (const LibraryType& type : kLibraryTypes) {
        if (code == QLatin1String(type.code))
            return QString::fromLatin1(type.key);
    }
    return QString();
}

} // namespace

bool TavoConfig::insertLibrary(QString key, QJsonArray list)
{
    return m_primary->insert(key, list);
}

QList<OAILibraryEntry> TavoConfig::getLibraryFromConfig(QString key) const
{
    return sectionjson::listFrom<OAILibraryEntry>(m_primary->valueAsArray(key));
}

OAILibraryEntry TavoConfig::getLibraryEntry(const QString code, int index) const
{
    const QString key = listKeyOf(code);
    if (key.isEmpty()) {
        std::fprintf(stderr, "Unknown Library Type '%s' passed to getLibraryEntry()\n",
                     code.toUtf8().constData());
        return OAILibraryEntry();
    }
    const QList<OAILibraryEntry> list = getLibraryFromConfig(key);
    return index >= 0 && index < list.size() ? list[index] : OAILibraryEntry();
}

bool TavoConfig::setLibraryEntry(const QString code, int index, const OAILibraryEntry entry)
{
    const QString key = listKeyOf(code);
    if (key.isEmpty()) {
        std::fprintf(stderr, "Unknown Library Type '%s' passed to setLibraryEntry()\n",
                     code.toUtf8().constData());
        return false;
    }
    QList<OAILibraryEntry> list = getLibraryFromConfig(key);
    if (index < 0 || index >= list.size())
        return false;
    list[index] = entry;
    return insertLibrary(key, sectionjson::arrayOf(list));
}
