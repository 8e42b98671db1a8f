// Every connection row of personalities 2 and 3 that names the device finds its signal or slot
// on the class, so that the feature manager can make it.
#include "TavoColorfrontDevice.h"
#include "TavoVeliaDevice.h"
#include "feature_parts.h"

#include <QMetaObject>

#include <gtest/gtest.h>

// Qt resolves connections given as strings only at run time, so a misspelt or changed signature
// would still compile. Looking up each row in the class's meta-object finds it here.
TEST(EnginePersonalityWiring, EveryDeviceRowHasItsMember)
{
    struct Row {
        int personality;
        const QMetaObject* meta;
    };
    for (const Row& p : {Row{2, &TavoVeliaDevice::staticMetaObject}, Row{3, &TavoColorfrontDevice::staticMetaObject}}) {
        const lumodcore::PersonalityRow* personality = lumodcore::personalityRow(p.personality);
        ASSERT_NE(personality, nullptr);
        EXPECT_STREQ(p.meta->className(), personality->className);
        int deviceRows = 0;
        for (int number : personality->rows) {
            const lumodcore::ConnectionRow* row = lumodcore::connectionRow(number);
            ASSERT_NE(row, nullptr);
            // Sender and receiver are tested separately, so a row with the device at both ends
            // counts twice.
            if (row->sender == lumodcore::Role::Device) {
                ++deviceRows;
                // The lookup compares exact text, so the signature is first normalized, which
                // removes extra spaces and turns const references into plain types.
                EXPECT_GE(p.meta->indexOfSignal(QMetaObject::normalizedSignature(row->signal)), 0)
                    << p.meta->className() << " row " << number << " " << row->signal;
            }
            if (row->receiver == lumodcore::Role::Device) {
                ++deviceRows;
                EXPECT_GE(p.meta->indexOfMethod(QMetaObject::normalizedSignature(row->slot)), 0)
                    << p.meta->className() << " row " << number << " " << row->slot;
            }
        }
        // Guards against passing on an empty or shortened table, where the loop would have checked
        // little or nothing.
        EXPECT_GT(deviceRows, 15) << p.meta->className();
    }
    // Both are in this build.
    const lumodcore::FeatureParts parts = lumodcore::FeatureParts::ofThisBuild();
    EXPECT_TRUE(static_cast<bool>(parts.devices[2].create));
    EXPECT_TRUE(static_cast<bool>(parts.devices[3].create));
}
