// Defaults and bounds of the window sizes that page commands take. Sizes are
// logical pixels as 64-bit floats, passed on without rounding.
#pragma once

#include <optional>

namespace shell {

struct SizeRule {
    double fallback;
    double lower;
    double upper;
};

struct WindowSize {
    double width;
    double height;
};

// talvo_window_ctl "size".
inline constexpr SizeRule kResizeWidth{1280, 320, 7680};
inline constexpr SizeRule kResizeHeight{800, 240, 4320};
// A new window of talvo_open_window.
inline constexpr SizeRule kNewWindowWidth{1280, 480, 7680};
inline constexpr SizeRule kNewWindowHeight{800, 360, 4320};

// The given value or the fallback, raised to the lower bound first and then
// lowered to the upper bound.
double apply_size_rule(std::optional<double> value, SizeRule rule);

WindowSize resize_size(std::optional<double> width, std::optional<double> height);
WindowSize new_window_size(std::optional<double> width, std::optional<double> height);

}  // namespace shell
