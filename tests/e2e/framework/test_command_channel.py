"""The command channel end to end: the permission tables against the calling frame's real origin,
replies and rejections, the framework's own errors, events, and the built-in page."""

import unittest

import e2e
from e2e import platform
from loom_pages import assert_clean_stderr, APP, EVIL, WWW, dump, page, report_for, start_app

REFUSED = "not allowed for window"


class CommandChannelTest(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()
        platform.reset()
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            p.stop()
            assert_clean_stderr(self, p)

    def start(self, *args, **kw):
        p = start_app(*args, **kw)
        self.procs.append(p)
        return p

    def assertRefused(self, result, command="echo"):
        self.assertIn("err", result, dump(result))
        self.assertEqual(result["type"], "string", dump(result))
        self.assertIn("command `%s` %s" % (command, REFUSED), result["err"])

    def test_allowed_page_calls_commands_and_gets_the_frameworks_errors(self):
        platform.set_page("/fw/echo", page("""
          var out = {page: "echo"};
          out.echo = await call("echo", {a: 1, s: "x\u00e9", nested: {list: [1, 2.5, null]}});
          out.no_args = await call("echo");
          out.slow = await call("slow_echo", {n: 7});
          out.unknown = await call("no_such_command", {});
          out.unlisted = await call("not_in_the_tables", {});
          out.dropped = await call("drop_reply", {});
          out.url = await call("window_url", {});
          out.get = await raw("echo", {method: "GET"});
          out.malformed = await raw("echo", {method: "POST", body: "{not json"});
          // Half a pair, as JSON.stringify writes it for a string cut inside one.
          out.lone = await call("echo", {s: "a\\ud83db", low: "\\ude00", pair: "\\ud83d\\ude00"});
          out.trailing = await raw("echo", {method: "POST", body: '{"a":1}\\u0000<html>'});
          out.not_object = await call("quit", "seven");
          await report(out);
        """), host=e2e.APP_HOST)
        self.start(APP + "/fw/echo")
        r = report_for("echo")
        self.assertEqual(r["echo"], {"ok": {"a": 1, "s": "x\u00e9", "nested": {"list": [1, 2.5, None]}}})
        self.assertEqual(r["no_args"], {"ok": {}})
        self.assertEqual(r["slow"], {"ok": {"n": 7}})
        self.assertEqual(r["unknown"], {"err": "unknown command `no_such_command`", "type": "string"})
        # Not in the tables: refused before anything looks for a handler.
        self.assertRefused(r["unlisted"], "not_in_the_tables")
        self.assertEqual(r["dropped"], {"err": "command dropped without reply", "type": "string"})
        self.assertEqual(r["url"], {"ok": APP + "/fw/echo"})
        self.assertEqual(r["get"]["status"], 400, dump(r))
        self.assertIn("POST", r["get"]["text"])
        self.assertEqual(r["malformed"]["status"], 400, dump(r))
        self.assertIn("not JSON", r["malformed"]["text"])
        self.assertEqual(r["lone"], {"ok": {"s": "a\ufffdb", "low": "\ufffd", "pair": "\U0001F600"}})
        self.assertEqual(r["trailing"], {"status": 400, "text": '"command `echo`: the arguments are not JSON"'})
        self.assertEqual(r["not_object"]["err"],
                         "argument `code` of command `quit`: arguments must be a JSON object")

    def test_the_same_page_over_http_is_refused(self):
        platform.set_page("/fw/plain", page("""
          await report({page: "plain", scheme: location.protocol, echo: await call("echo", {})});
        """), host=e2e.APP_HOST)
        self.start("http://%s/fw/plain" % e2e.APP_HOST)
        r = report_for("plain")
        self.assertEqual(r["scheme"], "http:")
        self.assertRefused(r["echo"])
        self.assertIn("at origin `http://%s`" % e2e.APP_HOST, r["echo"]["err"])

    def test_a_window_outside_the_tables_can_call_nothing(self):
        platform.set_page("/fw/main", page("await report({page: 'main', echo: await call('echo', {})});"),
                          host=e2e.APP_HOST)
        platform.set_page("/fw/game", page("""
          var out = {page: "game"};
          out.echo = await call("echo", {});
          out.claimed = await call("echo", {origin: "%s", window: "main"});
          try { await window.__LOOM__.subscribe("test-event", function () {}); out.listen = "subscribed"; }
          catch (e) { out.listen = e; }
          await report(out);
        """ % APP), host=e2e.APP_HOST)
        self.start(APP + "/fw/main", "talvo-game", APP + "/fw/game")
        self.assertEqual(report_for("main")["echo"], {"ok": {}})
        r = report_for("game")
        self.assertRefused(r["echo"])
        self.assertIn("window `talvo-game`", r["echo"]["err"])
        self.assertRefused(r["claimed"])
        self.assertIn("command `loom.subscribe` " + REFUSED, r["listen"])

    def test_frames_are_judged_by_their_own_origin(self):
        frame = page("""
          var out = {page: "frame:" + location.host, origin: location.origin,
                     has_loom: !!window.__LOOM__};
          out.echo = await call("echo", {origin: "%s"});
          out.raw = await raw("echo", {method: "POST", body: "{}",
                                       headers: {"Content-Type": "text/plain", "Origin": "%s"}});
          try { await window.__LOOM__.subscribe("test-event", function () {}); out.listen = "subscribed"; }
          catch (e) { out.listen = e; }
          out.unlisten = await call("loom.unsubscribe", {event: "test-event"});
          await report(out);
        """ % (APP, APP))
        platform.set_page("/fw/frame", frame, host="evil.example")
        platform.set_page("/fw/frame", frame, host=e2e.OTHER_HOST)
        platform.set_page("/fw/sandboxed", page("""
          var out = {page: "sandboxed", origin: String(self.origin), has_loom: !!window.__LOOM__};
          out.raw = await raw("echo", {method: "POST", body: "{}"});
          await report(out);
        """), host=e2e.APP_HOST)
        data_frame = ("<script>fetch('loom-ipc://localhost/echo', {method: 'POST', body: '{}'})"
                      ".then(function (r) { return r.text().then(function (t) { return {status: r.status, text: t}; }); },"
                      " function (e) { return {fetch_error: String(e)}; })"
                      ".then(function (res) { return fetch('" + APP + "/__test/report', {method: 'POST',"
                      " body: JSON.stringify({page: 'data', origin: String(self.origin), has_loom: !!window.__LOOM__,"
                      " raw: res})}); });</script>")
        platform.set_page("/fw/frames", page("""
          var blank = document.getElementById("blank");
          var inherited = await blank.contentWindow.fetch("loom-ipc://localhost/echo",
              {method: "POST", body: JSON.stringify({from: "blank"}), headers: {"Content-Type": "text/plain"}});
          await report({page: "blank", origin: blank.contentWindow.origin, status: inherited.status,
                        text: await inherited.text()});
        """, extra_html=(
            "<iframe src='%s/fw/frame'></iframe>"
            "<iframe src='%s/fw/frame'></iframe>"
            "<iframe sandbox='allow-scripts' src='%s/fw/sandboxed'></iframe>"
            "<iframe id='blank'></iframe>"
            "<iframe src=\"data:text/html,%s\"></iframe>" % (
                EVIL, WWW, APP, data_frame.replace("%", "%25").replace("\"", "%22").replace("#", "%23")))),
            host=e2e.APP_HOST)
        self.start(APP + "/fw/frames")

        evil = report_for("frame:evil.example")
        self.assertTrue(evil["has_loom"], "the command object is in every frame")
        self.assertRefused(evil["echo"])
        self.assertIn("at origin `https://evil.example`", evil["echo"]["err"])
        # A page cannot set the Origin header either.
        self.assertEqual(evil["raw"]["status"], 400, dump(evil))
        self.assertIn("at origin `https://evil.example`", evil["raw"]["text"])

        self.assertIn("command `loom.subscribe` " + REFUSED, evil["listen"])

        www = report_for("frame:" + e2e.OTHER_HOST)
        self.assertEqual(www["echo"], {"ok": {"origin": APP}})
        # Allowed by the tables, but events reach main frames only: a frame of another origin could
        # never get one, and must not touch the main document's subscriptions either.
        main_frame_only = "events reach only the window's main frame, not `%s`" % WWW
        self.assertEqual(www["listen"], "command `loom.subscribe`: " + main_frame_only)
        self.assertEqual(www["unlisten"]["err"], "command `loom.unsubscribe`: " + main_frame_only)

        sandboxed = report_for("sandboxed")
        self.assertEqual(sandboxed["origin"], "null")
        self.assertEqual(sandboxed["raw"]["status"], 400, dump(sandboxed))
        self.assertIn("at origin `null`", sandboxed["raw"]["text"])

        data = report_for("data")
        self.assertEqual(data["origin"], "null")
        self.assertEqual(data["raw"]["status"], 400, dump(data))
        self.assertIn("at origin `null`", data["raw"]["text"])

        blank = report_for("blank")
        self.assertEqual(blank["origin"], APP)
        self.assertEqual((blank["status"], blank["text"]), (200, '{"from":"blank"}'))

    def test_events_reach_subscribed_pages_and_in_process_listeners(self):
        platform.set_page("/fw/events", page("""
          var got = [];
          var unlisten = await window.__LOOM__.subscribe("test-event", function (e) { got.push(e); });
          var proto = [];
          await window.__LOOM__.subscribe("proto-event", function (e) {
            proto.push({keys: Object.keys(e.payload), inherited: e.payload.polluted === undefined ? null : 1,
                        plain: Object.getPrototypeOf(e.payload) === Object.prototype});
          });
          // An own "__proto__" member (as JSON.parse makes one) must arrive as a member.
          await call("emit_test", {event: "proto-event", payload: JSON.parse('{"__proto__": {"polluted": 1}, "n": 3}')});
          await call("emit_test", {event: "test-event", payload: {n: 1, s: "\u2028"}});
          await call("emit_test", {event: "other-event", payload: 2});
          await new Promise(function (r) { setTimeout(r, 500); });
          await unlisten();
          await call("emit_test", {event: "test-event", payload: {n: 2}});
          var bad = await call("emit_test", {event: "bad event!", payload: 1});
          var badListen = "subscribed";
          try { await window.__LOOM__.subscribe("bad event!", function () {}); } catch (e) { badListen = e; }
          await new Promise(function (r) { setTimeout(r, 500); });
          await report({page: "events", got: got, proto: proto, bad: bad, bad_listen: badListen});
        """), host=e2e.APP_HOST)
        platform.set_page("/fw/game-events", page("""
          var got = [];
          var listen = "subscribed";
          try { await window.__LOOM__.subscribe("test-event", function (e) { got.push(e); }); }
          catch (e) { listen = e; }
          await new Promise(function (r) { setTimeout(r, 2500); });
          await report({page: "game-events", listen: listen, got: got});
        """), host=e2e.APP_HOST)
        p = self.start(APP + "/fw/events", "talvo-game", APP + "/fw/game-events")
        r = report_for("events")
        self.assertEqual(r["got"], [{"event": "test-event", "payload": {"n": 1, "s": "\u2028"}}])
        self.assertEqual(r["proto"], [{"keys": ["__proto__", "n"], "inherited": None, "plain": True}])
        self.assertIn("invalid event name `bad event!`", r["bad"]["err"])
        self.assertIn("invalid event name `bad event!`", r["bad_listen"])
        # (Python splits lines at U+2028 too; the start of the line is enough.)
        p.wait_stdout(r'^event test-event \{"n":1,"s":"')
        p.wait_stdout(r'^event test-event \{"n":2\}$')
        g = report_for("game-events")
        self.assertIn("command `loom.subscribe` " + REFUSED, g["listen"])
        self.assertEqual(g["got"], [])

    def test_events_raised_while_a_call_is_handled_reach_the_page_before_it_settles(self):
        """Events that a command raises on the main thread travel with its reply: each arrives once,
        in order, intact, before the call settles, whether it resolves, rejects or answers later,
        and a same-origin frame's call hands them to the main frame's handlers."""
        platform.set_page("/fw/carried-frame", page("""
          var own = [];
          await window.__LOOM__.subscribe("test-event", function (e) { own.push(e.payload.n); });
          var r = await call("emit_now", {events: [{event: "test-event", payload: {n: 5}}]});
          await new Promise(function (r) { setTimeout(r, 500); });
          await report({page: "carried-frame", r: r, own: own});
        """), host=e2e.APP_HOST)
        platform.set_page("/fw/carried", page(r"""
          var got = [], order = [];
          await window.__LOOM__.subscribe("test-event", function (e) { got.push(e.payload); order.push(e.payload.n); });
          var text = "\u00e9 \u2028 \ud83d\ude00 \"q\" \\ <\/script> %41";
          var out = {page: "carried"};
          out.ok = await call("emit_now", {events: [{event: "test-event", payload: {n: 1, s: text}},
                                                    {event: "other-event", payload: 0},
                                                    {event: "test-event", payload: {n: 2}}]});
          out.seen_at_ok = order.slice();
          out.fail = await call("emit_now", {events: [{event: "test-event", payload: {n: 3}}], answer: "fail"});
          out.seen_at_fail = order.slice();
          var later = call("emit_now", {events: [{event: "test-event", payload: {n: 4}}], answer: "later"});
          await new Promise(function (r) { setTimeout(r, 150); });
          out.seen_while_pending = order.slice();
          out.later = await later;
          var frame = document.createElement("iframe");
          frame.src = "/fw/carried-frame";
          document.body.appendChild(frame);
          for (var i = 0; i < 60 && order.indexOf(5) < 0; i++) await new Promise(function (r) { setTimeout(r, 50); });
          await new Promise(function (r) { setTimeout(r, 500); });
          out.order = order;
          out.first = got[0];
          out.text = text;
          await report(out);
        """), host=e2e.APP_HOST)
        p = self.start(APP + "/fw/carried")
        r = report_for("carried")
        self.assertEqual(r["ok"], {"ok": "ok"}, dump(r))
        self.assertEqual(r["seen_at_ok"], [1, 2])
        self.assertEqual(r["text"], "\u00e9 \u2028 \U0001F600 \"q\" \\ </script> %41")
        self.assertEqual(r["first"], {"n": 1, "s": r["text"]})
        self.assertEqual(r["fail"], {"err": "failed as asked", "type": "string"})
        self.assertEqual(r["seen_at_fail"], [1, 2, 3])
        self.assertEqual(r["seen_while_pending"], [1, 2, 3, 4], "an event does not wait for a later reply")
        self.assertEqual(r["later"], {"ok": "later"})
        self.assertEqual(r["order"], [1, 2, 3, 4, 5], "each event once, in order, in the main frame")
        frame = report_for("carried-frame")
        self.assertEqual(frame["r"], {"ok": "ok"})
        self.assertEqual(frame["own"], [], "events reach main frames only")
        p.wait_stdout(r'^event test-event \{"n":5\}$')

    def test_the_window_url_is_the_committed_documents(self):
        """While a load to another host is pending, the page shown is still the old document: the
        window's url names it, not the address the load goes to. The engine shows a page's own
        load's address from its first redirect on. (Once its main frame has started to navigate,
        the engine holds that frame's own requests; a frame inside it still calls.)"""
        platform.set_page("/fw/pending-frame", page("""
          window.during = async function () {
            await new Promise(function (r) { setTimeout(r, 1000); });
            await report({page: "pending", during: await call("window_url", {}), top: top.location.href});
          };
        """), host=e2e.OTHER_HOST)
        platform.set_page("/fw/pending", page("""
          var out = {page: "moves"};
          history.pushState({}, "", "/fw/pushed?a=1");
          out.pushed = await call("window_url", {});
          location.hash = "frag";
          out.fragment = await call("window_url", {});
          await report(out);
          await new Promise(function (r) { setTimeout(r, 300); });
          location.href = "/fw/to-app";
          document.getElementById("inner").contentWindow.during();
        """, extra_html="<iframe id='inner' src='/fw/pending-frame'></iframe>"), host=e2e.OTHER_HOST)
        platform.set_fault("/fw/to-app", {"status": 302, "headers": {"Location": APP + "/fw/slow-target"}})
        platform.set_fault("/fw/slow-target", {
            "status": 200, "content_type": "text/html", "delay": 4,
            "raw": page("await report({page: 'slow-target', url: await call('window_url', {})});")})
        self.start(WWW + "/fw/pending")
        moves = report_for("moves")
        self.assertEqual(moves["pushed"], {"ok": WWW + "/fw/pushed?a=1"})
        self.assertEqual(moves["fragment"], {"ok": WWW + "/fw/pushed?a=1#frag"})
        r = report_for("pending")
        self.assertEqual(r["top"], WWW + "/fw/pushed?a=1#frag", "still the old document")
        self.assertEqual(r["during"], {"ok": WWW + "/fw/pushed?a=1#frag"})
        self.assertEqual(report_for("slow-target")["url"], {"ok": APP + "/fw/slow-target"})

    def test_the_init_script_runs_first_in_every_main_frame_document_only(self):
        init = "window.__init_runs = (window.__init_runs || 0) + 1; window.__init_saw_loom = !!window.__LOOM__;"
        frame = page("await report({page: 'init-frame', host: location.host, runs: window.__init_runs || 0});")
        platform.set_page("/fw/init-frame", frame, host=e2e.OTHER_HOST)
        platform.set_page("/fw/init-frame", frame, host=e2e.APP_HOST)
        platform.set_page("/fw/init", page("""
          var step = location.search.slice(1);
          await report({page: "init-" + step, runs: window.__init_runs, saw_loom: window.__init_saw_loom});
          if (step === "one") {
            // Once the frames have reported.
            await new Promise(function (r) { setTimeout(r, 1500); });
            location.href = "/fw/init?two";
          }
        """, extra_html="<iframe src='" + WWW + "/fw/init-frame'></iframe>"
                         "<iframe src='/fw/init-frame'></iframe>"), host=e2e.APP_HOST)
        self.start(APP + "/fw/init?one", env={"LOOM_TEST_INIT_SCRIPT": init})
        # Before the page's own scripts, after the command object, once per document.
        self.assertEqual(report_for("init-one"), {"page": "init-one", "runs": 1, "saw_loom": True})
        self.assertEqual(report_for("init-two"), {"page": "init-two", "runs": 1, "saw_loom": True})
        frames = [r["body"] for r in platform.reports() if r["body"]["page"] == "init-frame"]
        self.assertEqual({f["host"] for f in frames}, {e2e.APP_HOST, e2e.OTHER_HOST}, dump(frames))
        self.assertEqual({f["runs"] for f in frames}, {0}, "never in a sub-frame")

    def test_web_pages_cannot_show_built_in_pages(self):
        # A built-in page is the local context of the tables: a web page must not get one to run
        # in a frame of its own, nor navigate its window to one.
        platform.set_page("/fw/embeds", page("""
          await report({page: "embeds"});
          await new Promise(function (r) { setTimeout(r, 1500); });
          location.href = "loom://localhost/index.html";
          await new Promise(function (r) { setTimeout(r, 1500); });
          await report({page: "still-here", url: location.href});
        """, extra_html="<iframe src='loom://localhost/index.html'></iframe>"), host=e2e.APP_HOST)
        self.start(APP + "/fw/embeds")
        report_for("embeds")
        self.assertEqual(report_for("still-here")["url"], APP + "/fw/embeds")
        self.assertFalse([r for r in platform.reports() if r["body"]["page"] == "index"])

    def test_the_built_in_page_is_served_decompressed(self):
        self.start("loom://localhost/index.html")
        r = report_for("index")
        self.assertEqual(r["origin"], "loom://localhost")
        self.assertEqual(r["marker"], "loom built-in page, served decompressed")
        self.assertEqual(r["echo"], {"from": "index"})


if __name__ == "__main__":
    unittest.main()
