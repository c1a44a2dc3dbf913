// The bridge script (text resource). It runs in the framework's script world,
// which page scripts cannot enter, so neither the message handler nor the
// channel key it holds is ever within reach of a page or of its frames. Each
// document gets a fresh nonce so that events go only to listeners that this
// very document registered.
#include "framework/channel/bridge_script.hpp"

namespace fw::channel {
namespace {

constexpr std::string_view kBridgeTemplate = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.fwchannel;
  if (!handler || window.__fwb) return;
  var KEY = '@KEY@';
  var doc = document;
  var CE = CustomEvent;
  var bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  var DOC = '';
  for (var i = 0; i < bytes.length; i++) DOC += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
  function answer(id, envelope) {
    doc.dispatchEvent(new CE('__fw:res', { detail: id + ' ' + envelope }));
  }
  doc.addEventListener('__fw:req', function (e) {
    var d = e.detail;
    if (typeof d !== 'string') return;
    var sp = d.indexOf(' ');
    if (sp <= 0) return;
    e.preventDefault();
    var id = d.slice(0, sp);
    var msg = KEY + '\n' + DOC + '\n' + location.href + '\n' + d.slice(sp + 1);
    handler.postMessage(msg).then(function (r) {
      answer(id, typeof r === 'string' ? r : JSON.stringify({ err: 'invalid reply' }));
    }, function (err) {
      answer(id, JSON.stringify({ err: String((err && err.message) || err) }));
    });
  }, true);
  Object.defineProperty(window, '__fwb', { value: Object.freeze({
    deliver: function (target, text) {
      if (target === DOC) doc.dispatchEvent(new CE('__fw:evt', { detail: text }));
    }
  }) });
  doc.dispatchEvent(new CE('__fw:ready'));
})();
)JS";

}  // namespace

std::string bridge_script(std::string_view key) {
  std::string out(kBridgeTemplate);
  auto at = out.find("@KEY@");
  out.replace(at, 5, key);
  return out;
}

}  // namespace fw::channel
