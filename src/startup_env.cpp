#include "startup_env.hpp"

#include <cstdint>
#include <cstdlib>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace shell {

EnvValue process_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

bool is_valid_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    if (bytes.size() != static_cast<std::size_t>(length)) return false;  // beyond what ICU indexes
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::optional<std::string_view> unicode_value(EnvValue raw) {
    if (!raw || !is_valid_utf8(*raw)) return std::nullopt;
    return raw;
}

std::string_view trim_unicode_space(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return text;  // no environment value is this long
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t prev = end;
        UChar32 c;
        U8_PREV(s, begin, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = prev;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace shell
