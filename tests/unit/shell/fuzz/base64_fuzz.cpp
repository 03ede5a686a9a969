// libFuzzer target: the fast chunk decoder must agree with a plain reading of
// the same rules, on the bytes and on the "bad base64" decision.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base64_reference.hpp"
#include "updater/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto expected = shell::testing::reference_decode(in);
    auto got = shell::decode_base64(in);
    if (expected.has_value() != got.has_value()) std::abort();
    if (expected && *expected != *got) std::abort();
    return 0;
}
