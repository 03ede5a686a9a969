// Application code that the framework runs from GLib callbacks: nothing may
// unwind through those, so what such code throws is reported and goes no
// further.
#pragma once

#include <exception>
#include <string_view>

namespace loom::detail {

// "loom: <what> failed: <why>" on stderr.
void report_escaped(std::string_view what, const char* why) noexcept;

template <class F>
void run_guarded(std::string_view what, F&& fn) noexcept {
    try {
        fn();
    } catch (const std::exception& e) {
        report_escaped(what, e.what());
    } catch (...) {
        report_escaped(what, nullptr);
    }
}

}  // namespace loom::detail
