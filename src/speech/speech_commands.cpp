#include "speech/speech_commands.hpp"

#include <chrono>

#include <sys/wait.h>

#include "process/child_process.hpp"

namespace shell {
namespace {

// The probe and the stop run are waited for on the main thread, which holds
// up the window and every page call meanwhile; a run that hangs is given up
// on after this long.
constexpr std::chrono::milliseconds kWaitLimit{1000};

// The stop run is waited for and its outcome, a run given up on included,
// does not matter.
void run_stop(const std::string& program) { (void)run_and_wait({program, "-C"}, StdioSetup{}, kWaitLimit); }

}  // namespace

SpeechProbeCache& speech_probe_cache() {
    static SpeechProbeCache cache;
    return cache;
}

std::optional<std::string> find_speech_program() {
    auto status = run_and_wait({"which", std::string(kSpeechProgram)},
                               StdioSetup{Stdio::Inherit, Stdio::Null, Stdio::Null}, kWaitLimit);
    // A probe given up on has not said the program is there.
    if (status && *status && WIFEXITED(**status) && WEXITSTATUS(**status) == 0) return std::string(kSpeechProgram);
    return std::nullopt;
}

bool speech_available(SpeechProbeCache& cache) {
    if (!cache.probed) {
        cache.available = find_speech_program().has_value();
        cache.probed = true;
    }
    return cache.available;
}

Reply speak(const SpeakArgs& args) {
    auto program = find_speech_program();
    if (!program) return loom::fail("no tts backend");
    std::string_view text = first_scalar_values(args.text, kMaxSpokenScalars);
    if (is_blank(text)) return nlohmann::json(nullptr);
    run_stop(*program);
    // Not waited for: the speech goes on after the reply. The child watch
    // behind spawn_detached collects the finished process.
    auto started =
        spawn_detached(speak_argv(text, args.lang, args.rate), StdioSetup{Stdio::Inherit, Stdio::Null, Stdio::Null});
    if (!started) return loom::fail(started.error());
    return nlohmann::json(nullptr);
}

Reply stop_speech() {
    if (auto program = find_speech_program()) run_stop(*program);
    return nlohmann::json(nullptr);
}

Reply tts_available(loom::Invocation&) { return nlohmann::json(speech_available(speech_probe_cache())); }

Reply tts_speak(loom::Invocation& call) {
    auto args = read_speak_args(call);
    if (!args) return support::Unexpected(args.error());
    return speak(*args);
}

Reply tts_stop(loom::Invocation&) { return stop_speech(); }

}  // namespace shell
