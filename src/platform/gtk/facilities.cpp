// The native dialogs and the opener of the desktop shell.
#include <gio/gio.h>

#include <memory>

#include "shell.hpp"

namespace verolune::platform {

namespace fs = std::filesystem;

namespace {

// A missing key and a value of the wrong type both give the fallback. find on JSON that is not an
// object returns end(), so null options work as well.
std::string text_option(const nlohmann::json& j, const char* key, std::string fallback = {}) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool bool_option(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Carries a reply through the untyped data pointer of a GTK signal. In pick the chooser owns it;
// in message and confirm the response handler does.
struct DialogReply {
  Reply reply;
};

// nullopt means the launch succeeded; otherwise the text carries GLib's reason, copied before the
// error is freed.
std::optional<std::string> launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  std::string text = "ouverture impossible : " + std::string(error ? error->message : uri);
  if (error) g_error_free(error);
  return text;
}

// GIO escapes what a URI cannot hold, such as spaces. The string and the GFile both belong to this
// function, so the result is copied before they are released.
std::string file_uri(const fs::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string out = uri ? uri : "";
  g_free(uri);
  g_object_unref(file);
  return out;
}

// An absent or unknown kind becomes an information box.
GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// A message box over the window of the page that asked; the answer comes
// when it is dismissed, the page does not wait for it.
GtkWidget* message_box(Shell& shell, const std::string& label, const nlohmann::json& args, GtkMessageType type,
                       GtkButtonsType buttons) {
  const std::string text = text_option(args, "message");
  // The page's text goes in as an argument to "%s", so a "%" in it is shown and not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(shell.gtk_window_of(label), GTK_DIALOG_DESTROY_WITH_PARENT, type, buttons,
                                             "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text_option(args, "title", "Verolune").c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  return dialog;
}

}  // namespace

// Returns as soon as the chooser is shown; the response handler sends the reply later. The answer
// is JSON: null when cancelled, one path as a string, or an array when multiple was asked for,
// even if one file was picked.
void Shell::pick(const std::string& label, const nlohmann::json& options, Reply reply) {
  const bool directory = bool_option(options, "directory");
  const bool multiple = bool_option(options, "multiple");
  const std::string title = text_option(options, "title", directory ? "Choisir un dossier" : "Choisir un fichier");
  // A native chooser is a plain object, not a widget owned by GTK. The reference made here keeps
  // it alive until the response handler drops it.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), gtk_window_of(label),
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Choisir", "_Annuler");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
  const std::string start = text_option(options, "defaultPath");
  if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
  if (auto filters = options.find("filters"); filters != options.end() && filters->is_array()) {
    for (const auto& f : *filters) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, text_option(f, "name", "Fichiers").c_str());
      if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array()) {
        for (const auto& e : *ext) {
          // Extensions come without a dot: "pdf" becomes "*.pdf".
          if (e.is_string()) gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
        }
      }
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
  }
  auto* pending = new DialogReply{std::move(reply)};
  // Tying the reply to the chooser frees it when the chooser goes, whether or not a response came.
  g_object_set_data_full(G_OBJECT(chooser), "verolune-reply", pending,
                         [](gpointer p) { delete static_cast<DialogReply*>(p); });
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* pending = static_cast<DialogReply*>(data);
                     nlohmann::json answer = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       nlohmann::json list = nlohmann::json::array();
                       for (GSList* l = files; l; l = l->next) list.push_back(static_cast<const char*>(l->data));
                       // The list and its strings are the caller's to free; the JSON array already
                       // holds copies.
                       g_slist_free_full(files, g_free);
                       // The handler is a plain function pointer and cannot capture pick's local,
                       // so it asks the chooser.
                       const bool multiple = gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog));
                       if (multiple) answer = list;
                       else if (!list.empty()) answer = list[0];
                     }
                     // The unref can destroy the chooser and pending with it, so the reply has to
                     // be moved out first.
                     Reply reply = std::move(pending->reply);
                     g_object_unref(dialog);
                     reply(true, answer.dump());
                   }),
                   pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// The reply is "null" however the box is dismissed, since there is one button and nothing to
// choose.
void Shell::message(const std::string& label, const nlohmann::json& args, Reply reply) {
  GtkWidget* dialog = message_box(*this, label, args, message_type(text_option(args, "kind")), GTK_BUTTONS_OK);
  auto* pending = new DialogReply{std::move(reply)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
                     // Taking ownership first frees the reply when the handler ends; the box is
                     // gone before the reply runs.
                     std::unique_ptr<DialogReply> pending(static_cast<DialogReply*>(data));
                     gtk_widget_destroy(GTK_WIDGET(d));
                     pending->reply(true, "null");
                   }),
                   pending);
  gtk_widget_show(dialog);
}

void Shell::confirm(const std::string& label, const nlohmann::json& args, Reply reply) {
  // No stock buttons, because the page may supply its own labels.
  GtkWidget* dialog = message_box(*this, label, args, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE);
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_option(args, "cancelLabel", "Annuler").c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_option(args, "okLabel", "OK").c_str(), GTK_RESPONSE_OK);
  // Enter then confirms.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  auto* pending = new DialogReply{std::move(reply)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     std::unique_ptr<DialogReply> pending(static_cast<DialogReply*>(data));
                     gtk_widget_destroy(GTK_WIDGET(d));
                     // Closing the box or pressing Escape sends a response other than OK, so it
                     // counts as "false".
                     pending->reply(true, response == GTK_RESPONSE_OK ? "true" : "false");
                   }),
                   pending);
  gtk_widget_show(dialog);
}

std::optional<std::string> Shell::open_path(const fs::path& canonical) { return launch_uri(file_uri(canonical)); }

std::optional<std::string> Shell::open_url(const std::string& url) { return launch_uri(url); }

// paths must hold at least one entry, because the fallback reads the first. nullopt means that the
// file manager accepted the call or that the fallback launched.
std::optional<std::string> Shell::reveal(const std::vector<fs::path>& paths) {
  // The file manager shows the items selected in their folder; without one
  // on the session bus, the parent folder opens instead.
  GError* error = nullptr;
  // One error variable serves both calls: the second is made only if the first gave a bus and so
  // left it unset.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus) {
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& p : paths) g_variant_builder_add(&uris, "s", file_uri(p).c_str());
    // The call blocks its thread for up to 3000 ms. It consumes the argument tuple, which has
    // consumed the builder, so neither is freed here.
    GVariant* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
    g_object_unref(bus);
    if (result) {
      g_variant_unref(result);
      return std::nullopt;
    }
  }
  if (error) g_error_free(error);
  const fs::path& first = paths.front();
  // With paths in several folders, only the first one's folder opens. A bare name without a parent
  // is launched itself.
  return launch_uri(file_uri(first.has_parent_path() ? first.parent_path() : first));
}

}  // namespace verolune::platform
