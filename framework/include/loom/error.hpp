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

}  // namespace loom
