// Start-up of the desktop program: the set-up in its fixed order, the
// application context built on a thread of its own, then the event loop,
// which the process never leaves: it ends when the last window closes.
#include "run.hpp"

#include <glib-unix.h>
#include <pthread.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "../../vault/database.hpp"
#include "../../vault/paths.hpp"
#include "../core/desktop_app_handle.hpp"
#include "generated.hpp"
#include "shell.hpp"

namespace verolune::platform {

namespace {

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(101);
}

struct ContextJob {
  std::unique_ptr<AppContext> context;
  std::string error;
};

void* run_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context = std::make_unique<AppContext>(build_app_context(embedded_web_files(), embedded_icon_files()));
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "erreur inconnue";
  }
  return nullptr;
}

// The context is built by one large routine: on a thread with an 8 MiB
// stack, never on the main thread's own stack.
AppContext build_context_on_thread() {
  constexpr std::size_t kStack = 8u << 20;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStack);
  ContextJob job;
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, run_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_setname_np(thread, "contexte-app");
  pthread_join(thread, nullptr);
  if (!job.context) fatal("the generated application context failed during its creation: " + job.error);
  return std::move(*job.context);
}

}  // namespace

[[noreturn]] void run() {
  // The web view's script engine marks its heap with one helper thread per
  // core by default; with the store's rows in that heap, each helper keeps
  // memory of its own (about 10 MB more in all on 8 cores than on 2, for no
  // faster start). Two are asked for, in the environment that the web view's
  // processes inherit, before any of them or any other thread starts; a value
  // the user has set is kept.
  g_setenv("JSC_numberOfGCMarkers", "2", FALSE);
  keep_software_gl_out();

  // The application menu of every window is the default one (File, Edit,
  // Window, Help; menu.cpp); the dialog and opener facilities, the latter
  // with its handling of link clicks, come with the bridge of every page.

  // The one managed state: a Vault with no vault open.
  auto asset_scope = std::make_shared<PathScope>();
  auto app = std::make_shared<DesktopAppHandle>(asset_scope);
  auto host = std::make_shared<Host>(app);
  // The command handler is handle_invoke, reached through the bridge; the
  // setup hook does nothing.

  AppContext context = build_context_on_thread();

  app->use_capabilities(context.capabilities);
  const auto home = home_folder().value_or(std::filesystem::path());
  for (const auto& pattern : context.config.asset_scope) {
    if (auto error = asset_scope->allow_pattern(pattern, home)) fatal("Failed to setup app: " + *error);
  }

  g_set_prgname("verolune");
  g_set_application_name("Verolune");
  if (!gtk_init_check(nullptr, nullptr)) {
    fatal("error while running the application: the display cannot be opened");
  }
  // F10 would otherwise open the menu bar: keys belong to the pages.
  g_object_set(gtk_settings_get_default(), "gtk-menu-bar-accel", "", nullptr);

  auto shell = std::make_unique<Shell>(std::move(context), host, asset_scope, home);
#ifdef VEROLUNE_TEST_HOOKS
  install_smoke_hook(*shell, home);
  install_marks_hook(*shell);
#endif
  if (auto error = shell->start()) fatal("Failed to setup app: " + *error);
  // Asked to stop, the program closes its windows as a user would: what the
  // pages still have to write is written, and the exit code is 0.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        sig,
        +[](gpointer data) -> gboolean {
          static_cast<Shell*>(data)->close_all_after_pages();
          return G_SOURCE_CONTINUE;
        },
        shell.get());
  }

  gtk_main();
  // The last window has closed. What its page sent before is still carried
  // out (a write waiting on the command lane is not lost), for as long as
  // the longest bounded command and a little more: a command that runs on
  // past that does not keep the program alive. Nothing is torn down: the
  // vault's database connection is released with the process (SQLite takes
  // up its log at the next opening), and tasks still running end with it.
  constexpr auto kFinishLimit =
      std::chrono::duration_cast<std::chrono::milliseconds>(kQueryFileTimeLimit) + std::chrono::seconds(5);
  shell->finish_commands(kFinishLimit);
  std::fflush(stdout);
  std::fflush(stderr);
  shell.release();
  std::_Exit(0);
}

}  // namespace verolune::platform
