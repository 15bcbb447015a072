#include "shell.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <gio/gunixfdlist.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "../core/local_files.hpp"
#include "run.hpp"

namespace verolune::platform {

namespace fs = std::filesystem;

struct Shell::Window {
  Shell* shell = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  // Expires when the window is destroyed: late replies are then dropped.
  std::shared_ptr<int> token = std::make_shared<int>(0);
  // Counts the documents its view has loaded: an answer of the short path
  // that comes back after the page that asked was left is dropped.
  std::uint64_t page_load = 0;
};

namespace {

// The kind of a permission request, as the grant rule sees it.
PermissionAsk permission_ask(WebKitPermissionRequest* request) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return PermissionAsk::Other;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  if (webkit_user_media_permission_is_for_display_device(media)) return PermissionAsk::Screen;
  const bool audio = webkit_user_media_permission_is_for_audio_device(media);
  const bool video = webkit_user_media_permission_is_for_video_device(media);
  if (audio && video) return PermissionAsk::MicrophoneAndCamera;
  if (video) return PermissionAsk::Camera;
  return audio ? PermissionAsk::Microphone : PermissionAsk::Other;
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

gboolean run_posted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  delete fn;
  return G_SOURCE_REMOVE;
}

// A page's pending answer. The reply object belongs to the main loop: it is
// answered and released there, also when the command never answers.
class PendingReply {
 public:
  // The answer is made in the JavaScript context of the message.
  PendingReply(WebKitScriptMessageReply* reply, std::weak_ptr<int> window, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)),
        window_(std::move(window)),
        js_(JSC_CONTEXT(g_object_ref(js))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    WebKitScriptMessageReply* r = std::exchange(reply_, nullptr);
    JSCContext* js = js_;
    run_on_main([r, js] {
      if (r) webkit_script_message_reply_unref(r);
      g_object_unref(js);
    });
  }

  // Main loop only. The envelope is ASCII (json_ascii): the script string is
  // then made from these bytes in one pass and stays one byte a character.
  void answer(std::string envelope) {
    WebKitScriptMessageReply* r = std::exchange(reply_, nullptr);
    if (!r) return;
    if (!window_.expired()) {
      auto* held = new std::string(std::move(envelope));
      GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                                 [](gpointer p) { delete static_cast<std::string*>(p); }, held);
      JSCValue* value = jsc_value_new_string_from_bytes(js_, bytes);
      g_bytes_unref(bytes);
      webkit_script_message_reply_return_value(r, value);
      g_object_unref(value);
    }
    webkit_script_message_reply_unref(r);
  }

 private:
  WebKitScriptMessageReply* reply_;
  std::weak_ptr<int> window_;
  JSCContext* js_;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

void finish_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status,
                        const char* reason, const std::string& content_type, const Headers& headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_with_bytes(WebKitURISchemeRequest* request, int status, const char* reason, std::string bytes,
                       const std::string& content_type, const Headers& headers) {
  const auto length = static_cast<gint64>(bytes.size());
  auto* heap = new std::string(std::move(bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(heap->data(), heap->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  g_bytes_unref(gbytes);
  finish_with_stream(request, stream, length, status, reason, content_type, headers);
  g_object_unref(stream);
}

const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    default: return "Error";
  }
}

bool external_scheme(std::string_view uri) {
  for (std::string_view s : {"http:", "https:", "mailto:", "tel:"}) {
    if (uri.substr(0, s.size()) == s) return true;
  }
  return false;
}

// Addresses a frame of an app page may load besides the app itself.
bool inner_document(std::string_view uri) {
  return uri == "about:blank" || uri == "about:srcdoc" || uri.rfind("blob:", 0) == 0 || uri.rfind("data:", 0) == 0;
}

// Whether an X server offers direct rendering: without it (a virtual or
// remote display, such as Xvfb or a VNC server) GL can only be a software
// rasterizer.
bool direct_rendering(Display* x) {
  int opcode = 0;
  int event = 0;
  int error = 0;
  for (const char* direct : {"DRI3", "DRI2", "NV-GLX"}) {
    if (XQueryExtension(x, direct, &opcode, &event, &error)) return true;
  }
  return false;
}

// Whether the windows' GL can only be a software rasterizer. Compositing the
// pages through GL there costs a processor core of its own and the memory of
// its buffers, and holds the page's frames back while the rasterizer compiles
// its shaders: the pages are drawn faster without it.
bool software_gl_only() {
  static const bool only = [] {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    return !direct_rendering(gdk_x11_display_get_xdisplay(display));
  }();
  return only;
}

// The toolkit's GL setting, read once as it starts, and the GL dispatch
// library's list of vendor libraries (one that names no library leaves
// this process without EGL); what keep_software_gl_out() set of them, until
// the web context is made.
constexpr const char* kToolkitGl = "GDK_GL";
constexpr const char* kGlVendorList = "__EGL_VENDOR_LIBRARY_FILENAMES";
std::vector<const char*> g_set_for_start;

// The folder of the web process's module, beside the program or under the
// install's libdir.
std::optional<fs::path> reply_extension_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return page_module_dir(exe.parent_path(), VEROLUNE_PAGE_MODULE_RELDIR);
}

// Answers up to this size go to the page inside the message.
constexpr size_t kInlineAnswerBytes = 64 * 1024;

// A sealed memory file holding the text, or -1.
int sealed_memory_file(const std::string& text) {
  const int fd = memfd_create("verolune-reponse", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string start_address(const std::string& url) {
  // The page of the site root: the front end's routes start at "/".
  if (url == "index.html" || url == "/index.html") return std::string(kAppOrigin) + "/";
  auto absolute = app_relative_url(url);
  return absolute ? *absolute : std::string(kAppOrigin) + "/";
}

// A window's load sends the whole vault through the lane in replies of a
// megabyte or more; what they leave behind (the database's page cache full
// of the last tables read, the free top of the lane's own heap) is handed
// back once they have stopped for a moment. Ordinary use, a few small
// replies at a time, never gets there.
constexpr std::size_t kSettleAfterBytes = 8u << 20;
constexpr auto kSettleQuiet = std::chrono::milliseconds(500);
// While replies flow, a heap keeps up to this much free at its top rather
// than giving pages back at each reply and faulting them in again for the
// next one (the allocator's own sliding mark, about twice the largest reply,
// is frozen once a mark is set; this stands in for it).
constexpr int kBurstTrimThreshold = 8 << 20;

// Frees a block of 64 KiB or more in the heap of the thread that runs it:
// while the mark is low, that cuts the free top of the thread's heap.
void trim_own_heap() {
  void* volatile block = std::malloc(96 << 10);
  std::free(block);
}

// Runs on the lane. The replies were built in its heap and in those of the
// reads' threads.
void settle_memory(Host& host, ReadPool& reads) {
  host.vault().locked([](std::optional<ActiveVault>& vault) {
    if (vault) sqlite3_db_release_memory(vault->connection.get());
  });
  // malloc_trim gives back the free blocks of every heap and the top of the
  // main one, not the top of a thread's heap: that one is cut only when a
  // block of 64 KiB or more is freed in it while its top is over the mark.
  // The mark is lowered, such a block freed on each thread, then the mark
  // set back.
  mallopt(M_TRIM_THRESHOLD, 128 << 10);
  reads.settle();
  trim_own_heap();
  malloc_trim(0);
  mallopt(M_TRIM_THRESHOLD, kBurstTrimThreshold);
}

}  // namespace

void run_on_main(std::function<void()> fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)), nullptr);
}

Shell::Shell(AppContext context, std::shared_ptr<Host> host, std::shared_ptr<PathScope> asset_scope, fs::path home)
    : context_(std::move(context)),
      host_(std::move(host)),
      asset_scope_(std::move(asset_scope)),
      bridge_(context_.capabilities, *this,
              [h = host_](Invocation inv) { return handle_invoke(*h, std::move(inv)); }, home,
              // Dialogs, windows and events are GTK's and WebKit's: main loop only.
              [](std::function<void()> job) { run_on_main(std::move(job)); }),
      reads_(host_->vault(), ReadPool::threads_for(std::thread::hardware_concurrency()), trim_own_heap),
      lane_(SettleRule(kSettleAfterBytes, kSettleQuiet), [this] { settle_memory(*host_, reads_); }) {
  bridge_.read_beside(&reads_);
}

Shell::~Shell() {
  if (icon_) g_object_unref(icon_);
  if (web_context_) g_object_unref(web_context_);
}

GdkPixbuf* Shell::icon() {
  if (icon_) return icon_;
  for (const auto& f : context_.icons) {
    if (f.path != "/verolune-128.png") continue;
    auto png = brotli_decompress(f.brotli, f.brotli_size, f.size);
    if (!png) break;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader && gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      icon_ = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
    }
    if (loader) g_object_unref(loader);
    break;
  }
  return icon_;
}

std::optional<std::string> Shell::start() {

  // One persistent store for every window: preferences, caches and the
  // pages' databases survive a restart and are shared between windows.
  auto local = host_->app().local_app_dir();
  const fs::path base = local ? *local : fs::temp_directory_path() / "app.verolune";
  const std::string data_dir = (base / "webview").string();
  const std::string cache_dir = (base / "webview-cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The web processes start later, and the programs the opener starts, with
  // the environment as it was given: the pages are drawn there, and need a
  // GL display of their own.
  for (const char* name : g_set_for_start) g_unsetenv(name);
  g_set_for_start.clear();
  bool with_module = true;
#ifdef VEROLUNE_TEST_HOOKS
  // Test builds: the script messages' own path, as where the module is absent.
  with_module = !std::getenv("VEROLUNE_SANS_MODULE");
#endif
  if (with_module) {
    if (auto dir = reply_extension_dir()) {
      short_replies_ = true;
      webkit_web_context_set_web_extensions_directory(web_context_, dir->c_str());
      webkit_web_context_set_web_extensions_initialization_user_data(
          web_context_, g_variant_new_string(std::string(kAppOrigin).c_str()));
    }
  }

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  for (std::string_view scheme : {kAppScheme, kAssetScheme}) {
    const std::string s(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, s.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.c_str());
  }
  webkit_web_context_register_uri_scheme(
      web_context_, std::string(kAppScheme).c_str(),
      [](WebKitURISchemeRequest* r, gpointer self) { static_cast<Shell*>(self)->serve_app(r); }, this, nullptr);
  webkit_web_context_register_uri_scheme(
      web_context_, std::string(kAssetScheme).c_str(),
      [](WebKitURISchemeRequest* r, gpointer self) { static_cast<Shell*>(self)->serve_local_file(r); }, this,
      nullptr);

  for (const auto& w : context_.config.windows) {
    if (!w.create) continue;
    WindowRequest request;
    request.label = w.label;
    request.url = start_address(w.url);
    request.title = w.title;
    request.width = w.width;
    request.height = w.height;
    request.min_width = w.min_width;
    request.min_height = w.min_height;
    request.resizable = w.resizable;
    if (auto error = open_window(request)) return error;
  }
  return std::nullopt;
}

void Shell::serve_app(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = context_.resolver.serve(path ? path : "/");
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "index.html absent de l'exécutable");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  Headers headers;
  if (served->content_type.rfind("text/html", 0) == 0) {
    headers.emplace_back("Content-Security-Policy", content_security_policy());
    headers.emplace_back("Cache-Control", "no-cache");
  }
  finish_with_bytes(request, 200, "OK", std::move(served->bytes), served->content_type, headers);
}

void Shell::serve_local_file(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
  const char* range = in ? soup_message_headers_get_one(in, "Range") : nullptr;
  LocalFileAnswer answer =
      plan_local_file(*asset_scope_, path ? path : "", range ? std::optional<std::string_view>(range) : std::nullopt);
  const auto headers = answer.headers(kAppOrigin);
  if (answer.status == 200) {
    GFile* file = g_file_new_for_path(answer.path.c_str());
    GError* error = nullptr;
    GFileInputStream* stream = g_file_read(file, nullptr, &error);
    g_object_unref(file);
    if (stream) {
      finish_with_stream(request, G_INPUT_STREAM(stream), static_cast<gint64>(answer.length), 200, "OK",
                         answer.content_type, headers);
      g_object_unref(stream);
      return;
    }
    answer.status = 404;
    answer.error = std::string("fichier illisible : ") + (error ? error->message : "");
    if (error) g_error_free(error);
  } else if (answer.status == 206) {
    std::string bytes(answer.length, '\0');
    int fd = ::open(answer.path.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t got = fd >= 0 ? ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(answer.first)) : -1;
    if (fd >= 0) ::close(fd);
    if (got == static_cast<ssize_t>(bytes.size())) {
      finish_with_bytes(request, 206, reason_of(206), std::move(bytes), answer.content_type, headers);
      return;
    }
    answer.status = 404;
    answer.error = "fichier illisible : " + answer.path.string();
  }
  finish_with_bytes(request, answer.status, reason_of(answer.status), answer.error, "text/plain; charset=utf-8",
                    answer.headers(kAppOrigin));
}

bool Shell::decide_policy(Window& w, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return false;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_app_url(uri) || inner_document(uri))) {
    return false;  // the default: go on
  }
  // Nothing leaves the app origin in a window of the app, and no page opens
  // windows of its own: web, mail and telephone addresses go to the
  // system's handler instead.
  webkit_policy_decision_ignore(decision);
  if (external_scheme(uri) && !bridge_.check_open_url(w.label, uri)) open_url(uri);
  return true;
}

void Shell::script_message(Window& w, JSCValue* value, WebKitScriptMessageReply* reply) {
  const char* uri = webkit_web_view_get_uri(w.view);
  if (!uri || !is_app_url(uri)) {
    webkit_script_message_reply_return_error_message(reply, "pont réservé aux pages de l'application");
    return;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "message du pont illisible");
    return;
  }
  gchar* text = jsc_value_to_string(value);
  std::string message(text);
  g_free(text);
  auto pending = std::make_shared<PendingReply>(reply, w.token, jsc_value_get_context(value));
  ++calls_in_flight_;
  // The host's commands run on the lane, one at a time in arrival order, so
  // that the next reply is built while the web view takes in this one and
  // the window stays responsive; only the answer itself is the main loop's.
  bridge_.post_text(lane_, w.label, std::move(message), [this, pending](bool ok, std::string json_text) {
    lane_.replied(json_text.size());
    // Escaped where the command ran: on the lane or a worker.
    run_on_main([this, pending, envelope = json_ascii(reply_envelope(ok, std::move(json_text)))]() mutable {
      pending->answer(std::move(envelope));
      --calls_in_flight_;
    });
  });
}

void Shell::script_message_short(Window& w, JSCValue* value) {
  const char* uri = webkit_web_view_get_uri(w.view);
  if (!uri || !jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  auto call = read_short_call(uri, text);
  g_free(text);
  if (!call) return;
  ++calls_in_flight_;
  bridge_.post_text(
      lane_, w.label, std::move(call->message),
      [this, id = call->id, load = w.page_load, label = w.label, alive = std::weak_ptr<int>(w.token)](
          bool ok, std::string json_text) {
        lane_.replied(json_text.size());
        // Made where the command ran: on the lane or a worker. A small answer
        // travels in the message itself, where a memory file would cost more
        // than the copy; a large one in a sealed memory file.
        std::string envelope = json_ascii(reply_envelope(ok, std::move(json_text)));
        int fd = -1;
        if (envelope.size() > kInlineAnswerBytes) {
          fd = sealed_memory_file(envelope);
          // No memory file to be had: the page is told, rather than left waiting.
          envelope = fd >= 0 ? std::string()
                             : reply_envelope(false, json_string("réponse de l'hôte impossible à transmettre"));
        }
        run_on_main([this, id, load, label, alive, fd, envelope = std::move(envelope)] {
          --calls_in_flight_;
          Window* target = alive.expired() ? nullptr : find(label);
          if (!target || target->page_load != load) {
            if (fd >= 0) ::close(fd);
            return;
          }
          WebKitUserMessage* m = nullptr;
          if (fd < 0) {
            m = webkit_user_message_new("verolune-reponse", g_variant_new("(ts)", id, envelope.c_str()));
          } else {
            GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);
            m = webkit_user_message_new_with_fd_list("verolune-reponse", g_variant_new("(t)", id), fds);
            g_object_unref(fds);
          }
          webkit_web_view_send_message_to_page(target->view, m, nullptr, nullptr, nullptr);
        });
      });
}

std::optional<std::string> Shell::open_window(const WindowRequest& request) {
  if (windows_.count(request.label)) return "une fenêtre « " + request.label + " » existe déjà";
  auto w = std::make_unique<Window>();
  Window* win = w.get();
  win->shell = this;
  win->label = request.label;

  win->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(win->content, "verolune", nullptr);
  g_signal_connect(win->content, "script-message-with-reply-received::verolune",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) -> gboolean {
                     auto* self = static_cast<Window*>(data);
                     self->shell->script_message(*self, value, reply);
                     return TRUE;
                   }),
                   win);
  // The short path's calls, whose answers come through the page's module.
  if (short_replies_) {
    webkit_user_content_manager_register_script_message_handler(win->content, "verolune_court");
    g_signal_connect(win->content, "script-message-received::verolune_court",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
                       auto* self = static_cast<Window*>(data);
                       self->shell->script_message_short(*self, webkit_javascript_result_get_js_value(result));
                     }),
                     win);
  }
  BridgeConfig config;
  config.label = request.label;
  const std::string script = bridge_script(config);
  const std::string origin_pattern = std::string(kAppOrigin) + "/*";
  const gchar* allow[] = {origin_pattern.c_str(), nullptr};
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(win->content, user_script);
  webkit_user_script_unref(user_script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (software_gl_only()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  if (console_to_stdout) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  if (mock_capture_devices) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);

  win->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                           win->content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(win->view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t,
                                  gpointer data) -> gboolean {
                     auto* self = static_cast<Window*>(data);
                     return self->shell->decide_policy(*self, d, t) ? TRUE : FALSE;
                   }),
                   win);
  // Each document committed counts as a new page (see page_load). A
  // main-frame load that is not of the app origin (one an inner frame may
  // make, such as a blob: document) is stopped and the page taken back.
  g_signal_connect(win->view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     ++static_cast<Window*>(data)->page_load;
                     const char* uri = webkit_web_view_get_uri(view);
                     if (!uri || is_app_url(uri) || std::strcmp(uri, "about:blank") == 0) return;
                     webkit_web_view_stop_loading(view);
                     if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
                     else webkit_web_view_load_uri(view, (std::string(kAppOrigin) + "/").c_str());
                   }),
                   win);
  // Unanswered, a permission request is denied by the web view: the voice
  // memo could never record. The window answers every one itself.
  g_signal_connect(win->view, "permission-request",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     const char* uri = webkit_web_view_get_uri(view);
                     if (grants_permission(uri ? uri : "", permission_ask(request))) {
                       webkit_permission_request_allow(request);
                     } else {
                       webkit_permission_request_deny(request);
                     }
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(win->view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);

  win->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win->window), request.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(win->window), request.width, request.height);
  gtk_window_set_resizable(GTK_WINDOW(win->window), request.resizable);
  if (request.min_width > 0 || request.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = request.min_width;
    geometry.min_height = request.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(win->window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (GdkPixbuf* pixbuf = icon()) gtk_window_set_icon(GTK_WINDOW(win->window), pixbuf);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), build_menu_bar(*this, win->label), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(win->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(win->window), box);

  g_signal_connect(win->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<Window*>(data);
                     self->shell->window_destroyed(self->label);
                   }),
                   win);

  windows_.emplace(request.label, std::move(w));
  if (on_content_manager) on_content_manager(request.label, win->content);
  gtk_widget_show_all(win->window);
  gtk_widget_grab_focus(GTK_WIDGET(win->view));
  webkit_web_view_load_uri(win->view, request.url.c_str());
  return std::nullopt;
}

void Shell::window_destroyed(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  Window* w = it->second.get();
  g_signal_handlers_disconnect_by_data(w->content, w);
  g_signal_handlers_disconnect_by_data(w->view, w);
  g_object_unref(w->content);
  windows_.erase(it);
  // The last window closed: the loop ends and the process with it.
  if (windows_.empty()) gtk_main_quit();
}

Shell::Window* Shell::find(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

GtkWindow* Shell::gtk_window_of(const std::string& label) {
  Window* w = find(label);
  return w ? GTK_WINDOW(w->window) : nullptr;
}

WebKitWebView* Shell::view_of(const std::string& label) {
  Window* w = find(label);
  return w ? w->view : nullptr;
}

void Shell::close_all() {
  std::vector<GtkWidget*> all;
  for (auto& [label, w] : windows_) all.push_back(w->window);
  for (GtkWidget* widget : all) gtk_window_close(GTK_WINDOW(widget));
}

void Shell::close_all_after_pages() {
  if (closing_) return;
  closing_ = true;
  for (auto& [label, w] : windows_) {
    gtk_widget_hide(w->window);
    webkit_web_view_try_close(w->view);
  }
  // The pages answer being hidden with calls of their own (their write
  // queues drain); the windows close once these have been quiet for a
  // moment, and never later than the limit.
  struct Drain {
    Shell* shell;
    gint64 started;
    gint64 quiet_since;
  };
  constexpr guint kPollMs = 50;
  constexpr gint64 kQuietUs = 300'000;
  constexpr gint64 kLimitUs = 3'000'000;
  const gint64 now = g_get_monotonic_time();
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPollMs,
      +[](gpointer data) -> gboolean {
        auto* d = static_cast<Drain*>(data);
        const gint64 t = g_get_monotonic_time();
        if (d->shell->calls_in_flight_ > 0) d->quiet_since = t;
        if (t - d->quiet_since < kQuietUs && t - d->started < kLimitUs) return G_SOURCE_CONTINUE;
        d->shell->close_all();
        if (d->shell->windows_.empty()) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      new Drain{this, now, now}, [](gpointer data) { delete static_cast<Drain*>(data); });
}

void Shell::create_window(const WindowRequest& request, Reply reply) {
  if (auto error = open_window(request)) {
    reply(false, json_string(*error));
    return;
  }
  reply(true, "null");
}

void Shell::close_window(const std::string& label, Reply reply) {
  Window* w = find(label);
  if (!w) {
    reply(false, json_string("aucune fenêtre « " + label + " »"));
    return;
  }
  reply(true, "null");
  // After the answer has left: the page asking may be the one that closes.
  GtkWidget* widget = w->window;
  std::weak_ptr<int> alive = w->token;
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_posted, new std::function<void()>([widget, alive] {
                    if (!alive.expired()) gtk_window_close(GTK_WINDOW(widget));
                  }),
                  nullptr);
}

void Shell::broadcast(const std::string& message) {
  const std::string script =
      "window.__VEROLUNE_EVENT__ && window.__VEROLUNE_EVENT__(" + message + ");";
  for (auto& [label, w] : windows_) {
    if (!bridge_.may_listen(label)) continue;
    const char* uri = webkit_web_view_get_uri(w->view);
    if (!uri || !is_app_url(uri)) continue;
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void keep_software_gl_out() {
  // The toolkit takes the X11 backend only where no Wayland display is
  // named, unless it is told to.
  const char* backend = std::getenv("GDK_BACKEND");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool x11 = backend ? std::strcmp(backend, "x11") == 0 : !(wayland && *wayland);
  if (!x11) return;
  Display* x = XOpenDisplay(nullptr);
  if (!x) return;
  const bool software = !direct_rendering(x);
  XCloseDisplay(x);
  if (!software) return;
  for (const auto& [name, value] : {std::pair{kToolkitGl, "disable"}, {kGlVendorList, "/dev/null/aucun-fournisseur.json"}}) {
    if (std::getenv(name)) continue;
    g_setenv(name, value, TRUE);
    g_set_for_start.push_back(name);
  }
}

}  // namespace verolune::platform
