// One hexadecimal digit, for the readers of percent-escapes and \u escapes.
#pragma once

namespace loom::detail {

// 0..15, or -1 for a character that is no hex digit.
constexpr int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace loom::detail
