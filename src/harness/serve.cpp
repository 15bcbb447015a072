#include "serve.hpp"

#include <httplib.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "../lib/dispatch.hpp"
#include "../lib/request_text.hpp"
#include "../vault/paths.hpp"
#include "platform/core/app_context.hpp"
#include "platform/core/bridge.hpp"
#include "platform/core/desktop_app_handle.hpp"
#include "platform/core/file_resolver.hpp"
#include "platform/core/local_files.hpp"
#include "platform/core/path_scope.hpp"
#include "serve_access.hpp"
#include "serve_desktop.hpp"

namespace verolune::harness {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kIpcPath = "/ipc";
constexpr std::string_view kBridgePath = "/__verolune/pont.js";
constexpr std::string_view kEventsPath = "/__verolune/evenements";
constexpr std::string_view kAssetPrefix = "/__asset";
constexpr std::string_view kTestPrefix = "/__test/";
constexpr const char* kJson = "application/json";
constexpr time_t kIdleSeconds = 5;
constexpr std::size_t kThreads = 192;
constexpr const char* kText = "text/plain; charset=utf-8";

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The path as the client wrote it, escapes included: the resolver and the
// local-file rules decode it themselves, exactly once.
std::string_view raw_path(const httplib::Request& req) {
  std::string_view target = req.target;
  return target.substr(0, target.find('?'));
}

bool reserved_path(std::string_view path) {
  return path == kIpcPath || starts_with(path, "/__verolune/") || starts_with(path, std::string(kAssetPrefix) + "/") ||
         starts_with(path, kTestPrefix);
}

// The bridge comes first in the page's head, as a classic script, so it
// runs before the app's module scripts, as the desktop injects it at
// document start.
std::string with_bridge(std::string html) {
  const std::string tag = "<script src=\"" + std::string(kBridgePath) + "\"></script>";
  std::size_t at = std::string::npos;
  for (std::size_t i = 0; i + 5 <= html.size(); ++i) {
    if (html[i] != '<') continue;
    std::string word = html.substr(i + 1, 4);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const char after = i + 5 < html.size() ? html[i + 5] : '>';
    if (word == "head" && (after == '>' || after == ' ' || after == '\t' || after == '\n' || after == '\r')) {
      at = html.find('>', i);
      break;
    }
  }
  if (at == std::string::npos) return tag + html;
  html.insert(at + 1, tag);
  return html;
}

std::string origin_of(const httplib::Request& req) { return "http://" + req.get_header_value("Host"); }

// Every answer goes out as it is. The HTTP library brotli-encodes text and
// JSON bodies at its highest quality on each request: seconds for the
// pdf.js worker or a large query reply, on a loopback link that gains
// nothing from it. A body given through a provider of known length is
// never re-encoded.
void set_body(httplib::Response& res, std::string body, const std::string& content_type) {
  if (body.empty()) {
    res.set_content("", content_type);
    return;
  }
  auto held = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(held->size(), content_type,
                           [held](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(held->data() + offset, length);
                           });
}

void set_json(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  set_body(res, body, kJson);
}

std::string error_body(const std::string& text) { return "{\"err\":" + platform::json_string(text) + "}"; }

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

void serve_local_file(const platform::PathScope& scope, const httplib::Request& req, httplib::Response& res) {
  const std::string_view path = raw_path(req).substr(kAssetPrefix.size());
  std::optional<std::string> range;
  if (req.has_header("Range")) range = req.get_header_value("Range");
  platform::LocalFileAnswer answer =
      platform::plan_local_file(scope, path, range ? std::optional<std::string_view>(*range) : std::nullopt);
  int fd = -1;
  if (answer.status == 200 || answer.status == 206) {
    fd = ::open(answer.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      answer.status = 404;
      answer.error = "fichier illisible : " + answer.path.string();
    }
  }
  for (const auto& [name, value] : answer.headers(origin_of(req))) {
    if (name == "Content-Type" || name == "Content-Length") continue;  // set with the content
    res.set_header(name, value);
  }
  res.status = answer.status;
  if (fd < 0) {
    res.set_content(answer.error, kText);
    return;
  }
  auto file = std::make_shared<FileHandle>(fd);
  if (answer.length == 0) {
    res.set_content("", answer.content_type);
    return;
  }
  const std::uint64_t first = answer.first;
  res.set_content_provider(
      answer.length, answer.content_type, [file, first](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        char buffer[1 << 16];
        const std::size_t want = std::min(length, sizeof buffer);
        const ssize_t got = ::pread(file->fd(), buffer, want, static_cast<off_t>(first + offset));
        if (got <= 0) return false;  // the file shrank meanwhile: the answer is cut off
        return sink.write(buffer, static_cast<std::size_t>(got));
      });
}

// Ends the server once: from a signal, from the end of standard input, or
// never when neither comes. Threads that outlive run_serve only see it
// emptied.
class Stopper {
 public:
  void arm(httplib::Server* server, PageHub* hub, std::function<void()> release_held) {
    std::lock_guard lk(mutex_);
    server_ = server;
    hub_ = hub;
    release_held_ = std::move(release_held);
    if (stopped_) stop_locked();
  }
  void disarm() {
    std::lock_guard lk(mutex_);
    server_ = nullptr;
    hub_ = nullptr;
    release_held_ = nullptr;
  }
  void stop() {
    std::lock_guard lk(mutex_);
    stopped_ = true;
    stop_locked();
  }

 private:
  void stop_locked() {
    // The calls held back by the test hook and the event streams first:
    // their threads must be free for the server to finish.
    if (release_held_) release_held_();
    if (hub_) hub_->shutdown();
    if (server_) server_->stop();
  }
  std::mutex mutex_;
  httplib::Server* server_ = nullptr;
  PageHub* hub_ = nullptr;
  std::function<void()> release_held_;
  bool stopped_ = false;
};

bool stdin_is_pipe() {
  struct stat st {};
  return ::fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

}  // namespace

int run_serve(const ServeOptions& options, platform::EmbeddedTable files, std::ostream& out, std::ostream& err) {
  // Signals reach one waiting thread only; every thread started from here
  // on inherits the mask. A client gone mid-answer must not end the process.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  auto stopper = std::make_shared<Stopper>();
  std::thread([stopper, signals] {
    int sig = 0;
    sigwait(&signals, &sig);
    stopper->stop();
  }).detach();
  if (stdin_is_pipe()) {
    std::thread([stopper] {
      char buffer[512];
      while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
      }
      stopper->stop();
    }).detach();
  }

  platform::AppContext context = platform::build_app_context(files);
  auto asset_scope = std::make_shared<platform::PathScope>();
  auto app = std::make_shared<platform::DesktopAppHandle>(asset_scope);
  app->use_capabilities(context.capabilities);
  const fs::path home = home_folder().value_or(fs::path());
  for (const auto& pattern : context.config.asset_scope) {
    if (auto error = asset_scope->allow_pattern(pattern, home)) {
      err << "portée du schéma local refusée : " << *error << "\n";
      return 1;
    }
  }
  auto host = std::make_shared<Host>(app);

  PageHub hub;
  TestDesktop desktop(hub);
  platform::Bridge bridge(
      context.capabilities, desktop, [host](Invocation inv) { return handle_invoke(*host, std::move(inv)); }, home);
  desktop.set_bridge(&bridge);
  // The desktop runs the pages' calls one at a time on its main loop; so
  // does this server, whatever thread a request arrives on.
  std::mutex dispatch_mutex;
  // Test hook: commands held back before they run, by name, so that a test
  // can see what a page shows while the host has not answered yet. Ending
  // a command's delay lets its calls held at that moment go on at once, so
  // a test decides when the answer comes instead of guessing a duration.
  std::mutex delays_mutex;
  std::condition_variable delays_ended;
  std::map<std::string, int> delays;
  std::map<std::string, std::uint64_t> delay_ends;
  bool stopping = false;

  httplib::Server server;
  // One thread per open connection: open event streams (capped, see
  // PageHub) and sockets that send nothing until they time out must leave
  // threads for the pages' calls.
  server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  // Every page call is a small request answered at once: without this the
  // delayed acknowledgement adds tens of milliseconds to each of them.
  server.set_tcp_nodelay(true);
  server.set_read_timeout(kIdleSeconds, 0);
  server.set_keep_alive_timeout(kIdleSeconds);
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port < 0) port = 0;
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = 0;
  }
  if (port <= 0) {
    err << "impossible d'écouter sur 127.0.0.1:" << options.port << "\n";
    return 1;
  }
  Access access(new_token(), port);

  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    // Local files follow the desktop's own range rules, not the library's.
    const_cast<httplib::Request&>(req).ranges.clear();
    Presented presented;
    if (req.has_param(std::string(kTokenParam).c_str())) presented.query_token = req.get_param_value(std::string(kTokenParam).c_str());
    if (req.has_header(std::string(kTokenHeader).c_str())) presented.header_token = req.get_header_value(std::string(kTokenHeader).c_str());
    if (req.has_header("Cookie")) presented.cookie_token = cookie_value(req.get_header_value("Cookie"), access.cookie_name());
    if (req.has_header("Sec-Fetch-Site")) presented.fetch_site = req.get_header_value("Sec-Fetch-Site");
    if (req.has_header("Origin")) presented.origin = req.get_header_value("Origin");
    const bool one_host = req.get_header_value_count("Host") == 1;
    if (!one_host || !access.admits(req.get_header_value("Host"), presented)) {
      res.status = 403;
      res.set_content("accès refusé\n", kText);
      return httplib::Server::HandlerResponse::Handled;
    }
    // A page loaded with the token keeps it in a cookie and loses it from
    // its address, which is then the one the desktop window would show.
    if (presented.query_token && req.method == "GET" && !reserved_path(raw_path(req))) {
      res.set_header("Set-Cookie", access.set_cookie_header());
      res.set_header("Cache-Control", "no-store");
      res.set_redirect(target_without_token(req.target), 303);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Post(std::string(kIpcPath), [&](const httplib::Request& req, httplib::Response& res) {
    auto read = request_json_or_discarded(req.body);
    if (!read) {
      set_json(res, 400, error_body(unreadable_request_text(too_deep_detail())));
      return;
    }
    json& body = *read;
    if (body.is_discarded() || !body.is_object() || !body.contains("cmd") || !body["cmd"].is_string()) {
      set_json(res, 400, error_body("message du pont illisible"));
      return;
    }
    std::string label = "main";
    if (body.contains("label")) {
      if (!body["label"].is_string() || !platform::valid_window_label(body["label"].get<std::string>())) {
        set_json(res, 400, error_body("étiquette de fenêtre invalide"));
        return;
      }
      label = body["label"].get<std::string>();
    }
    json args = body.contains("args") ? std::move(body["args"]) : json::object();
    {
      // Held back outside the dispatch lock: the other pages' calls go on.
      const std::string name = body["cmd"].get<std::string>();
      std::unique_lock lk(delays_mutex);
      if (auto d = delays.find(name); d != delays.end()) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(d->second);
        const std::uint64_t ends = delay_ends[name];
        delays_ended.wait_until(lk, until, [&] { return stopping || delay_ends[name] != ends; });
      }
    }
    auto answered = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto answer = answered->get_future();
    {
      std::lock_guard lk(dispatch_mutex);
      bridge.call(label, body["cmd"].get<std::string>(), std::move(args), [answered, once](bool ok, std::string text) {
        if (once->exchange(true)) return;
        answered->set_value({ok, std::move(text)});
      });
    }
    auto [ok, text] = answer.get();
    if (text.empty()) text = "null";
    set_json(res, 200, (ok ? "{\"ok\":" : "{\"err\":") + text + "}");
  });

  server.Get(std::string(kBridgePath), [&](const httplib::Request& req, httplib::Response& res) {
    platform::BridgeConfig config;
    config.transport = "http";
    config.label = "main";  // the page's own address may name another window
    config.asset_base = origin_of(req) + std::string(kAssetPrefix) + "/";
    config.invoke_url = std::string(kIpcPath);
    config.events_url = std::string(kEventsPath);
    res.set_header("Cache-Control", "no-store");
    set_body(res, platform::bridge_script(config), "text/javascript; charset=utf-8");
  });

  server.Get(std::string(kEventsPath), [&](const httplib::Request& req, httplib::Response& res) {
    std::string label = req.has_param("etiquette") ? req.get_param_value("etiquette") : "main";
    if (!platform::valid_window_label(label)) label = "main";
    auto page = hub.connect(label);
    desktop.page_connected(label);
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [page](std::size_t offset, httplib::DataSink& sink) {
          if (offset == 0) {
            static constexpr std::string_view hello = "retry: 1000\n: ouvert\n\n";
            return sink.write(hello.data(), hello.size());
          }
          // A comment now and then finds out a page that has gone.
          auto frame = page->next(std::chrono::seconds(15));
          if (page->closed()) return false;
          const std::string text = frame ? *frame : std::string(": \n\n");
          return sink.write(text.data(), text.size());
        },
        [&hub, page](bool) { hub.disconnect(page); });
  });

  server.Get(std::string(kAssetPrefix) + "/.*",
             [&](const httplib::Request& req, httplib::Response& res) { serve_local_file(*asset_scope, req, res); });

  server.Post(std::string(kTestPrefix) + "dossier", [&](const httplib::Request& req, httplib::Response& res) {
    json answer = json::parse(req.body, nullptr, false);
    bool valid = answer.is_null() || answer.is_string();
    if (answer.is_array()) {
      valid = std::all_of(answer.begin(), answer.end(), [](const json& p) { return p.is_string(); });
    }
    if (answer.is_discarded() || !valid) {
      set_json(res, 400, error_body("réponse du sélecteur invalide : un chemin, une liste de chemins ou null"));
      return;
    }
    desktop.queue_pick(std::move(answer));
    set_json(res, 200, R"({"ok":null})");
  });

  server.Post(std::string(kTestPrefix) + "confirmation", [&](const httplib::Request& req, httplib::Response& res) {
    json answer = json::parse(req.body, nullptr, false);
    if (!answer.is_boolean()) {
      set_json(res, 400, error_body("réponse de confirmation invalide : true ou false"));
      return;
    }
    desktop.queue_confirm(answer.get<bool>());
    set_json(res, 200, R"({"ok":null})");
  });

  server.Post(std::string(kTestPrefix) + "retard", [&](const httplib::Request& req, httplib::Response& res) {
    json ask = json::parse(req.body, nullptr, false);
    const bool valid = ask.is_object() && ask.contains("commande") && ask["commande"].is_string() &&
                       ask.contains("ms") && ask["ms"].is_number_integer() && ask["ms"].get<long long>() >= 0 &&
                       ask["ms"].get<long long>() <= 60'000;
    if (!valid) {
      set_json(res, 400, error_body("retard invalide : {\"commande\": nom, \"ms\": 0 à 60000}"));
      return;
    }
    {
      std::lock_guard lk(delays_mutex);
      const int ms = static_cast<int>(ask["ms"].get<long long>());
      const std::string name = ask["commande"].get<std::string>();
      if (ms == 0) {
        delays.erase(name);
        ++delay_ends[name];
      } else {
        delays[name] = ms;
      }
    }
    delays_ended.notify_all();
    set_json(res, 200, R"({"ok":null})");
  });

  server.Get(std::string(kTestPrefix) + "appels", [&](const httplib::Request&, httplib::Response& res) {
    set_json(res, 200, desktop.calls().dump(-1, ' ', false, json::error_handler_t::replace));
  });

  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    auto served = context.resolver.serve(raw_path(req));
    if (!served) {
      res.status = 500;
      res.set_content("index.html absent de l'exécutable\n", kText);
      return;
    }
    if (served->content_type.rfind("text/html", 0) == 0) {
      res.set_header("Content-Security-Policy", platform::content_security_policy());
      res.set_header("Cache-Control", "no-cache");
      set_body(res, with_bridge(std::move(served->bytes)), served->content_type);
      return;
    }
    set_body(res, std::move(served->bytes), served->content_type);
  });

  out << "http://127.0.0.1:" << port << "/?" << kTokenParam << "=" << access.token() << std::endl;

  stopper->arm(&server, &hub, [&] {
    {
      std::lock_guard lk(delays_mutex);
      stopping = true;
    }
    delays_ended.notify_all();
  });
  const bool listened = server.listen_after_bind();
  stopper->disarm();
  hub.shutdown();
  // Tasks under way finish their file work before the process ends.
  host->runtime().wait_idle();
  if (!listened) {
    err << "le serveur s'est arrêté sur une erreur\n";
    return 1;
  }
  return 0;
}

}  // namespace verolune::harness
