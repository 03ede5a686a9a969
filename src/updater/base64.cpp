#include "updater/base64.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
            t.cls[c] = (c == '\t' || c == '\n' || c == '\r' || c == ' ') ? kSkip : c == '=' ? kEnd : kInvalid;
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TALVO_BASE64_AVX2 1

// Thirty-two symbols at a time with the vector unit: two nibble look-ups
// validate a block, a third gives each symbol's offset to its value. Stops
// before the first block holding anything but symbols, which the scalar
// loop then reads.
__attribute__((target("avx2"))) void decode_blocks_avx2(const unsigned char*& p, const unsigned char* end, char*& out,
                                                        const char* out_end) {
    // A symbol is valid unless the bit its high nibble picks is set in the
    // entry its low nibble picks.
    const __m256i lut_lo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                            0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                            0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lut_hi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    // Added to a symbol to give its value, by high nibble ('/' one below).
    const __m256i lut_roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                                              -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i slash = _mm256_set1_epi8('/');
    // Four 6-bit values to one 24-bit word, then its three bytes in order.
    const __m256i merge_pairs = _mm256_set1_epi32(0x01400140);
    const __m256i merge_words = _mm256_set1_epi32(0x00011000);
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10,
                                           9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);

    while (end - p >= 32 && out_end - out >= 32) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(in, 4), nibble);
        const __m256i lo = _mm256_and_si256(in, nibble);
        if (!_mm256_testz_si256(_mm256_shuffle_epi8(lut_lo, lo), _mm256_shuffle_epi8(lut_hi, hi))) return;
        const __m256i roll = _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(_mm256_cmpeq_epi8(in, slash), hi));
        const __m256i values = _mm256_add_epi8(in, roll);
        const __m256i words = _mm256_madd_epi16(_mm256_maddubs_epi16(values, merge_pairs), merge_words);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, order), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);  // 24 bytes used, room for 32 checked
        out += 24;
        p += 32;
    }
}

bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

// Room the decoder needs for `encoded_size` bytes: more than the decoded
// size, because whole words are stored past the last decoded byte.
constexpr std::size_t decode_capacity(std::size_t encoded_size) { return encoded_size / 4 * 3 + 8; }

// Decodes in[0, size) to out, which may be `in` itself: each group is read
// before it is stored, and the output never runs ahead of the input.
std::optional<std::size_t> decode_into(const char* in, std::size_t size, char* out_begin, const char* out_end) {
    assert(static_cast<std::size_t>(out_end - out_begin) >= decode_capacity(size));
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const auto* const end = p + size;
    char* out = out_begin;

    std::uint32_t acc = 0;  // the pending symbols' bits
    int pending = 0;        // symbols in acc, 0..3

    for (;;) {
        // Whole groups of plain symbols, while no group is half-filled.
        if (pending == 0) {
#ifdef TALVO_BASE64_AVX2
            if (has_avx2()) decode_blocks_avx2(p, end, out, out_end);
#endif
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

}  // namespace

bool decode_base64_in_place(std::string& text) {
    const std::size_t size = text.size();
    text.resize(std::max(size, decode_capacity(size)));
    auto n = decode_into(text.data(), size, text.data(), text.data() + text.size());
    if (!n) return false;
    text.resize(*n);
    return true;
}

support::Expected<std::string, BadBase64> decode_base64(std::string_view in) {
    std::string text(in);
    if (!decode_base64_in_place(text)) return support::Unexpected(BadBase64{});
    return text;
}

}  // namespace shell
