// Differential fuzzing of the command channel's JSON reader against
// nlohmann::json::parse: the same value for every input, or a rejection by
// both. The library reads the text with U+FFFD's escape in place of each lone
// surrogate, and a NUL anywhere is a rejection (the library would stop there).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string replaced = loom::detail::lone_surrogates_replaced(text);
    auto library = text.find('\0') != std::string_view::npos
                       ? nlohmann::json(nlohmann::json::value_t::discarded)
                       : nlohmann::json::parse(replaced.begin(), replaced.end(), nullptr, false);
    auto ours = loom::detail::read_json(text);
    if (library.is_discarded() != !ours.has_value()) std::abort();
    if (ours && (*ours != library || ours->type() != library.type())) std::abort();
    return 0;
}
