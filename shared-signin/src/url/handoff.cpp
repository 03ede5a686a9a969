#include "signin/handoff.hpp"

#include <support/ascii.hpp>
#include <support/unicode_text.hpp>

#include "signin/origin.hpp"

namespace signin {

namespace {

bool is_kept(unsigned char c) {
    return support::is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (is_kept(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::string handoff_url(std::string_view ticket, std::string_view next_path) {
    std::string url(APP_ORIGIN);
    url += "/api/sso/session?ticket=";
    url += percent_encode(ticket);
    url += "&next=";
    url += percent_encode(next_path);
    return url;
}

std::string handoff_next_path(std::string_view address) {
    std::string_view rest = support::trim_unicode_space(address);
    if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
        rest.remove_prefix(scheme_end + 3);
    }
    const auto start = rest.find_first_of("/?#");
    if (start == std::string_view::npos) return "/";
    rest.remove_prefix(start);
    std::string candidate;
    if (rest.front() != '/') candidate.push_back('/');
    candidate.append(rest);
    std::size_t extra = 0;
    while (candidate.size() - extra > 1 && candidate.compare(extra, 2, "//") == 0) ++extra;
    candidate.erase(0, extra);
    return candidate;
}

}  // namespace signin
