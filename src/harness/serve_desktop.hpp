#pragma once
// What the loopback test server offers in place of a desktop: the pages
// connected to its event stream stand for the windows, and the dialogs and
// the opener answer from what the test prepared instead of asking a person
// or launching a program. Every call of a facility is recorded so that the
// test can read it back.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/bridge.hpp"

namespace verolune::harness {

// One page connected to the event stream: the frames waiting to be sent.
class PageStream {
 public:
  explicit PageStream(std::string label) : label_(std::move(label)) {}
  const std::string& label() const { return label_; }

  void push(std::string frame);
  void close();
  // The next frame, waiting at most `wait`; nullopt after the wait or once
  // closed (see closed()).
  std::optional<std::string> next(std::chrono::milliseconds wait);
  bool closed() const;

 private:
  const std::string label_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> frames_;
  bool closed_ = false;
};

// The pages of one server, by window label ("main" unless the page was
// opened as a window of its own).
class PageHub {
 public:
  // Each stream holds one of the server's threads for as long as it is
  // open. A page reloaded over and over, or many streams opened at once,
  // must not take every thread from the pages' calls: past these counts the
  // oldest stream (of the label, then of all) is ended; a page still there
  // connects again on its own.
  static constexpr std::size_t kMaxStreamsPerLabel = 32;
  static constexpr std::size_t kMaxStreams = 64;

  std::shared_ptr<PageStream> connect(const std::string& label);
  void disconnect(const std::shared_ptr<PageStream>& page);
  // Sends a frame to every page whose label passes the filter.
  void send_all(const std::string& frame, const std::function<bool(const std::string&)>& filter);
  // Sends a frame to the pages of one label; how many there were.
  std::size_t send_to(const std::string& label, const std::string& frame);
  bool has(const std::string& label) const;
  // Ends every stream; later connections end at once.
  void shutdown();

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<PageStream>> pages_;
  bool shut_ = false;
};

// A server-sent event frame: an app event, or a named control event.
std::string event_frame(const std::string& message);
std::string control_frame(const std::string& name);

// The page address of a window the app asked for: its app-origin address
// made relative to the server, with the window's label in the query.
std::string page_address_of_window(const platform::WindowRequest& request);

class TestDesktop : public platform::Desktop {
 public:
  explicit TestDesktop(PageHub& hub) : hub_(hub) {}
  // The bridge decides which windows may receive events.
  void set_bridge(const platform::Bridge* bridge) { bridge_ = bridge; }

  // Test hooks. The next folder or file picker answers `answer` (a path, a
  // list of paths, or null for a cancelled picker); with nothing queued it
  // answers null. The next confirmation answers `yes`; with nothing queued
  // it answers false.
  void queue_pick(nlohmann::json answer);
  void queue_confirm(bool yes);
  // Every facility call so far: {"fenetre", "commande", "args"}.
  nlohmann::json calls() const;

  void pick(const std::string& label, const nlohmann::json& options, platform::Reply reply) override;
  void message(const std::string& label, const nlohmann::json& args, platform::Reply reply) override;
  void confirm(const std::string& label, const nlohmann::json& args, platform::Reply reply) override;
  std::optional<std::string> open_path(const std::filesystem::path& canonical) override;
  std::optional<std::string> open_url(const std::string& url) override;
  std::optional<std::string> reveal(const std::vector<std::filesystem::path>& paths) override;
  void create_window(const platform::WindowRequest& request, platform::Reply reply) override;
  void close_window(const std::string& label, platform::Reply reply) override;
  void broadcast(const std::string& message) override;

  // A page with this label has connected: its window is no longer pending.
  void page_connected(const std::string& label);

 private:
  void record(const std::string& label, const std::string& command, nlohmann::json args);

  PageHub& hub_;
  const platform::Bridge* bridge_ = nullptr;
  mutable std::mutex mutex_;
  std::deque<nlohmann::json> picks_;
  std::deque<bool> confirms_;
  nlohmann::json calls_ = nlohmann::json::array();
  // Windows asked for whose page has not connected yet.
  std::set<std::string> pending_windows_;
};

}  // namespace verolune::harness
