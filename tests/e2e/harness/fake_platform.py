#!/usr/bin/python3
"""The fake platform: one threaded HTTP(S) server for every host of the sandbox.

It answers the four sign-on calls and the hand-off address, serves test pages, records every
request, and can be told over /__test/* to misbehave per path. The sandbox starts it on
127.0.0.1:443 (TLS, certificate from the throwaway CA) and 127.0.0.1:80 (plain) with one shared
state, so a test sees requests of both schemes in one list.

Standalone use for development:
    fake_platform.py --cert C --key K --https 127.0.0.1:8443 --http 127.0.0.1:8080
"""

import argparse
import http.server
import json
import mimetypes
import os
import secrets
import select
import socket
import ssl
import string
import sys
import threading
import time
import traceback
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PAGES = os.path.normpath(os.path.join(HERE, "..", "pages"))

ALNUM = string.ascii_letters + string.digits

# A stalled connection is held at most this long; every real client gives up much sooner.
HOLD_LIMIT_S = 120.0

NO_CACHE = {
    "Cache-Control": "no-store, no-cache, must-revalidate, max-age=0",
    "Pragma": "no-cache",
    "Expires": "0",
}

CORS = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Methods": "*",
    "Access-Control-Allow-Headers": "*",
    "Access-Control-Max-Age": "600",
}


def rand(n):
    return "".join(secrets.choice(ALNUM) for _ in range(n))


def header_safe(text):
    """True when text can go into a header value as it is (no control characters)."""
    return not any(ord(c) < 0x20 or ord(c) == 0x7F for c in text)


class State:
    """Everything the control endpoints change; shared by the HTTPS and the HTTP listener."""

    def __init__(self, pages_dir):
        self.lock = threading.Lock()
        self.pages_dir = pages_dir
        self.requests = []
        self.reports = []
        self.faults = {}
        self.pages = {}  # (host or None, path) -> {"html", "headers", "status"}
        self.seq = 0

    def next_id(self):
        with self.lock:
            self.seq += 1
            return self.seq

    def take_fault(self, path):
        with self.lock:
            fault = self.faults.get(path)
            if fault is not None and fault.get("once"):
                del self.faults[path]
            return fault

    def page_for(self, host, path):
        with self.lock:
            return self.pages.get((host, path)) or self.pages.get((None, path))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakePlatform/1.0"
    sys_version = ""
    # Idle keep-alive connections are closed after this many seconds.
    timeout = 60

    # ---- plumbing -------------------------------------------------------------------------

    @property
    def state(self):
        return self.server.state

    @property
    def scheme(self):
        return self.server.scheme

    def log_message(self, fmt, *args):
        sys.stderr.write("%s [%s] %s\n" % (time.strftime("%H:%M:%S"), self.scheme, fmt % args))

    def do_GET(self):
        self.dispatch()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = do_HEAD = do_GET

    def read_body(self):
        te = (self.headers.get("Transfer-Encoding") or "").lower()
        if "chunked" in te:
            chunks = []
            while True:
                line = self.rfile.readline(65537)
                size = int(line.split(b";", 1)[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline(65537) not in (b"\r\n", b"\n", b""):
                        pass
                    break
                chunks.append(self.rfile.read(size))
                self.rfile.readline(65537)
            return b"".join(chunks)
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def host(self):
        host = (self.headers.get("Host") or "").strip().lower()
        if host.startswith("["):
            return host.split("]", 1)[0] + "]"
        return host.rsplit(":", 1)[0] if ":" in host else host

    def reply(self, status, body=b"", content_type="application/json", headers=None):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        no_body = status in (204, 304) or 100 <= status < 200
        if not no_body:
            if content_type:
                self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
        for k, v in (headers or {}).items():
            if isinstance(v, (list, tuple)):
                for item in v:
                    self.send_header(k, str(item))
            else:
                self.send_header(k, str(v))
        self.end_headers()
        if not no_body and self.command != "HEAD":
            self.wfile.write(body)
        self.wfile.flush()

    def reply_json(self, status, value, headers=None):
        self.reply(status, json.dumps(value), "application/json", headers)

    def hold_until_client_leaves(self):
        """Keep the connection open, sending nothing, until the peer closes it."""
        self.close_connection = True
        sock = self.connection
        deadline = time.monotonic() + HOLD_LIMIT_S
        while time.monotonic() < deadline:
            try:
                pending = isinstance(sock, ssl.SSLSocket) and sock.pending()
                if not pending:
                    readable, _, _ = select.select([sock], [], [], 0.5)
                    if not readable:
                        continue
                if not sock.recv(4096):
                    return
            except ssl.SSLWantReadError:
                continue
            except (OSError, ValueError):
                return

    # ---- routing --------------------------------------------------------------------------

    def dispatch(self):
        try:
            self.route()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, socket.timeout):
            self.close_connection = True
        except Exception:  # noqa: BLE001 - a test server reports its own faults as 500
            tb = traceback.format_exc()
            sys.stderr.write(tb)
            try:
                self.reply(500, tb, "text/plain; charset=utf-8")
            except OSError:
                self.close_connection = True

    def route(self):
        target = self.path
        if "://" in target.split("?", 1)[0]:
            # absolute-form request target
            target = urllib.parse.urlsplit(target)._replace(scheme="", netloc="").geturl() or "/"
        split = urllib.parse.urlsplit(target)
        path, query = split.path or "/", split.query
        body = self.read_body()

        if path.startswith("/__test/"):
            return self.control(path, query, body)

        fault = self.state.take_fault(path)
        record = {
            "id": self.state.next_id(),
            "method": self.command,
            "scheme": self.scheme,
            "host": self.host(),
            "path": path,
            "query": query,
            "headers": {k: v for k, v in self._header_items()},
            "body": body.decode("utf-8", errors="replace"),
            "time": time.time(),
            "fault": fault,
        }
        with self.state.lock:
            self.state.requests.append(record)

        if fault is not None:
            return self.apply_fault(fault)
        return self.serve(path, query, body)

    def _header_items(self):
        seen = {}
        for k, v in self.headers.items():
            seen[k] = seen[k] + ", " + v if k in seen else v
        return seen.items()

    # ---- faults ---------------------------------------------------------------------------

    def apply_fault(self, fault):
        delay = float(fault.get("delay", 0) or 0)
        if delay > 0:
            time.sleep(delay)
        mode = fault.get("mode")
        if mode == "no-head":
            return self.hold_until_client_leaves()
        if mode == "drop":
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return None
        if mode == "stall-body":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b'{"token":"')
            self.wfile.flush()
            return self.hold_until_client_leaves()
        if mode is not None:
            return self.reply_json(500, {"error": "unknown fault mode %r" % mode})

        for interim in fault.get("interim") or []:
            # A 1xx head (100 Continue, 103 Early Hints) before the reply's own.
            self.send_response_only(int(interim))
            self.end_headers()
        status = int(fault.get("status", 500))
        headers = fault.get("headers") or {}
        content_type = fault.get("content_type", "application/json")
        if "json" in fault:
            body = json.dumps(fault["json"])
        elif "raw" in fault:
            body = fault["raw"]
        elif "body" in fault:
            body = fault["body"]
        else:
            body = "{}"
        return self.reply(status, body, content_type, headers)

    # ---- the platform itself --------------------------------------------------------------

    def serve(self, path, query, body):
        if self.command == "OPTIONS":
            return self.reply(204, headers=dict(CORS))
        if path.startswith("/api/"):
            return self.api(path, query, body)
        if self.command not in ("GET", "HEAD"):
            return self.reply_json(404, {"error": "no such endpoint"})
        return self.page(path, query)

    def api(self, path, query, body):
        method = self.command
        if path == "/api/sso/session" and method in ("GET", "HEAD"):
            params = urllib.parse.parse_qs(query, keep_blank_values=True)
            ticket = (params.get("ticket") or [""])[0]
            nxt = (params.get("next") or ["/"])[0]
            if not ticket:
                return self.reply_json(400, {"error": "missing ticket"})
            if not nxt.startswith("/") or nxt.startswith("//") or not header_safe(nxt):
                nxt = "/"
            if not header_safe(ticket) or ";" in ticket:
                return self.reply_json(400, {"error": "bad ticket"})
            location = "%s://%s%s" % (self.scheme, self.host(), nxt)
            return self.reply(
                302,
                '<!doctype html><a href="%s">continue</a>' % location,
                "text/html; charset=utf-8",
                {
                    "Location": location,
                    "Set-Cookie": "platform_session=%s; Path=/; Secure; HttpOnly" % ticket,
                    **NO_CACHE,
                },
            )
        if method != "POST":
            return self.reply_json(405, {"error": "method not allowed"})
        if path == "/api/auth/refresh":
            return self.reply_json(200, {"token": "acc-" + rand(16), "refreshToken": "rt-" + rand(32)})
        if path == "/api/sso/ticket":
            auth = self.headers.get("Authorization") or ""
            if not auth.startswith("Bearer ") or not auth[len("Bearer "):].strip():
                return self.reply_json(401, {"error": "missing bearer token"})
            return self.reply_json(200, {"ticket": "tk-" + rand(24)})
        if path == "/api/sso/client-session":
            return self.reply_json(
                200, {"user": {"id": "user-1"}, "token": "acc-" + rand(16), "refreshToken": "rt-" + rand(32)}
            )
        if path == "/api/auth/logout":
            return self.reply_json(200, {})
        return self.reply_json(404, {"error": "no such endpoint"})

    def page(self, path, query):
        host = self.host()
        custom = self.state.page_for(host, path)
        if custom is not None:
            headers = dict(NO_CACHE)
            headers.update(custom.get("headers") or {})
            return self.reply(int(custom.get("status", 200)), custom["html"], "text/html; charset=utf-8", headers)
        if path == "/favicon.ico":
            return self.reply(404, "", "text/plain")

        pages = self.state.pages_dir
        found = self.page_file(os.path.join(pages, host), path)
        if found is None and (path == "/app" or path.startswith("/app/")):
            default = os.path.join(pages, "default.html")
            found = default if os.path.isfile(default) else None
        if found is not None:
            with open(found, "rb") as f:
                data = f.read()
            ctype = mimetypes.guess_type(found)[0] or "text/html"
            if ctype.startswith("text/") or ctype in ("application/javascript", "application/json"):
                ctype += "; charset=utf-8"
            return self.reply(200, data, ctype, dict(NO_CACHE))

        url = "%s://%s%s%s" % (self.scheme, host, path, "?" + query if query else "")
        esc = url.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")
        html = (
            '<!doctype html><html><head><meta charset="utf-8"><title>%s</title></head>'
            '<body style="font:20px sans-serif;margin:2em"><h1 id="url" style="word-break:break-all">%s</h1>'
            "<script>document.title=location.href;"
            'document.getElementById("url").textContent=location.href;</script></body></html>'
        ) % (esc, esc)
        return self.reply(200, html, "text/html; charset=utf-8", dict(NO_CACHE))

    @staticmethod
    def page_file(root, path):
        root = os.path.realpath(root)
        rel = urllib.parse.unquote(path).lstrip("/")
        base = os.path.realpath(os.path.join(root, rel))
        if base != root and not base.startswith(root + os.sep):
            return None
        for candidate in (base, base + ".html", os.path.join(base, "index.html")):
            if os.path.isfile(candidate):
                return candidate
        return None

    # ---- control endpoints ----------------------------------------------------------------

    def control(self, path, query, body):
        method = self.command
        st = self.state
        cors = dict(CORS)
        if method == "OPTIONS":
            return self.reply(204, headers=cors)

        def ok(value=None, status=200, extra=None):
            h = dict(cors)
            h.update(NO_CACHE)
            h.update(extra or {})
            return self.reply_json(status, {"ok": True} if value is None else value, h)

        def parse(raw):
            try:
                return json.loads(raw.decode("utf-8")) if raw.strip() else None
            except (ValueError, UnicodeDecodeError):
                return None

        if path == "/__test/requests":
            if method == "DELETE":
                with st.lock:
                    st.requests.clear()
                return ok()
            with st.lock:
                return ok(list(st.requests))

        if path == "/__test/report" and method == "POST":
            text = body.decode("utf-8", errors="replace")
            parsed = parse(body)
            report = {
                "host": self.host(),
                "scheme": self.scheme,
                "origin": self.headers.get("Origin"),
                "referer": self.headers.get("Referer"),
                "body": parsed if parsed is not None else text,
                "time": time.time(),
            }
            with st.lock:
                st.reports.append(report)
            return ok()

        if path == "/__test/reports":
            if method == "DELETE":
                with st.lock:
                    st.reports.clear()
                return ok()
            with st.lock:
                return ok(list(st.reports))

        if path == "/__test/faults":
            if method == "DELETE":
                with st.lock:
                    st.faults.clear()
                return ok()
            if method == "POST":
                value = parse(body)
                if not isinstance(value, dict):
                    return ok({"error": "expected a JSON object"}, 400)
                with st.lock:
                    for key, fault in value.items():
                        if fault is None:
                            st.faults.pop(key, None)
                        else:
                            st.faults[key] = fault
                return ok()
            with st.lock:
                return ok(dict(st.faults))

        if path in ("/__test/page", "/__test/pages"):
            if method == "DELETE":
                with st.lock:
                    st.pages.clear()
                return ok()
            if method == "POST":
                value = parse(body)
                if not isinstance(value, dict) or "path" not in value or "html" not in value:
                    return ok({"error": "expected {path, html}"}, 400)
                host = value.get("host")
                entry = {
                    "html": value["html"],
                    "headers": value.get("headers") or {},
                    "status": int(value.get("status", 200)),
                }
                with st.lock:
                    st.pages[(host.lower() if host else None, value["path"])] = entry
                return ok()
            with st.lock:
                return ok([{"host": h, "path": p, **e} for (h, p), e in st.pages.items()])

        if path == "/__test/reset" and method == "POST":
            with st.lock:
                st.requests.clear()
                st.reports.clear()
                st.faults.clear()
                st.pages.clear()
            return ok()

        if path == "/__test/cookie-set":
            pairs = [(k, v) for k, v in urllib.parse.parse_qsl(query, keep_blank_values=True)
                     if header_safe(k + v) and ";" not in k + v and "=" not in k]
            cookies = ["%s=%s; Path=/; Max-Age=86400" % (k, v) for k, v in pairs]
            return ok({"set": dict(pairs)}, extra={"Set-Cookie": cookies} if cookies else None)

        if path == "/__test/cookies":
            header = self.headers.get("Cookie") or ""
            parsed = {}
            for part in header.split(";"):
                if "=" in part:
                    k, v = part.split("=", 1)
                    parsed[k.strip()] = v.strip()
            return ok({"cookie": header, "cookies": parsed})

        return ok({"error": "no such control endpoint"}, 404)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def __init__(self, address, state, scheme, tls_context=None):
        self.state = state
        self.scheme = scheme
        self.tls_context = tls_context
        super().__init__(address, Handler)

    def get_request(self):
        sock, addr = super().get_request()
        if self.tls_context is not None:
            # The handshake happens on first read, in the connection's own thread, so a slow
            # or failing client never holds up the accept loop.
            sock = self.tls_context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr

    def handle_error(self, request, client_address):
        exc = sys.exc_info()[1]
        if isinstance(exc, (ssl.SSLError, ConnectionError, socket.timeout, OSError)):
            sys.stderr.write("%s [%s] connection from %s: %s\n" % (time.strftime("%H:%M:%S"), self.scheme,
                                                                 client_address[0], exc))
            return
        super().handle_error(request, client_address)


def parse_address(text):
    host, _, port = text.rpartition(":")
    return host or "127.0.0.1", int(port)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cert", help="server certificate (PEM); required with --https")
    ap.add_argument("--key", help="server key (PEM)")
    ap.add_argument("--https", action="append", default=[], metavar="HOST:PORT")
    ap.add_argument("--http", action="append", default=[], metavar="HOST:PORT")
    ap.add_argument("--pages", default=DEFAULT_PAGES, help="directory of served pages")
    ap.add_argument("--ready-fd", type=int, help="write one line and close this fd once listening")
    args = ap.parse_args(argv)

    state = State(os.path.realpath(args.pages))
    servers = []
    if args.https:
        if not args.cert or not args.key:
            ap.error("--https needs --cert and --key")
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        ctx.set_alpn_protocols(["http/1.1"])
        for addr in args.https:
            servers.append(Server(parse_address(addr), state, "https", ctx))
    for addr in args.http:
        servers.append(Server(parse_address(addr), state, "http"))
    if not servers:
        ap.error("nothing to listen on")

    for srv in servers:
        threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.5}, daemon=True).start()
        sys.stderr.write("listening %s://%s:%d\n" % (srv.scheme, *srv.server_address[:2]))
    sys.stderr.flush()
    if args.ready_fd is not None:
        line = " ".join("%s:%d" % (s.scheme, s.server_address[1]) for s in servers) + "\n"
        os.write(args.ready_fd, line.encode())
        os.close(args.ready_fd)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
