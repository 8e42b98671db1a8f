// Register decoders and the life of the shared catalogue: a held reference keeps the
// catalogue and its decoders alive through a dispose, the last release destroys it, and
// threads decoding every register while another disposes the catalogue over and over get the
// same texts throughout.
#include "registerdecoders_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace decodertest {

TEST(RegisterDecoderLifetime, ReleasesCountDownToTheLast)
{
    CKVX3RegisterExpert::Allocate();
    ORVURefPtr<RegisterExpert> held = RegisterExpert::GetInstance(true);
    ASSERT_TRUE(held);
    // The process-wide reference and this one.
    EXPECT_EQ(held.UseCount(), 2u);
    const RegisterExpert::Decoder* decoder = held->GetDecoder(10185);
    ASSERT_NE(decoder, nullptr);

    EXPECT_TRUE(RegisterExpert::DisposeInstance());
    EXPECT_EQ(held.UseCount(), 1u);
    EXPECT_EQ(RegisterExpert::LivingInstances(), 1u);
    // The decoder is still the catalogue's and still works.
    EXPECT_EQ((*decoder)(10185, 0x41424344, DEVICE_ID_NOTFOUND), "'ABCD'");
    EXPECT_EQ(held->RegValueToString(10185, 0x41424344, DEVICE_ID_NOTFOUND), "'ABCD'");

    held.Reset();
    EXPECT_EQ(RegisterExpert::LivingInstances(), 0u);
    EXPECT_EQ(Show(10185, 0x41424344), "'ABCD'");
    EXPECT_EQ(RegisterExpert::LivingInstances(), 1u);
}

TEST(RegisterDecoderLifetime, DecodingWhileAnotherThreadDisposes)
{
    const std::vector<uint32_t> regs = BoundRegisters();
    const KVX3DeviceID model = Models().front();
    const uint32_t value = 0x5AA5C33C;
    std::vector<std::string> expected;
    for (uint32_t reg : regs)
        expected.push_back(Show(reg, value, model));

    std::atomic<bool> done{false};
    std::atomic<size_t> mismatches{0};
    std::atomic<size_t> decoded{0};
    std::atomic<size_t> disposals{0};
    std::atomic<bool> started{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            // Readers start once the catalogue has been disposed at least once, so that the
            // disposals overlap their queries however the threads are scheduled.
            while (!started)
                std::this_thread::yield();
            // Every register once, each thread starting a quarter further on.
            for (size_t k = 0; k < regs.size(); ++k) {
                const size_t i = (k + size_t(t) * regs.size() / 4) % regs.size();
                if (Show(regs[i], value, model) != expected[i])
                    ++mismatches;
                ++decoded;
            }
        });
    }
    std::thread disposer([&] {
        while (!done) {
            if (CKVX3RegisterExpert::Deallocate())
                ++disposals;
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (std::thread& reader : readers)
        reader.join();
    done = true;
    disposer.join();
    EXPECT_EQ(mismatches.load(), 0u);
    EXPECT_EQ(decoded.load(), 4 * regs.size());
    EXPECT_GT(disposals.load(), 0u);
    // Nothing is left but what the next query builds.
    CKVX3RegisterExpert::Deallocate();
    EXPECT_EQ(RegisterExpert::LivingInstances(), 0u);
}

} // namespace decodertest
