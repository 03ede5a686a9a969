// The command channel's body reader: whole bodies at the buffer's edges, a
// kept buffer that must not leak one request's bytes into the next, a large
// buffer given back only once requests stop, and a failing stream.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <gio/gio.h>

#include <support/gobject_ptr.hpp>
#include "request_body.hpp"

namespace loom::detail {
namespace {

support::GObjectPtr<GInputStream> stream_of(const std::string& text) {
    auto* copy = static_cast<char*>(g_memdup2(text.data(), text.size()));
    return support::GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_data(copy, text.size(), g_free));
}

std::string pattern(std::size_t size, char seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i % 61);
    return s;
}

TEST(RequestBody, WholeBodiesAcrossTheBufferEdgesAndReuse) {
    RequestBody body;
    // Sizes around the first capacity (64 KiB) and its doublings, then a
    // short one after long ones: only its own bytes come back.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537},
                             std::size_t{3} << 20, std::size_t{1} << 21, std::size_t{5}}) {
        const std::string text = pattern(size, static_cast<char>('a' + size % 7));
        auto stream = stream_of(text);
        auto read = body.read(stream.get());
        ASSERT_TRUE(read.has_value()) << size;
        EXPECT_EQ(read->size(), size);
        EXPECT_TRUE(*read == text) << size;
        body.release_large_when_idle();
    }
    auto none = body.read(nullptr);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

// Runs the default main context for about `ms` milliseconds.
void run_loop_for(int ms) {
    const gint64 until = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < until) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
}

TEST(RequestBody, ALargeBufferIsKeptWhileRequestsComeAndGivenBackWhenIdle) {
    using namespace std::chrono_literals;
    RequestBody body(300ms);
    const std::string large = pattern(RequestBody::kKeptCapacity + 1, 'x');
    auto read_one = [&](const std::string& text) {
        auto stream = stream_of(text);
        auto read = body.read(stream.get());
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(*read == text);
        body.release_large_when_idle();
    };
    read_one(large);
    const std::size_t grown = body.capacity();
    EXPECT_GT(grown, RequestBody::kKeptCapacity);

    // Requests closer together than the idle time keep the buffer.
    for (int i = 0; i < 6; ++i) {
        run_loop_for(20);
        read_one(i % 2 ? large : "{}");
        EXPECT_EQ(body.capacity(), grown);
    }
    run_loop_for(900);
    EXPECT_EQ(body.capacity(), 0u);

    // A buffer within the kept size stays however long the channel idles,
    // and the reader works again after a release.
    read_one(pattern(1000, 'k'));
    run_loop_for(700);
    EXPECT_GT(body.capacity(), 0u);

    // A reader that goes while its release is pending takes the release
    // with it: the loop must not call back into it.
    {
        RequestBody gone(20ms);
        auto stream = stream_of(large);
        ASSERT_TRUE(gone.read(stream.get()).has_value());
        gone.release_large_when_idle();
    }
    run_loop_for(100);
}

TEST(RequestBody, AFailingStreamIsNoBody) {
    // A stream that is already closed fails every read.
    auto stream = stream_of("{}");
    ASSERT_TRUE(g_input_stream_close(stream.get(), nullptr, nullptr));
    RequestBody body;
    EXPECT_FALSE(body.read(stream.get()).has_value());
}

}  // namespace
}  // namespace loom::detail
