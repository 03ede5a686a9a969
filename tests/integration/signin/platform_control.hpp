// The fake platform's control interface (faults, recorded requests), spoken
// with libcurl over the sandbox's trusted TLS.
#pragma once

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class PlatformControl {
public:
    static std::optional<std::string> base_url() {
        const char* url = std::getenv("E2E_CONTROL_URL");
        if (url == nullptr || *url == '\0') return std::nullopt;
        return std::string(url);
    }

    // Inside the e2e sandbox started with its keyring and the fake platform.
    static bool in_keyring_sandbox() { return std::getenv("E2E_KEYRING_PASSWORD") != nullptr && base_url(); }

    nlohmann::json call(const std::string& method, const std::string& path,
                        const std::optional<nlohmann::json>& body = std::nullopt) {
        std::string url = base_url().value_or("") + path;
        std::string payload = body ? body->dump() : std::string();
        std::string received;
        // One handle for every control call keeps its connection and the
        // loaded trust store: a fresh TLS set-up costs more than the calls.
        CURL* easy = easy_.get();
        curl_easy_reset(easy);
        std::unique_ptr<curl_slist, SlistFree> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        if (body) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, payload.c_str());
        }
        curl_easy_setopt(
            easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* user) {
                static_cast<std::string*>(user)->append(data, size * n);
                return size * n;
            });
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
        const CURLcode code = curl_easy_perform(easy);
        if (code != CURLE_OK) return nlohmann::json();
        return nlohmann::json::parse(received, nullptr, false);
    }

    void reset() { call("POST", "/__test/reset", nlohmann::json::object()); }
    void fault(const std::string& path, const nlohmann::json& fault) {
        call("POST", "/__test/faults", nlohmann::json{{path, fault}});
    }
    nlohmann::json requests() { return call("GET", "/__test/requests"); }

    // The recorded requests to one path.
    nlohmann::json requests_to(const std::string& path) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& r : requests()) {
            if (r.value("path", "") == path) out.push_back(r);
        }
        return out;
    }

private:
    struct EasyCleanup {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct SlistFree {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    std::unique_ptr<CURL, EasyCleanup> easy_{curl_easy_init()};
};
