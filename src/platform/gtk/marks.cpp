// Test builds only: the start-up marks. With VEROLUNE_MARQUES_ESSAI set, the
// main window's page reports, as they happen, its own performance marks
// (those named "verolune:…"), the paint entries the web view gives, and
// every gap of more than 50 ms between two animation frames (the page was
// busy and drew nothing meanwhile). The host prints each report as one line
// "marque: {…}" on standard output, after a first line that gives the
// program's own start time; all times are milliseconds since the epoch, so
// the page's clock and the host's compare.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "run.hpp"
#include "shell.hpp"

namespace verolune::platform {

namespace {

constexpr const char* kMarksScript = R"JS((function () {
  "use strict";
  var origine = performance.timeOrigin;
  function post(o) {
    try { window.webkit.messageHandlers.verolune_marques.postMessage(JSON.stringify(o)); } catch (_) {}
  }
  function entrees(liste) {
    liste.getEntries().forEach(function (e) {
      if (e.entryType === "mark" && e.name.indexOf("verolune:") !== 0) return;
      post({ marque: e.name, type: e.entryType, t: origine + e.startTime });
    });
  }
  post({ origine: origine });
  ["mark", "paint"].forEach(function (type) {
    try { new PerformanceObserver(entrees).observe({ type: type, buffered: true }); } catch (_) {}
  });
  var avant = null;
  function image(t) {
    if (avant !== null && t - avant > 50) post({ ecart: t - avant, fin: origine + t });
    avant = t;
    requestAnimationFrame(image);
  }
  requestAnimationFrame(image);
})();)JS";

}  // namespace

void install_marks_hook(Shell& shell) {
  const char* on = std::getenv("VEROLUNE_MARQUES_ESSAI");
  if (!on || !*on) return;
  std::printf("marque: {\"lancement\":%.3f}\n", static_cast<double>(g_get_real_time()) / 1000.0);
  std::fflush(stdout);
  // The page's own warnings and errors go with the marks.
  shell.console_to_stdout = true;
  auto before = shell.on_content_manager;
  shell.on_content_manager = [before](const std::string& label, WebKitUserContentManager* content) {
    if (before) before(label, content);
    if (label != "main") return;
    webkit_user_content_manager_register_script_message_handler(content, "verolune_marques");
    g_signal_connect(content, "script-message-received::verolune_marques",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                       gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
                       std::printf("marque: %s\n", text ? text : "");
                       std::fflush(stdout);
                       g_free(text);
                     }),
                     nullptr);
    WebKitUserScript* user = webkit_user_script_new(kMarksScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user);
    webkit_user_script_unref(user);
  };
}

}  // namespace verolune::platform
