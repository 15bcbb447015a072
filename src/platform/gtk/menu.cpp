// The application menu: File, Edit, Window, Help. The items carry
// mnemonics but no keyboard accelerators: every key combination belongs to
// the pages (their shortcuts can be bound to any key), and the web view
// already does cut, copy, paste and undo on its own keys.
#include "shell.hpp"

namespace verolune::platform {

namespace {

// Declared ahead because Action takes a MenuTarget and MenuTarget holds an Action.
struct MenuTarget;
using Action = void (*)(MenuTarget&);

// What one menu item needs when it is activated. The window is kept by label and looked up at that
// moment, so the actions can cope with one that has gone. The shell is not owned and must outlive
// the menu. editing is the WebKit command name for the items that run edit, null for the others.
struct MenuTarget {
  Shell* shell;
  std::string label;  // the window whose menu it is
  Action action;
  const char* editing;
};

GtkWidget* add_item(GtkWidget* menu, const char* text, Shell& shell, const std::string& label, Action action,
                    const char* editing = nullptr) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(text);
  auto* target = new MenuTarget{&shell, label, action, editing};
  // The closure owns the target: its destroy notify deletes it when the item's signal is
  // disconnected, normally when the item is destroyed. The target must not be freed elsewhere.
  g_signal_connect_data(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                          auto* target = static_cast<MenuTarget*>(data);
                          target->action(*target);
                        }),
                        target, [](gpointer p, GClosure*) { delete static_cast<MenuTarget*>(p); },
                        GConnectFlags{});
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

// Returns the inner menu, which items are appended to, not the bar's entry that opens it.
GtkWidget* add_menu(GtkWidget* bar, const char* text) {
  GtkWidget* top = gtk_menu_item_new_with_label(text);
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  return menu;
}

void close_window(MenuTarget& t) {
  // gtk_window_close acts like the title bar's close button, so the window's delete-event handlers
  // still run and can refuse.
  if (GtkWindow* w = t.shell->gtk_window_of(t.label)) gtk_window_close(w);
}

// Unlike close_window, this ignores the label and acts on the whole shell.
void quit(MenuTarget& t) { t.shell->close_all(); }

void edit(MenuTarget& t) {
  // The command goes to the web view of the menu's own window and acts on whatever is focused or
  // selected in its page.
  if (WebKitWebView* view = t.shell->view_of(t.label)) webkit_web_view_execute_editing_command(view, t.editing);
}

void minimize(MenuTarget& t) {
  if (GtkWindow* w = t.shell->gtk_window_of(t.label)) gtk_window_iconify(w);
}

// One item serves both ways: a window that is already maximized is restored.
void maximize(MenuTarget& t) {
  GtkWindow* w = t.shell->gtk_window_of(t.label);
  if (!w) return;
  if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
  else gtk_window_maximize(w);
}

void about(MenuTarget& t) {
  const auto& package = t.shell->context().package;
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, package.name.c_str());
  gtk_about_dialog_set_version(about, package.version.c_str());
  gtk_about_dialog_set_comments(about, package.description.c_str());
  if (GtkWindow* parent = t.shell->gtk_window_of(t.label)) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    // The icon is borrowed from the parent window, so it is not released here.
    if (GdkPixbuf* icon = gtk_window_get_icon(parent)) gtk_about_dialog_set_logo(about, icon);
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // The dialog's close button arrives as a response, and the dialog is the handler's first
  // argument, so gtk_widget_destroy can be connected directly.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace

// Builds a separate bar for the window named by label, and each item keeps its own copy of that
// label. The bar is returned without a parent, for the caller to place.
GtkWidget* build_menu_bar(Shell& shell, const std::string& label) {
  GtkWidget* bar = gtk_menu_bar_new();

  GtkWidget* file = add_menu(bar, "File");
  add_item(file, "Close", shell, label, close_window);
  add_item(file, "E_xit", shell, label, quit);

  GtkWidget* editm = add_menu(bar, "Edit");
  // edit serves all the items of this menu; the last argument alone tells them apart.
  add_item(editm, "Undo", shell, label, edit, WEBKIT_EDITING_COMMAND_UNDO);
  add_item(editm, "Redo", shell, label, edit, WEBKIT_EDITING_COMMAND_REDO);
  gtk_menu_shell_append(GTK_MENU_SHELL(editm), gtk_separator_menu_item_new());
  add_item(editm, "Cu_t", shell, label, edit, WEBKIT_EDITING_COMMAND_CUT);
  add_item(editm, "_Copy", shell, label, edit, WEBKIT_EDITING_COMMAND_COPY);
  add_item(editm, "_Paste", shell, label, edit, WEBKIT_EDITING_COMMAND_PASTE);
  add_item(editm, "Select _All", shell, label, edit, WEBKIT_EDITING_COMMAND_SELECT_ALL);

  GtkWidget* win = add_menu(bar, "Window");
  add_item(win, "_Minimize", shell, label, minimize);
  add_item(win, "Ma_ximize", shell, label, maximize);
  add_item(win, "Close", shell, label, close_window);

  GtkWidget* help = add_menu(bar, "Help");
  // An underscore marks the letter that picks the item while its menu is open, here "A".
  add_item(help, "_About", shell, label, about);
  return bar;
}

}  // namespace verolune::platform
