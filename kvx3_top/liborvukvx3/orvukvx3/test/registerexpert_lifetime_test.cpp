// Register catalogue lifetime: allocation and disposal through the facade, building once
// under concurrent first queries, and references that outlive a disposal.
#include "kvx3registerexpert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace registerexpertlifetest {

// A single shared catalogue is built on demand, dropped and rebuilt while two counters are
// watched: the tally of instances ever built and the number still living. Because the catalogue
// outlives a test, each test either deallocates first or allocates explicitly, then compares the
// tally with a value taken at that point instead of a fixed number. Living counts are absolute, so
// they hold only while nothing else keeps a reference.
TEST(RegisterCatalogueLifetime, AllocateAndDeallocate)
{
    CKVX3RegisterExpert::Deallocate();
    EXPECT_FALSE(CKVX3RegisterExpert::IsAllocated());
    EXPECT_FALSE(CKVX3RegisterExpert::Deallocate());
    // Without a catalogue a reference holds none.
    EXPECT_FALSE(RegisterExpert::GetInstance(false));

    const uint32_t tally = RegisterExpert::InstanceTally();
    // A plain name query is enough to build the catalogue; nothing was allocated before it.
    EXPECT_EQ(CKVX3RegisterExpert::GetDisplayName(343), "kRegReserved343");
    EXPECT_TRUE(CKVX3RegisterExpert::IsAllocated());
    EXPECT_EQ(RegisterExpert::InstanceTally(), tally + 1);
    EXPECT_EQ(RegisterExpert::LivingInstances(), 1u);
    // With a catalogue present this succeeds without building another, so the tally stays.
    EXPECT_TRUE(CKVX3RegisterExpert::Allocate());
    EXPECT_EQ(RegisterExpert::InstanceTally(), tally + 1);

    EXPECT_TRUE(CKVX3RegisterExpert::Deallocate());
    EXPECT_EQ(RegisterExpert::LivingInstances(), 0u);
    EXPECT_FALSE(CKVX3RegisterExpert::IsAllocated());
    EXPECT_FALSE(CKVX3RegisterExpert::Deallocate());
    EXPECT_TRUE(CKVX3RegisterExpert::Allocate());
    EXPECT_EQ(RegisterExpert::InstanceTally(), tally + 2);
}

TEST(RegisterCatalogueLifetime, ConcurrentFirstQueriesBuildOnce)
{
    // The result is ignored, since an earlier test may or may not have left a catalogue.
    CKVX3RegisterExpert::Deallocate();
    const uint32_t tally = RegisterExpert::InstanceTally();
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    // The result vectors get their full size before any thread starts. Each thread then writes
    // only its own elements, so no lock is needed and nothing is reallocated.
    std::vector<std::string> names(kThreads);
    std::vector<KVX3RegNumSet> routing(kThreads);
    std::vector<uint32_t> lanes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // A spin barrier: no thread queries until all eight have arrived, which makes the
            // first queries overlap as closely as possible.
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            uint32_t reg = 0;
            CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(KVX3_XptHDMIOutInput, reg,
                                                                      lanes[t]);
            names[t] = CKVX3RegisterExpert::GetDisplayName(4096);
            routing[t] = CKVX3RegisterExpert::GetRegistersForClass("kRegClass_Routing");
        });
    // The results may be read only after every thread has been joined.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(RegisterExpert::InstanceTally(), tally + 1);
    EXPECT_EQ(RegisterExpert::LivingInstances(), 1u);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(names[t], "Extract 1 Control");
        EXPECT_EQ(lanes[t], 2u);
        // All threads must see the same complete set; the size check after the loop then pins that
        // set to 35 registers.
        EXPECT_EQ(routing[t], routing[0]);
    }
    EXPECT_EQ(routing[0].size(), 35u);
}

TEST(RegisterCatalogueLifetime, ReferenceOutlivesDeallocate)
{
    CKVX3RegisterExpert::Allocate();
    // Taken after Allocate, so it already counts the catalogue that is about to be held.
    const uint32_t tally = RegisterExpert::InstanceTally();
    ORVURefPtr<RegisterExpert> held = RegisterExpert::GetInstance(true);
    ASSERT_TRUE(held);
    EXPECT_TRUE(CKVX3RegisterExpert::Deallocate());
    EXPECT_FALSE(CKVX3RegisterExpert::IsAllocated());
    // Still alive and usable while held.
    EXPECT_EQ(RegisterExpert::LivingInstances(), 1u);
    std::string name;
    EXPECT_TRUE(held->GetRegName(2048, name));
    EXPECT_EQ(name, "kRegRXSDI1Status");

    // The next query builds a fresh catalogue beside the held one.
    EXPECT_EQ(CKVX3RegisterExpert::GetDisplayName(2048), "kRegRXSDI1Status");
    EXPECT_EQ(RegisterExpert::InstanceTally(), tally + 1);
    EXPECT_EQ(RegisterExpert::LivingInstances(), 2u);
    // The facade now serves a different object from the held one, although both answer the name
    // query alike.
    EXPECT_NE(RegisterExpert::GetInstance(false).Get(), held.Get());
    // Dropping the last reference destroys the old catalogue, and the living count falls from 2 to
    // 1.
    held.Reset();
    EXPECT_EQ(RegisterExpert::LivingInstances(), 1u);
}

} // namespace registerexpertlifetest
