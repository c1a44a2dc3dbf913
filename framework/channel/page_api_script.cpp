// The page API bundle (text resource): window.__FW__ with the core module
// (invoke) and the event module (listen, unlisten, emit, emitTo). Requests
// and replies cross to the framework's bridge as events on the document; a
// request made before the bridge is in place waits for its ready event.
#include "framework/app/context.hpp"

namespace fw {
namespace {

// Runs once in a page and turns each API call into text of the form "ID JSON", sent as a
// cancelable document event. A request counts as taken when a listener cancels that event;
// otherwise it is queued, and the ready event sends the queue again, keeping what is still
// refused. A reply starts with the same ID, which finds and removes the waiting promise, so a
// second reply to it is ignored. Listeners live in a separate map under IDs from the same counter,
// stored before the native side is asked, and an incoming event must match both ID and event name.
constexpr std::string_view kPageApi = R"JS((function () {
  'use strict';
  if (window.__FW__) return;
  var doc = document;
  var CE = CustomEvent;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var pending = new Map();
  var handlers = new Map();
  var queue = [];
  var nextId = 1;

  function send(text) {
    return !doc.dispatchEvent(new CE('__fw:req', { detail: text, cancelable: true }));
  }
  doc.addEventListener('__fw:res', function (e) {
    var d = e.detail;
    if (typeof d !== 'string') return;
    var sp = d.indexOf(' ');
    var id = Number(d.slice(0, sp));
    var p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    var m;
    try { m = parse(d.slice(sp + 1)); } catch (x) { m = { err: 'invalid reply' }; }
    if (m !== null && typeof m === 'object' && 'err' in m) p[1](m.err);
    else p[0](m === null || typeof m !== 'object' ? null : m.ok);
  });
  doc.addEventListener('__fw:ready', function () {
    var q = queue;
    queue = [];
    for (var i = 0; i < q.length; i++) if (!send(q[i])) queue.push(q[i]);
  });
  doc.addEventListener('__fw:evt', function (e) {
    var m;
    try { m = parse(e.detail); } catch (x) { return; }
    if (m === null || typeof m !== 'object' || !Array.isArray(m.ids)) return;
    m.ids.forEach(function (id) {
      var h = handlers.get(id);
      if (!h || h.event !== m.event) return;
      try { h.fn({ event: m.event, id: id, payload: m.payload }); }
      catch (x) { setTimeout(function () { throw x; }); }
    });
  });

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      if (typeof cmd !== 'string') { reject('invoke: the command name must be a string'); return; }
      if (args === undefined || args === null) args = {};
      if (typeof args !== 'object' || Array.isArray(args)) {
        reject('invoke: the arguments must be an object');
        return;
      }
      var id = nextId++;
      var text;
      try { text = id + ' ' + stringify({ cmd: cmd, args: args }); }
      catch (x) { reject(String(x)); return; }
      pending.set(id, [resolve, reject]);
      if (!send(text)) queue.push(text);
    });
  }

  function unlisten(event, eventId) {
    handlers.delete(eventId);
    return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
  }
  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen: the handler must be a function');
    var id = nextId++;
    handlers.set(id, { event: event, fn: handler });
    return invoke('plugin:event|listen', { event: event, handler: id }).then(function () {
      return function () { return unlisten(event, id); };
    }, function (err) {
      handlers.delete(id);
      throw err;
    });
  }
  function once(event, handler) {
    var off = null;
    var done = false;
    return listen(event, function (e) {
      if (done) return;
      done = true;
      if (off) off();
      handler(e);
    }).then(function (u) { off = u; if (done) u(); return u; });
  }
  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
  }
  function emitTo(target, event, payload) {
    return invoke('plugin:event|emit_to',
      { target: target, event: event, payload: payload === undefined ? null : payload });
  }

  var api = Object.freeze({
    core: Object.freeze({ invoke: invoke }),
    event: Object.freeze({ listen: listen, once: once, unlisten: unlisten, emit: emit, emitTo: emitTo })
  });
  Object.defineProperty(window, '__FW__', { value: api, enumerable: true });
})();
)JS";

}  // namespace

// The view points at a string literal, so it stays valid for the whole run and needs no copy. When
// editing the script, keep the raw string's closing sequence out of its text. The early return on
// an existing `window.__FW__` makes a second injection harmless: the first copy keeps its pending
// calls and listeners. The document, CustomEvent and the JSON functions are captured at the start,
// so a page that later reassigns those globals does not change what the script calls.
std::string_view page_api_script() { return kPageApi; }

}  // namespace fw
