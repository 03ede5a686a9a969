#include "signin/marker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <string>

#include <support/make_dirs.hpp>
#include <support/unicode_text.hpp>
#include <support/unique_fd.hpp>
#include <support/utf8.hpp>
#include <support/write_all.hpp>

#include "signin/dir.hpp"
#include "signin_fs.hpp"

namespace signin {

namespace {

using support::UniqueFd;
const char* const kMarkerName = "signed-out-at";
// A stamp needs some twenty bytes; the rest is room for white space. A longer
// file is not a marker, and reading it whole would let it fill memory.
constexpr std::size_t kMaxMarkerBytes = 64 * 1024;

// The marker's bytes, or nothing when it is missing, not a regular file, not
// this user's (another user may not plant stamps that clear our browsing
// data) or longer than kMaxMarkerBytes.
std::optional<std::string> read_marker(int dir_fd) {
    UniqueFd fd(::openat(dir_fd, kMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxMarkerBytes) return std::nullopt;
    }
    return text;
}

}  // namespace

std::int64_t parse_marker_text(std::string_view text) {
    if (!support::is_valid_utf8(text)) return 0;
    std::string_view number = support::trim_unicode_space(text);
    bool negative = false;
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    if (number.empty()) return 0;
    for (char c : number) {
        if (c < '0' || c > '9') return 0;
    }
    // Parse the magnitude as unsigned so that the most negative value reads.
    std::uint64_t magnitude = 0;
    auto [end, err] = std::from_chars(number.data(), number.data() + number.size(), magnitude);
    if (err != std::errc() || end != number.data() + number.size()) return 0;
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > kMax + 1) return 0;
        return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMax) return 0;
    return static_cast<std::int64_t>(magnitude);
}

std::int64_t signed_out_at(const std::filesystem::path& dir) {
    auto dir_fd = detail::open_signin_dir(dir);
    if (!dir_fd) return 0;
    auto text = read_marker(dir_fd->get());
    if (!text) return 0;
    return parse_marker_text(*text);
}

std::int64_t next_signout_stamp(std::int64_t now, std::int64_t previous) {
    const auto wrapped = static_cast<std::int64_t>(static_cast<std::uint64_t>(previous) + 1u);
    return now > wrapped ? now : wrapped;
}

std::optional<std::int64_t> write_signout_marker(const std::filesystem::path& dir) {
    (void)support::make_dirs(dir);
    auto dir_fd = detail::open_signin_dir(dir);
    if (!dir_fd) return std::nullopt;
    const std::int64_t previous = [&] {
        auto text = read_marker(dir_fd->get());
        return text ? parse_marker_text(*text) : 0;
    }();
    const std::int64_t stamp = next_signout_stamp(now_ms(), previous);
    UniqueFd fd(
        ::openat(dir_fd->get(), kMarkerName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd.valid()) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (support::write_all(fd.get(), std::to_string(stamp) + "\n") != 0) return std::nullopt;
    if (::close(fd.release()) != 0) return std::nullopt;
    return stamp;
}

}  // namespace signin
