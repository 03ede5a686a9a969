/*
 * Checks how the window title is chosen from the environment: Persian or English, by locale
 * variables and LANGUAGE. is_persian_locale judges a single name, and window_title_for_locale
 * decides which name counts. The environment comes from a fake reader, so the variables of the
 * machine running the tests play no part.
 */
#include <gtest/gtest.h>

#include "fake_env.hpp"
#include "locale/env_reader.hpp"
#include "locale/locale.hpp"

namespace shell {
namespace {

using testing::FakeEnv;

// Surrounding white space is trimmed, including U+00A0 and U+3000 but not the zero-width U+200B.
// The part before '_', '-', '.' or '@' must then equal fa, fas, per, pes or prs in any case, so a
// longer word such as "farsi" fails.
TEST(Locale, PersianLanguageParts) {
    struct Case {
        const char* text;
        bool persian;
    } cases[] = {
        {" fa_IR ", true},   {"fa-Latn", true},  {"PRS_AF", true},   {"pes", true},      {"fas", true},
        {"per", true},       {"fa", true},       {"fa.UTF-8", true}, {"fa@latin", true}, {"\u00a0fa_IR\u3000", true},
        {"FA", true},        {"", false},        {"   ", false},     {"f", false},       {"fars", false},
        {"farsi", false},    {"persian", false}, {"en_US", false},   {"_fa", false},     {"f a", false},
        {"fa\u200b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_persian_locale(c.text), c.persian) << '"' << c.text << '"';
}

// The first of LC_ALL, LC_MESSAGES and LANG that is neither blank nor invalid UTF-8 is the locale.
// With no locale, or with C or POSIX, the title is English whatever LANGUAGE says. Otherwise the
// first non-blank LANGUAGE entry replaces the locale: " : fa :en" skips the blank entry and yields
// "fa".
TEST(Locale, WindowTitle) {
    struct Case {
        FakeEnv env;
        bool persian;
        const char* why;
    } cases[] = {
        {{}, false, "nothing set"},
        {{{"LANGUAGE", "fa"}}, false, "no locale: LANGUAGE is not consulted"},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "fa"}}, false, "C locale"},
        {{{"LANG", "C"}, {"LANGUAGE", "fa"}}, false, "C"},
        {{{"LANG", "POSIX"}, {"LANGUAGE", "fa"}}, false, "POSIX"},
        {{{"LANG", " C.UTF-8 "}, {"LANGUAGE", "fa"}}, false, "C locale after trimming"},
        {{{"LANG", "c"}, {"LANGUAGE", "fa"}}, true, "lower-case c is not the C locale"},
        {{{"LANG", "posix"}, {"LANGUAGE", "fa"}}, true, "lower-case posix is not POSIX"},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fa:en"}}, true, "first LANGUAGE entry"},
        {{{"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", "en"}}, false, "LANGUAGE overrides"},
        {{{"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", "::"}}, true, "no LANGUAGE entry"},
        {{{"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", ""}}, true, "empty LANGUAGE"},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", " : fa :en"}}, true, "entries are trimmed"},
        {{{"LC_ALL", "   "}, {"LANG", "FA_ir"}}, true, "blank LC_ALL is skipped"},
        {{{"LC_ALL", "en_US"}, {"LANG", "fa_IR"}}, false, "LC_ALL first"},
        {{{"LC_MESSAGES", "fa_IR"}, {"LANG", "en_US"}}, true, "LC_MESSAGES before LANG"},
        {{{"LC_ALL", "C"}, {"LC_MESSAGES", "fa_IR"}}, false, "C in LC_ALL wins"},
        {{{"LC_ALL", "\xff"}, {"LANG", "fa_IR"}}, true, "invalid UTF-8 counts as unset"},
        {{{"LANG", "en_US"}, {"LANGUAGE", "fa\xc0"}}, false, "invalid LANGUAGE counts as unset"},
        {{{"LANG", "fa_IR"}, {"LANGUAGE", "\xc0\x80"}}, true, "overlong form is invalid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_title_for_locale(c.env.reader()), c.persian ? kPersianTitle : kEnglishTitle) << c.why;
    }
}

TEST(Locale, DisplayNames) {
    EXPECT_EQ(kPersianTitle, "کاونستور");
    // The three escaped bytes are the UTF-8 form of U+2014, a long dash.
    EXPECT_EQ(kEnglishTitle, "Kavenstor \xe2\x80\x94 phone, tablet, watch, earbuds");
}

TEST(StartupEnv, OnlyUtf8ValuesAreText) {
    EXPECT_EQ(unicode_value(std::nullopt), std::nullopt);
    // 0xc3 starts a two-byte sequence that never ends, so the value reads as unset. An empty value
    // is valid text and stays distinct from unset.
    EXPECT_EQ(unicode_value(std::string_view("\xc3")), std::nullopt);
    EXPECT_EQ(unicode_value(std::string_view("")), std::string_view(""));
}

}  // namespace
}  // namespace shell
