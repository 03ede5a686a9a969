// The five sign-in page commands.
#include <string>
#include <utility>

#include <signin/dir.hpp>
#include <signin/marker.hpp>
#include <signin/store.hpp>

#include "commands.hpp"
#include "page/own_page.hpp"
#include "page/panel_address.hpp"
#include "signin/jobs.hpp"
#include "signin/log_line.hpp"
#include "signin/seen_stamp.hpp"
#include "signin/signin.hpp"

namespace shell {
namespace {

constexpr std::string_view kNotOwnPage = "no";

// The calling window when it shows the own page; else the rejection: the
// window's own error, or "no".
loom::Result<loom::Window> own_page_window(const loom::Invocation& call) {
    auto window = call.calling_window();
    if (window && !is_own_page(call)) return loom::fail(std::string(kNotOwnPage));
    return window;
}

void answer(loom::Reply& reply, const JobResult& outcome) {
    if (outcome) {
        reply.resolve(*outcome);
    } else {
        reply.reject(outcome.error().code());
    }
}

// mint and share: the window, then the argument (so a call without it gets
// the argument error even from a foreign page), then the own-page check;
// hence the two steps of own_page_window one by one here.
template <class Job>
loom::Task ticketed_command(loom::Invocation call, std::string_view key, Job job) {
    auto window = call.calling_window();
    if (!window) {
        call.reply.reject(window.error().message);
        co_return;
    }
    auto text = call.required_string(key);
    if (!text) {
        call.reply.reject(text.error().message);
        co_return;
    }
    if (!is_own_page(call)) {
        call.reply.reject(kNotOwnPage);
        co_return;
    }
    if (!shared_signin_enabled()) {
        call.reply.resolve(false);
        co_return;
    }
    // Built before the co_await: a lambda temporary inside the awaited
    // expression does not survive the suspension with every compiler.
    JobAwaiter::Job work = [job, dir = signin::signin_dir(), input = std::move(*text)]() mutable {
        return job(std::move(dir), std::move(input));
    };
    JobResult outcome = co_await start_job(std::move(work));
    answer(call.reply, outcome);
}

}  // namespace

Reply talvo_signin_state(loom::Invocation& call) {
    if (auto window = own_page_window(call); !window) return support::Unexpected(window.error());
    bool signed_in = false;
    if (shared_signin_enabled()) {
        // Read without the lock; a secret-store failure reads as signed out.
        auto store = signin::make_store(signin::signin_dir());
        auto record = signin::load_record(store);
        signed_in = record && record->has_value();
    }
    return nlohmann::json{{"signed_in", signed_in}};
}

loom::Task talvo_signin_mint(loom::Invocation call) { return ticketed_command(std::move(call), "access", mint_job); }

loom::Task talvo_signin_share(loom::Invocation call) { return ticketed_command(std::move(call), "ticket", adopt_job); }

loom::Task talvo_signin_forget(loom::Invocation call) { answer(call.reply, co_await run_forget_job()); }

loom::Task talvo_signin_forget_here(loom::Invocation call) {
    auto window = own_page_window(call);
    if (!window) {
        call.reply.reject(window.error().message);
        co_return;
    }
    JobResult outcome = co_await run_forget_job();
    if (!outcome) {
        answer(call.reply, outcome);
        co_return;
    }
    // The stamp of the sign-out just made: this process's own sign-out check
    // then finds nothing newer and does not clear and reload a second time.
    (void)SEEN_SIGNED_OUT_AT.exchange(signin::signed_out_at(signin::signin_dir()));
    signin_log("forget: this app clears its cookies now");
    (void)window->clear_browsing_data();
    // The built-in start address, not one given on the command line.
    if (const auto& start = parsed_panel_start_url()) (void)window->navigate(start->href());
    call.reply.resolve(*outcome);
}

}  // namespace shell
