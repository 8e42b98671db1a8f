// Reference-counting holder: copies share one count, the last holder destroys the object
// and then the referent, and a released referent is left alone.
#include "orvurefptr.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace refptrtest {

// Adds one to an outside counter on destruction, so a test can see deaths after the object is
// gone. The counter must outlive the object, hence its declaration outside the inner blocks.
struct Counted
{
    explicit Counted(int* deaths) : mDeaths(deaths) {}
    ~Counted() { ++*mDeaths; }
    int* mDeaths;
};

TEST(RefPtr, CopiesShareOneCountAndTheLastDestroys)
{
    int deaths = 0;
    {
        ORVURefPtr<Counted> first(new Counted(&deaths));
        EXPECT_EQ(first.UseCount(), 1u);
        {
            ORVURefPtr<Counted> second = first;
            ORVURefPtr<Counted> third;
            third = second;
            EXPECT_EQ(first.UseCount(), 3u);
            EXPECT_EQ(third.Get(), first.Get());
            // Self-assignment must not drop the shared object or change the count.
            third = third;
            EXPECT_EQ(first.UseCount(), 3u);
        }
        EXPECT_EQ(first.UseCount(), 1u);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(RefPtr, EmptyHolderAndReset)
{
    int deaths = 0;
    ORVURefPtr<Counted> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.Get(), nullptr);
    // An empty holder reports a count of 1, not 0, so UseCount() cannot tell whether there is an
    // object; Get() or the bool test can.
    EXPECT_EQ(empty.UseCount(), 1u);

    ORVURefPtr<Counted> holder(new Counted(&deaths));
    ORVURefPtr<Counted> kept = holder;
    holder.Reset();
    EXPECT_FALSE(holder);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(kept.UseCount(), 1u);
    // kept is the last holder of the first object, so that one dies here, while the new one lives
    // on and deaths stays at 1.
    kept.Reset(new Counted(&deaths));
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(kept);
}

TEST(RefPtr, ReferentAtZeroIsLeftAlone)
{
    int deaths = 0;
    Referent<Counted>* referent = new Referent<Counted>(new Counted(&deaths));
    // A new referent starts at 1. AddRef makes it 2, RemoveRef brings it back to 1 with the object
    // alive, and the next RemoveRef reaches 0 and destroys the object.
    referent->AddRef();
    referent->RemoveRef();
    EXPECT_EQ(referent->Count(), 1u);
    EXPECT_EQ(deaths, 0);
    referent->RemoveRef();
    EXPECT_EQ(deaths, 1);
}

TEST(RefPtr, CopiesFromManyThreads)
{
    int deaths = 0;
    {
        ORVURefPtr<Counted> shared(new Counted(&deaths));
        std::vector<std::thread> threads;
        // Eight threads each take and drop 10000 copies. Updates lost between threads would leave
        // a final count other than 1 or destroy the object early. The threads refer to shared
        // itself, so they are joined before its block ends.
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&shared] {
                for (int i = 0; i < 10000; ++i) {
                    ORVURefPtr<Counted> copy = shared;
                    (void)copy;
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(shared.UseCount(), 1u);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

} // namespace refptrtest
