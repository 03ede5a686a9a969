// Bytes as text: every ill-formed UTF-8 sequence becomes U+FFFD, one per
// maximal ill-formed subpart (the usual "lossy" reading).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace shell {

std::string lossy_utf8(std::string_view bytes);

// A path's native bytes, read as above.
std::string path_text(const std::filesystem::path& path);

}  // namespace shell
