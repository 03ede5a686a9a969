#include "base64.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace shell {
namespace {

// Per-byte class: 0..63 a symbol's value, then the three others.
constexpr std::uint8_t kSkip = 0x40;
constexpr std::uint8_t kEnd = 0x41;
constexpr std::uint8_t kInvalid = 0x42;

// Set in every word table entry of a byte that is not a symbol, outside the
// 24 bits a group of four symbols fills.
constexpr std::uint32_t kNotSymbol = 0x01000000;

constexpr int symbol_value(unsigned c) {
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a') + 26;
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0') + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

struct Tables {
    std::array<std::uint8_t, 256> cls{};
    // Word tables: OR-ing the four entries of a group gives the group's three
    // bytes in memory order on a little-endian machine (byte 0 lowest).
    std::array<std::uint32_t, 256> w0{}, w1{}, w2{}, w3{};
};

constexpr Tables make_tables() {
    Tables t;
    for (unsigned c = 0; c < 256; ++c) {
        int v = symbol_value(c);
        if (v < 0) {
            t.cls[c] = (c == '\t' || c == '\n' || c == '\r' || c == ' ') ? kSkip
                       : c == '='                                        ? kEnd
                                                                         : kInvalid;
            t.w0[c] = t.w1[c] = t.w2[c] = t.w3[c] = kNotSymbol;
            continue;
        }
        auto u = static_cast<std::uint32_t>(v);
        t.cls[c] = static_cast<std::uint8_t>(v);
        // Group bits: v0 -> byte0[7:2]; v1 -> byte0[1:0], byte1[7:4];
        // v2 -> byte1[3:0], byte2[7:6]; v3 -> byte2[5:0].
        t.w0[c] = u << 2;
        t.w1[c] = (u >> 4) | ((u & 0x0f) << 12);
        t.w2[c] = ((u >> 2) << 8) | ((u & 0x03) << 22);
        t.w3[c] = u << 16;
    }
    return t;
}

constexpr Tables kTables = make_tables();

inline std::uint32_t group_word(const unsigned char* p) {
    return kTables.w0[p[0]] | kTables.w1[p[1]] | kTables.w2[p[2]] | kTables.w3[p[3]];
}

inline void store_group(char* out, std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &word, 4);  // the fourth byte is overwritten or past the end
    } else {
        out[0] = static_cast<char>(word & 0xff);
        out[1] = static_cast<char>((word >> 8) & 0xff);
        out[2] = static_cast<char>((word >> 16) & 0xff);
    }
}

}  // namespace

std::optional<std::size_t> decode_base64_into(std::string_view in, std::span<char> out_span) {
    assert(out_span.size() >= base64_decode_capacity(in.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* const end = p + in.size();
    char* const out_begin = out_span.data();
    char* out = out_begin;

    std::uint32_t acc = 0;  // the pending symbols' bits
    int pending = 0;        // symbols in acc, 0..3

    for (;;) {
        // Whole groups of plain symbols, while no group is half-filled.
        if (pending == 0) {
            while (end - p >= 16) {
                std::uint32_t a = group_word(p), b = group_word(p + 4);
                std::uint32_t c = group_word(p + 8), d = group_word(p + 12);
                if ((a | b | c | d) & kNotSymbol) break;
                store_group(out, a);
                store_group(out + 3, b);
                store_group(out + 6, c);
                store_group(out + 9, d);
                out += 12;
                p += 16;
            }
            while (end - p >= 4) {
                std::uint32_t a = group_word(p);
                if (a & kNotSymbol) break;
                store_group(out, a);
                out += 3;
                p += 4;
            }
        }
        if (p == end) break;

        // One byte at a time: white space, the end mark, a stray byte, or a
        // symbol continuing a group that white space interrupted.
        std::uint8_t v = kTables.cls[*p++];
        if (v < 64) {
            acc = (acc << 6) | v;
            if (++pending == 4) {
                out[0] = static_cast<char>((acc >> 16) & 0xff);
                out[1] = static_cast<char>((acc >> 8) & 0xff);
                out[2] = static_cast<char>(acc & 0xff);
                out += 3;
                acc = 0;
                pending = 0;
            }
        } else if (v == kSkip) {
            continue;
        } else if (v == kEnd) {
            break;
        } else {
            return std::nullopt;
        }
    }

    // Leftover symbols: 2 give one byte, 3 give two, 1 gives none; the
    // remaining bits are dropped.
    if (pending == 2) {
        *out++ = static_cast<char>((acc >> 4) & 0xff);
    } else if (pending == 3) {
        *out++ = static_cast<char>((acc >> 10) & 0xff);
        *out++ = static_cast<char>((acc >> 2) & 0xff);
    }
    return static_cast<std::size_t>(out - out_begin);
}

support::Expected<std::string, BadBase64> decode_base64(std::string_view in) {
    std::string out(base64_decode_capacity(in.size()), '\0');
    auto n = decode_base64_into(in, out);
    if (!n) return support::Unexpected(BadBase64{});
    out.resize(*n);
    return out;
}

}  // namespace shell
