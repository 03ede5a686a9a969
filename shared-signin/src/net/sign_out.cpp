#include "signin/signout.hpp"

#include "signin/marker.hpp"

namespace signin {

std::string SigninError::code() const {
    switch (kind) {
        case Kind::Busy: return "busy";
        case Kind::Refused: return "refused";
        case Kind::NoVault: return "no-vault";
        case Kind::Other: return text;
    }
    return text;
}

namespace {

// The lock is released on every way out once it was taken.
class HeldLock {
public:
    explicit HeldLock(LockGuard guard) : guard_(std::move(guard)) {}
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { release_lock(guard_); }
    LockGuard& guard() { return guard_; }

private:
    LockGuard guard_;
};

}  // namespace

support::Expected<bool, SigninError> sign_out(SigninStore& store) {
    auto taken = acquire_lock(store.dir, store.lock_wait);
    if (!taken) return support::Unexpected(SigninError::busy());
    HeldLock lock(std::move(*taken));

    auto record = load_record(store);
    if (!record) return support::Unexpected(SigninError::no_vault());
    const bool had_record = record->has_value();
    if (had_record) {
        refresh_lock(lock.guard());
        logout_everywhere(store.http, (*record)->refresh_token);
    }
    // Also removes an item that does not parse or fails its checks.
    if (auto deleted = vault_delete(store.names); !deleted) return support::Unexpected(SigninError::no_vault());
    (void)write_signout_marker(store.dir);
    return had_record;
}

}  // namespace signin
