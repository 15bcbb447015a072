/*
 * Queues event-stream frames for each connected page, keeps those pages in a list searched by
 * label, and answers desktop calls from answers queued in advance. A broadcast is framed once,
 * then passes through the hub into the queue of each page the bridge lets listen, where next()
 * picks it up. Windows are handled the same way: opening one reserves its label until a page
 * connects, and closing one sends that label's pages a control frame. Where locks nest here, the
 * desktop's is taken first, then the hub's, then a page's; keep that order to avoid a deadlock.
 */
#include "serve_desktop.hpp"

#include <algorithm>

namespace verolune::harness {

namespace fs = std::filesystem;
using nlohmann::json;

void PageStream::push(std::string frame) {
  {
    // The lock ends before the notify, so a woken reader does not at once block on it. A frame
    // pushed after close() is dropped.
    std::lock_guard lk(mutex_);
    if (closed_) return;
    frames_.push_back(std::move(frame));
  }
  ready_.notify_all();
}

void PageStream::close() {
  {
    std::lock_guard lk(mutex_);
    closed_ = true;
  }
  // Wakes a reader waiting in next(), which would otherwise notice the close only when its wait
  // ran out.
  ready_.notify_all();
}

std::optional<std::string> PageStream::next(std::chrono::milliseconds wait) {
  std::unique_lock lk(mutex_);
  // The predicate is tested before sleeping and after each wake-up, so a frame queued earlier is
  // returned at once and a spurious wake-up is not taken for one.
  ready_.wait_for(lk, wait, [&] { return closed_ || !frames_.empty(); });
  // Closing wins over queued frames: those still waiting when close() is called are not handed
  // out.
  if (closed_ || frames_.empty()) return std::nullopt;
  std::string frame = std::move(frames_.front());
  frames_.pop_front();
  return frame;
}

bool PageStream::closed() const {
  std::lock_guard lk(mutex_);
  return closed_;
}

std::shared_ptr<PageStream> PageHub::connect(const std::string& label) {
  auto page = std::make_shared<PageStream>(label);
  std::lock_guard lk(mutex_);
  // After shutdown the caller still gets a page, never null, but an already closed one, so its
  // first next() returns at once.
  if (shut_) {
    page->close();
    return page;
  }
  auto same_label = [&](const std::shared_ptr<PageStream>& p) { return p->label() == label; };
  // Pages are kept in order of connection, so the first match is the label's oldest. With 32
  // "main" pages connected, a 33rd ends the first, leaving 31 before the new one is added.
  if (static_cast<std::size_t>(std::count_if(pages_.begin(), pages_.end(), same_label)) >= kMaxStreamsPerLabel) {
    auto oldest = std::find_if(pages_.begin(), pages_.end(), same_label);
    (*oldest)->close();
    pages_.erase(oldest);
  }
  // Tested after the label's own limit: if that has just removed a page, at most 63 remain and no
  // second one is ended.
  if (pages_.size() >= kMaxStreams) {
    pages_.front()->close();
    pages_.erase(pages_.begin());
  }
  pages_.push_back(page);
  return page;
}

// Also works for a page connect() or shutdown() already took out: closing again changes nothing
// and the removal finds no match. Pointers are compared, so other pages with the same label stay.
void PageHub::disconnect(const std::shared_ptr<PageStream>& page) {
  page->close();
  std::lock_guard lk(mutex_);
  pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
}

// The filter runs with the hub's lock held, so it must not call back into the hub: the mutex is
// not recursive.
void PageHub::send_all(const std::string& frame, const std::function<bool(const std::string&)>& filter) {
  std::lock_guard lk(mutex_);
  for (const auto& page : pages_) {
    if (filter(page->label())) page->push(frame);
  }
}

std::size_t PageHub::send_to(const std::string& label, const std::string& frame) {
  std::lock_guard lk(mutex_);
  std::size_t n = 0;
  for (const auto& page : pages_) {
    if (page->label() != label) continue;
    page->push(frame);
    ++n;
  }
  return n;
}

bool PageHub::has(const std::string& label) const {
  std::lock_guard lk(mutex_);
  return std::any_of(pages_.begin(), pages_.end(), [&](const auto& p) { return p->label() == label; });
}

void PageHub::shutdown() {
  std::lock_guard lk(mutex_);
  // Set under the same lock that connect() takes, so no page can join between this and the
  // clearing of the list and be left open.
  shut_ = true;
  for (const auto& page : pages_) page->close();
  pages_.clear();
}

// The blank line ends the event. The message must be a single line, since a line break would end
// its data field early.
std::string event_frame(const std::string& message) { return "data: " + message + "\n\n"; }

// The "{}" matters: a browser does not dispatch an event whose data is empty.
std::string control_frame(const std::string& name) { return "event: " + name + "\ndata: {}\n\n"; }

// The min() keeps substr from throwing on an address shorter than the origin; what is left is then
// empty and becomes "/". With "/note?id=3#haut" after the origin and the label "doc/1", the result
// is "/note?id=3&etiquette=doc%2F1#haut".
std::string page_address_of_window(const platform::WindowRequest& request) {
  // parse_window_request has put the address on the app origin.
  std::string address = request.url.substr(std::min(request.url.size(), platform::kAppOrigin.size()));
  if (address.empty() || address[0] != '/') address.insert(0, "/");
  std::string fragment;
  // The fragment comes off first and goes back last: a query added after "#" would belong to the
  // fragment, and a "?" inside the fragment must not count as the start of a query.
  if (const auto hash = address.find('#'); hash != std::string::npos) {
    fragment = address.substr(hash);
    address.erase(hash);
  }
  address += address.find('?') == std::string::npos ? "?" : "&";
  // Labels are letters, digits and "-_/:", which need no escape but "/"
  // and ":"; escape those for a clean query.
  std::string label;
  for (char c : request.label) {
    if (c == '/') label += "%2F";
    else if (c == ':') label += "%3A";
    else label.push_back(c);
  }
  return address + "etiquette=" + label + fragment;
}

void TestDesktop::record(const std::string& label, const std::string& command, json args) {
  json call = {{"commande", command}, {"args", std::move(args)}};
  if (!label.empty()) call["fenetre"] = label;
  std::lock_guard lk(mutex_);
  calls_.push_back(std::move(call));
}

void TestDesktop::queue_pick(json answer) {
  std::lock_guard lk(mutex_);
  picks_.push_back(std::move(answer));
}

void TestDesktop::queue_confirm(bool yes) {
  std::lock_guard lk(mutex_);
  confirms_.push_back(yes);
}

json TestDesktop::calls() const {
  std::lock_guard lk(mutex_);
  return calls_;
}

void TestDesktop::pick(const std::string& label, const json& options, platform::Reply reply) {
  record(label, "plugin:dialog|open", options);
  json answer = nullptr;
  {
    std::lock_guard lk(mutex_);
    if (!picks_.empty()) {
      answer = std::move(picks_.front());
      picks_.pop_front();
    }
  }
  // Called once the lock is released, so a reply that leads back into this object does not
  // deadlock.
  reply(true, answer.dump());
}

void TestDesktop::message(const std::string& label, const json& args, platform::Reply reply) {
  record(label, "plugin:dialog|message", args);
  reply(true, "null");
}

void TestDesktop::confirm(const std::string& label, const json& args, platform::Reply reply) {
  record(label, "plugin:dialog|confirm", args);
  bool yes = false;
  {
    std::lock_guard lk(mutex_);
    if (!confirms_.empty()) {
      yes = confirms_.front();
      confirms_.pop_front();
    }
  }
  reply(true, yes ? "true" : "false");
}

std::optional<std::string> TestDesktop::open_path(const fs::path& canonical) {
  record("", "plugin:opener|open_path", {{"path", canonical.string()}});
  return std::nullopt;
}

std::optional<std::string> TestDesktop::open_url(const std::string& url) {
  record("", "plugin:opener|open_url", {{"url", url}});
  return std::nullopt;
}

std::optional<std::string> TestDesktop::reveal(const std::vector<fs::path>& paths) {
  json list = json::array();
  for (const auto& p : paths) list.push_back(p.string());
  record("", "plugin:opener|reveal_item_in_dir", {{"paths", std::move(list)}});
  return std::nullopt;
}

void TestDesktop::create_window(const platform::WindowRequest& request, platform::Reply reply) {
  const std::string address = page_address_of_window(request);
  record("", "plugin:webview|create_webview_window",
         {{"label", request.label}, {"url", address}, {"title", request.title}});
  {
    // The test and the insertion share one lock, so two requests for the same label cannot both
    // succeed. The pending set covers the time between this reply and the page's connection, when
    // the hub does not know the label yet.
    std::lock_guard lk(mutex_);
    if (hub_.has(request.label) || pending_windows_.count(request.label)) {
      reply(false, platform::json_string("une fenêtre « " + request.label + " » existe déjà"));
      return;
    }
    pending_windows_.insert(request.label);
  }
  // The page's transport opens the address; the page itself sees null, as
  // from the desktop.
  reply(true, json{{"url", address}}.dump());
}

void TestDesktop::close_window(const std::string& label, platform::Reply reply) {
  record("", "plugin:window|close", {{"label", label}});
  // Zero pages reached is the error case, so a window still pending cannot be closed. The frame
  // asks the page to close; its stream is not ended here.
  if (hub_.send_to(label, control_frame("fermer")) == 0) {
    reply(false, platform::json_string("aucune fenêtre « " + label + " »"));
    return;
  }
  reply(true, "null");
}

void TestDesktop::broadcast(const std::string& message) {
  const std::string frame = event_frame(message);
  // With no bridge set, every connected page receives the event.
  hub_.send_all(frame, [this](const std::string& label) { return !bridge_ || bridge_->may_listen(label); });
}

// Call it after PageHub::connect, so that the label is at no moment missing from both the hub and
// the pending set. From then on the hub alone keeps the label taken.
void TestDesktop::page_connected(const std::string& label) {
  std::lock_guard lk(mutex_);
  pending_windows_.erase(label);
}

}  // namespace verolune::harness
