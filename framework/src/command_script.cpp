/*
 * Supplies the page-side script that turns command calls into POST requests and hands events to
 * the page's handlers. Arguments travel as JSON text; a reply may begin with events, which are cut
 * off and delivered before the rest is decoded and settles the promise. Subscribing and
 * unsubscribing are themselves calls, so the native side hears of each handler added or removed,
 * while the functions stay in the page, in a map keyed by event name and then by id. The
 * non-enumerable __deliver feeds that same map.
 */
#include "command_script.hpp"

namespace loom::detail {

// The page's own scripts run after this one, so the references it keeps
// (fetch, JSON, Promise) are the engine's; a page that later replaces
// window.fetch does not reroute the channel. The object itself is
// read-only and cannot be redefined. None of this is a security boundary:
// the handler checks every call against the Origin header, which the engine
// sets and page script cannot.
std::string_view command_object_script() {
    // With a Loom-Events value of 11 and the body [["a","1"]]42, the first 11 characters deliver
    // payload 1 to the handlers of "a", then the call resolves to 42. A subframe passes them to
    // the top window's object; if access to it throws, they are dropped, yet the prefix is still
    // cut off. A handler is stored only after loom.subscribe succeeds, and its id can be removed
    // once, so a repeated unsubscribe sends nothing. Delivery walks a copy of the handlers, which
    // may therefore unsubscribe meanwhile, and rethrows an exception from a timer so that the
    // remaining handlers still run.
    return R"JS((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__LOOM__")) return;
  var send = window.fetch.bind(window);
  var stringify = JSON.stringify, parse = JSON.parse, encode = encodeURIComponent;
  var P = Promise;
  var handlers = new Map();
  var nextId = 1;

  function decode(text) {
    try { return parse(text); } catch (e) { return text; }
  }

  function call(command, args) {
    var name = String(command);
    var body;
    try {
      body = stringify(args === undefined || args === null ? {} : args);
    } catch (e) {
      return P.reject("arguments of command `" + name + "`: " + String(e));
    }
    if (body === undefined) return P.reject("arguments of command `" + name + "`: not JSON");
    return send("loom-ipc://localhost/" + encode(name), {
      method: "POST",
      body: body,
      headers: { "Content-Type": "text/plain" }
    }).then(function (response) {
      return response.text().then(function (text) {
        var carried = response.headers.get("Loom-Events");
        if (carried !== null) {
          var length = Number(carried);
          deliverCarried(text.slice(0, length));
          text = text.slice(length);
        }
        var value = decode(text);
        if (response.ok) return value;
        throw (typeof value === "string" ? value : text);
      });
    }, function (error) {
      throw "command channel failed: " + String(error);
    });
  }

  function unsubscribe(event, id) {
    var name = String(event);
    var forEvent = handlers.get(name);
    if (!forEvent || !forEvent.delete(id)) return P.resolve();
    if (forEvent.size === 0) handlers.delete(name);
    return call("loom.unsubscribe", { event: name }).then(function () {});
  }

  function subscribe(event, handler) {
    var name = String(event);
    if (typeof handler !== "function") return P.reject("subscribe: the handler must be a function");
    return call("loom.subscribe", { event: name }).then(function () {
      var id = nextId++;
      var forEvent = handlers.get(name);
      if (!forEvent) { forEvent = new Map(); handlers.set(name, forEvent); }
      forEvent.set(id, handler);
      return function () { return unsubscribe(name, id); };
    });
  }

  // The payload comes as JSON text.
  function deliver(event, payloadText) {
    var forEvent = handlers.get(event);
    if (!forEvent) return;
    var payload = parse(payloadText);
    Array.from(forEvent.values()).forEach(function (handler) {
      try {
        handler({ event: event, payload: payload });
      } catch (e) {
        setTimeout(function () { throw e; }, 0);
      }
    });
  }

  // Events raised while the call was handled come in front of its reply,
  // for the main frame's handlers, before the call settles.
  function deliverCarried(text) {
    var list = parse(text);
    var target = deliver;
    if (window.top !== window) {
      try { target = window.top.__LOOM__.__deliver; } catch (e) { return; }
    }
    for (var i = 0; i < list.length; i++) target(list[i][0], list[i][1]);
  }

  var api = Object.create(null);
  Object.defineProperty(api, "call", { value: call, enumerable: true });
  Object.defineProperty(api, "subscribe", { value: subscribe, enumerable: true });
  Object.defineProperty(api, "unsubscribe", { value: unsubscribe, enumerable: true });
  Object.defineProperty(api, "__deliver", { value: deliver });
  Object.freeze(api);
  Object.defineProperty(window, "__LOOM__", { value: api, writable: false, configurable: false, enumerable: false });
})();
)JS";
}

}  // namespace loom::detail
