/*
 * Reads IPv4 and IPv6 hosts into numbers and writes them back in one fixed form, so different
 * spellings of an address give equal text. For IPv4, ends_in_a_number decides whether a domain has
 * to be an address, and parse_ipv4 then accepts or refuses it; both use the same splitting and
 * number reading, which keeps them in agreement. For IPv6, a single left-to-right pass fills eight
 * pieces, and those after a "::" are moved to the end last.
 */
#include "ip_address.hpp"

#include <optional>
#include <vector>

#include <support/ascii.hpp>

namespace url::detail {
namespace {

support::Unexpected<ParseError> fail(std::string reason) { return support::Unexpected(ParseError{std::move(reason)}); }

// Returns at least one part, so callers may use back() unchecked; "1.2." gives "1", "2" and "".
// The parts are views into s and must not outlive it.
std::vector<std::string_view> split_on_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

// Values above this are refused whatever their position, so parsing can
// stop growing there instead of overflowing.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // Reached with nothing left only for a bare "0x", which counts as zero.
    if (input.empty()) return 0;
    std::uint64_t value = 0;
    for (unsigned char c : input) {
        int digit = -1;
        if (radix == 16) {
            digit = support::ascii_hex_value(c);
        } else if (support::is_ascii_digit(c) && c - '0' < radix) {
            digit = c - '0';
        }
        if (digit < 0) return std::nullopt;
        value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
        // Clamping keeps the next step within 64 bits, as 2^40 * 16 + 15 still fits, and the
        // result stays above the largest limit parse_ipv4 allows, 2^32. Later characters are still
        // checked, so a bad digit after the clamp is refused.
        if (value > kSaturated) value = kSaturated;
    }
    return value;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
    auto parts = split_on_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const auto last = parts.back();
    if (!last.empty()) {
        bool all_digits = true;
        for (unsigned char c : last) all_digits = all_digits && support::is_ascii_digit(c);
        if (all_digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

support::Expected<std::uint32_t, ParseError> parse_ipv4(std::string_view input) {
    auto parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail("IPv4 address with more than four parts");
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto n = parse_ipv4_number(part);
        if (!n) return fail("IPv4 address with a part that is not a number");
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return fail("IPv4 address part out of range");
    }
    // One to four numbers give limits from 2^32 down to 2^8. For "127.1" the last part may go up
    // to 2^24 - 1, and the address becomes (127 << 24) + 1, or 127.0.0.1.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return fail("IPv4 address out of range");
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out.push_back('.');
    }
    return out;
}

support::Expected<Ipv6Address, ParseError> parse_ipv6(std::string_view input) {
    Ipv6Address address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    // Gives -1 past the end, so lookahead needs no bounds check and a NUL byte in the input is not
    // taken for the end.
    const auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
    const auto bad = [] { return fail("invalid IPv6 address"); };

    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') return bad();
        pointer += 2;
        // The "::" uses up one piece itself, so it stands for at least one zero piece; compress
        // marks the piece after it.
        ++piece_index;
        compress = piece_index;
    }
    while (at(pointer) != -1) {
        if (piece_index == 8) return bad();
        if (at(pointer) == ':') {
            if (compress) return bad();
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && at(pointer) != -1 &&
               support::is_ascii_hex_digit(static_cast<unsigned char>(at(pointer)))) {
            value =
                value * 16 + static_cast<unsigned>(support::ascii_hex_value(static_cast<unsigned char>(at(pointer))));
            ++pointer;
            ++length;
        }
        if (at(pointer) == '.') {
            // An IPv4 address in the last 32 bits.
            if (length == 0) return bad();
            // The digits were read as hex; go back and read them again as decimal.
            pointer -= length;
            // The four numbers fill two pieces, so the first may be piece 6 at the latest.
            if (piece_index > 6) return bad();
            int numbers_seen = 0;
            while (at(pointer) != -1) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return bad();
                    }
                }
                if (at(pointer) == -1 || !support::is_ascii_digit(static_cast<unsigned char>(at(pointer))))
                    return bad();
                while (at(pointer) != -1 && support::is_ascii_digit(static_cast<unsigned char>(at(pointer)))) {
                    const auto number = static_cast<unsigned>(at(pointer) - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        // A digit after a leading zero is refused, so "0" is accepted but "01" is
                        // not.
                        return bad();
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) return bad();
                    ++pointer;
                }
                // Two numbers share a piece, which starts at zero: 192 then 168 gives 0xC0, then
                // 0xC0A8.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return bad();
            break;
        }
        if (at(pointer) == ':') {
            ++pointer;
            // A single colon may not end the address; after "1::" a second colon is still there,
            // and the next round takes it as the compression.
            if (at(pointer) == -1) return bad();
        } else if (at(pointer) != -1) {
            return bad();
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // Moves the pieces read after "::" to the end, last one first, swapping zeros into their
        // place. For "::1", compress is 1 and piece_index 2, so one swap takes the 1 from piece 1
        // to piece 7.
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return bad();
    }
    return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // First longest run of at least two zero pieces.
    std::optional<std::size_t> compress;
    // Starting at 1 keeps a lone zero piece from being compressed, and the strict comparison below
    // lets the earlier of two equal runs win.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) {
            best_length = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            // After an earlier piece its own ':' is already written, so one more completes the
            // "::"; at the start both are needed.
            out += (i == 0) ? "::" : ":";
            ignore0 = true;
            continue;
        }
        const unsigned v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (v >> shift) & 0xF;
            // Skips leading zeros but keeps the last digit, so 0x00A0 becomes "a0" and zero
            // becomes "0".
            if (nibble != 0 || started || shift == 0) {
                out.push_back(kHex[nibble]);
                started = true;
            }
        }
        if (i != 7) out.push_back(':');
    }
    return out;
}

}  // namespace url::detail
