#include "locale/locale.hpp"

#include <array>
#include <optional>

#include <support/ascii.hpp>
#include <support/unicode_text.hpp>

namespace shell {
namespace {

std::optional<std::string_view> trimmed_unicode(const EnvReader& env, const char* name) {
    auto value = unicode_value(env(name));
    if (!value) return std::nullopt;
    return support::trim_unicode_space(*value);
}

// The first non-empty entry of a LANGUAGE list ("fa:en", ": fa", "::").
std::optional<std::string_view> first_language(std::string_view list) {
    while (true) {
        const auto colon = list.find(':');
        const auto entry = support::trim_unicode_space(list.substr(0, colon));
        if (!entry.empty()) return entry;
        if (colon == std::string_view::npos) return std::nullopt;
        list.remove_prefix(colon + 1);
    }
}

}  // namespace

std::string_view language_part(std::string_view locale) { return locale.substr(0, locale.find_first_of("-.@_")); }

bool is_persian_locale(std::string_view text) {
    const auto trimmed = support::trim_unicode_space(text);
    if (trimmed.empty()) return false;
    const std::string part = support::ascii_lowercase(language_part(trimmed));
    static constexpr std::array<std::string_view, 5> kPersianLanguageCodes = {"fa", "fas", "per", "pes", "prs"};
    for (auto name : kPersianLanguageCodes) {
        if (part == name) return true;
    }
    return false;
}

std::string window_title_for_locale(const EnvReader& env) {
    std::optional<std::string_view> locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = trimmed_unicode(env, name);
        if (value && !value->empty()) {
            locale = value;
            break;
        }
    }
    if (!locale || *locale == "C" || *locale == "POSIX" || locale->starts_with("C.")) {
        return std::string(kEnglishTitle);
    }
    std::string_view language = *locale;
    if (auto list = unicode_value(env("LANGUAGE"))) {
        if (auto first = first_language(*list)) language = *first;
    }
    return std::string(is_persian_locale(language) ? kPersianTitle : kEnglishTitle);
}

}  // namespace shell
