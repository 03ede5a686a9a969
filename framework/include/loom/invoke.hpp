// One page call of a command, as the command handler receives it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <loom/app.hpp>
#include <loom/error.hpp>
#include <loom/window.hpp>

namespace loom {

// The answer channel of one call. Move-only; answered exactly once. A reply
// dropped without an answer rejects the page's promise so it never hangs.
class Reply {
public:
    using Sink = std::function<void(bool ok, std::string json_text)>;

    Reply() = default;
    explicit Reply(Sink sink);
    Reply(Reply&&) noexcept;
    Reply& operator=(Reply&&) noexcept;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply();

    void resolve(const nlohmann::json& value);
    // A JSON text written by the caller (for replies whose member order matters).
    void resolve_raw(std::string json_text);
    void reject(std::string_view message);
    template <class T>
    void send(const Result<T>& r) {
        if (r)
            resolve(*r);
        else
            reject(r.error().message);
    }

    bool answered() const { return !sink_; }

private:
    Sink sink_;
};

struct Invocation {
    std::string command;
    nlohmann::json args;  // the call's argument object as the page sent it
    Window window;        // the calling window
    App app;
    Reply reply;
    // The caller's origin exactly as the permission check judged it: the
    // Origin header that the engine set from the calling frame (a sub-frame's
    // own origin, "null" for opaque frames), which page script cannot set.
    std::string origin{};

    // Argument readers. Their error is the framework's argument error, whose
    // text names the command and the key.
    Result<std::string> required_string(std::string_view key) const;
    // As required_string, but moves the text out of the arguments (for large
    // texts read once, such as installer chunks); the member is left empty.
    Result<std::string> take_string(std::string_view key);
    Result<std::optional<std::string>> optional_string(std::string_view key) const;
    Result<std::optional<double>> optional_number(std::string_view key) const;
    // A non-negative JSON integer; absent or null is nullopt.
    Result<std::optional<std::uint64_t>> optional_unsigned(std::string_view key) const;
    // The raw member (nullptr when absent) after checking that args is an object.
    Result<const nlohmann::json*> member(std::string_view key) const;
    Result<Window> calling_window() const { return window; }

    template <class T>
    Result<T*> state() const {
        if (T* s = app.state<T>()) return s;
        return fail("no state of that type is registered (command `" + command + "`)");
    }

    Error argument_error(std::string_view key, std::string_view why) const;

private:
    Result<const std::string*> string_member(std::string_view key) const;
};

// The application's single command handler: true when it took the call (and
// with it the reply), false to let the framework answer "unknown command".
using CommandHandler = std::function<bool(Invocation&)>;

}  // namespace loom
