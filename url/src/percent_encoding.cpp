/*
 * Encodes bytes by set membership and decodes escapes in a single pass. No set contains '%', so
 * escapes already in the input are kept rather than encoded twice. The parser appends byte by byte
 * as it reads, choosing the set by the part it is in.
 */
#include "percent_encoding.hpp"

#include <support/ascii.hpp>

namespace url::detail {

bool in_encode_set(unsigned char b, EncodeSet set) {
    // Settles controls, DEL and non-ASCII bytes for every set, so the cases below deal only with
    // 0x20 to 0x7E.
    if (b < 0x20 || b > 0x7E) return true;
    switch (set) {
        case EncodeSet::c0_control:
            return false;
        case EncodeSet::fragment:
            return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
        case EncodeSet::query:
            return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
        case EncodeSet::special_query:
            // The larger sets build on smaller ones, so a byte added to query also joins
            // special_query, path and userinfo.
            return in_encode_set(b, EncodeSet::query) || b == '\'';
        case EncodeSet::path:
            return in_encode_set(b, EncodeSet::query) || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
        case EncodeSet::userinfo:
            return in_encode_set(b, EncodeSet::path) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
                   (b >= '[' && b <= ']') || b == '|';
    }
    return true;
}

void percent_encode_append(std::string& out, unsigned char b, EncodeSet set) {
    if (!in_encode_set(b, set)) {
        out.push_back(static_cast<char>(b));
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    // The high half comes first: a space, 0x20, gives "%20".
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
}

void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set) {
    for (unsigned char b : bytes) percent_encode_append(out, b, set);
}

std::string percent_decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Both digits must lie within the input, so a "%4" at the end stays as it is.
        if (c == '%' && i + 2 < bytes.size() && support::is_ascii_hex_digit(static_cast<unsigned char>(bytes[i + 1])) &&
            support::is_ascii_hex_digit(static_cast<unsigned char>(bytes[i + 2]))) {
            out.push_back(static_cast<char>(support::ascii_hex_value(static_cast<unsigned char>(bytes[i + 1])) * 16 +
                                            support::ascii_hex_value(static_cast<unsigned char>(bytes[i + 2]))));
            // Moves past the digits, and decoded output is not scanned again: "%2541" becomes
            // "%41", not "A".
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace url::detail
