#include "json_reader.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <support/ascii.hpp>
#include <support/utf8.hpp>

namespace loom::detail {
namespace {

using nlohmann::json;

// Deeper documents go to the library's own parser, which keeps no call
// stack per level.
constexpr int kMaxDepth = 200;

struct TooDeep {};

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;
constexpr bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Bytes of a string that stand for themselves: printable ASCII other than
// the quote and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
    return t;
}();

// The end of a run of plain bytes. Call bodies carry strings of megabytes
// (an installer in base64), so the run is searched sixteen bytes at a time.
const char* plain_run_end(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // Signed: bytes from 0x80 up are negative, so one compare finds them
    // and the control characters.
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                             _mm_cmplt_epi8(v, space));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (mask != 0) return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p != end && kPlain[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

class Reader {
public:
    explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    std::optional<json> document() {
        // The library skips a byte order mark at the start; so do we.
        if (end_ - p_ >= 3 && std::string_view(p_, 3) == "\xEF\xBB\xBF") p_ += 3;
        auto value = this->value(0);
        if (!value) return std::nullopt;
        skip_space();
        // Not even after a NUL, where the library stops reading: a body has
        // one reading, the whole of it.
        if (p_ != end_) return std::nullopt;
        return value;
    }

private:
    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    std::optional<json> value(int depth) {
        if (depth > kMaxDepth) throw TooDeep{};
        skip_space();
        if (p_ == end_) return std::nullopt;
        switch (*p_) {
            case '{':
                return object(depth);
            case '[':
                return array(depth);
            case '"': {
                auto s = string();
                if (!s) return std::nullopt;
                return json(std::move(*s));
            }
            case 't':
                if (literal("true")) return json(true);
                return std::nullopt;
            case 'f':
                if (literal("false")) return json(false);
                return std::nullopt;
            case 'n':
                if (literal("null")) return json(nullptr);
                return std::nullopt;
            default:
                return number();
        }
    }

    std::optional<json> object(int depth) {
        ++p_;  // '{'
        json out = json::object();
        auto& members = out.get_ref<json::object_t&>();
        skip_space();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return out;
        }
        for (;;) {
            skip_space();
            if (p_ == end_ || *p_ != '"') return std::nullopt;
            auto key = string();
            if (!key) return std::nullopt;
            skip_space();
            if (p_ == end_ || *p_ != ':') return std::nullopt;
            ++p_;
            auto member = value(depth + 1);
            if (!member) return std::nullopt;
            // A repeated key keeps its last value, as with the library.
            members[std::move(*key)] = std::move(*member);
            skip_space();
            if (p_ == end_) return std::nullopt;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                return out;
            }
            return std::nullopt;
        }
    }

    std::optional<json> array(int depth) {
        ++p_;  // '['
        json out = json::array();
        auto& items = out.get_ref<json::array_t&>();
        skip_space();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return out;
        }
        for (;;) {
            auto item = value(depth + 1);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
            skip_space();
            if (p_ == end_) return std::nullopt;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                return out;
            }
            return std::nullopt;
        }
    }

    // The number's characters, then the library's own reading of them: its
    // grammar and its choice of integer, unsigned or floating point.
    std::optional<json> number() {
        const char* start = p_;
        while (p_ != end_ &&
               ((*p_ >= '0' && *p_ <= '9') || *p_ == '-' || *p_ == '+' || *p_ == '.' || *p_ == 'e' || *p_ == 'E')) {
            ++p_;
        }
        if (p_ == start) return std::nullopt;
        json n = json::parse(start, p_, nullptr, false);
        if (n.is_discarded() || !n.is_number()) return std::nullopt;
        return n;
    }

    bool hex4(std::uint32_t& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            int h = support::ascii_hex_value(p_[i]);
            if (h < 0) return false;
            out = out * 16 + static_cast<std::uint32_t>(h);
        }
        p_ += 4;
        return true;
    }

    std::optional<std::string> string() {
        ++p_;  // '"'
        std::string out;
        for (;;) {
            const char* run = p_;
            p_ = plain_run_end(p_, end_);
            out.append(run, p_);
            if (p_ == end_) return std::nullopt;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return out;
            }
            if (c == '\\') {
                if (!escape(out)) return std::nullopt;
                continue;
            }
            if (c < 0x20) return std::nullopt;
            // Bytes from 0x80 up: one UTF-8 sequence of more than one byte.
            const int n = support::utf8_sequence_length(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
            if (n < 0) return std::nullopt;
            out.append(p_, static_cast<std::size_t>(n));
            p_ += n;
        }
    }

    bool escape(std::string& out) {
        ++p_;  // '\\'
        if (p_ == end_) return false;
        const char e = *p_++;
        switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        std::uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (is_high_surrogate(cp) && end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
            const char* next = p_;
            p_ += 2;
            std::uint32_t low = 0;
            if (hex4(low) && is_low_surrogate(low)) {
                support::append_utf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                return true;
            }
            p_ = next;  // an escape of its own
        }
        // Half a pair is valid JSON text (a page's JSON.stringify writes one
        // for a string cut inside a pair); it stands for no character.
        if (is_high_surrogate(cp) || is_low_surrogate(cp)) cp = kReplacementCharacter;
        support::append_utf8(out, cp);
        return true;
    }

    const char* p_;
    const char* end_;
};

std::optional<std::uint32_t> hex_unit(std::string_view text, std::size_t at) {
    if (text.size() < at + 4) return std::nullopt;
    std::uint32_t unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int h = support::ascii_hex_value(text[i]);
        if (h < 0) return std::nullopt;
        unit = unit * 16 + static_cast<std::uint32_t>(h);
    }
    return unit;
}

}  // namespace

std::string lone_surrogates_replaced(std::string_view text) {
    std::string out(text);
    bool in_string = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (!in_string || c == '"') {
            in_string = c == '"' && !in_string;
            continue;
        }
        if (c != '\\') continue;
        if (i + 1 < out.size() && out[i + 1] != 'u') {
            ++i;  // a two-character escape
            continue;
        }
        // A malformed escape is left for the library to refuse.
        const auto unit = hex_unit(out, i + 2);
        if (!unit) continue;
        if (is_high_surrogate(*unit) && out.compare(i + 6, 2, "\\u") == 0) {
            if (const auto low = hex_unit(out, i + 8); low && is_low_surrogate(*low)) {
                i += 11;
                continue;
            }
        }
        if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) out.replace(i + 2, 4, "FFFD");
        i += 5;
    }
    return out;
}

std::optional<json> read_json(std::string_view text) {
    try {
        return Reader(text).document();
    } catch (const TooDeep&) {
        if (text.find('\0') != std::string_view::npos) return std::nullopt;
        const std::string replaced = lone_surrogates_replaced(text);
        json deep = json::parse(replaced.begin(), replaced.end(), nullptr, false);
        if (deep.is_discarded()) return std::nullopt;
        return deep;
    } catch (const std::exception&) {
        // Allocation failure or a number the library refuses to hold.
        return std::nullopt;
    }
}

}  // namespace loom::detail
