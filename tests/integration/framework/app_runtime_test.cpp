// The framework's run time against a real GTK main loop (on a private X
// display): main-thread hand-over from other threads, registered state, window
// labels and operations, events to in-process listeners, exit with a code,
// and what is left once the loop has ended. One application per process, so
// one test walks through the phases in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <loom/loom.hpp>

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kEmptyPageBrotli[] = {0x0f, 0x01, 0x80, 0x3c, 0x70, 0x3e, 0x03};  // "<p>"

loom::Config config() {
    loom::Config c;
    c.product_name = "loom-runtime-test";
    c.identifier = "example.loom.runtime-test";
    c.assets["/index.html"] = {.mime_type = "text/html", .brotli = kEmptyPageBrotli};
    return c;
}

loom::WindowParams hidden(std::string label) {
    loom::WindowParams params;
    params.label = std::move(label);
    params.visible = false;
    return params;
}

struct Seen {
    std::promise<std::string> payload;
    std::vector<loom::WindowEvent::Kind> w2_events;
    std::atomic<bool> late_stopped{false};
    std::atomic<int> late_ok{0};
    std::string late_error;
};

// Off the main thread, while the loop runs.
void worker(loom::App app, loom::Window w1, Seen& seen) {
    EXPECT_FALSE(loom::detail::on_main_thread());

    // Waited hand-over, with a value, run on the main thread.
    auto on_main = app.run_on_main_sync([] { return loom::detail::on_main_thread() ? 42 : -1; });
    ASSERT_TRUE(on_main.has_value());
    EXPECT_EQ(*on_main, 42);

    // Events to in-process listeners; the name rule and the payload check.
    auto listened = seen.payload.get_future();
    EXPECT_TRUE(app.emit("runtime:event", R"({"a":1})").has_value());
    ASSERT_EQ(listened.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(listened.get(), R"({"a":1})");
    EXPECT_FALSE(app.emit("bad name", "1").has_value());
    EXPECT_EQ(app.emit("ok-name", "{").error().message, "event payload is not JSON");
    EXPECT_EQ(app.emit("ok-name", std::string("1\0alert(1)", 11)).error().message, "event payload is not JSON");

    // A routine that throws: an error for the waiting thread; the loop goes on.
    auto thrown = app.run_on_main_sync([]() -> int { throw std::runtime_error("boom"); });
    ASSERT_FALSE(thrown.has_value());
    EXPECT_EQ(thrown.error().message, "a routine on the main thread failed: boom");
    EXPECT_TRUE(app.run_on_main([] { throw 7; }).has_value());
    EXPECT_EQ(*app.run_on_main_sync([] { return 5; }), 5);

    // Window operations from here are carried out on the main thread. The
    // address is the committed document's: about:blank until the first commit.
    for (int i = 0; i < 250 && *w1.url() == "about:blank"; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(*w1.url(), "loom://localhost/index.html");
    EXPECT_TRUE(w1.set_size(640.4, 480.6).has_value());
    EXPECT_EQ(w1.set_size(-1, 5).error().message, "invalid window size");
    EXPECT_TRUE(w1.navigate("loom://localhost/index.html?again").has_value());
    EXPECT_TRUE(w1.with_native_view([](WebKitWebView* view) { EXPECT_NE(view, nullptr); }).has_value());

    // A window built from here, with a listener registered from here.
    auto w2 = app.build_window(hidden("w2"));
    ASSERT_TRUE(w2.has_value()) << w2.error().message;
    EXPECT_EQ(app.build_window(hidden("w2")).error().message, "a window with label `w2` already exists");
    EXPECT_TRUE(w2->on_event([&seen](const loom::WindowEvent& e) { seen.w2_events.push_back(e.kind); }).has_value());
    EXPECT_TRUE(w2->show().has_value());
    const loom::WeakWindow weak = w2->downgrade();
    ASSERT_TRUE(weak.lock().has_value());
    EXPECT_EQ(weak.lock()->label(), "w2");
    EXPECT_TRUE(w2->close().has_value());
    EXPECT_FALSE(w2->alive());
    EXPECT_FALSE(weak.lock().has_value());
    EXPECT_FALSE(app.get_window("w2").has_value());
    EXPECT_EQ(w2->show().error().message, "window not found");
    EXPECT_EQ(w2->navigate("loom://localhost/index.html").error().message, "window not found");
    EXPECT_EQ(w2->url().error().message, "window not found");

    // A thread that keeps asking the main thread for answers while the loop
    // ends must get an error, not hang.
    std::thread([app, &seen] {
        for (;;) {
            auto r = app.run_on_main_sync([] { return 1; });
            if (!r) {
                seen.late_error = r.error().message;
                break;
            }
            ++seen.late_ok;
        }
        seen.late_stopped = true;
    }).detach();
    std::this_thread::sleep_for(100ms);

    EXPECT_TRUE(app.exit(3).has_value());
}

TEST(AppRuntime, MainThreadHandOverWindowsEventsAndExit) {
    Seen seen;
    std::optional<loom::App> kept;
    std::optional<loom::Window> w1_kept;
    std::thread work;

    auto code =
        loom::AppBuilder()
            .setup([&](loom::App& app) -> loom::Status {
                EXPECT_TRUE(loom::detail::on_main_thread());
                kept = app;

                EXPECT_EQ(app.register_state<int>(5), 5);
                EXPECT_EQ(app.register_state<int>(7), 5);  // the first value stays
                EXPECT_EQ(*app.state<int>(), 5);
                EXPECT_EQ(app.state<double>(), nullptr);

                auto w1 = app.build_window(hidden("w1"));
                if (!w1) return support::Unexpected(w1.error());
                EXPECT_EQ(app.build_window(hidden("w1")).error().message, "a window with label `w1` already exists");
                EXPECT_EQ(app.build_window(hidden("")).error().message, "a window label must not be empty");
                EXPECT_TRUE(app.get_window("w1").has_value());
                EXPECT_FALSE(app.get_window("nope").has_value());
                w1_kept = *w1;

                // On the main thread too a throwing routine is an error result.
                auto thrown = app.run_on_main_sync([] { throw std::runtime_error("early"); });
                EXPECT_EQ(thrown.error().message, "a routine on the main thread failed: early");

                // Queued routines run at once on the main thread.
                bool ran = false;
                EXPECT_TRUE(w1->with_native_view([&ran](WebKitWebView*) { ran = true; }).has_value());
                EXPECT_TRUE(ran);

                (void)app.listen("runtime:event", [&seen](const std::string& payload) {
                    EXPECT_TRUE(loom::detail::on_main_thread());
                    seen.payload.set_value(payload);
                });
                work = std::thread(worker, app, *w1, std::ref(seen));
                return loom::ok();
            })
            .run(config());
    work.join();
    ASSERT_TRUE(code.has_value()) << code.error().message;
    EXPECT_EQ(*code, 3);

    EXPECT_EQ(seen.w2_events,
              (std::vector<loom::WindowEvent::Kind>{loom::WindowEvent::Kind::Closing, loom::WindowEvent::Kind::Gone}));

    // After the loop: every hand-over fails, nothing waits for ever.
    for (int i = 0; i < 100 && !seen.late_stopped; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(seen.late_stopped);
    EXPECT_EQ(seen.late_error, "event loop is gone");
    EXPECT_GT(seen.late_ok.load(), 0);
    EXPECT_EQ(kept->run_on_main([] {}).error().message, "event loop is gone");
    EXPECT_EQ(kept->exit(0).error().message, "event loop is gone");
    EXPECT_EQ(kept->emit("runtime:event", "1").error().message, "event loop is gone");
    EXPECT_FALSE(w1_kept->alive());
    EXPECT_EQ(w1_kept->navigate("loom://localhost/").error().message, "window not found");
    EXPECT_EQ(loom::AppBuilder().run(config()).error().message, "the application is already running");
}

}  // namespace
