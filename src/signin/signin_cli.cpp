// The command-line mode: --talvo-signin-state and --talvo-signout print one
// line and end the process, without a window and without the framework.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <signin/dir.hpp>
#include <signin/signout.hpp>
#include <signin/store.hpp>

#include "signin/signin.hpp"

namespace shell {
namespace {

struct CliLine {
    std::string text;  // without the line feed
    bool to_stderr = false;
    int exit_status = 0;
};

CliLine state_line(signin::SigninStore& store) {
    // No lock and no request: whatever the secret store holds right now.
    auto record = signin::load_record(store);
    const bool signed_in = record && record->has_value();
    return {std::string("shared sign-in: ") + (signed_in ? "signed in" : "signed out")};
}

CliLine sign_out_line(signin::SigninStore& store) {
    auto outcome = signin::sign_out(store);
    if (!outcome) return {"shared sign-in: sign-out failed (" + outcome.error().code() + ")", true, 2};
    return {std::string("shared sign-in: signed out (") + (*outcome ? "record removed" : "no record") + ")"};
}

}  // namespace

void signin_cli(CliMode mode) {
    CliLine line;
    {
        // TALVO_SHARED_SIGNIN is not consulted here.
        auto store = signin::make_store(signin::signin_dir());
        line = mode == CliMode::State ? state_line(store) : sign_out_line(store);
    }
    line.text += '\n';
    (void)std::fputs(line.text.c_str(), line.to_stderr ? stderr : stdout);
    std::exit(line.exit_status);
}

}  // namespace shell
