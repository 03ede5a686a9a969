// The shared sign-out.
#pragma once

#include <signin/signin_error.hpp>
#include <signin/store.hpp>
#include <support/expected.hpp>

namespace signin {

// Revokes the shared refresh token, deletes the shared record and writes a
// newer sign-out stamp, all under the lock file. True when a valid record
// existed. Fails only with Busy or NoVault; Busy also when another holder's
// lock file stands in place of ours before the record is deleted, and then
// nothing is deleted or stamped (a lock file that vanished is taken again).
support::Expected<bool, SigninError> sign_out(SigninStore& store);

}  // namespace signin
