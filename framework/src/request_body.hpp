// The body of a command channel request. Bodies run from a few bytes to
// installer chunks of megabytes, and the engine gives no length. Fresh
// memory is what costs (each new page is a fault, and a buffer grown from
// nothing copies itself on every doubling), so the buffer is kept from one
// request to the next, doubles without being zero-filled, and is read in
// pieces as large as it has room. A buffer grown past a few installer
// chunks' size is kept while requests keep coming and given back once the
// channel has been idle for a while.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include <gio/gio.h>

namespace loom::detail {

// Main thread only (one per application); the idle release runs on the
// global default main context, the one the application's loop runs.
class RequestBody {
public:
    static constexpr std::size_t kKeptCapacity = std::size_t{2} << 20;
    static constexpr std::chrono::milliseconds kIdleRelease{2000};

    explicit RequestBody(std::chrono::milliseconds idle_release = kIdleRelease) : idle_release_(idle_release) {}
    RequestBody(const RequestBody&) = delete;
    RequestBody& operator=(const RequestBody&) = delete;
    ~RequestBody();

    // The whole stream (null: empty), valid until the next read or until
    // the buffer is given back; nullopt when the stream fails.
    std::optional<std::string_view> read(GInputStream* stream);
    // After a request: a buffer beyond kKeptCapacity is given back once no
    // request has been read for the idle time.
    void release_large_when_idle();

    std::size_t capacity() const { return capacity_; }

private:
    void grow();
    void release();
    static gboolean on_idle_check(gpointer self);

    std::chrono::milliseconds idle_release_;
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
    bool read_since_check_ = false;
    GSource* idle_source_ = nullptr;  // owned; attached while pending
};

}  // namespace loom::detail
