// The web process's side of the bridge's short reply path. The host writes
// each large answer's envelope (ASCII JSON) into a sealed memory file and
// hands the file to this page (a small one comes in the message itself);
// the page reads it here, in the page's own process, straight from those
// bytes. A large answer then crosses once, as shared memory, instead of
// being serialised, sent as a large message, copied on the receiving side
// and deserialised before the page sees it. A large answer is read when the
// page asks for it, as its text or as the values the script engine's JSON
// reader makes of it: a caller that keeps an answer to decode later leaves
// it in the memory file meanwhile, out of the script engine's heap, and the
// file is let go as soon as it is read. Only pages of the app's origin
// (given by the host) are marked for it and answered.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>

namespace {

std::string g_origin;

// The page's script context for the bridge, kept on the page from the last
// clearing of its window object (absent while the page is not the app's).
constexpr const char* kContextKey = "verolune-js";

bool app_page(WebKitWebPage* page) {
  const char* uri = webkit_web_page_get_uri(page);
  if (!uri || g_origin.empty()) return false;
  const size_t n = g_origin.size();
  return std::strncmp(uri, g_origin.c_str(), n) == 0 && (uri[n] == '/' || uri[n] == '\0');
}

// Each new document of the main frame: an app page is marked (the bridge
// script asks for this path only where the mark is) and its context kept.
void window_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  if (!app_page(page)) {
    g_object_set_data(G_OBJECT(page), kContextKey, nullptr);
    return;
  }
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* yes = jsc_value_new_boolean(js, TRUE);
  JSCValue* global = jsc_context_get_global_object(js);
  jsc_value_object_define_property_data(global, "__VEROLUNE_EXTENSION__", JSC_VALUE_PROPERTY_CONFIGURABLE, yes);
  g_object_unref(global);
  g_object_unref(yes);
  g_object_set_data_full(G_OBJECT(page), kContextKey, js, g_object_unref);
}

struct Mapped {
  void* data;
  size_t size;
};

void release_mapping(gpointer p) {
  auto* m = static_cast<Mapped*>(p);
  munmap(m->data, m->size);
  delete m;
}

// A large answer's bytes, always the memory file's mapping, until the page
// asks for them, once.
struct Pending {
  GBytes* bytes;
};

void forget_pending(gpointer p) {
  auto* pending = static_cast<Pending*>(p);
  if (pending->bytes) g_bytes_unref(pending->bytes);
  delete pending;
}

// The text of a large answer as a C string for the script engine's own
// JSON reader, which wants one ended by a NUL. The memory file's mapping
// ends on a page whose bytes after the text read as zeros, so the text is
// already ended there unless it fills its last page to the end; only then
// is it copied. False when the bytes hold a NUL of their own (no JSON text
// does: it would be cut there).
struct CText {
  const char* text = nullptr;
  char* copy = nullptr;
  ~CText() { g_free(copy); }
};

bool c_text(GBytes* bytes, CText& out) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (!data || size == 0 || std::memchr(data, '\0', size)) return false;
  const auto page = static_cast<gsize>(sysconf(_SC_PAGESIZE));
  if (size % page != 0) {
    out.text = data;
  } else {
    out.copy = static_cast<char*>(g_malloc(size + 1));
    std::memcpy(out.copy, data, size);
    out.copy[size] = '\0';
    out.text = out.copy;
  }
  return true;
}

// The answer, made from the bytes, which are let go at once; a second call
// answers null. Without an argument it is the answer's text; with true, the
// answer itself, read by the engine's JSON reader straight from the bytes:
// no string of the whole text is left in the page's heap, to wait for a
// collection while the next answers come (its copy inside the reader is
// freed when the reading ends). A text that does not read throws the
// reader's error, as parsing its string would.
JSCValue* take_pending(gboolean parse, gpointer p) {
  auto* pending = static_cast<Pending*>(p);
  JSCContext* js = jsc_context_get_current();
  if (!pending->bytes || !js) return js ? jsc_value_new_null(js) : nullptr;
  GBytes* bytes = pending->bytes;
  pending->bytes = nullptr;
  JSCValue* value = nullptr;
  if (!parse) {
    value = jsc_value_new_string_from_bytes(js, bytes);
  } else {
    CText text;
    if (c_text(bytes, text)) value = jsc_value_new_from_json(js, text.text);
    if (!value && !jsc_context_get_exception(js)) jsc_context_throw(js, "réponse de l'hôte illisible dans la page");
    if (!value) value = jsc_value_new_undefined(js);
  }
  g_bytes_unref(bytes);
  return value;
}

// Hands one answer to the page's bridge script: its text, or, with `later`,
// a function that answers its text or, asked with true, its value (`bytes`
// is then the memory file's mapping). `bytes` holds the text (a mapping it
// releases, or a copy).
void deliver(WebKitWebPage* page, guint64 id, GBytes* bytes, bool later = false) {
  auto* js = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), kContextKey));
  if (!js || !app_page(page)) return;
  JSCValue* resolve = jsc_context_get_value(js, "__VEROLUNE_REPLY__");
  if (jsc_value_is_function(resolve)) {
    JSCValue* text = later ? jsc_value_new_function(js, nullptr, G_CALLBACK(take_pending), new Pending{g_bytes_ref(bytes)},
                                                    forget_pending, JSC_TYPE_VALUE, 1, G_TYPE_BOOLEAN)
                           : jsc_value_new_string_from_bytes(js, bytes);
    JSCValue* result =
        jsc_value_function_call(resolve, G_TYPE_DOUBLE, static_cast<double>(id), JSC_TYPE_VALUE, text, G_TYPE_NONE);
    if (result) g_object_unref(result);
    g_object_unref(text);
  }
  g_object_unref(resolve);
}

void deliver_text(WebKitWebPage* page, guint64 id, const std::string& text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  deliver(page, id, bytes);
  g_bytes_unref(bytes);
}

// The call is answered with an error rather than left waiting.
void deliver_failure(WebKitWebPage* page, guint64 id, const char* why) {
  deliver_text(page, id, std::string("{\"ok\":false,\"error\":\"") + why + "\"}");
}

// The memory file's bytes, mapped read-only; nullptr when the file is not
// sealed against writing and shrinking (its bytes could change or vanish
// under the page) or cannot be read.
GBytes* map_sealed(int fd) {
  constexpr int kNeeded = F_SEAL_WRITE | F_SEAL_SHRINK;
  const int seals = fcntl(fd, F_GET_SEALS);
  struct stat st {};
  if (seals < 0 || (seals & kNeeded) != kNeeded || fstat(fd, &st) != 0 || st.st_size <= 0) return nullptr;
  const auto size = static_cast<size_t>(st.st_size);
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return nullptr;
  return g_bytes_new_with_free_func(data, size, release_mapping, new Mapped{data, size});
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), "verolune-reponse") != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!app_page(page) || !params) return TRUE;
  guint64 id = 0;
  if (g_variant_is_of_type(params, G_VARIANT_TYPE("(ts)"))) {
    // An answer small enough to travel in the message itself.
    const char* text = nullptr;
    g_variant_get(params, "(t&s)", &id, &text);
    deliver_text(page, id, text);
    return TRUE;
  }
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(t)"))) return TRUE;
  g_variant_get(params, "(t)", &id);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  const int fd = fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
  GBytes* bytes = fd >= 0 ? map_sealed(fd) : nullptr;
  if (fd >= 0) close(fd);
  if (!bytes) {
    deliver_failure(page, id, "réponse de l'hôte illisible dans la page");
    return TRUE;
  }
  deliver(page, id, bytes, true);
  g_bytes_unref(bytes);
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* data) {
  auto* v = const_cast<GVariant*>(data);
  if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) return;
  g_origin = g_variant_get_string(v, nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(window_cleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
                     g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
                   }),
                   nullptr);
}
