// Data produced when the shell is built: nothing here is decoded or
// compressed at run time.
#pragma once

#include <cstdint>
#include <span>

namespace shell::resources {

// The default window icon: 32 by 32 pixels of 8-bit RGBA, row by row.
std::span<const std::uint8_t> default_icon_rgba();

// The placeholder page (dist-stub/index.html), Brotli-compressed.
std::span<const std::uint8_t> placeholder_page_brotli();

}  // namespace shell::resources
