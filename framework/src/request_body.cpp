/*
 * Reads a request's stream to its end into one buffer that later requests reuse, and frees an
 * oversized buffer from a timer. read marks that it ran; on_idle_check either clears that mark and
 * waits another period, or releases the buffer and ends the timer.
 */
#include "request_body.hpp"

#include <algorithm>
#include <cstring>

#include <support/gobject_ptr.hpp>

namespace loom::detail {
namespace {

constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;

}  // namespace

RequestBody::~RequestBody() {
    // The timer holds a bare pointer to this object, so it must be destroyed first.
    if (idle_source_ != nullptr) {
        g_source_destroy(idle_source_);
        g_source_unref(idle_source_);
    }
}

void RequestBody::grow() {
    const std::size_t capacity = std::max(kFirstCapacity, capacity_ * 2);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    // read grows only a full buffer, so all the old capacity is data.
    if (capacity_ > 0) std::memcpy(data.get(), data_.get(), capacity_);
    data_ = std::move(data);
    capacity_ = capacity;
}

std::optional<std::string_view> RequestBody::read(GInputStream* stream) {
    read_since_check_ = true;
    if (stream == nullptr) return std::string_view();
    std::size_t used = 0;
    for (;;) {
        // Room is made before reading because a zero-length read would return 0 and look like the
        // end of the stream.
        if (used == capacity_) grow();
        GError* raw_error = nullptr;
        const gssize n = g_input_stream_read(stream, data_.get() + used, capacity_ - used, nullptr, &raw_error);
        support::GErrorPtr error(raw_error);
        if (n < 0) return std::nullopt;
        if (n == 0) return std::string_view(data_.get(), used);
        used += static_cast<std::size_t>(n);
    }
}

void RequestBody::release() {
    data_.reset();
    capacity_ = 0;
}

void RequestBody::release_large_when_idle() {
    if (capacity_ <= kKeptCapacity || idle_source_ != nullptr) return;
    read_since_check_ = false;
    idle_source_ = g_timeout_source_new(static_cast<guint>(idle_release_.count()));
    g_source_set_callback(idle_source_, &RequestBody::on_idle_check, this, nullptr);
    // The main loop's context, whatever context a caller may have pushed.
    g_source_attach(idle_source_, nullptr);
}

gboolean RequestBody::on_idle_check(gpointer self) {
    auto* body = static_cast<RequestBody*>(self);
    if (body->read_since_check_) {
        body->read_since_check_ = false;
        // The buffer therefore goes between one and two idle periods after the last read.
        return G_SOURCE_CONTINUE;
    }
    body->release();
    g_source_unref(body->idle_source_);  // the context drops its own reference as the source ends
    body->idle_source_ = nullptr;
    return G_SOURCE_REMOVE;
}

}  // namespace loom::detail
