// Reads addresses the way the web engine does: `new URL(x)` in a blank page.
#pragma once

#include <string>
#include <vector>

#include <support/expected.hpp>

namespace url_diff {

struct EngineReading {
    bool ok = false;
    std::string href;
    std::string host;      // URL.host: hostname and ":port" when there is one
    std::string hostname;  // URL.hostname
    std::string error;     // the exception text when !ok
};

// One reading per input, in order. Needs a display (GTK) and runs the main
// loop until the page has answered or `timeout_seconds` have passed.
support::Expected<std::vector<EngineReading>, std::string> read_in_engine(const std::vector<std::string>& inputs,
                                                                          unsigned timeout_seconds);

}  // namespace url_diff
