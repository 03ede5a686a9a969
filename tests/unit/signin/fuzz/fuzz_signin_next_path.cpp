// The start address may come from the command line: the next path must stay a
// path on the app host whatever it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "signin/handoff.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view address(reinterpret_cast<const char*>(data), size);
    const std::string path = signin::handoff_next_path(address);
    if (path.empty() || path.front() != '/') std::abort();
    if (path != "/" && path.size() >= 2 && path[1] == '/') std::abort();
    if (path.size() > address.size() + 2) std::abort();
    // The slice only ever starts inside the address.
    if (path != "/" && address.find(std::string_view(path).substr(1)) == std::string_view::npos) std::abort();
    return 0;
}
