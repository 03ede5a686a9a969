// Errors of the framework: a message text that callers pass on unchanged.
#pragma once

#include <string>

#include <support/expected.hpp>

namespace loom {

struct Error {
    std::string message;
};

template <class T>
using Result = support::Expected<T, Error>;
using Status = support::Status<Error>;

inline support::Unexpected<Error> fail(std::string message) {
    return support::Unexpected<Error>(Error{std::move(message)});
}
inline Status ok() { return support::Unit{}; }

// The framework's own errors for a handle that outlived what it names.
inline constexpr const char* kEventLoopGone = "event loop is gone";
inline constexpr const char* kWindowNotFound = "window not found";

}  // namespace loom
