// Our parser's reading of an address, in the terms the engine's URL object
// reports.
#pragma once

#include <cstddef>
#include <string>

namespace url_diff {

struct OurReading {
    bool ok = false;
    bool special = false;
    std::string scheme, href, error;
    std::string host;      // as URL.host: hostname and ":port"
    std::string hostname;  // as URL.hostname
    std::string path;
    std::size_t path_begin = 0;  // offsets of the path in href
    std::size_t path_end = 0;
};

OurReading read_ourselves(const std::string& input);

}  // namespace url_diff
