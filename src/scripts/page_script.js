// Page script of the shell's windows, run at the start of every document of
// the main frame after the prelude has set window.__VL_PANEL_URL (and, in the
// main window, window.__VL_BOOT_LANG). Two independent parts:
//  - the speech bridge turns the platform's "vorlu.tts.*" window messages into
//    the shell's speech commands, and stays silent when the shell cannot speak;
//  - the scope guard sends the main frame back to its panel when it lands on a
//    launcher entry page of the panel's own origin, with a bounce limit.
// Neither part ever raises an error into the page.
(function () {
  "use strict";

  var PLATFORM_DOMAIN = "@VORLU_PLATFORM_DOMAIN@";

  // Taken before any page script runs, so a page cannot swap them later.
  var URLCtor = window.URL;
  var JSONParse = JSON.parse;
  var JSONStringify = JSON.stringify;
  var PromiseCtor = window.Promise;

  function parseUrl(text) {
    try {
      return new URLCtor(text);
    } catch (e) {
      return null;
    }
  }

  // ---- speech bridge ----------------------------------------------------

  (function installSpeechBridge() {
    if (window.__VORLU_DESKTOP_BRIDGE_INSTALLED__) return;
    window.__VORLU_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__VORLU_DESKTOP__ = true;

    var MAX_TEXT = 400;
    var TYPE_PREFIX = "vorlu.tts.";
    var nativeTtsProbed = false;
    var nativeTtsAvailable = false;

    function isTrustedOrigin(origin) {
      // An opaque origin names no page at all, so it is never trusted, also
      // not when this document's own origin is opaque too.
      if (typeof origin !== "string" || origin === "null") return false;
      if (origin === window.location.origin) return true;
      var parsed = parseUrl(origin);
      if (!parsed) return false;
      var host = parsed.hostname;
      var suffix = "." + PLATFORM_DOMAIN;
      return host === PLATFORM_DOMAIN ||
        (host.length > suffix.length && host.slice(-suffix.length) === suffix) ||
        host === "localhost" || host === "127.0.0.1";
    }

    function invoke(cmd, args) {
      try {
        var api = window.__FW__;
        if (!api || !api.core || typeof api.core.invoke !== "function") return null;
        return api.core.invoke(cmd, args);
      } catch (e) {
        return null;
      }
    }

    function isThenable(value) {
      return value !== null && (typeof value === "object" || typeof value === "function") &&
        typeof value.then === "function";
    }

    // Failures of speak and stop reach nobody; keep them out of the console.
    function quietly(result) {
      if (isThenable(result)) {
        try {
          result.then(null, function () {});
        } catch (e) {}
      }
    }

    function probeNativeTts() {
      if (nativeTtsProbed) return PromiseCtor.resolve(nativeTtsAvailable);
      nativeTtsProbed = true;
      var answer = invoke("tts_available", {});
      if (!isThenable(answer)) {
        nativeTtsAvailable = false;
        return PromiseCtor.resolve(false);
      }
      return new PromiseCtor(function (resolve) {
        function refuse() {
          nativeTtsAvailable = false;
          resolve(false);
        }
        try {
          answer.then(function (value) {
            nativeTtsAvailable = !!value;
            resolve(nativeTtsAvailable);
          }, refuse);
        } catch (e) {
          refuse();
        }
      });
    }

    function speak(data) {
      var text = typeof data.text === "string" ? data.text.slice(0, MAX_TEXT).trim() : "";
      if (!text) return;
      var lang = typeof data.lang === "string" ? data.lang : "fa-IR";
      var rate = data.rate;
      if (!(typeof rate === "number" && rate > 0 && rate <= 2)) rate = 1.0;
      probeNativeTts().then(function (available) {
        if (available) quietly(invoke("tts_speak", { text: text, lang: lang, rate: rate }));
      });
    }

    function answerPing(event) {
      var target = event.source || window;
      var targetOrigin = event.origin === "null" ? "*" : event.origin;
      probeNativeTts().then(function (available) {
        if (!available) return;
        try {
          target.postMessage({ type: "vorlu.tts.pong" }, targetOrigin);
        } catch (e) {}
      });
    }

    window.addEventListener("message", function (event) {
      try {
        var data = event.data;
        if (!data || typeof data.type !== "string" || data.type.indexOf(TYPE_PREFIX) !== 0) return;
        if (!isTrustedOrigin(event.origin)) return;
        if (data.type === "vorlu.tts.speak") {
          speak(data);
        } else if (data.type === "vorlu.tts.stop") {
          if (nativeTtsAvailable) quietly(invoke("tts_stop", {}));
        } else if (data.type === "vorlu.tts.ping") {
          answerPing(event);
        }
      } catch (e) {}
    });
  })();

  // ---- scope guard ------------------------------------------------------

  (function installScopeGuard() {
    if (window.__VL_SCOPE_GUARD__) return;
    window.__VL_SCOPE_GUARD__ = true;

    var KEEP_PARAMS = ["auth", "next", "redirect", "share", "vorlu_sso", "signin", "login", "ticket"];
    var BROWSER_PREFIX = "/app/browser";
    var BOUNCE_KEY = "vorlu.scope.bounce";
    var BOUNCE_WINDOW_MS = 15000;
    var BOUNCE_LIMIT = 3;
    var FALLBACK_PARAM = "vlb";
    var FALLBACK_LIMIT = 2;

    function isLauncherEntry(path) {
      return path === "" || path === "/" || path === "/index.html" || path === "/index.htm" || path === "/home";
    }

    function sameOrigin(a, b) {
      return a.protocol === b.protocol && a.hostname === b.hostname && a.port === b.port;
    }

    function scopeTarget(startStr, hereStr, refStr) {
      var start = parseUrl(startStr);
      var here = parseUrl(hereStr);
      if (!start || !here) return "";
      if (!sameOrigin(here, start)) return "";
      var panel = /^\/app\/([^\/]+)/.exec(start.pathname);
      if (!panel) return "";
      var prefix = "/app/" + panel[1];
      if (prefix === BROWSER_PREFIX) return "";
      var path = here.pathname;
      if (path === prefix || path.indexOf(prefix + "/") === 0) return "";
      for (var i = 0; i < KEEP_PARAMS.length; i++) {
        if (here.searchParams.has(KEEP_PARAMS[i])) return "";
      }
      if (isLauncherEntry(path)) return start.href;
      if (refStr) {
        var ref = parseUrl(refStr);
        if (ref && sameOrigin(ref, start) && isLauncherEntry(ref.pathname)) return start.href;
      }
      return "";
    }

    window.__vlScopeTarget = scopeTarget;

    // Session storage unusable: the address itself carries the bounce count.
    function bounceByAddress(here, target) {
      try {
        var match = /[?&]vlb=(\d*)/.exec(here);
        var seen = match && match[1] ? Number(match[1]) : 0;
        if (seen >= FALLBACK_LIMIT) return;
        var next = new URLCtor(target);
        next.searchParams.set(FALLBACK_PARAM, String(seen + 1));
        window.location.replace(next.href);
      } catch (e) {}
    }

    try {
      if (window.top !== window) return;
      var start = window.__VL_PANEL_URL;
      if (typeof start !== "string" || !start) return;
      var here = String(window.location.href);
      var referrer = "";
      try {
        referrer = String(document.referrer || "");
      } catch (e) {
        referrer = "";
      }
      var target = scopeTarget(start, here, referrer);
      if (!target) return;

      try {
        var now = Date.now();
        var count = 0;
        var stored = window.sessionStorage.getItem(BOUNCE_KEY);
        if (stored !== null) {
          var record = JSONParse(stored);
          if (record && typeof record === "object" && typeof record.t === "number" &&
              now - record.t < BOUNCE_WINDOW_MS && typeof record.n === "number") {
            count = record.n | 0;
          }
        }
        if (count >= BOUNCE_LIMIT) return;
        window.sessionStorage.setItem(BOUNCE_KEY, JSONStringify({ n: count + 1, t: now }));
      } catch (e) {
        bounceByAddress(here, target);
        return;
      }
      window.location.replace(target);
    } catch (e) {}
  })();
})();
