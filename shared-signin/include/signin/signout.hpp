// The shared sign-out, and the failure type of every sign-in operation.
#pragma once

#include <string>

#include <signin/store.hpp>
#include <support/expected.hpp>

namespace signin {

struct SigninError {
    enum class Kind { Busy, Refused, NoVault, Other } kind;
    std::string text;

    // "busy", "refused", "no-vault", or the text of an Other.
    std::string code() const;

    static SigninError busy() { return {Kind::Busy, "busy"}; }
    static SigninError refused() { return {Kind::Refused, "refused"}; }
    static SigninError no_vault() { return {Kind::NoVault, "no-vault"}; }
    static SigninError other(std::string text) { return {Kind::Other, std::move(text)}; }
};

// Revokes the shared refresh token, deletes the shared record and writes a
// newer sign-out stamp, all under the lock file. True when a valid record
// existed. Fails only with Busy or NoVault; Busy also when another holder's
// lock file stands in place of ours before the record is deleted, and then
// nothing is deleted or stamped (a lock file that vanished is taken again).
support::Expected<bool, SigninError> sign_out(SigninStore& store);

}  // namespace signin
