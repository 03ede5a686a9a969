// The locale test and the main window's title chosen by it.
#pragma once

#include <string>
#include <string_view>

#include "locale/env_reader.hpp"

namespace shell {

// The panel's two display names.
inline constexpr std::string_view kPersianTitle = "\u06a9\u0627\u0648\u0646\u0633\u062a\u0648\u0631";
inline constexpr std::string_view kEnglishTitle = "Kavenstor \u2014 phone, tablet, watch, earbuds";

// The part of a locale or language name before its first "-", ".", "@" or
// "_" (the whole text when it has none): some systems hand out
// "fa_IR.UTF-8", others "fa-IR" or "fa@latin". Nothing is trimmed or mapped.
std::string_view language_part(std::string_view locale);

// Whether the language part of a locale or language name is Persian.
bool is_persian_locale(std::string_view text);

// The main window's title from LC_ALL, LC_MESSAGES, LANG and LANGUAGE.
std::string window_title_for_locale(const EnvReader& env = process_env);

}  // namespace shell
