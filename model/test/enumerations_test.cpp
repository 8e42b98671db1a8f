// String enumerations: numbering, case-insensitive reading, exact writing.
#include <gtest/gtest.h>

#include <QJsonValue>

#include "OAIColorfrontDynRangeGamutLiveModeIn.h"
#include "OAIColorfrontDynRangeGamutTvModeOut.h"
#include "OAICrop4k2k.h"
#include "OAICSCFilter.h"
#include "OAIDownConvert.h"
#include "OAIOcioDisplayView.h"
#include "OAIRgbRange.h"
#include "OAITransformMode.h"
#include "OAIVeliaMethod.h"
#include "OAIVideoFormat.h"

using namespace OpenAPI;

namespace {

// Reads the text into a fresh enumeration and returns its number, or -1 when
// the enumeration is left without value or its flags disagree.
template <typename E>
int readNumber(const QString &text, QString *written = nullptr)
{
    E e(text);
    // The text is handed out before the flags are checked, so the caller can compare it even when
    // the result is -1.
    if (written)
        *written = e.asJson();
    if (e.isSet() != e.isValid())
        return -1;
    // A miss with both flags down gives 0, the number of an enumeration without value. That leaves
    // -1 for flags that disagree, which no row expects.
    return e.isSet() ? static_cast<int>(e.getValue()) : 0;
}

} // namespace

TEST(Enumerations, CaseInsensitiveReadExactWrite)
{
    // A row with number 0 and empty written text is one that must match nothing. "1080P50", for
    // example, gives 19 and is written as "1080p50", while " Auto" gives 0 because spaces are not
    // trimmed.
    struct Case {
        const char *text;
        int number;
        const char *written;
    };
    const Case formats[] = {
        {"Auto", 1, "Auto"}, {"AUTO", 1, "Auto"}, {"auto", 1, "Auto"},
        {"Unknown", 2, "Unknown"}, {"720p50", 3, "720p50"},
        {"1080P50", 19, "1080p50"}, {"1080psf24", 10, "1080PsF24"},
        {"2kpsf25", 34, "2KPsF25"}, {"4Kp60", 52, "4Kp60"},
        {"1080p59.94", 20, "1080p59.94"}, {"UHDp23.98", 35, "UHDp23.98"},
        {" Auto", 0, ""}, {"Auto ", 0, ""}, {"", 0, ""}, {"1080p48", 0, ""},
    };
    for (const Case &c : formats) {
        QString written;
        EXPECT_EQ(readNumber<OAIVideoFormat>(QString::fromLatin1(c.text), &written), c.number) << c.text;
        // For a miss, a null QString and an empty one compare equal in Qt, so either form of empty
        // text satisfies the row.
        EXPECT_EQ(written, QString::fromLatin1(c.written)) << c.text;
    }

    EXPECT_EQ(readNumber<OAITransformMode>(QStringLiteral("velia")), 3);
    EXPECT_EQ(OAITransformMode(QStringLiteral("vElIa")).asJson(), QStringLiteral("VELIA"));
    EXPECT_EQ(readNumber<OAITransformMode>(QStringLiteral("ACES")), 6);
    // Case is forgiven but spacing is not: without its space "SMPTEFull" matches nothing, while
    // "smpte full" gives 2.
    EXPECT_EQ(readNumber<OAIRgbRange>(QStringLiteral("SMPTEFull")), 0);
    EXPECT_EQ(readNumber<OAIRgbRange>(QStringLiteral("smpte full")), 2);
    // Each enumeration has its own list and numbers. "Auto" is 1 among the video formats but is no
    // member here.
    EXPECT_EQ(readNumber<OAIDownConvert>(QStringLiteral("Auto")), 0);
    EXPECT_EQ(readNumber<OAIDownConvert>(QStringLiteral("follow input")), 1);
    EXPECT_EQ(readNumber<OAICSCFilter>(QStringLiteral("None")), 1);
    EXPECT_EQ(readNumber<OAIVeliaMethod>(QStringLiteral("MAX(RGB)")), 2);
    EXPECT_EQ(OAIVeliaMethod(QStringLiteral("MAX(RGB)")).asJson(), QStringLiteral("Max(RGB)"));
    EXPECT_EQ(readNumber<OAIColorfrontDynRangeGamutTvModeOut>(QStringLiteral("pq bt.2020 constrainp3")), 4);
    // The listed spelling has "ConstrainP3" as one word, so the extra space turns the 4 above into
    // a miss.
    EXPECT_EQ(readNumber<OAIColorfrontDynRangeGamutTvModeOut>(QStringLiteral("PQ BT.2020 Constrain P3")), 0);
    EXPECT_EQ(readNumber<OAIColorfrontDynRangeGamutLiveModeIn>(QStringLiteral("Sony SLog3 BT.2020")), 10);
    EXPECT_EQ(readNumber<OAIColorfrontDynRangeGamutLiveModeIn>(QStringLiteral("Canon Log 3")), 16);
    EXPECT_EQ(readNumber<OAIOcioDisplayView>(
                  QStringLiteral("rec.2100-pq - display/aces 1.1 - hdr video (2000 nits & rec.2020 lim)")), 4);
    EXPECT_EQ(readNumber<OAIOcioDisplayView>(QStringLiteral("Rec.1886 Rec.709/ACES 1.0 - SDR Video")), 0);
}

TEST(Enumerations, StateTransitions)
{
    OAICrop4k2k fresh;
    EXPECT_EQ(fresh.getValue(), 0);
    EXPECT_FALSE(fresh.isSet());
    EXPECT_FALSE(fresh.isValid());
    EXPECT_EQ(fresh.asJson(), QString());
    // An enumeration without value still gives a JSON string, an empty one, and not a JSON null.
    EXPECT_EQ(fresh.asJsonValue(), QJsonValue(QString()));

    // A miss after a hit keeps the hit.
    OAICrop4k2k crop(QStringLiteral("on"));
    crop.fromJson(QStringLiteral("sideways"));
    EXPECT_EQ(crop.getValue(), OAICrop4k2k::ON);
    EXPECT_TRUE(crop.isValid());

    // Non-strings carry no text and match nothing.
    OAICrop4k2k viaJson;
    viaJson.fromJsonValue(QJsonValue(1));
    viaJson.fromJsonValue(QJsonValue(true));
    viaJson.fromJsonValue(QJsonValue());
    // All three reads above hit the same object, so one check covers the number, the boolean and
    // the null. The string read that follows shows that the misses left it usable.
    EXPECT_FALSE(viaJson.isSet());
    viaJson.fromJsonValue(QJsonValue(QStringLiteral("OFF")));
    EXPECT_EQ(viaJson.getValue(), 3);

    // setValue stores any number, sets only is-set; out of the list writes "".
    OAIVideoFormat vf;
    // The cast is needed because setValue takes the enumeration type. It lets a number outside the
    // list in, which is how is-set and is-valid come to differ here.
    vf.setValue(static_cast<OAIVideoFormat::eOAIVideoFormat>(53));
    EXPECT_EQ(static_cast<int>(vf.getValue()), 53);
    EXPECT_TRUE(vf.isSet());
    EXPECT_FALSE(vf.isValid());
    EXPECT_EQ(vf.asJson(), QString());
    // The number below the list is tried as well as the one above it, since asJson must give empty
    // text on both sides.
    vf.setValue(static_cast<OAIVideoFormat::eOAIVideoFormat>(-1));
    EXPECT_EQ(vf.asJson(), QString());
    // An enumeration has no range to clamp to, so nothing is reported as changed even while it
    // holds -1.
    EXPECT_FALSE(vf.applyMinMaxConstraints());
}
