/*
 * Classifies single bytes for the host parsers; the domain test calls the host test, so a byte
 * added to the switch is refused in both opaque hosts and domains, while bytes from 0x80 up pass
 * both.
 */
#include "code_points.hpp"

namespace url::detail {

bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

}  // namespace url::detail
