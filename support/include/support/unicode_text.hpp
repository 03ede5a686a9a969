// Unicode white-space trimming (the White_Space property), the one rule for
// every room that reads outside text: environment values, the sign-out
// marker, the stored record, a page's token. UTF-8 checks are in utf8.hpp.
#pragma once

#include <string_view>

namespace support {

// `text` without Unicode white space at either end. Trimming stops at the
// first byte sequence that is not UTF-8 from either side: such bytes count as
// non-space and stay.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace support
