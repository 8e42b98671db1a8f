// The card search over a table of what each index answers: the card it picks, the indexes it
// looks at and what it says about cards the device library cannot reach.
#include "lumodsettings.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <vector>

namespace {

using R = CardProbeResult;

struct Card {
    R result;
    const char* name;
};

struct SearchCase {
    const char* what;
    std::vector<Card> cards; // index 0, 1, ...; absent after the last
    int found;
    std::vector<int> looked; // the indexes probed, in order
    const char* said;        // a warning the search logs, or null for none
};

QStringList gWarnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        gWarnings.append(message);
}

const Card kProduct{R::Opened, "TAVO-3DLUT - 0"};
const Card kEngine{R::Opened, "TAVO-VE3 - 0"};
const Card kDiagnostics{R::Foreign, "TAVO-DIAGS - 0"};
const Card kBlank{R::Unlisted, ""};
const Card kOtherModel{R::Opened, "Other-Model - 0"};
const Card kNotAnswering{R::Unusable, ""};

} // namespace

TEST(CardSearch, PicksACardTheDeviceLibraryCanOpen)
{
    const SearchCase cases[] = {
        {"the product's card", {kProduct}, 0, {0}, nullptr},
        {"no card", {}, -1, {0}, nullptr},
        {"another model only", {kOtherModel}, -1, {0, 1}, nullptr},
        {"an engine design behind another model", {kOtherModel, kEngine}, 1, {0, 1}, nullptr},
        {"the diagnostics design alone", {kDiagnostics}, 0, {0, 1}, nullptr},
        {"the product's card behind the diagnostics design", {kDiagnostics, kProduct}, 1, {0, 1},
         nullptr},
        {"a blank card alone", {kBlank}, 0, {0, 1}, nullptr},
        // The library's scan ends at the blank card: the one behind it never opens.
        {"the product's card behind a blank one", {kBlank, kProduct}, 0, {0, 1},
         "card 1 and any after it cannot be opened: the device library's scan ends at card 0"},
        {"a blank card behind the product's", {kProduct, kBlank}, 0, {0}, nullptr},
        {"a blank card between the diagnostics design and the product's",
         {kDiagnostics, kBlank, kProduct}, 0, {0, 1, 2},
         "card 2 and any after it cannot be opened: the device library's scan ends at card 1"},
        {"a card that does not answer first", {kNotAnswering, kProduct}, kCardUnusable, {0},
         nullptr},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> looked;
        const LumodCardProbe probe = [&](int index, std::string& name) {
            looked.push_back(index);
            if (index >= static_cast<int>(c.cards.size()))
                return R::Absent;
            name = c.cards[index].name;
            return c.cards[index].result;
        };
        gWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        const int found = findTavo(probe);
        qInstallMessageHandler(previous);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(looked, c.looked);
        if (c.said) {
            ASSERT_EQ(gWarnings.size(), 1);
            EXPECT_TRUE(gWarnings.first().startsWith(c.said)) << gWarnings.first().toStdString();
        } else {
            EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join('\n').toStdString();
        }
    }
}
