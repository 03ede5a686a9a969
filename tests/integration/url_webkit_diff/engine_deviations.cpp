/*
 * Sorts each pair of readings of one address into an outcome, then tries to explain a disagreement
 * by a known departure of the engine. compare() yields the outcome that known_deviation() takes,
 * and the latter relies on its order of checks: once it reaches the href rules, both sides have
 * parsed and their hosts are equal. Those rules rebuild the href expected from the engine out of
 * our own path offsets, except the last, which looks at the input. The functions keep no state.
 */
#include "engine_deviations.hpp"

namespace url_diff {
namespace {

bool is_ascii(const std::string& s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Looks at the start of every dot-separated label, so "a.XN--b" matches but "axn--b" does not.
// Setting bit 0x20 lower-cases the two letters.
bool has_ace_label(const std::string& host) {
    std::size_t start = 0;
    for (;;) {
        const auto dot = host.find('.', start);
        const auto label = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
            label[3] == '-') {
            return true;
        }
        if (dot == std::string::npos) return false;
        start = dot + 1;
    }
}

// Setting bit 0x20 maps 'A' to 'a' and leaves 'a' as it is; '@' becomes 0x60 and '[' becomes 0x7B,
// just outside the range on either side.
bool is_ascii_letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

std::string before_path(const OurReading& r) { return r.href.substr(0, r.path_begin); }
std::string after_path(const OurReading& r) { return r.href.substr(r.path_end); }
bool has_query_or_fragment(const OurReading& r) { return r.path_end < r.href.size(); }

// Our path starts with a drive letter: "/C:" alone or followed by '/'.
bool path_starts_with_drive_letter(const std::string& path) {
    return path.size() >= 3 && path[0] == '/' && is_ascii_letter(path[1]) && path[2] == ':' &&
           (path.size() == 3 || path[3] == '/');
}

// URL parsers drop these characters wherever they stand, so a rule that searches the raw input
// must do so too: "[::1\t:]" has to be seen as "[::1:]".
std::string without_tabs_and_newlines(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    return out;
}

// "." or "%2e" just before a '\'.
bool has_dot_before_backslash(const std::string& path) {
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '\\') continue;
        if (path[i - 1] == '.') return true;
        if (i >= 3 && path[i - 3] == '%' && path[i - 2] == '2' && (path[i - 1] | 0x20) == 'e') return true;
    }
    return false;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Two refusals agree even if their error texts differ. Hosts come before hrefs because the href
// contains the host, and a host difference would otherwise pass as a mere href difference.
Outcome compare(const OurReading& ours, const EngineReading& engine) {
    if (ours.ok != engine.ok) return ours.ok ? Outcome::engine_refuses : Outcome::we_refuse;
    if (!ours.ok) return Outcome::agree;
    if (ours.host != engine.host || ours.hostname != engine.hostname) return Outcome::host_differs;
    if (ours.href != engine.href) return Outcome::href_differs;
    return Outcome::agree;
}

const char* outcome_name(Outcome outcome) {
    switch (outcome) {
        case Outcome::agree:
            return "agree";
        case Outcome::href_differs:
            return "href differs";
        case Outcome::host_differs:
            return "HOST DIFFERS";
        case Outcome::engine_refuses:
            return "engine refuses, we parse";
        case Outcome::we_refuse:
            return "we refuse, engine parses";
    }
    return "?";
}

const char* deviation_name(Deviation deviation) {
    switch (deviation) {
        case Deviation::none:
            return "none";
        case Deviation::ascii_ace_label_refused:
            return "engine refuses an ASCII host with an invalid xn-- label";
        case Deviation::ipv6_trailing_colon_accepted:
            return "engine accepts an IPv6 address ending in ':'";
        case Deviation::file_drive_letter_slash:
            return "engine adds '/' after a drive letter in the host position";
        case Deviation::file_drive_letter_pipe_kept:
            return "engine keeps '|' of a drive letter after a file host";
        case Deviation::non_special_empty_path_slash:
            return "engine gives a non-special URL with '@' the path '/'";
        case Deviation::non_special_backslash_after_dots:
            return "engine reads '\\' after a dot segment as a separator in a non-special path";
    }
    return "?";
}

// Returns the first rule that fits, or none. A differing host is never explained away.
Deviation known_deviation(const std::string& input, Outcome outcome, const OurReading& ours,
                          const EngineReading& engine) {
    switch (outcome) {
        case Outcome::agree:
        case Outcome::host_differs:
            return Deviation::none;

        case Outcome::engine_refuses:
            if (is_ascii(ours.hostname) && has_ace_label(ours.hostname)) return Deviation::ascii_ace_label_refused;
            return Deviation::none;

        case Outcome::we_refuse: {
            // Without the trailing ':' we would read the host the engine reads.
            const std::string text = without_tabs_and_newlines(input);
            const auto at = text.find(":]");
            if (at == std::string::npos || text.find("::") == std::string::npos) return Deviation::none;
            const auto without_colon = read_ourselves(text.substr(0, at) + text.substr(at + 1));
            if (without_colon.ok && without_colon.host == engine.host) return Deviation::ipv6_trailing_colon_accepted;
            return Deviation::none;
        }

        case Outcome::href_differs:
            break;
    }
    // Our href is prefix, path and suffix joined; the rules below alter just the path and expect
    // the rest to match byte for byte.
    const std::string prefix = before_path(ours);
    const std::string suffix = after_path(ours);
    if (ours.scheme == "file" && path_starts_with_drive_letter(ours.path)) {
        // With our path "/C:" and suffix "?x", the engine must have "/C:/?x" after the prefix.
        if (ours.path.size() == 3 && has_query_or_fragment(ours) && engine.href == prefix + ours.path + "/" + suffix) {
            return Deviation::file_drive_letter_slash;
        }
        std::string piped = ours.path;
        // Index 2 is the colon, as path_starts_with_drive_letter() has checked: "/C:/x" becomes
        // "/C|/x".
        piped[2] = '|';
        if (engine.href == prefix + piped + suffix) return Deviation::file_drive_letter_pipe_kept;
    }
    if (!ours.special && ours.path.empty() && has_query_or_fragment(ours) && engine.href == prefix + "/" + suffix &&
        input.find('@') != std::string::npos) {
        return Deviation::non_special_empty_path_slash;
    }
    // The input, not our path: a later ".." may already have removed the
    // segment that the engine read differently.
    if (!ours.special && has_dot_before_backslash(without_tabs_and_newlines(input)) && ends_with(engine.href, suffix)) {
        return Deviation::non_special_backslash_after_dots;
    }
    return Deviation::none;
}

}  // namespace url_diff
