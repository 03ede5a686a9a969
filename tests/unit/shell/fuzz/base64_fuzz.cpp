// libFuzzer target: the fast chunk decoder must agree with a plain reading of
// the same rules, on the bytes and on the "bad base64" decision.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base64.hpp"

namespace {

// Cut at the first "=", drop the four white-space bytes, refuse anything
// outside the alphabet, then feed 6 bits at a time through a bit buffer.
std::optional<std::string> reference_decode(std::string_view in) {
    static const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string_view text = in.substr(0, in.find('='));
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
        auto value = alphabet.find(c);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto expected = reference_decode(in);
    auto got = shell::decode_base64(in);
    if (expected.has_value() != got.has_value()) std::abort();
    if (expected && *expected != *got) std::abort();
    return 0;
}
