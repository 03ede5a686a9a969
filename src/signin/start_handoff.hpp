// The start-up hand-off: a shared record becomes a signed-in panel.
#pragma once

#include <string>
#include <string_view>

#include <signin/store.hpp>
#include <support/expected.hpp>

namespace shell {

// Why the hand-off did not happen.
enum class HandoffFailure { NoRecord, Refused, Offline, Busy, NoVault };

// "no-record", "refused", "offline", "busy", "no-vault".
std::string_view handoff_failure_text(HandoffFailure failure);

// Steps 4 to 11 of the hand-off on a built store: under the lock, rotate the
// record's refresh token, store it, obtain a ticket and build the hand-off
// address. The lock is released before this returns.
support::Expected<std::string, HandoffFailure> hand_off(signin::SigninStore& store, std::string_view start_address);

}  // namespace shell
