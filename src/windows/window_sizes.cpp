#include "windows/window_sizes.hpp"

#include <algorithm>

namespace shell {

double apply_size_rule(std::optional<double> value, SizeRule rule) {
    return std::min(std::max(value.value_or(rule.fallback), rule.lower), rule.upper);
}

WindowSize resize_size(std::optional<double> width, std::optional<double> height) {
    return {apply_size_rule(width, kResizeWidth), apply_size_rule(height, kResizeHeight)};
}

WindowSize new_window_size(std::optional<double> width, std::optional<double> height) {
    return {apply_size_rule(width, kNewWindowWidth), apply_size_rule(height, kNewWindowHeight)};
}

}  // namespace shell
