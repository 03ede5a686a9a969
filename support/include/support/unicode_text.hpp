// UTF-8 checks and Unicode white-space trimming (the White_Space property),
// the one rule for every room that reads outside text: environment values,
// the sign-out marker, the stored record, a page's token.
#pragma once

#include <string_view>

namespace support {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `text` without Unicode white space at either end. Trimming stops at the
// first byte sequence that is not UTF-8 from either side: such bytes count as
// non-space and stay.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace support
