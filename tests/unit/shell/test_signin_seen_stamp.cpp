// The sign-out stamp this process has acted on: only a greater stamp acts,
// and of callers racing on one new stamp exactly one does.
#include <atomic>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "signin/seen_stamp.hpp"

namespace shell {
namespace {

TEST(SeenSignedOutAt, OnlyAGreaterStampRaisesIt) {
    std::atomic<std::int64_t> seen{5000};
    EXPECT_FALSE(raise_seen_signed_out_at(seen, 5000));  // equal
    EXPECT_FALSE(raise_seen_signed_out_at(seen, 4999));  // written back smaller
    EXPECT_FALSE(raise_seen_signed_out_at(seen, -7));    // negative marker
    EXPECT_FALSE(raise_seen_signed_out_at(seen, 0));     // no marker
    EXPECT_EQ(seen.load(), 5000);
    EXPECT_TRUE(raise_seen_signed_out_at(seen, 5001));
    EXPECT_EQ(seen.load(), 5001);
    EXPECT_FALSE(raise_seen_signed_out_at(seen, 5001));  // acted on once
}

TEST(SeenSignedOutAt, NegativeStartValueStillCompares) {
    std::atomic<std::int64_t> seen{-10};
    EXPECT_TRUE(raise_seen_signed_out_at(seen, -3));
    EXPECT_EQ(seen.load(), -3);
}

// The watcher thread and the focus hook finding the same new stamp at once.
TEST(SeenSignedOutAt, OfTwoRacersOnOneStampExactlyOneActs) {
    for (int round = 0; round < 2000; ++round) {
        std::atomic<std::int64_t> seen{100};
        std::atomic<int> acted{0};
        std::latch go(2);
        auto racer = [&] {
            go.arrive_and_wait();
            if (raise_seen_signed_out_at(seen, 101)) acted.fetch_add(1);
        };
        std::thread a(racer);
        std::thread b(racer);
        a.join();
        b.join();
        ASSERT_EQ(acted.load(), 1) << "round " << round;
        ASSERT_EQ(seen.load(), 101);
    }
}

// Eight racers offering the same rising stamps: no stamp acts twice, and the
// value ends at the greatest, never lowered on the way.
TEST(SeenSignedOutAt, RacingRisingStampsActAtMostOnceEach) {
    constexpr int kThreads = 8;
    constexpr int kStamps = 20000;
    std::atomic<std::int64_t> seen{0};
    std::vector<std::atomic<int>> acted(kStamps + 1);
    std::latch go(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            go.arrive_and_wait();
            std::int64_t last_seen = 0;
            for (int stamp = 1; stamp <= kStamps; ++stamp) {
                if (raise_seen_signed_out_at(seen, stamp)) acted[stamp].fetch_add(1);
                const std::int64_t now = seen.load();
                ASSERT_GE(now, last_seen);
                last_seen = now;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(seen.load(), kStamps);
    for (int stamp = 1; stamp <= kStamps; ++stamp) ASSERT_LE(acted[stamp].load(), 1) << stamp;
    EXPECT_EQ(acted[kStamps].load(), 1);
}

}  // namespace
}  // namespace shell
