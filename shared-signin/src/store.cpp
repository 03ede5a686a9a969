#include "signin/store.hpp"

namespace signin {

SigninStore make_store(std::filesystem::path dir) {
    VaultNames names = vault_names();
    HttpClient http = http_client();
    return SigninStore{std::move(names), std::move(dir), kLockWait, std::move(http)};
}

support::Expected<std::optional<SharedRecord>, std::string> load_record(const SigninStore& store) {
    auto secret = vault_read(store.names);
    if (!secret) return support::Unexpected(std::move(secret).error());
    if (!*secret) return std::optional<SharedRecord>();
    return parse_record(**secret);
}

}  // namespace signin
