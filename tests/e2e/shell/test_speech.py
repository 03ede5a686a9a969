"""Native speech end to end: the panel's speech messages through the desktop bridge, and the
speech commands called directly, against the recording stand-in of the speech program."""

import json
import os
import unittest

import e2e
from e2e import APP_ORIGIN, standin_calls, wait_for

from driven_page import ShellTest, set_driver, wait_page, settle

# Posts a ping to the page itself and answers whether a pong came back in time.
PING = """
const pong = new Promise(function (resolve) {
  addEventListener("message", function (e) {
    if (e.data && e.data.type === "talvo.tts.pong") resolve(true);
  });
  setTimeout(function () { resolve(false); }, %d);
});
postMessage({type: "talvo.tts.ping"}, "*");
return await pong;
"""


# Two page calls in a row, each timed in the page: whether a call holds up the next one.
TWO_CALLS = """
const first = performance.now();
const a = await e2e.call(%s, %s);
const second = performance.now();
const b = await e2e.call("tts_available", {});
return {first: a, firstMs: second - first, second: b, secondMs: performance.now() - second};
"""

# A speech program that writes the descriptors it was started with to a file.
FD_LISTING_SPD_SAY = r"""#!/usr/bin/python3 -I
import json, os, sys
fds = {}
for name in os.listdir("/proc/self/fd"):
    try:
        fds[name] = os.readlink("/proc/self/fd/" + name)
    except OSError:
        pass  # the listing's own descriptor, closed by now
with open(%r, "a") as out:
    out.write(json.dumps({"argv": sys.argv[1:], "fds": fds}) + "\n")
"""


def speak_message(**fields):
    fields["type"] = "talvo.tts.speak"
    return "postMessage(%s, '*'); return true;" % json.dumps(fields)


def spd_calls():
    return [c["argv"] for c in standin_calls("spd-say")]


class SpeechTest(ShellTest):
    def wait_calls(self, count, timeout=10.0):
        return wait_for(lambda: (lambda c: c if len(c) >= count else None)(spd_calls()), timeout, 0.05,
                        "%d spd-say run(s); have %r" % (count, spd_calls()))

    def test_bridge_answers_ping_and_speaks_through_the_program(self):
        self.assertTrue(self.main.loaded["desktop"], self.main.loaded)
        self.assertTrue(self.main.run(PING % 5000))
        # The probe is `which`, never the speech program itself.
        self.assertEqual(spd_calls(), [])

        # The bridge cuts and trims; the native side stops first, then speaks.
        self.main.run(speak_message(text="  salam donya  ", lang="fa-IR", rate=1.5))
        self.assertEqual(self.wait_calls(2), [["-C"], ["-r", "50", "-l", "fa", "--", "salam donya"]])

        e2e.clear_standin_calls()
        self.main.run(speak_message(text="-n hello", lang="en_US", rate=0.5))
        self.assertEqual(self.wait_calls(2), [["-C"], ["-r", "-50", "-l", "en", "--", "-n hello"]])

        e2e.clear_standin_calls()
        self.main.run("postMessage({type: 'talvo.tts.stop'}, '*'); return true;")
        self.assertEqual(self.wait_calls(1), [["-C"]])

    def test_commands_called_directly(self):
        self.assertEqual(self.main.call("tts_available"), {"ok": True, "value": True})

        # Untrimmed text, rate bounds, no language.
        self.assertReply(self.main.call("tts_speak", {"text": "  spaced  ", "rate": 0}))
        self.assertEqual(self.wait_calls(2), [["-C"], ["-r", "-90", "--", "  spaced  "]])

        e2e.clear_standin_calls()
        text = "\U0001d11e" * 400 + "!"
        self.assertReply(self.main.call("tts_speak", {"text": text, "rate": 1e30, "lang": ""}))
        self.assertEqual(self.wait_calls(2), [["-C"], ["-r", "100", "-l", "", "--", "\U0001d11e" * 400]])

        e2e.clear_standin_calls()
        self.assertReply(self.main.call("tts_speak", {"text": " \n\u00a0 "}))
        self.assertRefused(self.main.call("tts_speak", {"text": 5}), contains="text")
        self.assertRefused(self.main.call("tts_speak", {"text": "x", "rate": "1.5"}), contains="rate")
        self.assertRefused(self.main.call("tts_speak", {"text": "x", "rate": True}), contains="rate")
        self.assertReply(self.main.call("tts_stop"))
        self.assertEqual(self.wait_calls(1), [["-C"]])
        settle(0.5)
        self.assertEqual(spd_calls(), [["-C"]])

    def test_without_the_program(self):
        self.assertEqual(self.main.call("tts_available"), {"ok": True, "value": True})
        e2e.remove_standin("spd-say")
        self.addCleanup(e2e.restore_standin, "spd-say")
        self.assertRefused(self.main.call("tts_speak", {"text": "hello"}), "no tts backend")
        self.assertRefused(self.main.call("tts_speak", {"text": "   "}), "no tts backend")
        self.assertReply(self.main.call("tts_stop"))
        # Worked out once per process: the first answer stays.
        self.assertEqual(self.main.call("tts_available"), {"ok": True, "value": True})
        settle(0.3)
        self.assertEqual(spd_calls(), [])

    def test_window_with_the_default_label_gets_no_speech(self):
        set_driver("/app/brenvale/game")
        self.assertReply(self.open_window(APP_ORIGIN + "/app/brenvale/game?k=game"))
        game = wait_page("game")
        self.assertFalse(game.run(PING % 3000))
        game.run(speak_message(text="hello"))
        self.assertFalse(game.call("tts_available")["ok"])
        settle(1.0)
        self.assertEqual(spd_calls(), [])


class HangingSpeechProgramTest(ShellTest):
    HANG = 8.0

    def extra_setup(self):
        e2e.set_standin_behaviour("spd-say", sleep=self.HANG)
        self.addCleanup(e2e.set_standin_behaviour, "spd-say")

    def test_a_hanging_stop_run_holds_up_the_window_for_a_moment_only(self):
        for name, args in (("tts_speak", {"text": "hello"}), ("tts_stop", {})):
            got = self.main.run(TWO_CALLS % (json.dumps(name), json.dumps(args)), timeout=3 * self.HANG)
            self.assertEqual(got["first"], {"ok": True, "value": None}, name)
            self.assertEqual(got["second"], {"ok": True, "value": True}, name)
            self.assertLess(got["firstMs"], 5000, got)
            self.assertLess(got["secondMs"], 2000, got)
        self.assertEqual(spd_calls(), [["-C"], ["-r", "0", "--", "hello"], ["-C"]])
        # Runs that were given up on are still collected (not left as zombies) once they end.
        pids = [c["pid"] for c in standin_calls("spd-say")]
        wait_for(lambda: not any(os.path.exists("/proc/%d" % p) for p in pids), 3 * self.HANG, 0.2,
                 "the hung runs to end and be collected")


class ChildDescriptorsTest(ShellTest):
    def extra_setup(self):
        self.listing = os.path.join(os.environ["E2E_SANDBOX_TMP"], "spd-say-fds.jsonl")
        program = os.path.join(os.environ["E2E_STANDINS_BIN"], "spd-say")
        e2e.remove_standin("spd-say")
        with open(program, "w") as f:
            f.write(FD_LISTING_SPD_SAY % self.listing)
        os.chmod(program, 0o755)
        self.addCleanup(e2e.restore_standin, "spd-say")
        self.addCleanup(os.remove, program)

    def test_the_speech_program_inherits_only_the_standard_streams(self):
        self.assertReply(self.main.call("tts_speak", {"text": "hello"}))
        runs = wait_for(lambda: (lambda r: r if len(r) >= 2 else None)(self.listed()), 10.0, 0.05,
                        "both spd-say runs")
        self.assertEqual([r["argv"][0] for r in runs], ["-C", "-r"])
        for run in runs:
            self.assertEqual(sorted(run["fds"], key=int), ["0", "1", "2"], run)

    def listed(self):
        try:
            with open(self.listing) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []


class SpeechUnavailableAtStartTest(ShellTest):
    def extra_setup(self):
        e2e.remove_standin("spd-say")
        self.addCleanup(e2e.restore_standin, "spd-say")

    def test_first_answer_is_kept_and_the_bridge_stays_silent(self):
        self.assertFalse(self.main.run(PING % 3000))
        e2e.restore_standin("spd-say")
        self.assertEqual(self.main.call("tts_available"), {"ok": True, "value": False})
        self.main.run(speak_message(text="hello"))
        settle(1.0)
        self.assertEqual(spd_calls(), [])


if __name__ == "__main__":
    unittest.main()
