// What every sign-in operation works on; each caller builds its own.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <signin/lock.hpp>
#include <signin/net.hpp>
#include <signin/record.hpp>
#include <signin/vault.hpp>
#include <support/expected.hpp>

namespace signin {

struct SigninStore {
    VaultNames names;
    std::filesystem::path dir;
    std::chrono::nanoseconds lock_wait;
    HttpClient http;
};

// Names, then the HTTP client, then the given directory and the 3 s wait.
SigninStore make_store(std::filesystem::path dir);

// The shared record: a valid one, none (no item, or a secret that is not a
// valid record), or the secret store's error text.
support::Expected<std::optional<SharedRecord>, std::string> load_record(const SigninStore& store);

}  // namespace signin
