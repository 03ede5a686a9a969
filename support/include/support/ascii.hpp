// ASCII character classes and case, for names and protocol text where only
// ASCII letters have a case and non-ASCII bytes are never letters or digits.
#pragma once

#include <string>
#include <string_view>

namespace support {

constexpr bool is_ascii_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alphanumeric(unsigned char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(unsigned char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 0..15, or -1 for a byte that is no hex digit.
constexpr int ascii_hex_value(unsigned char c) {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool is_ascii(std::string_view bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

inline std::string ascii_lowercase(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// True when `text` is `lower` but for the case of ASCII letters; `lower` is
// written in lower case.
constexpr bool equals_ascii_lowercase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i]) return false;
    }
    return true;
}

constexpr bool ends_with_ascii_lowercase(std::string_view text, std::string_view lower_suffix) {
    return text.size() >= lower_suffix.size() &&
           equals_ascii_lowercase(text.substr(text.size() - lower_suffix.size()), lower_suffix);
}

}  // namespace support
