/*
 * Parses an address with our own parser and flattens the result, or the reason for refusal, into
 * plain fields.
 */
#include "our_reading.hpp"

#include <url/url.hpp>

namespace url_diff {

OurReading read_ourselves(const std::string& input) {
    OurReading r;
    const auto u = url::parse(input);
    if (!u) {
        r.error = u.error().reason;
        return r;
    }
    r.ok = true;
    r.special = u->is_special();
    r.scheme = std::string(u->scheme());
    r.href = u->href();
    r.hostname = u->host().value_or("");
    r.host = r.hostname + (u->port() ? ":" + std::to_string(*u->port()) : "");
    r.path = u->path();
    // Counts back from the end of href: "?q=1" takes 3 + 1 bytes, and an empty query still takes
    // its '?'.
    r.path_end =
        r.href.size() - (u->query() ? u->query()->size() + 1 : 0) - (u->fragment() ? u->fragment()->size() + 1 : 0);
    r.path_begin = r.path_end - r.path.size();
    return r;
}

}  // namespace url_diff
