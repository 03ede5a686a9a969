// UTF-8 as RFC 3629 writes it: no overlong forms, no surrogates, nothing
// above U+10FFFF. The one decoder of every room's byte-level readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace support {

// The length of the well-formed sequence that starts `bytes` (not empty),
// or, when it is ill-formed, minus the length of its maximal subpart: the
// longest start of a well-formed sequence, at least the lead byte.
constexpr int utf8_sequence_length(std::string_view bytes) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80) return 1;
    int need;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;  // overlong
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;  // overlong
        if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return -1;
    }
    // Unrolled: the readers of long texts call this for every non-ASCII
    // character.
    const std::size_t size = bytes.size();
    if (size < 2 || b(1) < lo || b(1) > hi) return -1;
    if (need == 1) return 2;
    if (size < 3 || (b(2) & 0xC0) != 0x80) return -2;
    if (need == 2) return 3;
    if (size < 4 || (b(3) & 0xC0) != 0x80) return -3;
    return 4;
}

constexpr bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const int n = utf8_sequence_length(bytes);
        if (n < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Appends the UTF-8 form of `code_point` (a scalar value: no surrogate,
// nothing above U+10FFFF).
inline void append_utf8(std::string& out, char32_t code_point) {
    const auto cp = static_cast<std::uint32_t>(code_point);
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Bytes as text: every ill-formed sequence becomes U+FFFD, one per maximal
// ill-formed subpart (the usual "lossy" reading).
std::string lossy_utf8(std::string_view bytes);

// A path's native bytes, read as above.
std::string path_text(const std::filesystem::path& path);

}  // namespace support
