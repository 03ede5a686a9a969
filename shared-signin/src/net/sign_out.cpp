#include "signin/signout.hpp"

#include "signin/lock.hpp"
#include "signin/marker.hpp"

namespace signin {

support::Expected<bool, SigninError> sign_out(SigninStore& store) {
    auto taken = acquire_lock(store.dir, store.lock_wait);
    if (!taken) return support::Unexpected(SigninError::busy());
    HeldLock lock(std::move(*taken));

    auto record = load_record(store);
    if (!record) return support::Unexpected(SigninError::no_vault());
    const bool had_record = record->has_value();
    if (had_record) {
        if (!lock.refresh()) return support::Unexpected(SigninError::busy());
        logout_everywhere(store.http, (*record)->refresh_token);
    }
    // A lock lost during the call belongs to a taker that may have stored a
    // new record meanwhile: that one is not ours to delete. A lock file that
    // merely vanished, with no one in our place, is taken again: the token
    // has been asked to be revoked, so the record must go and the other
    // applications must be told.
    if (!lock.refresh() && !lock.take_again()) return support::Unexpected(SigninError::busy());
    // Also removes an item that does not parse or fails its checks.
    if (auto deleted = vault_delete(store.names); !deleted) return support::Unexpected(SigninError::no_vault());
    (void)write_signout_marker(store.dir);
    return had_record;
}

}  // namespace signin
