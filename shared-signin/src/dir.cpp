/*
 * Derives the sign-in directory from the environment and reads the wall clock in milliseconds.
 * signin_dir takes an explicit directory as it stands; otherwise a base directory is joined with a
 * name hashed from HOME, so processes agree on the path only while they see the same variables.
 */
#include "signin/dir.hpp"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <support/utf8.hpp>

namespace signin {

std::uint32_t home_hash(std::string_view home) {
    // The low half of the 64-bit FNV-1a state evolves on its own, because the
    // prime's high bit lies above bit 31.
    std::uint32_t h = 0x84222325u;
    for (unsigned char b : home) h = (h ^ b) * 0x1B3u;
    return h;
}

namespace {

const char* env_raw(const char* name) { return std::getenv(name); }

bool set_and_not_empty(const char* value) { return value != nullptr && value[0] != '\0'; }

std::string directory_name() {
    const char* home = env_raw("HOME");
    std::string_view text = home != nullptr ? std::string_view(home) : std::string_view();
    // A missing or non-UTF-8 HOME hashes as empty text: the loop in home_hash never runs, and the
    // name becomes "talvo-signin-84222325".
    if (!support::is_valid_utf8(text)) text = {};
    // Eight zero-padded digits plus the terminating NUL.
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(home_hash(text)));
    return std::string("talvo-signin-") + digits;
}

std::filesystem::path under(const std::string& base) {
    std::string name = directory_name();
    if (base.empty()) return std::filesystem::path(name);
    return std::filesystem::path(base) / name;
}

}  // namespace

std::filesystem::path signin_dir() {
    if (const char* explicit_dir = env_raw("TALVO_SIGNIN_DIR"); set_and_not_empty(explicit_dir)) {
        return std::filesystem::path(explicit_dir);
    }
    if (const char* runtime = env_raw("XDG_RUNTIME_DIR"); set_and_not_empty(runtime)) return under(runtime);
    return temp_signin_dir();
}

std::filesystem::path temp_signin_dir() {
    const char* tmp = env_raw("TMPDIR");
    return under(tmp != nullptr ? tmp : "/tmp");
}

std::int64_t millis_since_epoch(std::int64_t seconds, std::int64_t nanoseconds) {
    // The nanoseconds count forward from the second, so -1 s with 999,999,999 ns still lies before
    // 1970.
    if (seconds < 0) return 0;
    // Part milliseconds are cut off: 1 s and 999,999,999 ns give 1999.
    return seconds * 1000 + nanoseconds / 1'000'000;
}

std::int64_t now_ms() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return millis_since_epoch(ts.tv_sec, ts.tv_nsec);
}

}  // namespace signin
