// UTF-8 checks and Unicode white-space trimming (the White_Space property).
#pragma once

#include <string_view>

namespace signin::detail {

bool is_utf8(std::string_view bytes);

// Removes white space at both ends; stops at the first byte sequence that is
// not UTF-8 from either side.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace signin::detail
