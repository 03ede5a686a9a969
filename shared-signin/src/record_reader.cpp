// The strict reader of a stored record. It reads the JSON text itself instead
// of through a general JSON library: it has to see what a parsed tree would
// hide (a key given twice, a number written with a minus sign, a fraction or
// an exponent), and it has to step over any well-formed value of a member it
// does not know, where a general library refuses a lone surrogate escape or a
// number beyond a double's range and stops at a NUL byte as if the text ended.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include <support/ascii.hpp>
#include <support/utf8.hpp>

#include "signin/record.hpp"

namespace signin {

namespace {

enum class Field { V, UserId, RefreshToken, UpdatedAt, Other };

constexpr std::array<Field, 4> kArrayOrder{Field::V, Field::UserId, Field::RefreshToken, Field::UpdatedAt};

Field field_for_key(std::string_view key) {
    if (key == "v") return Field::V;
    if (key == "user_id") return Field::UserId;
    if (key == "refresh_token") return Field::RefreshToken;
    if (key == "updated_at") return Field::UpdatedAt;
    return Field::Other;
}

// One pass over a text already known to be UTF-8; every step fails by
// returning nothing or false, never by throwing.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<SharedRecord> record() {
        skip_space();
        SharedRecord record;
        bool read = false;
        if (eat('{')) {
            read = object(record);
        } else if (eat('[')) {
            read = array(record);
        }
        if (!read) return std::nullopt;
        skip_space();
        if (pos_ != text_.size()) return std::nullopt;
        return record;
    }

private:
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool at_end() const { return pos_ >= text_.size(); }

    bool eat(char c) {
        if (at_end() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    void skip_space() {
        while (!at_end()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++pos_;
        }
    }

    bool object(SharedRecord& record) {
        std::array<bool, 4> seen{};
        skip_space();
        if (eat('}')) return false;
        while (true) {
            auto key = member_key();
            if (!key) return false;
            const Field field = field_for_key(*key);
            if (field == Field::Other) {
                if (!skip_value()) return false;
            } else {
                bool& given = seen[static_cast<std::size_t>(field)];
                if (given || !value_of(field, record)) return false;
                given = true;
            }
            skip_space();
            if (eat('}')) break;
            if (!eat(',')) return false;
            skip_space();
        }
        return seen[0] && seen[1] && seen[2];
    }

    bool array(SharedRecord& record) {
        skip_space();
        if (eat(']')) return false;
        for (std::size_t count = 0;;) {
            if (count == kArrayOrder.size() || !value_of(kArrayOrder[count], record)) return false;
            ++count;
            skip_space();
            if (eat(']')) return count >= 3;
            if (!eat(',')) return false;
        }
    }

    // A key with its colon; white space before the key is already skipped.
    std::optional<std::string> member_key() {
        if (peek() != '"') return std::nullopt;
        auto key = string();
        skip_space();
        if (!key || !eat(':')) return std::nullopt;
        return key;
    }

    bool value_of(Field field, SharedRecord& record) {
        skip_space();
        switch (field) {
            case Field::V: {
                // Digits only: no minus sign, fraction or exponent; at most 255.
                auto digits = number();
                if (!digits || digits->size() > 3 ||
                    !std::all_of(digits->begin(), digits->end(), support::is_ascii_digit)) {
                    return false;
                }
                unsigned value = 0;
                for (char c : *digits) value = value * 10 + static_cast<unsigned>(c - '0');
                if (value > 255) return false;
                record.v = static_cast<std::uint8_t>(value);
                return true;
            }
            case Field::UserId:
            case Field::RefreshToken: {
                if (peek() != '"') return false;
                auto text = string();
                if (!text) return false;
                (field == Field::UserId ? record.user_id : record.refresh_token) = std::move(*text);
                return true;
            }
            case Field::UpdatedAt: {
                auto digits = number();
                if (!digits || digits->find_first_of(".eE") != std::string_view::npos) return false;
                std::int64_t value = 0;
                const char* end = digits->data() + digits->size();
                const auto [stop, error] = std::from_chars(digits->data(), end, value);
                if (error != std::errc() || stop != end) return false;
                record.updated_at = value;
                return true;
            }
            case Field::Other:
                break;
        }
        return false;
    }

    // The text of a well-formed JSON number at the position, consumed.
    std::optional<std::string_view> number() {
        const std::size_t start = pos_;
        eat('-');
        // No leading zeros: a 0 stands alone before the fraction.
        if (!eat('0') && !digits()) return std::nullopt;
        if (eat('.') && !digits()) return std::nullopt;
        if (eat('e') || eat('E')) {
            if (!eat('+')) eat('-');
            if (!digits()) return std::nullopt;
        }
        return text_.substr(start, pos_ - start);
    }

    bool digits() {
        const std::size_t start = pos_;
        while (!at_end() && support::is_ascii_digit(text_[pos_])) ++pos_;
        return pos_ > start;
    }

    std::optional<char32_t> hex4() {
        if (text_.size() - pos_ < 4) return std::nullopt;
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = support::ascii_hex_value(text_[pos_ + static_cast<std::size_t>(i)]);
            if (digit < 0) return std::nullopt;
            unit = unit * 16 + static_cast<char32_t>(digit);
        }
        pos_ += 4;
        return unit;
    }

    // A JSON string at the opening quotation mark, its escapes decoded. A
    // surrogate escape without its other half reads as U+FFFD.
    std::optional<std::string> string() {
        ++pos_;
        std::string out;
        while (true) {
            if (at_end()) return std::nullopt;
            const char c = text_[pos_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_end()) return std::nullopt;
            switch (text_[pos_++]) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    auto unit = hex4();
                    if (!unit) return std::nullopt;
                    char32_t cp = *unit;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        cp = U'\uFFFD';
                        if (text_.substr(pos_, 2) == "\\u") {
                            const std::size_t before = pos_;
                            pos_ += 2;
                            auto low = hex4();
                            if (!low) return std::nullopt;
                            if (*low >= 0xDC00 && *low <= 0xDFFF) {
                                cp = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
                            } else {
                                pos_ = before;  // the next escape stands on its own
                            }
                        }
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        cp = U'\uFFFD';
                    }
                    support::append_utf8(out, cp);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
    }

    bool literal() {
        for (std::string_view word : {"true", "false", "null"}) {
            if (text_.substr(pos_, word.size()) == word) {
                pos_ += word.size();
                return true;
            }
        }
        return false;
    }

    // Any well-formed JSON value, read and dropped. Nesting is followed with a
    // stack of its own, so no depth of brackets can exhaust the thread's stack.
    bool skip_value() {
        std::vector<char> open;
        while (true) {
            skip_space();
            const char c = peek();
            if (c == '{' || c == '[') {
                ++pos_;
                skip_space();
                if (!eat(c == '{' ? '}' : ']')) {
                    open.push_back(c);
                    if (c == '{' && !member_key()) return false;
                    continue;
                }
            } else if (c == '"') {
                if (!string()) return false;
            } else if (!number() && !literal()) {
                return false;
            }
            // A value is complete: close the containers that end here, then
            // go on to the next element or member, or finish.
            while (true) {
                if (open.empty()) return true;
                skip_space();
                const bool in_object = open.back() == '{';
                if (eat(in_object ? '}' : ']')) {
                    open.pop_back();
                    continue;
                }
                if (!eat(',')) return false;
                if (in_object) {
                    skip_space();
                    if (!member_key()) return false;
                }
                break;
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<SharedRecord> parse_record(std::string_view text) {
    // JSON text is UTF-8; checking it whole covers the bytes inside strings.
    if (!support::is_valid_utf8(text)) return std::nullopt;
    auto record = Reader(text).record();
    if (!record || record->v != 1 || !is_user_id(record->user_id) || !is_refresh_token(record->refresh_token)) {
        return std::nullopt;
    }
    return record;
}

}  // namespace signin
