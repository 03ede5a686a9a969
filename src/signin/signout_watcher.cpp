#include "signin/signout_watcher.hpp"

#include <chrono>
#include <thread>

#include <pthread.h>

#include <signin/dir.hpp>
#include <signin/marker.hpp>
#include <url/url.hpp>

#include "signin/log_line.hpp"
#include "signin/seen_stamp.hpp"
#include "signin/signin.hpp"

namespace shell {

bool check_signed_out_elsewhere(const loom::Window& window, const std::string& start_address) {
    const std::int64_t stamp = signin::signed_out_at(signin::signin_dir());
    // Compare and store in one step: of a watcher check and a focus check
    // that see the same new stamp, only the one that raised the value acts.
    if (raise_seen_signed_out_at(SEEN_SIGNED_OUT_AT, stamp)) {
        signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
        (void)window.clear_browsing_data();
        if (auto address = url::parse(start_address)) return window.navigate(address->href()).has_value();
    }
    return window.url().has_value();
}

void signout_watcher(loom::Window window, std::string start_address) {
    // Named so that the thread can be told apart from the others (ps, /proc).
    (void)pthread_setname_np(pthread_self(), kWatcherThreadName);
    constexpr auto kPeriod = std::chrono::milliseconds(1500);
    do {
        std::this_thread::sleep_for(kPeriod);
    } while (check_signed_out_elsewhere(window, start_address));
}

void on_main_window_event(const loom::Window& window, const std::string& start_address,
                          const loom::WindowEvent& event) {
    if (event.kind == loom::WindowEvent::Kind::Focus && event.focused) {
        (void)check_signed_out_elsewhere(window, start_address);
    }
}

}  // namespace shell
