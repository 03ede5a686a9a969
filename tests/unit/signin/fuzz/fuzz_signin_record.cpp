// The stored record comes from any application that can write to the user's
// secret store: the reader must never crash, and whatever it accepts must be
// written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "signin/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto record = signin::parse_record(text);
    if (!record) return 0;
    auto again = signin::parse_record(signin::record_json(*record));
    if (!again || !(*again == *record)) std::abort();
    return 0;
}
