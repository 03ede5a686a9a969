// Every case of the URL Standard's test data without a base URL: the same
// failure, or the same components as the Standard's URL API shows them.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <url/url.hpp>

namespace {

const std::filesystem::path kDataFile = std::filesystem::path(TALVO_URL_TESTDATA_DIR) / "urltestdata.json";

// The components as the URL API exposes them.
struct ApiView {
    std::string href, protocol, username, password, host, hostname, port, pathname, search, hash, origin;
};

ApiView view(const url::Url& u) {
    ApiView v;
    v.href = u.href();
    v.protocol = std::string(u.scheme()) + ":";
    v.username = std::string(u.username());
    v.password = std::string(u.password());
    v.hostname = u.host().value_or("");
    v.port = u.port() ? std::to_string(*u.port()) : "";
    v.host = v.hostname + (v.port.empty() ? "" : ":" + v.port);
    v.pathname = u.path();
    v.search = u.query() && !u.query()->empty() ? "?" + *u.query() : "";
    v.hash = u.fragment() && !u.fragment()->empty() ? "#" + *u.fragment() : "";
    v.origin = u.origin();
    return v;
}

// What is wrong with our answer for one case, or nothing.
std::optional<std::string> check_case(const nlohmann::json& c) {
    const std::string input = c.at("input").get<std::string>();
    const auto parsed = url::parse(input);
    if (c.value("failure", false)) {
        if (parsed) return "expected failure, got " + parsed->href();
        return std::nullopt;
    }
    if (!parsed) return "expected " + c.at("href").get<std::string>() + ", failed: " + parsed.error().reason;
    const ApiView v = view(*parsed);
    std::string wrong;
    const auto compare = [&](const char* key, const std::string& ours) {
        if (!c.contains(key)) return;
        const auto expected = c.at(key).get<std::string>();
        if (expected != ours) wrong += std::string(" ") + key + ": expected '" + expected + "' got '" + ours + "';";
    };
    compare("href", v.href);
    compare("protocol", v.protocol);
    compare("username", v.username);
    compare("password", v.password);
    compare("host", v.host);
    compare("hostname", v.hostname);
    compare("port", v.port);
    compare("pathname", v.pathname);
    compare("search", v.search);
    compare("hash", v.hash);
    compare("origin", v.origin);
    if (wrong.empty()) return std::nullopt;
    return wrong;
}

TEST(UrlConformance, EveryCaseWithoutBase) {
    std::ifstream in(kDataFile);
    ASSERT_TRUE(in) << "cannot read the URL Standard's test data at " << kDataFile;
    const auto data = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    ASSERT_TRUE(data.is_array()) << kDataFile << " is not a JSON array";

    int total = 0;
    int passed = 0;
    for (const auto& c : data) {
        if (!c.is_object() || !c.contains("base") || !c.at("base").is_null()) continue;
        ++total;
        const auto problem = check_case(c);
        if (!problem) {
            ++passed;
            continue;
        }
        ADD_FAILURE() << "input " << nlohmann::json(c.at("input")).dump() << ":" << *problem;
    }
    std::cout << "[ conformance ] " << passed << " of " << total << " cases without a base pass\n";
    EXPECT_GT(total, 500) << "the test data looks truncated";
}

}  // namespace
