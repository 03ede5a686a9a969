// The strict reader of a stored record. A SAX pass lets us see what a tree
// would hide: a key given twice, and whether a number was written with a
// minus sign, a fraction or an exponent.
#include <nlohmann/json.hpp>

#include <array>
#include <limits>

#include "signin/record.hpp"

namespace signin {

namespace {

using json = nlohmann::json;

enum class Field { V, UserId, RefreshToken, UpdatedAt, Other };

Field field_for_key(std::string_view key) {
    if (key == "v") return Field::V;
    if (key == "user_id") return Field::UserId;
    if (key == "refresh_token") return Field::RefreshToken;
    if (key == "updated_at") return Field::UpdatedAt;
    return Field::Other;
}

class RecordSax {
public:
    enum class Form { None, Object, Array };

    // Object members with another key, and their values, are skipped; nesting
    // is only allowed inside such a value.
    bool null() { return scalar([](Field) { return false; }); }
    bool boolean(bool) { return scalar([](Field) { return false; }); }
    bool number_integer(json::number_integer_t value) {
        return scalar([&](Field f) {
            if (f != Field::UpdatedAt) return false;  // v never carries a minus sign
            record_.updated_at = value;
            return true;
        });
    }
    bool number_unsigned(json::number_unsigned_t value) {
        return scalar([&](Field f) {
            if (f == Field::V) {
                if (value > 255) return false;
                record_.v = static_cast<std::uint8_t>(value);
                return true;
            }
            if (f == Field::UpdatedAt) {
                if (value > static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
                    return false;
                }
                record_.updated_at = static_cast<std::int64_t>(value);
                return true;
            }
            return false;
        });
    }
    bool number_float(json::number_float_t, const json::string_t&) {
        return scalar([](Field) { return false; });
    }
    bool string(json::string_t& value) {
        return scalar([&](Field f) {
            if (f == Field::UserId) {
                record_.user_id = std::move(value);
                return true;
            }
            if (f == Field::RefreshToken) {
                record_.refresh_token = std::move(value);
                return true;
            }
            return false;
        });
    }
    bool binary(json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Form::Object); }
    bool start_array(std::size_t) { return open(Form::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& key) {
        if (depth_ != 1) return true;
        current_ = field_for_key(key);
        if (current_ == Field::Other) return true;
        auto& seen = seen_[static_cast<std::size_t>(current_)];
        if (seen) return false;
        seen = true;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    std::optional<SharedRecord> result() const {
        if (form_ == Form::Object) {
            if (!seen_[0] || !seen_[1] || !seen_[2]) return std::nullopt;
        } else if (form_ == Form::Array) {
            if (elements_ < 3) return std::nullopt;
        } else {
            return std::nullopt;
        }
        return record_;
    }

private:
    template <class Assign>
    bool scalar(Assign assign) {
        if (depth_ == 0) return false;  // the whole text is a scalar
        if (depth_ > 1) return true;    // inside a skipped value
        if (form_ == Form::Object) return current_ == Field::Other || assign(current_);
        static constexpr std::array<Field, 4> kOrder{Field::V, Field::UserId, Field::RefreshToken,
                                                     Field::UpdatedAt};
        if (elements_ >= kOrder.size()) return false;
        return assign(kOrder[elements_++]);
    }

    bool open(Form form) {
        if (depth_ == 0) {
            form_ = form;
        } else if (depth_ == 1 && !(form_ == Form::Object && current_ == Field::Other)) {
            return false;
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    Form form_ = Form::None;
    std::size_t depth_ = 0;
    Field current_ = Field::Other;
    std::array<bool, 4> seen_{};
    std::size_t elements_ = 0;
    SharedRecord record_;
};

}  // namespace

std::optional<SharedRecord> parse_record(std::string_view text) {
    // The JSON library would skip a byte-order mark; a record text has none.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
    RecordSax sax;
    bool parsed = false;
    try {
        parsed = json::sax_parse(text.begin(), text.end(), &sax, json::input_format_t::json, /*strict=*/true);
    } catch (const json::exception&) {
        parsed = false;
    }
    if (!parsed) return std::nullopt;
    auto record = sax.result();
    if (!record || record->v != 1 || !is_user_id(record->user_id) || !is_refresh_token(record->refresh_token)) {
        return std::nullopt;
    }
    return record;
}

}  // namespace signin
