// A plain reading of the chunk decoder's rules, for checking the fast one:
// cut at the first "=", drop the four white-space bytes, refuse anything
// outside the alphabet, then feed 6 bits at a time through a bit buffer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::testing {

inline std::optional<std::string> reference_decode(std::string_view in) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string_view text = in.substr(0, in.find('='));
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
        auto value = kAlphabet.find(c);
        if (value == std::string_view::npos) return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
            buffer &= (1u << bits) - 1;
        }
    }
    return out;
}

}  // namespace shell::testing
