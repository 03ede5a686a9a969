#include "signin/jobs.hpp"

#include <string_view>
#include <utility>

#include <signin/dir.hpp>
#include <signin/lock.hpp>
#include <signin/record.hpp>
#include <signin/signout.hpp>
#include <signin/store.hpp>
#include <signin/vault.hpp>

#include <support/unicode_text.hpp>

#include "locale/env_reader.hpp"
#include "signin/log_line.hpp"
#include "signin/signin.hpp"

namespace shell {
namespace {

using signin::SigninError;
using Outcome = support::Expected<bool, SigninError>;

support::Unexpected<SigninError> failed(SigninError error) { return support::Unexpected(std::move(error)); }

bool blank(std::string_view text) { return support::trim_unicode_space(text).empty(); }

// Before each call and the write: a lock that another taker has taken over
// ends the job as busy, and the record is left to that taker.
Outcome store_session(const signin::SigninStore& store, signin::HeldLock& lock, const signin::ClientSession& session) {
    // The session's access token is not kept: the page has its own.
    auto record = signin::new_record(session.user_id, session.refresh_token);
    if (!record) return failed(SigninError::no_vault());
    if (!lock.refresh()) return failed(SigninError::busy());
    if (!signin::vault_write(store.names, signin::record_json(*record))) return failed(SigninError::no_vault());
    return true;
}

Outcome adopt_under_lock(signin::SigninStore& store, signin::HeldLock& lock, std::string_view ticket) {
    if (!lock.refresh()) return failed(SigninError::busy());
    auto session = signin::client_session(store.http, ticket);
    if (!session) return failed(net_failure_error(session.error()));
    return store_session(store, lock, *session);
}

// The token goes out exactly as the page gave it; the trimmed form only
// decides whether there is one at all.
Outcome mint(signin::SigninStore& store, std::string_view access_token) {
    if (blank(access_token)) return failed(SigninError::other("bad-token"));
    auto taken = signin::acquire_lock(store.dir, store.lock_wait);
    if (!taken) return failed(SigninError::busy());
    signin::HeldLock lock(std::move(*taken));

    if (!lock.refresh()) return failed(SigninError::busy());
    auto ticket = signin::request_ticket(store.http, access_token);
    if (!ticket) return failed(net_failure_error(ticket.error()));
    return adopt_under_lock(store, lock, *ticket);
}

Outcome adopt(signin::SigninStore& store, std::string_view ticket) {
    if (blank(ticket)) return failed(SigninError::other("bad-ticket"));
    auto taken = signin::acquire_lock(store.dir, store.lock_wait);
    if (!taken) return failed(SigninError::busy());
    signin::HeldLock lock(std::move(*taken));
    return adopt_under_lock(store, lock, ticket);
}

// Builds the job's store, runs the work (which releases any lock it took),
// drops the store and only then writes the job's one line.
template <class Work>
JobResult run_job(std::filesystem::path dir, std::string_view name, Work work,
                  std::string_view (*success_message)(bool)) {
    std::optional<signin::SigninStore> store(signin::make_store(std::move(dir)));
    Outcome outcome = work(*store);
    store.reset();
    if (outcome) {
        signin_log(std::string(name) + ": " + std::string(success_message(*outcome)));
    } else {
        signin_log(std::string(name) + ": " + outcome.error().code());
    }
    return outcome;
}

std::string_view written(bool) { return "shared record written"; }
std::string_view removed(bool had_record) { return had_record ? "record removed" : "no record"; }

}  // namespace

signin::SigninError net_failure_error(signin::NetFailure failure) {
    switch (failure) {
        case signin::NetFailure::Refused:
            return SigninError::refused();
        case signin::NetFailure::Unavailable:
            return SigninError::other("unavailable");
        case signin::NetFailure::BadReply:
            return SigninError::other("bad-reply");
    }
    return SigninError::other("unavailable");
}

JobResult mint_job(std::filesystem::path dir, std::string access_token) {
    return run_job(
        std::move(dir), "mint", [&](signin::SigninStore& store) { return mint(store, access_token); }, written);
}

JobResult adopt_job(std::filesystem::path dir, std::string ticket) {
    return run_job(
        std::move(dir), "adopt", [&](signin::SigninStore& store) { return adopt(store, ticket); }, written);
}

JobResult forget_job(std::filesystem::path dir) {
    return run_job(
        std::move(dir), "forget", [](signin::SigninStore& store) { return signin::sign_out(store); }, removed);
}

JobResult JobAwaiter::await_resume() {
    if (ready_) return std::move(*ready_);
    auto joined = inner_->await_resume();
    if (!joined) return failed(SigninError::other("worker"));
    return std::move(*joined);
}

JobAwaiter start_job(JobAwaiter::Job job) { return JobAwaiter(std::move(job)); }

JobAwaiter run_forget_job() {
    if (!shared_signin_enabled()) return JobAwaiter::done(JobResult(false));
    return start_job([dir = signin::signin_dir()]() mutable { return forget_job(std::move(dir)); });
}

}  // namespace shell
