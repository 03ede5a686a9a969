// A small application on the framework for the end-to-end tests and the
// benchmark's sibling: a test configuration (the shell's window patterns and
// contexts), a few commands and one or two windows.
//
//   loom_test_app MAIN_URL [SECOND_LABEL [SECOND_URL]]
//
// Lines on stdout: "ready", "event <name> <payload>" for in-process
// listeners, "window <label> <event>" for window events.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <brotli/encode.h>

#include <loom/loom.hpp>
#include <talvo/build_settings.hpp>

namespace {

using nlohmann::json;

// The page reports to the fake platform on the build's app host.
constexpr std::string_view kIndexPageHead = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>loom built-in page</title></head>
<body><p id="marker">loom built-in page, served decompressed</p>
<script>
(async function () {
  var out = { page: "index", origin: location.origin, marker: document.getElementById("marker").textContent };
  try { out.echo = await window.__LOOM__.call("echo", { from: "index" }); }
  catch (e) { out.error = String(e); }
  try {
    await fetch(")HTML";
// The app origin is spliced between head and tail, so the script posts to
// "<origin>/__test/report". The report is sent whether the echo call worked or not, carrying
// either `echo` or `error`. The body is JSON but is declared as text/plain, which a browser sends
// across origins without a preflight request first.
constexpr std::string_view kIndexPageTail = R"HTML(/__test/report", { method: "POST", body: JSON.stringify(out),
      headers: { "Content-Type": "text/plain" } });
  } catch (e) {}
})();
</script></body></html>
)HTML";

std::vector<std::uint8_t> brotli(std::string_view text) {
    // The bound covers the worst case for this length, and the 64 bytes are extra room on top.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
    // In and out: the encoder reads the room in `out` from it and writes back the compressed
    // length, to which the buffer is then cut.
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
        std::fprintf(stderr, "loom_test_app: cannot compress the built-in page\n");
        std::exit(2);
    }
    out.resize(size);
    return out;
}

const std::vector<std::uint8_t>& index_page() {
    // Compressed on the first call and kept for the rest of the run, so the returned reference
    // stays valid and later calls do no work.
    static const std::vector<std::uint8_t> page =
        brotli(std::string(kIndexPageHead) + std::string(talvo::build::kAppOrigin) + std::string(kIndexPageTail));
    return page;
}

const std::vector<std::uint8_t>& icon_pixels() {
    static const std::vector<std::uint8_t> pixels = [] {
        // 16 by 16 pixels of four bytes each, 1024 in all. The loop steps by one pixel and gives
        // each the same opaque colour.
        std::vector<std::uint8_t> p(16 * 16 * 4);
        for (std::size_t i = 0; i < p.size(); i += 4) {
            p[i] = 0x20;
            p[i + 1] = 0x80;
            p[i + 2] = 0xd0;
            p[i + 3] = 0xff;
        }
        return p;
    }();
    return pixels;
}

// test_config() grants a permission for each of these. "no_such_command" is listed although
// handle() has no branch for it, so a call of it is permitted and still finds no handler.
const std::vector<std::string> kCommands = {"echo",      "slow_echo", "emit_test",  "emit_now",    "window_url",
                                            "window_op", "quit",      "drop_reply", "open_window", "no_such_command"};

// The permission identifier for a command, with hyphens for underscores: "slow_echo" gives
// "allow-slow-echo". test_config() uses it for both the rule and the grant, which must match.
std::string allow_id(const std::string& command) {
    std::string id = "allow-" + command;
    for (auto& c : id) {
        if (c == '_') c = '-';
    }
    return id;
}

loom::Config test_config() {
    loom::Config config;
    config.product_name = "loom-test-app";
    config.version = "0.0.1";
    const char* id = std::getenv("LOOM_TEST_IDENTIFIER");
    // A variable that is set but empty counts as unset.
    config.identifier = id != nullptr && *id != '\0' ? id : "example.loom.testapp";
    config.default_icon = {.width = 16, .height = 16, .rgba = icon_pixels()};
    config.assets["/index.html"] = {.mime_type = "text/html", .brotli = index_page()};
    loom::Capability cap;
    cap.identifier = "test-capability";
    cap.windows = {"main", "talvo-battle-*", "private-*"};
    cap.local = true;
    cap.remote_urls = {std::string(talvo::build::kAppOrigin), "https://" + std::string(talvo::build::kOtherHost),
                       "https://*." + std::string(talvo::build::kPlatformDomain)};
    // assign() replaces the whole list, so the default sets must go in before the loop appends the
    // permissions for the commands.
    cap.permissions.assign(std::begin(loom::kDefaultSets), std::end(loom::kDefaultSets));
    for (const auto& command : kCommands) {
        config.permission_rules.push_back({allow_id(command), {command}, false});
        cap.permissions.push_back(allow_id(command));
    }
    // This copies `cap`, so it has to come after the loop; permissions added to `cap` later would
    // not reach the configuration.
    config.capabilities = {cap};
    return config;
}

// Flushed after each line, because stdout into a pipe is block-buffered and a test waiting for
// "ready" would otherwise not see it in time.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

loom::Task slow_echo(loom::Invocation call) {
    // The job gets its own copy of the arguments, and `call` stays whole in the coroutine for the
    // reply after the wait.
    auto job = [args = call.args] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return args;
    };
    auto result = co_await loom::blocking(std::move(job));
    if (result) {
        call.reply.resolve(*result);
    } else {
        call.reply.reject(result.error().message);
    }
}

// Emits from a worker thread, as a background job would.
loom::Task emit_test(loom::Invocation call) {
    auto event = call.required_string("event");
    if (!event) co_return call.reply.reject(event.error().message);
    auto payload = call.member("payload");
    // An absent payload, or one that cannot be read, is sent as the JSON text "null". A present
    // one is serialised again, so a string payload keeps its quotes.
    std::string text = payload && *payload ? (*payload)->dump() : "null";
    if (auto sent = call.app.emit(*event, std::move(text)); !sent) {
        call.reply.reject(sent.error().message);
    } else {
        call.reply.resolve(nullptr);
    }
}

// Takes the reply by value, so that the coroutine owns it once emit_now() has returned and its
// call is gone.
loom::Task reply_later(loom::Reply reply) {
    auto job = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    (void)co_await loom::blocking(std::move(job));
    reply.resolve("later");
}

// Emits on the main thread while the call is handled, as the updater's chunk
// command does; then answers at once ("ok" or "fail") or later ("later").
void emit_now(loom::Invocation& call) {
    auto events = call.member("events");
    // A failed lookup, a missing member and a value of another type all get this same rejection,
    // before anything is emitted.
    if (!events || !*events || !(*events)->is_array()) return call.reply.reject("events: an array is required");
    for (const auto& e : **events) {
        // An entry without a name is emitted under the empty name, and one without a payload as
        // "null". The first refused event ends the call with its error; the events before it have
        // already gone out.
        auto sent = call.app.emit(e.value("event", ""), e.contains("payload") ? e["payload"].dump() : "null");
        if (!sent) return call.reply.reject(sent.error().message);
    }
    auto answer = call.optional_string("answer");
    // Anything but "fail" or "later" ends as "ok", including an absent answer or one that cannot
    // be read as a string.
    const std::string how = answer && *answer ? **answer : "ok";
    if (how == "fail") return call.reply.reject("failed as asked");
    // The reply is moved away here, so the function must return without touching `call.reply`
    // again.
    if (how == "later") return loom::spawn(reply_later(std::move(call.reply)));
    call.reply.resolve("ok");
}

// Reads the calling window's address from a worker thread (a waited call).
loom::Task window_url(loom::Invocation call) {
    auto address = call.window.url();
    if (address) {
        call.reply.resolve(*address);
    } else {
        call.reply.reject(address.error().message);
    }
    // Nothing is awaited here; this statement is what makes the function a coroutine.
    co_return;
}

// Carries out one named operation and hands its status back to the coroutine of the same name
// below, which turns it into the reply. `call` is only read, for the extra arguments of some
// operations.
loom::Status window_op(const loom::Window& window, const std::string& op, const loom::Invocation& call) {
    // A missing number, or one that cannot be read, silently becomes the fallback: "size" with
    // only a width of 500 asks for 500 by 600.
    auto number = [&](const char* key, double fallback) {
        auto n = call.optional_number(key);
        return n && *n ? **n : fallback;
    };
    if (op == "show") return window.show();
    if (op == "hide") return window.hide();
    if (op == "close") return window.close();
    if (op == "focus") return window.focus();
    if (op == "maximize") return window.maximize();
    if (op == "unmaximize") return window.unmaximize();
    if (op == "fullscreen") return window.set_fullscreen(true);
    if (op == "unfullscreen") return window.set_fullscreen(false);
    if (op == "frameless") return window.set_decorations(false);
    if (op == "framed") return window.set_decorations(true);
    if (op == "center") return window.center();
    if (op == "size") return window.set_size(number("width", 800), number("height", 600));
    if (op == "restore_resize_center") {
        // Back to back, as a window command does them: the window manager
        // carries out the first two after the centring has been asked for.
        (void)window.set_fullscreen(false);
        (void)window.unmaximize();
        // A refused size ends the sequence before the centring, while the results of the two steps
        // before it are ignored.
        if (auto sized = window.set_size(number("width", 800), number("height", 600)); !sized) return sized;
        return window.center();
    }
    if (op == "clear") return window.clear_browsing_data();
    if (op == "navigate" || op == "clear_and_navigate") {
        // The address is checked before anything is cleared, so a call without a usable `url`
        // leaves the browsing data as it was.
        auto address = call.required_string("url");
        if (!address) return support::Unexpected(address.error());
        // Back to back, as a sign-out does them.
        if (op == "clear_and_navigate") {
            if (auto cleared = window.clear_browsing_data(); !cleared) return cleared;
        }
        return window.navigate(*address);
    }
    return loom::fail("unknown op");
}

// One window operation from a worker thread: on the calling window, or on
// the window named by `label`.
loom::Task window_op(loom::Invocation call) {
    auto op = call.required_string("op");
    if (!op) co_return call.reply.reject(op.error().message);
    auto label = call.optional_string("label");
    if (!label) co_return call.reply.reject(label.error().message);
    // Starts as the calling window and is replaced only when a label was given. It can therefore
    // be empty only with a label present, which the message below relies on when it reads
    // `**label`.
    std::optional<loom::Window> window = call.window;
    if (*label) window = call.app.get_window(**label);
    if (!window) co_return call.reply.reject("no window `" + **label + "`");
    if (auto done = window_op(*window, *op, call); !done) co_return call.reply.reject(done.error().message);
    call.reply.resolve(nullptr);
}

loom::Task open_window(loom::Invocation call) {
    auto label = call.required_string("label");
    if (!label) co_return call.reply.reject(label.error().message);
    auto address = call.required_string("url");
    if (!address) co_return call.reply.reject(address.error().message);
    loom::WindowParams params;
    params.label = *label;
    // The address is passed on as an external one whatever its form, without the split that
    // address_of() makes for the windows opened at start. No event listener is added either, so
    // these windows print no "window" lines.
    params.address = loom::ExternalUrl{*address};
    params.title = *label;
    auto built = call.app.build_window(std::move(params));
    if (!built) co_return call.reply.reject(built.error().message);
    call.reply.resolve(built->label());
}

// Returns true for each command it knows, even when the answer is a rejection, and false for an
// unknown name, leaving the reply untouched. Coroutines take the call by move because they may go
// on after this function has returned; emit_now() finishes its own work within it and borrows the
// call.
bool handle(loom::Invocation& call) {
    if (call.command == "echo") {
        call.reply.resolve(call.args);
    } else if (call.command == "slow_echo") {
        loom::spawn(slow_echo(std::move(call)));
    } else if (call.command == "emit_now") {
        emit_now(call);
    } else if (call.command == "emit_test") {
        loom::spawn(emit_test(std::move(call)));
    } else if (call.command == "window_op") {
        loom::spawn(window_op(std::move(call)));
    } else if (call.command == "window_url") {
        loom::spawn(window_url(std::move(call)));
    } else if (call.command == "open_window") {
        loom::spawn(open_window(std::move(call)));
    } else if (call.command == "quit") {
        // A missing code means 0, but one of the wrong type is rejected and the application keeps
        // running. The accepted code is what run() gives back and main() returns.
        auto code = call.optional_number("code");
        if (!code) {
            call.reply.reject(code.error().message);
        } else if (auto asked = call.app.exit(static_cast<int>(code->value_or(0))); !asked) {
            call.reply.reject(asked.error().message);
        } else {
            call.reply.resolve(nullptr);
        }
    } else if (call.command == "drop_reply") {
        // The reply is moved into a local that is destroyed at the end of this block without
        // having been resolved or rejected.
        loom::Reply dropped = std::move(call.reply);
    } else {
        return false;
    }
    return true;
}

std::variant<loom::ExternalUrl, loom::AppPage> address_of(const std::string& text) {
    constexpr std::string_view kAppPrefix = "loom://localhost/";
    if (text.starts_with(kAppPrefix)) return loom::AppPage{text.substr(kAppPrefix.size())};
    return loom::ExternalUrl{text};
}

const char* kind_name(loom::WindowEvent::Kind kind) {
    switch (kind) {
        case loom::WindowEvent::Kind::Focus:
            return "focus";
        case loom::WindowEvent::Kind::Closing:
            return "closing";
        case loom::WindowEvent::Kind::Gone:
            return "gone";
        case loom::WindowEvent::Kind::FilesDropped:
            return "files-dropped";
    }
    // Reached only for a value outside the four kinds; the switch has no default.
    return "?";
}

// Builds one of the windows asked for on the command line and prints its events. It returns the
// build error, if there is one, so that setup can stop there.
loom::Status open(loom::App& app, std::string label, const std::string& address) {
    loom::WindowParams params;
    params.label = label;
    params.address = address_of(address);
    params.title = "loom test " + label;
    params.width = 900;
    params.height = 700;
    if (const char* script = std::getenv("LOOM_TEST_INIT_SCRIPT")) params.init_script = script;
    // The main window's build switches, for the window tests.
    if (label == "main") {
        // Text that is not a number is read by atof() as 0.
        if (const char* w = std::getenv("LOOM_TEST_MIN_WIDTH")) params.min_width = std::atof(w);
        if (const char* h = std::getenv("LOOM_TEST_MIN_HEIGHT")) params.min_height = std::atof(h);
        // For these two switches only the presence of the variable counts: set to "0" or to
        // nothing, it still takes effect.
        params.maximized = std::getenv("LOOM_TEST_MAXIMIZED") != nullptr;
        params.file_drop = std::getenv("LOOM_TEST_NO_FILE_DROP") == nullptr;
    }
    auto window = app.build_window(std::move(params));
    if (!window) return support::Unexpected(window.error());
    (void)window->on_event([label](const loom::WindowEvent& event) {
        // Gives lines such as "window main focus in" or "window main files-dropped /tmp/a /tmp/b".
        // The label is captured by value because the listener outlives this call. Paths are joined
        // with plain spaces, so a path that contains one cannot be told apart from two.
        std::string line = "window " + label + " " + kind_name(event.kind);
        if (event.kind == loom::WindowEvent::Kind::Focus) line += event.focused ? " in" : " out";
        for (const auto& path : event.paths) line += " " + path;
        say(line);
    });
    return loom::ok();
}

}  // namespace

// Exit status 2 means wrong usage or a built-in page that could not be compressed, and 1 a run
// that failed. Otherwise it is the code the application was asked to exit with, so a "quit" with 1
// or 2 looks the same from outside.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: loom_test_app MAIN_URL [SECOND_LABEL [SECOND_URL]]\n");
        return 2;
    }
    std::string main_url = argv[1];
    std::string second_label = argc >= 3 ? argv[2] : "";
    // A second window without its own address shows the main one's.
    std::string second_url = argc >= 4 ? argv[3] : main_url;

    auto code =
        loom::AppBuilder()
            .command_handler(handle)
            .setup([&](loom::App& app) -> loom::Status {
                (void)app.listen("test-event", [](const std::string& payload) { say("event test-event " + payload); });
                // No window at all: the run must end by itself.
                if (std::getenv("LOOM_TEST_NO_WINDOW") != nullptr) return loom::ok();
                if (auto s = open(app, "main", main_url); !s) return s;
                if (!second_label.empty()) {
                    if (auto s = open(app, second_label, second_url); !s) return s;
                }
                // Printed only after each requested window has been built; a failed build returns
                // earlier, and so does the run without windows.
                say("ready");
                return loom::ok();
            })
            .run(test_config());
    if (!code) {
        std::fprintf(stderr, "loom_test_app: %s\n", code.error().message.c_str());
        return 1;
    }
    return *code;
}
