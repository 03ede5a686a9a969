// The installer chunks' base64: the standard alphabet, tab/LF/CR/space
// skipped anywhere, the first "=" ends the text, no padding or length check.
// Decoding is on the main thread for every chunk, so it has to be fast.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <support/expected.hpp>

namespace shell {

struct BadBase64 {};
inline constexpr std::string_view kBadBase64 = "bad base64";

// Room the decoder needs for an input of `encoded_size` bytes; it is more
// than the decoded size because whole words are stored past the end.
constexpr std::size_t base64_decode_capacity(std::size_t encoded_size) {
    return encoded_size / 4 * 3 + 8;
}

// Decodes into `out` (at least base64_decode_capacity(in.size()) bytes) and
// returns the decoded length, or nullopt for a byte outside the alphabet.
std::optional<std::size_t> decode_base64_into(std::string_view in, std::span<char> out);

support::Expected<std::string, BadBase64> decode_base64(std::string_view in);

}  // namespace shell
