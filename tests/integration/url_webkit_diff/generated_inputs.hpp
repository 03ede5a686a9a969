// Addresses built from the pieces that trip parsers up, the same list on
// every run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace url_diff {

std::vector<std::string> generated_inputs(std::size_t count);

}  // namespace url_diff
