// The reference configuration held against the table of the built-in ACES studio
// configuration: every section entry for entry, then roles, displays, views and active lists.
#include "referenceconfig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace OCIO = OCIO_NAMESPACE;

namespace {

// Joined by the compiler from adjacent string literals, so both macros have to expand to quoted
// text.
const char* const kTablePath = AMF_REFERENCE_DIR "/" AMF_STUDIO_TABLE;

// What an entry is compared on; the ACES IDs are those its description lists before and after
// the "AMF Components" heading.
struct TableEntry
{
    std::string name;
    std::string family;
    // Order counts in the lists of an entry, since describe joins them as they stand: the same
    // aliases in another order are a difference.
    QStringList aliases;
    QStringList categories;
    std::string encoding;
    QStringList ids;
    QStringList components;
};

// Entries are compared through this text rather than field by field. With one field to a line, a
// failed comparison shows which field differs. A field left out here would not be compared at all.
std::string describe(const TableEntry& e)
{
    return "name: " + e.name + "\nfamily: " + e.family + "\naliases: " + e.aliases.join(", ").toStdString()
        + "\ncategories: " + e.categories.join(", ").toStdString() + "\nencoding: " + e.encoding
        + "\nACEStransformID: " + e.ids.join(", ").toStdString()
        + "\nAMF Components: " + e.components.join(", ").toStdString();
}

// Appends to the lists of e, so the caller passes an entry whose two ID lists are still empty.
// Lines that are neither the heading nor an ID are skipped.
void readIds(const char* description, TableEntry& e)
{
    static const QString kId = QStringLiteral("ACEStransformID:");
    // Once the heading has been seen this stays true to the end of the description, so the IDs
    // below it go to components.
    bool components = false;
    // A null description is read as empty text, which splits into a single empty line and adds
    // nothing.
    for (const QString& raw : QString::fromUtf8(description ? description : "").split(QLatin1Char('\n'))) {
        // Trimming first lets indented lines match; the heading must be the whole line, an ID line
        // only has to start with the prefix.
        const QString line = raw.trimmed();
        if (line == QLatin1String("AMF Components"))
            components = true;
        else if (line.startsWith(kId))
            (components ? e.components : e.ids) << line.mid(kId.size()).trimmed();
    }
}

// A missing key or a value that isn't an array gives an empty list, so the table may leave out a
// list that has no items.
QStringList strings(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        out << v.toString();
    return out;
}

QJsonObject table()
{
    QFile file(QString::fromUtf8(kTablePath));
    // ASSERT can't be used in a function that returns a value. If the file doesn't open, the
    // failure is recorded and an empty object is returned.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << kTablePath;
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A section that is missing from the table comes back as an empty vector instead of an error; the
// calling test rejects that.
std::vector<TableEntry> tableSection(const QJsonObject& t, const char* section)
{
    std::vector<TableEntry> out;
    for (const QJsonValue& v : t.value(QStringLiteral("sections")).toObject().value(QString::fromUtf8(section)).toArray()) {
        const QJsonObject o = v.toObject();
        // The values are matched to the fields of TableEntry by position, so a new or moved field
        // there needs the same change here. Several fields share a type, and the compiler wouldn't
        // notice a swap.
        out.push_back({o.value(QStringLiteral("name")).toString().toStdString(),
                       o.value(QStringLiteral("family")).toString().toStdString(), strings(o.value(QStringLiteral("aliases"))),
                       strings(o.value(QStringLiteral("categories"))),
                       o.value(QStringLiteral("encoding")).toString().toStdString(),
                       strings(o.value(QStringLiteral("ACEStransformID"))),
                       strings(o.value(QStringLiteral("AMF components")))});
    }
    return out;
}

// Turns a pair of OpenColorIO calls, one for the count and one for the item at an index, into a
// list. The cast brings whatever integer type the count has to the int that the index uses.
template <typename Count, typename At>
QStringList listOf(Count count, At at)
{
    QStringList out;
    for (int i = 0; i < static_cast<int>(count()); ++i)
        out << QString::fromUtf8(at(i));
    return out;
}

// Fills what colour spaces and named transforms have beyond a name and a description.
template <typename Item>
TableEntry describedEntry(const Item& item)
{
    // Strings are copied into the entry, so it doesn't depend on the item afterwards. The two ID
    // lists start empty and are filled from the description by readIds.
    TableEntry e{item->getName(), item->getFamily(),
                 listOf([&] { return item->getNumAliases(); }, [&](int i) { return item->getAlias(i); }),
                 listOf([&] { return item->getNumCategories(); }, [&](int i) { return item->getCategory(i); }),
                 item->getEncoding(), {}, {}};
    readIds(item->getDescription(), e);
    return e;
}

// For looks and view transforms. The fields they lack stay empty, which makes describe print the
// same blank lines for both sides.
TableEntry nameAndIds(const char* name, const char* description)
{
    TableEntry e{name, "", {}, {}, "", {}, {}};
    readIds(description, e);
    return e;
}

// Entries are returned in the configuration's own order, because the test compares them with the
// table by index.
std::vector<TableEntry> shippedSection(const OCIO::ConstConfigRcPtr& config, const std::string& section)
{
    std::vector<TableEntry> out;
    if (section == "looks") {
        for (int i = 0; i < config->getNumLooks(); ++i) {
            OCIO::ConstLookRcPtr look = config->getLook(config->getLookNameByIndex(i));
            out.push_back(nameAndIds(look->getName(), look->getDescription()));
        }
    } else if (section == "view_transforms") {
        for (int i = 0; i < config->getNumViewTransforms(); ++i) {
            OCIO::ConstViewTransformRcPtr vt = config->getViewTransform(config->getViewTransformNameByIndex(i));
            out.push_back(nameAndIds(vt->getName(), vt->getDescription()));
        }
    } else if (section == "named_transforms") {
        // NAMEDTRANSFORM_ALL includes the inactive ones. The count and the name lookup must use
        // the same filter, or the indexes wouldn't match.
        for (int i = 0; i < config->getNumNamedTransforms(OCIO::NAMEDTRANSFORM_ALL); ++i)
            out.push_back(describedEntry(
                config->getNamedTransform(config->getNamedTransformNameByIndex(OCIO::NAMEDTRANSFORM_ALL, i))));
    } else {
        // Whatever isn't named in the branches above and isn't "colorspaces" is read as the
        // display-referred spaces, so a new section name needs its own branch.
        const OCIO::SearchReferenceSpaceType space =
            section == "colorspaces" ? OCIO::SEARCH_REFERENCE_SPACE_SCENE : OCIO::SEARCH_REFERENCE_SPACE_DISPLAY;
        // Inactive colour spaces have to be included, since by default OpenColorIO lists only the
        // active ones and the table's inactive list would then have no counterpart.
        for (int i = 0; i < config->getNumColorSpaces(space, OCIO::COLORSPACE_ALL); ++i)
            out.push_back(describedEntry(
                config->getColorSpace(config->getColorSpaceNameByIndex(space, OCIO::COLORSPACE_ALL, i))));
    }
    return out;
}

// Looks and view transforms carry neither family, aliases, categories nor encoding in
// OpenColorIO; the table's are empty as well, so one comparison serves every section.
TEST(ReferenceTable, EverySectionMatchesEntryForEntry)
{
    const QJsonObject t = table();
    OCIO::ConstConfigRcPtr config = amf::referenceConfig();
    for (const char* section : {"looks", "view_transforms", "colorspaces", "display_colorspaces", "named_transforms"}) {
        SCOPED_TRACE(section);
        const std::vector<TableEntry> expected = tableSection(t, section);
        const std::vector<TableEntry> shipped = shippedSection(config, section);
        // An unreadable table or a misspelt section would otherwise leave nothing to compare the
        // entries with.
        ASSERT_FALSE(expected.empty());
        QStringList expectedNames, shippedNames;
        for (const TableEntry& e : expected)
            expectedNames << QString::fromStdString(e.name);
        for (const TableEntry& e : shipped)
            shippedNames << QString::fromStdString(e.name);
        // The names are compared first as one text. A single added or missing entry shifts the
        // index of those after it and makes them differ below; here it shows as one line.
        EXPECT_EQ(shippedNames.join(QLatin1Char('\n')).toStdString(), expectedNames.join(QLatin1Char('\n')).toStdString());
        // Stops at the shorter list to stay in range; a difference in length has already failed in
        // the comparison of names.
        for (std::size_t i = 0; i < expected.size() && i < shipped.size(); ++i)
            EXPECT_EQ(describe(shipped[i]), describe(expected[i])) << "entry " << i;
    }
}

TEST(ReferenceTable, RolesDisplaysViewsAndActiveListsMatch)
{
    const QJsonObject t = table();
    OCIO::ConstConfigRcPtr config = amf::referenceConfig();

    const QJsonObject roles = t.value(QStringLiteral("roles")).toObject();
    // With equal counts and each role of the table found below, the configuration can't hold a
    // role that the table lacks.
    EXPECT_EQ(config->getNumRoles(), roles.size());
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        // getColorSpace accepts a role name and returns the space the role points to, so the name
        // compared below is that of the target.
        OCIO::ConstColorSpaceRcPtr cs = config->getColorSpace(it.key().toUtf8().constData());
        // A null result has to end the test, as the next line reads from it.
        ASSERT_TRUE(cs) << it.key().toStdString();
        EXPECT_EQ(cs->getName(), it.value().toString().toStdString()) << it.key().toStdString();
    }
    EXPECT_EQ(std::string(config->getDefaultViewTransformName()),
              t.value(QStringLiteral("default_view_transform")).toString().toStdString());

    // Collects the view transforms that the table's shared views use; the shared views of each
    // display are checked against this list further down.
    QStringList sharedTransforms;
    for (const QJsonValue& v : t.value(QStringLiteral("shared_views")).toArray())
        sharedTransforms << v.toObject().value(QStringLiteral("view_transform")).toString();

    const QJsonObject displays = t.value(QStringLiteral("displays")).toObject();
    // Counts inactive displays too. keys() below returns the names sorted, so the order of the
    // displays isn't compared in this loop.
    EXPECT_EQ(config->getNumDisplaysAll(), displays.size());
    for (const QString& display : displays.keys()) {
        SCOPED_TRACE(display.toStdString());
        const QByteArray d = display.toUtf8();
        QStringList ownViews, sharedViews;
        for (const QJsonValue& item : displays.value(display).toArray()) {
            // A display's array mixes two kinds of item: an inner array holds names of shared
            // views, while an object describes a view of the display's own. The names are gathered
            // separately because OpenColorIO also lists the two kinds apart.
            if (item.isArray()) {
                sharedViews += strings(item);
            } else {
                const QJsonObject view = item.toObject();
                ownViews << view.value(QStringLiteral("name")).toString();
                const QByteArray name = view.value(QStringLiteral("name")).toString().toUtf8();
                // Only a display's own views have their colour space compared here; the table
                // names a shared view without one at this place.
                EXPECT_EQ(std::string(config->getDisplayViewColorSpaceName(d.constData(), name.constData())),
                          view.value(QStringLiteral("colorspace")).toString().toStdString());
            }
        }
        QStringList shippedOwn, shippedShared;
        for (int i = 0; i < config->getNumViews(OCIO::VIEW_DISPLAY_DEFINED, d.constData()); ++i)
            shippedOwn << QString::fromUtf8(config->getView(OCIO::VIEW_DISPLAY_DEFINED, d.constData(), i));
        for (int i = 0; i < config->getNumViews(OCIO::VIEW_SHARED, d.constData()); ++i)
            shippedShared << QString::fromUtf8(config->getView(OCIO::VIEW_SHARED, d.constData(), i));
        // Both comparisons include the order of the views within the display, not just the names.
        EXPECT_EQ(shippedOwn, ownViews);
        EXPECT_EQ(shippedShared, sharedViews);
        for (const QString& view : sharedViews) {
            const QByteArray v = view.toUtf8();
            EXPECT_TRUE(sharedTransforms.contains(QString::fromUtf8(config->getDisplayViewTransformName(d.constData(), v.constData()))))
                << view.toStdString();
        }
    }

    // OpenColorIO returns these lists as one text with items separated by a comma and a space, so
    // the table's arrays are joined the same way. Order therefore matters here.
    const auto joined = [&t](const char* key) {
        return strings(t.value(QString::fromUtf8(key))).join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_EQ(std::string(config->getActiveDisplays()), joined("active_displays"));
    EXPECT_EQ(std::string(config->getActiveViews()), joined("active_views"));
    EXPECT_EQ(std::string(config->getInactiveColorSpaces()), joined("inactive_colorspaces"));
}

} // namespace
