#pragma once
// The desktop shell on GTK 3 and WebKitGTK: one persistent web context
// shared by every window (one origin, so local storage, IndexedDB and
// storage events are shared), the app scheme serving the embedded front
// end, the local-file scheme, the page-side bridge, the windows with their
// menus, and the native dialogs and opener.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "../../lib/dispatch.hpp"
#include "../core/app_context.hpp"
#include "../core/bridge.hpp"
#include "../core/path_scope.hpp"

namespace verolune::platform {

// Runs a function on the main loop: at once when called there, otherwise
// from an idle callback.
void run_on_main(std::function<void()> fn);

class Shell : public Desktop {
 public:
  Shell(AppContext context, std::shared_ptr<Host> host, std::shared_ptr<PathScope> asset_scope,
        std::filesystem::path home);
  ~Shell() override;

  // Web context, schemes, then every window marked for creation at start.
  // The error text when a window cannot be created.
  std::optional<std::string> start();

  const AppContext& context() const { return context_; }
  const Bridge& bridge() const { return bridge_; }

  // Returns once the host's commands received so far have run: the last
  // window may close while a page's write still waits on the lane. A
  // command still running after `limit` is left to end with the process
  // (false): the program's end never waits on it.
  bool finish_commands(std::chrono::milliseconds limit) {
    if (!lane_.drain_for(limit)) return false;
    reads_.end_run();
    return true;
  }

  // Desktop
  void pick(const std::string& label, const nlohmann::json& options, Reply reply) override;
  void message(const std::string& label, const nlohmann::json& args, Reply reply) override;
  void confirm(const std::string& label, const nlohmann::json& args, Reply reply) override;
  std::optional<std::string> open_path(const std::filesystem::path& canonical) override;
  std::optional<std::string> open_url(const std::string& url) override;
  std::optional<std::string> reveal(const std::vector<std::filesystem::path>& paths) override;
  void create_window(const WindowRequest& request, Reply reply) override;
  void close_window(const std::string& label, Reply reply) override;
  void broadcast(const std::string& message) override;

  struct Window;
  Window* find(const std::string& label);
  GtkWindow* gtk_window_of(const std::string& label);
  WebKitWebView* view_of(const std::string& label);
  void close_all();
  // Asked to stop (SIGTERM, SIGINT, SIGHUP): every window is hidden and its
  // page told it is closing, so that its hide and unload handlers run; once
  // the pages' calls have all been answered and none came for a moment, or
  // after a bounded wait, the windows close as the window manager closes
  // them, and the process ends as after the last window.
  void close_all_after_pages();

  // Test builds: sees each window's content manager before its page loads,
  // and has the pages' console written to standard output.
  std::function<void(const std::string& label, WebKitUserContentManager*)> on_content_manager;
  bool console_to_stdout = false;
  // Test builds: the web views offer WebKit's own stand-in microphone and
  // camera, so that a capture can be asked for where the machine has none.
  bool mock_capture_devices = false;

 private:
  std::optional<std::string> open_window(const WindowRequest& request);
  void window_destroyed(const std::string& label);
  void serve_app(WebKitURISchemeRequest* request);
  void serve_local_file(WebKitURISchemeRequest* request);
  bool decide_policy(Window& w, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void script_message(Window& w, JSCValue* value, WebKitScriptMessageReply* reply);
  // A call whose answer goes back through the web process's module.
  void script_message_short(Window& w, JSCValue* value);
  GdkPixbuf* icon();

  AppContext context_;
  std::shared_ptr<Host> host_;
  std::shared_ptr<PathScope> asset_scope_;
  Bridge bridge_;
  // The plain reads the lane meets, several at once; declared before the
  // lane, whose jobs post to it, so that it goes after the lane.
  ReadPool reads_;
  // The host's commands of every window, off the main loop, in arrival order.
  CommandLane lane_;
  WebKitWebContext* web_context_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  // The web process's module is loaded: the pages' calls may take its path.
  bool short_replies_ = false;
  // Bridge calls received and not answered yet.
  int calls_in_flight_ = 0;
  bool closing_ = false;

};

// The application menu of one window: File, Edit, Window, Help.
GtkWidget* build_menu_bar(Shell& shell, const std::string& label);

}  // namespace verolune::platform
