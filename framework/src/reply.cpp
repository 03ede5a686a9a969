/*
 * Answers a page call at most once. The answering methods take the sink out before calling it, so
 * later answers do nothing, and a reply destroyed or overwritten while it still holds a sink
 * rejects the call.
 */
#include <loom/invoke.hpp>

#include <utility>

#include "json_text.hpp"

namespace loom {
namespace {

constexpr std::string_view kDropped = "command dropped without reply";

}  // namespace

Reply::Reply(Sink sink) : sink_(std::move(sink)) {}

// A plain move need not leave the source empty; the exchange does, so its destructor stays silent.
Reply::Reply(Reply&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}

Reply& Reply::operator=(Reply&& other) noexcept {
    if (this != &other) {
        if (sink_) reject(kDropped);
        sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
}

Reply::~Reply() {
    if (!sink_) return;
    try {
        reject(kDropped);
    } catch (...) {
        // A destructor must not throw; the page's call then stays unanswered
        // only if the sink itself failed.
    }
}

void Reply::resolve(const nlohmann::json& value) {
    if (!sink_) return;
    // Emptied before the call, so if the sink throws, the destructor does not call it again.
    auto sink = std::exchange(sink_, nullptr);
    sink(true, detail::json_text(value));
}

void Reply::resolve_raw(std::string json_text) {
    if (!sink_) return;
    auto sink = std::exchange(sink_, nullptr);
    sink(true, std::move(json_text));
}

void Reply::reject(std::string_view message) {
    if (!sink_) return;
    auto sink = std::exchange(sink_, nullptr);
    sink(false, detail::json_string_text(message));
}

}  // namespace loom
