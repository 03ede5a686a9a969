// Whatever parses must serialise to an address that parses to the same
// serialisation: the shell hands serialised addresses on (to the engine, to a
// second instance), and those must mean what was checked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <url/url.hpp>

namespace {

[[noreturn]] void fail(const char* what, std::string_view a, std::string_view b) {
    std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(a.size()), a.data(),
                 static_cast<int>(b.size()), b.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto first = url::parse(input);
    if (!first) return 0;
    const auto second = url::parse(first->href());
    if (!second) fail("href does not parse again", first->href(), second.error().reason);
    if (second->href() != first->href()) fail("href changes when parsed again", first->href(), second->href());
    if (second->host() != first->host()) fail("host changes when parsed again", first->href(), second->href());
    // origin() parses a blob URL's path: exercise that as well.
    (void)first->origin();
    return 0;
}
