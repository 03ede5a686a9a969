// The basic URL parser's state machine for input without a base URL. States
// that only matter with a base or a state override are left out; the order
// of the steps inside each state follows the Standard so that they can be
// checked against it side by side.
#include <url/url.hpp>

#include <cstddef>

#include <support/ascii.hpp>
#include <support/utf8.hpp>
#include "host.hpp"
#include "path.hpp"
#include "percent_encoding.hpp"
#include "special_schemes.hpp"
#include "url_record.hpp"

namespace url {
namespace {

using namespace detail;

// Wraps the reason as the error result, so a state can return it straight from parse. The first
// failure ends parsing and no partly filled record gets out.
support::Unexpected<ParseError> fail(std::string reason) { return support::Unexpected(ParseError{std::move(reason)}); }

// A state works on the byte at the pointer. To leave that byte to the next state it steps the
// pointer back by one, which the increment at the end of the loop undoes.
enum class State {
    scheme_start,
    scheme,
    special_authority_slashes,
    special_authority_ignore_slashes,
    path_or_authority,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// Lies outside 0 to 255, so no input byte, read as unsigned, can be mistaken for the end.
constexpr int kEof = -1;

bool is_c0_control_or_space(unsigned char c) { return c <= 0x20; }

// Leading and trailing C0 controls and spaces go; tabs and newlines go
// everywhere.
std::string clean_input(std::string_view raw) {
    std::size_t begin = 0;
    std::size_t end = raw.size();
    while (begin < end && is_c0_control_or_space(static_cast<unsigned char>(raw[begin]))) ++begin;
    while (end > begin && is_c0_control_or_space(static_cast<unsigned char>(raw[end - 1]))) --end;
    // Only ASCII bytes are dropped, so no multi-byte character is split. Input made of spaces
    // alone comes out empty and then fails for want of a scheme.
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const char c = raw[i];
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    return out;
}

// Port digits of any length; values past 65535 saturate so that they are
// refused instead of wrapping.
std::uint32_t port_value(std::string_view digits) {
    std::uint32_t value = 0;
    for (char c : digits) {
        // The value is at most 65535 before each step, so it can't pass 655359 here and the
        // arithmetic doesn't wrap. "00080" gives 80; "65536" goes from 6553 to 65536 and returns
        // early.
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return 65536;
    }
    return value;
}

}  // namespace

// Runs the state machine over the cleaned bytes, fills the record as each part ends, and hands it
// to make_url once the end of input has been handled.
support::Expected<Url, ParseError> parse(std::string_view raw) {
    if (!support::is_valid_utf8(raw)) return fail("input is not valid UTF-8");
    const std::string input = clean_input(raw);
    const auto length = static_cast<std::ptrdiff_t>(input.size());

    UrlRecord url;
    State state = State::scheme_start;
    // Collects the current scheme, user information, host, port digits or path segment. It must be
    // empty when the next part starts, except when file_host passes a drive letter on to the path.
    std::string buffer;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    // Stays set across a second '@', so in "u:p@q@h" the later text joins the password, giving
    // "p%40q".
    bool password_token_seen = false;
    bool special = false;
    std::ptrdiff_t pointer = 0;

    // Positions outside the input read as kEof, so looking ahead from the last byte needs no
    // bounds check.
    const auto at = [&](std::ptrdiff_t i) -> int {
        return (i >= 0 && i < length) ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)]) : kEof;
    };
    const auto next_is = [&](char c) { return at(pointer + 1) == static_cast<unsigned char>(c); };

    for (;;) {
        const int c = at(pointer);
        // At the end of input this is 255, so byte may be used only once c is known not to be
        // kEof.
        const auto byte = static_cast<unsigned char>(c);
        switch (state) {
            case State::scheme_start:
                if (c != kEof && support::is_ascii_alpha(byte)) {
                    buffer.push_back(support::ascii_lower(static_cast<char>(c)));
                    state = State::scheme;
                } else {
                    return fail("missing scheme (relative addresses are not accepted)");
                }
                break;

            case State::scheme:
                if (c != kEof && (support::is_ascii_alphanumeric(byte) || c == '+' || c == '-' || c == '.')) {
                    buffer.push_back(support::ascii_lower(static_cast<char>(c)));
                } else if (c == ':') {
                    url.scheme = std::move(buffer);
                    buffer.clear();
                    // The scheme was lowered while it was buffered, so "HTTP" and "File" match
                    // here and in the comparisons below.
                    special = is_special_scheme(url.scheme);
                    if (url.scheme == "file") {
                        state = State::file;
                    } else if (special) {
                        state = State::special_authority_slashes;
                    } else if (next_is('/')) {
                        state = State::path_or_authority;
                        ++pointer;
                    } else {
                        // Holding a value, even an empty one, is what marks the path as opaque for
                        // make_url.
                        url.opaque_path.emplace();
                        state = State::opaque_path;
                    }
                } else {
                    return fail("missing scheme (relative addresses are not accepted)");
                }
                break;

            case State::special_authority_slashes:
                if (c == '/' && next_is('/')) {
                    ++pointer;
                } else {
                    // The two slashes are not required: the same byte is read again by the next
                    // state, so "http:h" still gets "h" as its host.
                    --pointer;
                }
                state = State::special_authority_ignore_slashes;
                break;

            case State::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state = State::authority;
                    --pointer;
                }
                break;

            case State::path_or_authority:
                if (c == '/') {
                    state = State::authority;
                } else {
                    state = State::path;
                    // The byte after the slash is read again with an empty buffer, so the leading
                    // slash adds no empty segment.
                    --pointer;
                }
                break;

            // Whether these bytes are user information is known only when an '@' turns up, so they
            // are buffered raw. If the authority ends first, they are the host and are read a
            // second time.
            case State::authority:
                if (c == '@') {
                    // A second '@' belongs to the user information.
                    if (at_sign_seen) buffer.insert(0, "%40");
                    at_sign_seen = true;
                    // The first ':' divides name from password and is dropped; later ones are
                    // encoded as "%3A". '%' is not in the userinfo set, so the inserted "%40"
                    // passes through unchanged.
                    for (unsigned char b : buffer) {
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        percent_encode_append(password_token_seen ? url.password : url.username, b,
                                              EncodeSet::userinfo);
                    }
                    buffer.clear();
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    if (at_sign_seen && buffer.empty()) return fail("missing host after user information");
                    pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                    buffer.clear();
                    state = State::host;
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;

            case State::host:
                // Within brackets a colon is part of the address: in "[::1]:80" only the last one
                // starts the port.
                if (c == ':' && !inside_brackets) {
                    if (buffer.empty()) return fail("missing host");
                    auto host = detail::parse_host(buffer, !special);
                    if (!host) return support::Unexpected(std::move(host).error());
                    url.host = std::move(*host);
                    buffer.clear();
                    state = State::port;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    // Leaves the delimiter for path_start, which has to see whether a path, query
                    // or fragment follows.
                    --pointer;
                    if (special && buffer.empty()) return fail("missing host");
                    auto host = detail::parse_host(buffer, !special);
                    if (!host) return support::Unexpected(std::move(host).error());
                    url.host = std::move(*host);
                    buffer.clear();
                    state = State::path_start;
                } else {
                    if (c == '[') inside_brackets = true;
                    if (c == ']') inside_brackets = false;
                    buffer.push_back(static_cast<char>(c));
                }
                break;

            case State::port:
                if (c != kEof && support::is_ascii_digit(byte)) {
                    buffer.push_back(static_cast<char>(c));
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    if (!buffer.empty()) {
                        const std::uint32_t port = port_value(buffer);
                        if (port > 65535) return fail("port out of range");
                        const auto value = static_cast<std::uint16_t>(port);
                        if (default_port(url.scheme) == value) {
                            url.port.reset();
                        } else {
                            url.port = value;
                        }
                        buffer.clear();
                    }
                    state = State::path_start;
                    --pointer;
                } else {
                    return fail("invalid port");
                }
                break;

            case State::file:
                url.host.emplace();
                if (c == '/' || c == '\\') {
                    state = State::file_slash;
                } else {
                    state = State::path;
                    --pointer;
                }
                break;

            case State::file_slash:
                if (c == '/' || c == '\\') {
                    state = State::file_host;
                } else {
                    state = State::path;
                    --pointer;
                }
                break;

            case State::file_host:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --pointer;
                    if (is_windows_drive_letter(buffer)) {
                        // "file://C:/" names a drive, not a host; the path
                        // state takes the buffer as its first segment.
                        state = State::path;
                    } else if (buffer.empty()) {
                        url.host.emplace();
                        state = State::path_start;
                    } else {
                        auto host = detail::parse_host(buffer, false);
                        if (!host) return support::Unexpected(std::move(host).error());
                        if (*host == "localhost") host->clear();
                        url.host = std::move(*host);
                        buffer.clear();
                        state = State::path_start;
                    }
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;

            case State::path_start:
                if (special) {
                    state = State::path;
                    if (c != '/' && c != '\\') --pointer;
                } else if (c == '?') {
                    url.query.emplace();
                    state = State::query;
                } else if (c == '#') {
                    url.fragment.emplace();
                    state = State::fragment;
                } else if (c != kEof) {
                    state = State::path;
                    if (c != '/') --pointer;
                }
                break;

            case State::path: {
                const bool slash = c == '/' || (special && c == '\\');
                if (c == kEof || slash || c == '?' || c == '#') {
                    // When a dot segment ends the path, an empty segment keeps the trailing slash:
                    // "/a/b/.." goes from [a, b] to [a] to [a, ""], written "/a/". Before another
                    // slash nothing is added, as the next segment follows.
                    if (is_double_dot_segment(buffer)) {
                        shorten_path(url.path, url.scheme);
                        if (!slash) url.path.emplace_back();
                    } else if (is_single_dot_segment(buffer)) {
                        if (!slash) url.path.emplace_back();
                    } else {
                        // Only a first segment counts as a drive. '|' is not in the path set, so
                        // it is still one byte here, and "C|" becomes "C:", the form shorten_path
                        // protects.
                        if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) {
                            buffer[1] = ':';
                        }
                        url.path.push_back(buffer);
                    }
                    buffer.clear();
                    if (c == '?') {
                        url.query.emplace();
                        state = State::query;
                    } else if (c == '#') {
                        url.fragment.emplace();
                        state = State::fragment;
                    }
                } else {
                    // '%' is left alone, so a written "%2e" reaches the dot segment tests intact.
                    percent_encode_append(buffer, byte, EncodeSet::path);
                }
                break;
            }

            case State::opaque_path:
                if (c == '?') {
                    url.query.emplace();
                    state = State::query;
                } else if (c == '#') {
                    url.fragment.emplace();
                    state = State::fragment;
                } else if (c == ' ') {
                    // A space just before the query or fragment would be lost
                    // when those are removed later, so it is kept encoded.
                    if (next_is('?') || next_is('#')) {
                        // The lookahead covers one byte, so of two spaces before '?' only the
                        // second is encoded.
                        url.opaque_path->append("%20");
                    } else {
                        url.opaque_path->push_back(' ');
                    }
                } else if (c != kEof) {
                    percent_encode_append(*url.opaque_path, byte, EncodeSet::c0_control);
                }
                break;

            case State::query:
                if (c == '#') {
                    url.fragment.emplace();
                    state = State::fragment;
                } else if (c != kEof) {
                    // A further '?' is plain data here; only '#' ends the query.
                    percent_encode_append(*url.query, byte, special ? EncodeSet::special_query : EncodeSet::query);
                }
                break;

            case State::fragment:
                if (c != kEof) percent_encode_append(*url.fragment, byte, EncodeSet::fragment);
                break;
        }
        // Tested before the increment, so the step on kEof is the last one unless its state moved
        // the pointer back for the next state to handle the end as well.
        if (pointer >= length) break;
        ++pointer;
    }
    return make_url(std::move(url));
}

}  // namespace url
