// Byte-level character classes of the URL Standard. The parser runs on the
// UTF-8 bytes of the input: every delimiter is ASCII and every percent-encode
// set contains all non-ASCII code points, so encoding a code point and
// encoding its UTF-8 bytes one by one give the same text.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

constexpr bool is_ascii_alpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_hex_digit(unsigned char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool is_ascii_alphanumeric(unsigned char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr int hex_value(unsigned char c) {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Code points a host may not contain (NUL, tab, LF, CR, space and
// # / : < > ? @ [ \ ] ^ |), and the wider set for domains, which adds the
// other C0 controls, '%' and DEL.
bool is_forbidden_host_code_point(unsigned char c);
bool is_forbidden_domain_code_point(unsigned char c);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

bool is_ascii(std::string_view bytes);
std::string ascii_lowercase(std::string_view bytes);

}  // namespace url::detail
