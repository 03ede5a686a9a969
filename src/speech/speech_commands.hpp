// Native speech through the desktop's speech dispatcher client. The page
// commands (tts_available, tts_speak, tts_stop) are declared in commands.hpp;
// this is their common probe and the cores that the commands wrap.
#pragma once

#include <optional>
#include <string>

#include "commands.hpp"
#include "speech/speech_rules.hpp"

namespace shell {

// Whether native speech exists, asked once per process. Plain flags: only
// the main thread, one page call at a time, touches them.
struct SpeechProbeCache {
    bool probed = false;
    bool available = false;
};

SpeechProbeCache& speech_probe_cache();

// "spd-say" when `which` finds it on PATH, else nothing; nothing as well when
// `which` has not ended within its time limit.
std::optional<std::string> find_speech_program();

// The cached answer, probing on first use.
bool speech_available(SpeechProbeCache& cache);

// tts_speak after its arguments were read.
Reply speak(const SpeakArgs& args);

// tts_stop: silences speech in progress when the program exists; never fails.
Reply stop_speech();

}  // namespace shell
