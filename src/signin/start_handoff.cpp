#include "signin/start_handoff.hpp"

#include <memory>

#include <signin/dir.hpp>
#include <signin/handoff.hpp>
#include <signin/lock.hpp>
#include <signin/marker.hpp>
#include <signin/net.hpp>
#include <signin/record.hpp>
#include <signin/vault.hpp>

#include "process/detached_thread.hpp"
#include "signin/log_line.hpp"
#include "signin/seen_stamp.hpp"
#include "signin/signin.hpp"

namespace shell {
namespace {

support::Unexpected<HandoffFailure> failed(HandoffFailure why) { return support::Unexpected(why); }

// A refusal of either call means the shared refresh token is dead for every
// application: the record goes, unless the lock was lost meanwhile and the
// record may already be another taker's.
HandoffFailure after_net_failure(const signin::SigninStore& store, signin::HeldLock& lock, signin::NetFailure failure) {
    if (failure != signin::NetFailure::Refused) return HandoffFailure::Offline;
    if (!lock.refresh()) return HandoffFailure::Busy;
    (void)signin::vault_delete(store.names);
    return HandoffFailure::Refused;
}

}  // namespace

std::string_view handoff_failure_text(HandoffFailure failure) {
    switch (failure) {
        case HandoffFailure::NoRecord:
            return "no-record";
        case HandoffFailure::Refused:
            return "refused";
        case HandoffFailure::Offline:
            return "offline";
        case HandoffFailure::Busy:
            return "busy";
        case HandoffFailure::NoVault:
            return "no-vault";
    }
    return "offline";
}

support::Expected<std::string, HandoffFailure> hand_off(signin::SigninStore& store, std::string_view start_address) {
    auto taken = signin::acquire_lock(store.dir, store.lock_wait);
    if (!taken) return failed(HandoffFailure::Busy);
    signin::HeldLock lock(std::move(*taken));

    auto loaded = signin::load_record(store);
    if (!loaded) return failed(HandoffFailure::NoVault);
    if (!*loaded) return failed(HandoffFailure::NoRecord);
    const signin::SharedRecord& record = **loaded;

    // Before each call and each change of the record: a lock taken over by
    // another application ends the hand-off as busy.
    if (!lock.refresh()) return failed(HandoffFailure::Busy);
    auto tokens = signin::refresh_tokens(store.http, record.refresh_token);
    if (!tokens) return failed(after_net_failure(store, lock, tokens.error()));
    const auto& [access_token, rotated_token] = *tokens;

    // The stored user id stays; only the token is the rotated one.
    auto fresh = signin::new_record(record.user_id, rotated_token);
    if (!fresh) return failed(HandoffFailure::NoVault);
    if (!lock.refresh()) return failed(HandoffFailure::Busy);
    if (!signin::vault_write(store.names, signin::record_json(*fresh))) return failed(HandoffFailure::NoVault);

    if (!lock.refresh()) return failed(HandoffFailure::Busy);
    auto ticket = signin::request_ticket(store.http, access_token);
    if (!ticket) return failed(after_net_failure(store, lock, ticket.error()));

    return signin::handoff_url(*ticket, signin::handoff_next_path(start_address));
}

std::string start_handoff(const std::string& start_address) {
    if (!shared_signin_enabled()) {
        signin_log("start: off");
        return start_address;
    }
    auto store = signin::make_store(signin::signin_dir());
    // Before the lock and whatever follows: a sign-out made before this
    // process started is never acted on again.
    (void)SEEN_SIGNED_OUT_AT.exchange(signin::signed_out_at(store.dir));

    auto address = hand_off(store, start_address);
    if (!address) {
        signin_log("start: own sign-in (" + std::string(handoff_failure_text(address.error())) + ")");
        return start_address;
    }
    signin_log("start: shared session \xE2\x86\x92 ticket hand-off");
    return std::move(*address);
}

PendingHandoff PendingHandoff::begin(std::string start_address) {
    std::promise<std::string> answer;
    std::shared_future<std::string> address = answer.get_future().share();
    if (!shared_signin_enabled()) {
        answer.set_value(start_handoff(start_address));
        return PendingHandoff(std::move(address), false);
    }
    auto shared = std::make_shared<std::promise<std::string>>(std::move(answer));
    start_detached([shared, start = std::move(start_address)] { shared->set_value(start_handoff(start)); },
                   "talvo desktop shell: cannot start the sign-in hand-off");
    return PendingHandoff(std::move(address), true);
}

}  // namespace shell
