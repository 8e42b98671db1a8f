// Every connection row that names the playout finds its signal or slot on the worker class, so
// the feature manager's wiring reaches it.
#include "TavoPlayout.h"
#include "feature_parts.h"

#include <gtest/gtest.h>

#include <QMetaObject>

namespace {

TEST(PlayoutWiring, EveryRowOfThePlayoutFindsItsMethod)
{
    const QMetaObject& meta = TavoPlayout::staticMetaObject;
    int rows = 0;
    for (const lumodcore::ConnectionRow& row : lumodcore::connectionTable()) {
        if (row.receiver == lumodcore::Role::Playout) {
            ++rows;
            EXPECT_GE(meta.indexOfSlot(QMetaObject::normalizedSignature(row.slot)), 0) << row.number << " " << row.slot;
        }
        if (row.sender == lumodcore::Role::Playout) {
            ++rows;
            EXPECT_GE(meta.indexOfSignal(QMetaObject::normalizedSignature(row.signal)), 0)
                << row.number << " " << row.signal;
        }
    }
    EXPECT_EQ(rows, 10);  // rows 12-15, 31, 36, 38, 41, 46 and 47
    for (const char* slot : {"start()", "stop()"})
        EXPECT_GE(meta.indexOfSlot(slot), 0) << slot;
    EXPECT_STREQ(lumodcore::workerClassName(int(lumodcore::Role::Playout)), meta.className());
}

} // namespace
