// Test builds only: the smoke hook. With VEROLUNE_FUMEE_ESSAI naming an
// image file, the main window's page, once the front end has rendered,
// calls the host through the bridge (a command, a wrong name, an event, a
// local file with a byte range, refused paths, a secondary window opened
// and closed by label, a large answer, the microphone and the camera asked
// for) and reports every answer;
// the host prints the report with the window's title and size as one line
// "fumee: {…}", captures the window into the image, prints
// "capture: {path}", and closes the window on SIGUSR2 (or after two
// minutes), the way a user closes it. What the page's hide and unload
// handlers saw is printed as "fumee-fin: {…}" lines.
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run.hpp"
#include "shell.hpp"

namespace verolune::platform {

namespace {

// The text is a bare function expression in parentheses, so nothing runs until install_smoke_hook
// appends the call with the home path. settle() turns a rejected promise into an ok:false entry,
// so an expected refusal becomes data and the sequence goes on; what escapes it reaches the last
// catch and is posted as "echec". Each of the two polling loops gives up after 300 waits of 50 ms,
// about 15 seconds, and the report then records what was found. Order matters for
// "fenetre-essai-0": it is created, asked for again under the same label, then closed.
constexpr const char* kSmokeScript = R"JS((function (home) {
  "use strict";
  var v = window.__VEROLUNE__;
  function post(report) {
    window.webkit.messageHandlers.verolune_essai.postMessage(JSON.stringify(report));
  }
  function settle(p) {
    return Promise.resolve(p).then(
      function (value) { return { ok: true, value: value === undefined ? null : value }; },
      function (error) { return { ok: false, error: typeof error === "string" ? error : String((error && error.message) || error) }; });
  }
  function wait(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
  async function main() {
    var report = { url: location.href, pont: !!v, label: v ? v.label : null, titre: document.title,
      module: window.__VEROLUNE_EXTENSION__ === true };
    var root = document.getElementById("root");
    for (var i = 0; i < 300 && !(root && root.childElementCount > 0); i++) {
      await wait(50);
      root = document.getElementById("root");
    }
    report.rendu = !!(root && root.childElementCount > 0);
    // A new profile with no vault anywhere: the store hands over to the setup screen.
    var titre = null;
    for (var j = 0; j < 300 && !(titre = document.querySelector(".vault-card h1")); j++) await wait(50);
    report.ecran = titre ? titre.textContent : (root ? root.textContent.slice(0, 200) : null);
    report.langue = document.documentElement.lang;
    report.vault_current = await settle(v.invoke("vault_current"));
    report.inconnue = await settle(v.invoke("commande_inexistante"));
    var recu = new Promise(function (resolve) {
      v.listen("verolune:essai", function (e) { resolve(e.payload); });
    });
    report.emit = await settle(v.emit("verolune:essai", { n: 1 }));
    report.evenement = await Promise.race([recu, wait(3000).then(function () { return null; })]);
    try { (0, eval)("1"); report.eval_refuse = false; } catch (e) { report.eval_refuse = true; }
    var inline = document.createElement("script");
    inline.textContent = "window.__essaiEnLigne = true;";
    document.head.appendChild(inline);
    report.script_en_ligne_refuse = window.__essaiEnLigne !== true;
    report.plage = await settle(fetch(v.convertFileSrc(home + "/essai.txt"), { headers: { Range: "bytes=2-5" } })
      .then(function (r) { return r.text().then(function (t) { return { statut: r.status, texte: t, plage: r.headers.get("Content-Range") }; }); }));
    report.hors_portee = await settle(fetch(v.convertFileSrc("/etc/hostname")).then(function (r) { return r.status; }));
    report.remontee = await settle(fetch(v.convertFileSrc(home + "/../../etc/hostname")).then(function (r) { return r.status; }));
    report.programme = await settle(v.invoke("plugin:opener|open_path", { path: home + "/essai.sh" }));
    report.fenetre_externe = await settle(v.createWindow("fenetre-essai", "https://example.org/"));
    report.secondaire = await settle(v.createWindow("fenetre-essai-0", "/?fenetre=route&chemin=%2F",
      { title: "Verolune", width: 1100, height: 900 }));
    report.doublon = await settle(v.createWindow("fenetre-essai-0", "/"));
    await wait(300);
    report.fermeture = await settle(v.closeWindow("fenetre-essai-0"));
    report.fermeture_absente = await settle(v.closeWindow("fenetre-inconnue"));
    try {
      localStorage.setItem("verolune.essai", "1");
      report.stockage = localStorage.getItem("verolune.essai") === "1";
    } catch (e) { report.stockage = String(e); }
    report.indexeddb = await settle(new Promise(function (resolve, reject) {
      var r = indexedDB.open("verolune-essai");
      r.onsuccess = function () { r.result.close(); resolve(true); };
      r.onerror = function () { reject(r.error); };
    }));
    // The voice memo's microphone is granted to the app's page; the camera
    // is not, alone or with the microphone (the web views offer WebKit's
    // stand-in devices in this run).
    function capture(contraintes) {
      return settle(navigator.mediaDevices.getUserMedia(contraintes).then(function (flux) {
        var pistes = flux.getTracks().map(function (t) { return t.kind; });
        flux.getTracks().forEach(function (t) { t.stop(); });
        return pistes;
      }, function (e) { throw (e && e.name) || String(e); }));
    }
    report.micro = await capture({ audio: true });
    report.camera = await capture({ video: true });
    report.micro_camera = await capture({ audio: true, video: true });
    // A large answer with accents arrives whole and as it was written.
    var grande = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) " +
      "SELECT i, 'é' || i AS t FROM n";
    report.grande_reponse = await settle(v.invoke("vault_open", { root: home + "/coffre-essai" })
      .then(function () { return v.invoke("db_query", { sql: grande, params: [] }); })
      .then(function (rows) { return { lignes: rows.length, premiere: rows[0], derniere: rows[rows.length - 1] }; }));
    post(report);
    // Asked to stop, the program hides the window and closes the page: the
    // page's handlers run, and their calls are still answered.
    function fin(what) {
      window.webkit.messageHandlers.verolune_essai_fin.postMessage(JSON.stringify(what));
    }
    document.addEventListener("visibilitychange", function () {
      if (document.visibilityState !== "hidden") return;
      settle(v.invoke("vault_current")).then(function (r) { fin({ masquee: true, appel: r.ok }); });
    });
    window.addEventListener("beforeunload", function () { fin({ fermeture: true }); });
  }
  main().catch(function (e) { post({ echec: String(e) }); });
}))JS";

// The state the callbacks of one run share. The single instance is a static of install_smoke_hook,
// so its address stays good for timers that fire after that function has returned.
struct Smoke {
  // Borrowed, not owned: the timers and the signal source reach the main window through it, so the
  // shell must outlive them.
  Shell* shell;
  std::string capture;
  // Set by the first report and never cleared; it keeps the output to one "fumee: {…}" line and
  // one scheduled capture.
  bool reported = false;
};

// Asks for the close as a click on the window's close button would, so the usual close handling
// runs, which destroying the widget directly would bypass. Both SIGUSR2 and the time limit come
// here; whichever finds the window already gone does nothing.
void close_main(Smoke& smoke) {
  if (GtkWindow* w = smoke.shell->gtk_window_of("main")) gtk_window_close(w);
}

void save_capture(Smoke& smoke) {
  GtkWindow* w = smoke.shell->gtk_window_of("main");
  // The window may have been closed between the report and this timer; no capture line is printed
  // then.
  if (!w) return;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  // These sizes are in application pixels. On a display with a scale factor of 2, a window 1100
  // wide gives an image 2200 pixels wide.
  const int width = gdk_window_get_width(gdk);
  const int height = gdk_window_get_height(gdk);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk, 0, 0, width, height);
  GError* error = nullptr;
  // A null pixbuf stops the test before the save, so error stays null and the fallback text below
  // is printed; a failed save fills error with its own message.
  if (pixbuf && gdk_pixbuf_save(pixbuf, smoke.capture.c_str(), "png", &error, nullptr)) {
    std::printf("capture: %s\n", smoke.capture.c_str());
  } else {
    std::printf("capture impossible : %s\n", error ? error->message : "fenêtre illisible");
  }
  if (error) g_error_free(error);
  if (pixbuf) g_object_unref(pixbuf);
  // Output to a pipe is held in a buffer, so without the flush a program waiting for this line
  // could wait until the process ends.
  std::fflush(stdout);
}

void report(Smoke& smoke, const std::string& text) {
  // The script is injected into each document the main frame loads, so a reload could post a
  // second report; it is dropped here.
  if (smoke.reported) return;
  smoke.reported = true;
  // With exceptions turned off, text that is not JSON gives a discarded value instead of throwing
  // through the signal callback. So {"rendu":true} is nested as an object under "page", while abc
  // is kept as the string "abc".
  auto page = nlohmann::json::parse(text, nullptr, false);
  nlohmann::json line = {{"page", page.is_discarded() ? nlohmann::json(text) : page}};
  if (GtkWindow* w = smoke.shell->gtk_window_of("main")) {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    line["fenetre"] = {{"titre", gtk_window_get_title(w)}, {"largeur", width}, {"hauteur", height}};
  }
  // dump() without an indent escapes line breaks inside strings, so the whole report stays on one
  // line for a reader that works line by line.
  std::printf("fumee: %s\n", line.dump().c_str());
  std::fflush(stdout);
  // Let the page paint its last state before the capture.
  g_timeout_add(
      700,
      +[](gpointer data) -> gboolean {
        save_capture(*static_cast<Smoke*>(data));
        return G_SOURCE_REMOVE;
      },
      &smoke);
}

}  // namespace

// Call this before the shell creates its windows: the script and its handlers go in through
// on_content_manager, which is of no use to a main window already made. Without the variable, or
// with it empty, the shell is left untouched.
void install_smoke_hook(Shell& shell, const std::filesystem::path& home) {
  const char* capture = std::getenv("VEROLUNE_FUMEE_ESSAI");
  if (!capture || !*capture) return;
  // Being static, it can be named in the callbacks below without a capture, which they need in
  // order to convert to plain C function pointers. It is initialised on the first call only.
  static Smoke smoke{&shell, capture};
  shell.console_to_stdout = true;
  shell.mock_capture_devices = true;
  // Dumping the path as JSON gives a quoted and escaped JavaScript literal: /home/a"b becomes
  // "/home/a\"b", so a quote or backslash in it cannot break the script.
  const std::string script = std::string(kSmokeScript) + "(" + nlohmann::json(home.string()).dump() + ");";
  shell.on_content_manager = [script](const std::string& label, WebKitUserContentManager* content) {
    // The script itself opens a secondary window; running it there too would start the whole
    // sequence again.
    if (label != "main") return;
    // Registering a name is what makes it appear under window.webkit.messageHandlers; without it
    // the page's post would throw and no report would arrive.
    webkit_user_content_manager_register_script_message_handler(content, "verolune_essai");
    webkit_user_content_manager_register_script_message_handler(content, "verolune_essai_fin");
    g_signal_connect(content, "script-message-received::verolune_essai_fin",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                       // The result belongs to the signal's emitter, and only the converted string
                       // is ours to free.
                       gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
                       // Unlike the report, these are not limited to one: hiding and then
                       // unloading the page can each print a line.
                       std::printf("fumee-fin: %s\n", text ? text : "");
                       std::fflush(stdout);
                       g_free(text);
                     }),
                     nullptr);
    g_signal_connect(content, "script-message-received::verolune_essai",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                       gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
                       report(smoke, text ? text : "");
                       g_free(text);
                     }),
                     nullptr);
    // At document end the parsed elements exist, so the script can look for its root at once,
    // though it still has to wait for the front end to fill it. Top frame only keeps embedded
    // frames from running it.
    WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user);
    // The content manager holds its own reference to the script, so ours is given up here.
    webkit_user_script_unref(user);
  };
  // GLib runs this from the main loop, not inside the signal handler, so calling GTK is allowed.
  // The source removes itself after the first signal.
  g_unix_signal_add(
      SIGUSR2,
      +[](gpointer) -> gboolean {
        close_main(smoke);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  // The delay counts from this call, not from the report, so a page that never reports still has
  // its window closed.
  g_timeout_add_seconds(
      120,
      +[](gpointer) -> gboolean {
        std::printf("fumee: délai dépassé, fenêtre fermée\n");
        std::fflush(stdout);
        close_main(smoke);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace verolune::platform
