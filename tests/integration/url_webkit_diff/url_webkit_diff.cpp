// Reads a list of addresses with the web engine (`new URL(x)`) and with our
// parser and compares href and host. Host checks of the shell run on our
// parser while the engine loads what it reads, so the two must agree.
//
// Usage: url_webkit_diff [--dump FILE] [--inputs FILE] [--generated N]
//   --dump FILE     write every reading, ours and the engine's, as JSON
//   --inputs FILE   compare the JSON array of texts in FILE instead of the
//                   built-in list
//   --generated N   use N generated addresses instead of the usual number
// Needs a display; run it through run_under_xvfb.py.
//
// Verdict: a disagreement fails unless it is one of the engine's known
// departures from the URL Standard (engine_deviations.hpp). Two kinds fail
// whatever their cause: a host that differs, and any disagreement on an
// address a host check would accept.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <talvo/build_settings.hpp>

#include "engine_deviations.hpp"
#include "engine_url_reader.hpp"
#include "generated_inputs.hpp"
#include "host_check_cases.hpp"
#include "our_reading.hpp"

namespace {

using namespace url_diff;

constexpr std::size_t kGeneratedCount = 1000;
constexpr unsigned kEngineTimeoutSeconds = 90;

struct Input {
    std::string text;
    const char* source;  // "table", "conformance", "generated" or "file"
    // From the conformance data; nullopt inside when the Standard refuses it.
    std::optional<std::optional<std::string>> standard_href;
};

// Nothing when the data cannot be read: a run without them compares less
// than it claims.
std::optional<std::vector<Input>> conformance_inputs() {
    const auto file = std::filesystem::path(TALVO_URL_TESTDATA_DIR) / "urltestdata.json";
    std::ifstream in(file);
    const auto data = nlohmann::json::parse(in, nullptr, false);
    if (!in.is_open() || !data.is_array()) {
        std::cerr << "url_webkit_diff: cannot read the URL Standard's test data at " << file << "\n";
        return std::nullopt;
    }
    std::vector<Input> out;
    for (const auto& c : data) {
        if (!c.is_object() || !c.contains("base") || !c["base"].is_null() || !c["input"].is_string()) continue;
        Input i{c["input"].get<std::string>(), "conformance", std::nullopt};
        if (c.value("failure", false)) {
            i.standard_href.emplace(std::nullopt);
        } else {
            i.standard_href.emplace(c.value("href", std::string()));
        }
        out.push_back(std::move(i));
    }
    return out;
}

std::optional<std::vector<Input>> inputs_from_file(const std::string& path) {
    std::ifstream in(path);
    const auto data = nlohmann::json::parse(in, nullptr, false);
    if (!data.is_array()) return std::nullopt;
    std::vector<Input> out;
    for (const auto& item : data) {
        if (!item.is_string()) return std::nullopt;
        out.push_back({item.get<std::string>(), "file", std::nullopt});
    }
    return out;
}

std::optional<std::vector<Input>> built_in_inputs(std::size_t generated_count) {
    auto conformance = conformance_inputs();
    if (!conformance) return std::nullopt;
    std::vector<Input> inputs;
    for (const auto& c : url_test::kHostCheckCases) inputs.push_back({c.input, "table", std::nullopt});
    for (auto& i : *conformance) inputs.push_back(std::move(i));
    for (auto& s : generated_inputs(generated_count)) inputs.push_back({std::move(s), "generated", std::nullopt});
    return inputs;
}

// The shell's host checks accept an outside address when it is https and our
// parser gives it the app host.
bool host_check_accepts(const OurReading& ours) {
    return ours.ok && ours.scheme == "https" && ours.hostname == talvo::build::kAppHost;
}

std::string quoted(const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string describe(const OurReading& r) {
    return r.ok ? quoted(r.href) + " host " + quoted(r.host) : "fails: " + r.error;
}

std::string describe(const EngineReading& r) {
    return r.ok ? quoted(r.href) + " host " + quoted(r.host) : "fails: " + r.error;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> dump_path;
    std::optional<std::string> inputs_path;
    std::size_t generated_count = kGeneratedCount;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dump" && i + 1 < argc) {
            dump_path = argv[++i];
        } else if (arg == "--inputs" && i + 1 < argc) {
            inputs_path = argv[++i];
        } else if (arg == "--generated" && i + 1 < argc) {
            generated_count = std::stoul(argv[++i]);
        } else {
            std::cerr << "usage: url_webkit_diff [--dump FILE] [--inputs FILE] [--generated N]\n";
            return 2;
        }
    }

    std::vector<Input> inputs;
    if (inputs_path) {
        auto from_file = inputs_from_file(*inputs_path);
        if (!from_file) {
            std::cerr << "url_webkit_diff: " << *inputs_path << " is not a JSON array of texts\n";
            return 2;
        }
        inputs = std::move(*from_file);
    } else {
        auto built_in = built_in_inputs(generated_count);
        if (!built_in) return 2;
        inputs = std::move(*built_in);
    }
    std::vector<std::string> texts;
    texts.reserve(inputs.size());
    for (const auto& i : inputs) texts.push_back(i.text);

    const auto engine = read_in_engine(texts, kEngineTimeoutSeconds);
    if (!engine) {
        std::cerr << "url_webkit_diff: " << engine.error() << "\n";
        return 1;
    }

    std::size_t outcomes[kOutcomeCount] = {};
    std::size_t deviations[kDeviationCount] = {};
    std::size_t engine_off_standard = 0;
    std::size_t failures = 0;
    nlohmann::json dump = nlohmann::json::array();
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        const auto& input = inputs[n];
        const auto& theirs = (*engine)[n];
        const auto ours = read_ourselves(input.text);
        const Outcome outcome = compare(ours, theirs);
        ++outcomes[static_cast<int>(outcome)];
        const Deviation deviation = known_deviation(input.text, outcome, ours, theirs);
        if (outcome != Outcome::agree) {
            const bool unsafe = outcome == Outcome::host_differs || host_check_accepts(ours);
            const bool fails = unsafe || deviation == Deviation::none;
            if (fails) {
                ++failures;
            } else {
                ++deviations[static_cast<int>(deviation)];
            }
            std::cout << (fails ? "FAIL " : "known ") << outcome_name(outcome) << " [" << input.source << "] "
                      << quoted(input.text);
            if (!fails) std::cout << " (" << deviation_name(deviation) << ")";
            if (unsafe) std::cout << " -- a host check could be misled";
            std::cout << "\n  ours:   " << describe(ours) << "\n  engine: " << describe(theirs) << "\n";
        }
        if (input.standard_href) {
            const auto& expected = *input.standard_href;
            const bool engine_matches = expected ? (theirs.ok && theirs.href == *expected) : !theirs.ok;
            if (!engine_matches) {
                ++engine_off_standard;
                std::cout << "engine differs from the conformance data: " << quoted(input.text)
                          << "\n  standard: " << (expected ? quoted(*expected) : std::string("failure"))
                          << "\n  engine:   " << describe(theirs) << "\n";
            }
        }
        if (dump_path) {
            dump.push_back(
                {{"input", input.text},
                 {"source", input.source},
                 {"outcome", outcome_name(outcome)},
                 {"deviation", deviation_name(deviation)},
                 {"ours", ours.ok ? nlohmann::json{ours.href, ours.host} : nlohmann::json(nullptr)},
                 {"engine", theirs.ok ? nlohmann::json{theirs.href, theirs.host} : nlohmann::json(nullptr)}});
        }
    }
    if (dump_path) {
        std::ofstream(*dump_path) << dump.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }

    std::cout << "\n" << inputs.size() << " inputs: " << outcomes[0] << " agree";
    for (int o = 1; o < kOutcomeCount; ++o)
        std::cout << ", " << outcomes[o] << " " << outcome_name(static_cast<Outcome>(o));
    std::cout << "\nknown engine deviations:";
    for (int d = 1; d < kDeviationCount; ++d) {
        std::cout << "\n  " << deviations[d] << " x " << deviation_name(static_cast<Deviation>(d));
    }
    std::cout << "\nengine differs from the conformance data on " << engine_off_standard << " inputs"
              << "\nfailing disagreements: " << failures << "\n";
    return failures == 0 ? 0 : 1;
}
