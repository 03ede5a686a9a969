#include "locale/boot_language.hpp"

#include <string_view>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "locale/locale.hpp"

namespace shell {
namespace {

// Full lower-case mapping (one letter may become several) with the root
// locale's rules, so the result does not depend on the user's locale.
std::string lower_case(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace

std::string boot_language(const EnvReader& env) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = unicode_value(env(name));
        if (!value) continue;
        auto part = lower_case(language_part(*value));
        if (part.size() == 2) return part;
    }
    return {};
}

}  // namespace shell
