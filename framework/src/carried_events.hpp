// Events that go back to the calling page with the reply of its call.
//
// An event evaluated as a script of its own costs the engine a task in the
// web process and a message each way; for a page that streams many calls,
// each of which raises an event (installer chunks and their progress), that
// is a large share of every call. While a handler runs on the main thread,
// events for the window of the call are collected here instead, and the
// reply carries them in front of its value: the page hands them to its
// handlers before the call settles, as it would have done with the scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace loom::detail {

struct CarriedEvent {
    std::string event;
    std::string payload_json;
};

using CarriedEvents = std::vector<CarriedEvent>;

// The response header that tells the page how long the events' prefix of the
// body is, in UTF-16 code units (the prefix is ASCII, so also in bytes).
inline constexpr std::string_view kCarriedEventsHeader = "Loom-Events";

// A JSON array of [event, payload text] pairs, with every character outside
// ASCII escaped.
std::string carried_events_text(const CarriedEvents& events);

}  // namespace loom::detail
