// The installer chunks' base64: the standard alphabet, tab/LF/CR/space
// skipped anywhere, the first "=" ends the text, no padding or length check.
// Decoding is on the main thread for every chunk, so it has to be fast.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <support/expected.hpp>

namespace shell {

struct BadBase64 {};
inline constexpr std::string_view kBadBase64 = "bad base64";

// Decodes `text` into its own bytes (every stored byte lies at or before the
// bytes still to read, so no second buffer of megabytes is needed) and cuts
// it to the decoded bytes. False for a byte outside the alphabet; the text
// is then left unspecified.
bool decode_base64_in_place(std::string& text);

support::Expected<std::string, BadBase64> decode_base64(std::string_view in);

}  // namespace shell
