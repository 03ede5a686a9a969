// Brotli decompression of the built-in pages.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <loom/error.hpp>

namespace loom::detail {

Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace loom::detail
