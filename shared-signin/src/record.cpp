/*
 * Checks the fields of a shared record and writes the record as JSON. new_record applies the
 * checks and stamps the time; record_json only formats, escaping whatever strings it is given.
 */
#include "signin/record.hpp"

#include <algorithm>

#include <support/ascii.hpp>

#include "signin/dir.hpp"

namespace signin {

namespace {

// None of the accepted bytes needs escaping in JSON or is refused by is_header_value.
bool is_token_byte(unsigned char c) {
    switch (c) {
        case '+':
        case '-':
        case '.':
        case '/':
        case '=':
        case '_':
        case '~':
            return true;
        default:
            return support::is_ascii_alphanumeric(c);
    }
}

bool is_user_id_byte(unsigned char c) { return support::is_ascii_alphanumeric(c) || c == '-' || c == '_'; }

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    // Read as unsigned char so that bytes from 0x80 up are not negative and taken for control
    // characters below; they are copied unchanged, with no UTF-8 check.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case 0x08:
                out += "\\b";
                break;
            case 0x09:
                out += "\\t";
                break;
            case 0x0A:
                out += "\\n";
                break;
            case 0x0C:
                out += "\\f";
                break;
            case 0x0D:
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

}  // namespace

// Empty text passes; a minimum length is the caller's to check.
bool is_token_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return is_token_byte(static_cast<unsigned char>(c)); });
}

bool is_user_id(std::string_view text) {
    return !text.empty() && text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return is_user_id_byte(static_cast<unsigned char>(c)); });
}

// Both bounds are inclusive, and the length is tested first, so overlong text is refused without a
// scan.
bool is_refresh_token(std::string_view text) { return text.size() >= 16 && text.size() <= 4096 && is_token_text(text); }

std::optional<SharedRecord> new_record(std::string_view user_id, std::string_view refresh_token) {
    // Either field failing its check yields no record at all.
    if (!is_user_id(user_id) || !is_refresh_token(refresh_token)) return std::nullopt;
    return SharedRecord{1, std::string(user_id), std::string(refresh_token), now_ms()};
}

// Keys come out in this fixed order, not sorted as json_body's are.
std::string record_json(const SharedRecord& record) {
    std::string out;
    out.reserve(128);
    out += "{\"v\":";
    out += std::to_string(static_cast<unsigned>(record.v));
    out += ",\"user_id\":";
    append_json_string(out, record.user_id);
    out += ",\"refresh_token\":";
    append_json_string(out, record.refresh_token);
    out += ",\"updated_at\":";
    out += std::to_string(record.updated_at);
    out += '}';
    return out;
}

}  // namespace signin
