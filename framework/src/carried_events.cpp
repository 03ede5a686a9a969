/*
 * Turns a call's events, in their collected order, into the text that precedes its reply.
 */
#include "carried_events.hpp"

#include <nlohmann/json.hpp>

namespace loom::detail {

std::string carried_events_text(const CarriedEvents& events) {
    auto list = nlohmann::json::array();
    for (const auto& e : events) list.push_back(nlohmann::json::array({e.event, e.payload_json}));
    // Invalid UTF-8 is replaced; the default handler would throw.
    return list.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace loom::detail
