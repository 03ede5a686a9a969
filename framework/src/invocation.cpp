#include <loom/invoke.hpp>

#include <string>

namespace loom {

Error Invocation::argument_error(std::string_view key, std::string_view why) const {
    return Error{"argument `" + std::string(key) + "` of command `" + command + "`: " + std::string(why)};
}

Result<const nlohmann::json*> Invocation::member(std::string_view key) const {
    if (!args.is_object()) return support::Unexpected(argument_error(key, "arguments must be a JSON object"));
    auto it = args.find(key);
    if (it == args.end()) return static_cast<const nlohmann::json*>(nullptr);
    return &*it;
}

Result<const std::string*> Invocation::string_member(std::string_view key) const {
    auto m = member(key);
    if (!m) return support::Unexpected(std::move(m).error());
    const nlohmann::json* value = *m;
    if (value == nullptr || value->is_null()) return support::Unexpected(argument_error(key, "missing required key"));
    if (!value->is_string()) return support::Unexpected(argument_error(key, "expected a string"));
    return &value->get_ref<const std::string&>();
}

Result<std::string> Invocation::required_string(std::string_view key) const {
    auto text = string_member(key);
    if (!text) return support::Unexpected(std::move(text).error());
    return **text;
}

Result<std::string> Invocation::take_string(std::string_view key) {
    auto text = string_member(key);
    if (!text) return support::Unexpected(std::move(text).error());
    // args is this invocation's own, non-const member.
    auto& member = *const_cast<std::string*>(*text);
    std::string out = std::move(member);
    member.clear();
    return out;
}

Result<std::optional<std::string>> Invocation::optional_string(std::string_view key) const {
    auto m = member(key);
    if (!m) return support::Unexpected(std::move(m).error());
    const nlohmann::json* value = *m;
    if (value == nullptr || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return support::Unexpected(argument_error(key, "expected a string"));
    return std::optional<std::string>(value->get<std::string>());
}

Result<std::optional<double>> Invocation::optional_number(std::string_view key) const {
    auto m = member(key);
    if (!m) return support::Unexpected(std::move(m).error());
    const nlohmann::json* value = *m;
    if (value == nullptr || value->is_null()) return std::optional<double>();
    if (!value->is_number()) return support::Unexpected(argument_error(key, "expected a number"));
    return std::optional<double>(value->get<double>());
}

Result<std::optional<std::uint64_t>> Invocation::optional_unsigned(std::string_view key) const {
    auto m = member(key);
    if (!m) return support::Unexpected(std::move(m).error());
    const nlohmann::json* value = *m;
    if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>();
    if (value->is_number_unsigned()) return std::optional<std::uint64_t>(value->get<std::uint64_t>());
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
        return std::optional<std::uint64_t>(static_cast<std::uint64_t>(value->get<std::int64_t>()));
    }
    return support::Unexpected(argument_error(key, "expected a non-negative integer"));
}

}  // namespace loom
