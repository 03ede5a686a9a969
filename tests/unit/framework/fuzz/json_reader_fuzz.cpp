// Differential fuzzing of the command channel's JSON reader against
// nlohmann::json::parse: the same value for every input, or a rejection by both.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto library = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    auto ours = loom::detail::read_json(text);
    if (library.is_discarded() != !ours.has_value()) std::abort();
    if (ours && (*ours != library || ours->type() != library.type())) std::abort();
    return 0;
}
