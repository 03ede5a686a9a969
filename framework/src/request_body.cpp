#include "request_body.hpp"

#include <algorithm>
#include <cstring>

#include "gobject_ptr.hpp"

namespace loom::detail {
namespace {

constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;
// Larger bodies are rare enough that the allocator may have their memory
// back (and the command's own large buffers then reuse it).
constexpr std::size_t kKeptCapacity = std::size_t{2} << 20;

}  // namespace

void RequestBody::grow() {
    const std::size_t capacity = std::max(kFirstCapacity, capacity_ * 2);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (capacity_ > 0) std::memcpy(data.get(), data_.get(), capacity_);
    data_ = std::move(data);
    capacity_ = capacity;
}

std::optional<std::string_view> RequestBody::read(GInputStream* stream) {
    if (stream == nullptr) return std::string_view();
    std::size_t used = 0;
    for (;;) {
        if (used == capacity_) grow();
        GError* raw_error = nullptr;
        const gssize n = g_input_stream_read(stream, data_.get() + used, capacity_ - used, nullptr, &raw_error);
        GErrorPtr error(raw_error);
        if (n < 0) return std::nullopt;
        if (n == 0) return std::string_view(data_.get(), used);
        used += static_cast<std::size_t>(n);
    }
}

void RequestBody::release_large() {
    if (capacity_ <= kKeptCapacity) return;
    data_.reset();
    capacity_ = 0;
}

}  // namespace loom::detail
