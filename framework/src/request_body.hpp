// The body of a command channel request. Bodies run from a few bytes to
// installer chunks of megabytes, and the engine gives no length. Fresh
// memory is what costs (each new page is a fault), so the buffer is kept
// from one request to the next up to a few installer chunks' size, doubles
// without being zero-filled, and is read in pieces as large as it has room.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include <gio/gio.h>

namespace loom::detail {

// Main thread only (one per application).
class RequestBody {
public:
    // The whole stream (null: empty), valid until the next read or
    // release_large; nullopt when the stream fails.
    std::optional<std::string_view> read(GInputStream* stream);
    // Gives back a buffer grown beyond what is worth keeping.
    void release_large();

private:
    void grow();

    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

}  // namespace loom::detail
