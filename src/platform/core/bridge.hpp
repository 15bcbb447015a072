#pragma once
// The bridge between the pages and the host, apart from its transport: the
// page-side script, the origin rules, the content-security policy, and the
// routing of one call to the host's commands or to a facility (dialogs,
// opener, windows, events) after the capability and scope checks. The
// desktop shell carries it over WebKit script messages; the loopback test
// server carries the very same calls over HTTP.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../lib/dispatch.hpp"
#include "../../vault/read_pool.hpp"
#include "capabilities.hpp"
#include "command_lane.hpp"

namespace verolune::platform {

inline constexpr std::string_view kAppScheme = "verolune";
inline constexpr std::string_view kAppOrigin = "verolune://localhost";
inline constexpr std::string_view kAssetScheme = "asset";
inline constexpr std::string_view kAssetBase = "asset://localhost/";

// Whether a URL is a page of the app origin (scheme and host exactly).
bool is_app_url(std::string_view url, std::string_view origin = kAppOrigin);

// What a page asks of its web view through a permission request.
enum class PermissionAsk { Microphone, Camera, MicrophoneAndCamera, Screen, Other };

// Whether the window grants it: the microphone alone (the voice memo), and
// only to a page of the app origin. Everything else is denied.
bool grants_permission(std::string_view page_url, PermissionAsk ask);

// Scripts from the app only (WebAssembly allowed), workers from the app and
// blob:, no plug-in objects, no foreign frames; local files through the
// local-file scheme; network only for the former service's HTTPS files.
std::string content_security_policy();

struct BridgeConfig {
  std::string transport = "webkit";  // or "http"
  std::string label;
  std::string asset_base = std::string(kAssetBase);
  std::string invoke_url;  // http only
  std::string events_url;  // http only
};

// The page-side bridge, ready to inject at document start.
std::string bridge_script(const BridgeConfig& config);

// A text as a JSON string literal.
std::string json_string(std::string_view text);

// The envelope a transport hands back to the page for one answer.
std::string reply_envelope(bool ok, std::string json_text);

// The same JSON text with every character beyond ASCII written as a \u
// escape (a pair of them beyond the first plane); an invalid UTF-8 byte
// becomes U+FFFD. Outside JSON strings valid JSON holds only ASCII, so the
// value it gives is unchanged. The web view keeps an ASCII text one byte a
// character all the way to the page, where UTF-8 would be widened to two.
std::string json_ascii(std::string json_text);

// An event as the pages receive it: {"event": …, "payload": …}.
std::string event_message(std::string_view event, const nlohmann::json& payload);

using Reply = std::function<void(bool ok, std::string json_text)>;

struct WindowRequest {
  std::string label;
  std::string url;  // absolute, on the app origin
  std::string title = "Verolune";
  int width = 1100;
  int height = 900;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
};

// Reads the arguments of a window creation: a valid label and an address
// on the app's own site (a path, or a query of the site root); an absolute
// address of any other site is refused.
Result<WindowRequest> parse_window_request(const nlohmann::json& args, std::string_view origin = kAppOrigin);

// The app-origin URL of an app-relative address, or the refusal's text.
Result<std::string> app_relative_url(std::string_view address, std::string_view origin = kAppOrigin);

bool valid_window_label(std::string_view label);

// A call of the short reply path, where the web process's module hands the
// answers to the page: the page writes "id\n" then the message, id being
// the decimal number its answer is matched by.
struct ShortCall {
  std::uint64_t id = 0;
  std::string message;
};

// The call a page at `page_uri` sent as `text`; nullopt, with nothing to
// answer, for a page that is not the app's or a text without its id.
std::optional<ShortCall> read_short_call(std::string_view page_uri, std::string text);

// The folder that holds the web process's module (libverolune-page.so):
// "verolune-page" beside the program (a build tree), else `installed`
// taken from the program's folder (an install's libdir); nullopt where
// neither holds it, and the replies then take the script messages' path.
std::optional<std::filesystem::path> page_module_dir(const std::filesystem::path& program_dir,
                                                     const std::filesystem::path& installed);

// What a transport provides of the desktop. Replies may come later, but
// always on the caller's main loop.
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual void pick(const std::string& label, const nlohmann::json& options, Reply reply) = 0;
  virtual void message(const std::string& label, const nlohmann::json& args, Reply reply) = 0;
  virtual void confirm(const std::string& label, const nlohmann::json& args, Reply reply) = 0;
  // Return the error text, or nullopt once handed to the system.
  virtual std::optional<std::string> open_path(const std::filesystem::path& canonical) = 0;
  virtual std::optional<std::string> open_url(const std::string& url) = 0;
  virtual std::optional<std::string> reveal(const std::vector<std::filesystem::path>& paths) = 0;
  virtual void create_window(const WindowRequest& request, Reply reply) = 0;
  virtual void close_window(const std::string& label, Reply reply) = 0;
  // Deliver one event message to the page of every window allowed to
  // listen (see Bridge::may_listen), the sender's included.
  virtual void broadcast(const std::string& message) = 0;
};

using HostInvoke = std::function<bool(Invocation)>;

// Runs a job where the desktop's facilities live (its main loop).
using FacilityPost = std::function<void(std::function<void()>)>;

class Bridge {
 public:
  // Without `to_facilities`, a facility call runs on the caller's thread.
  Bridge(std::shared_ptr<const CapabilityTable> capabilities, Desktop& desktop, HostInvoke host,
         std::filesystem::path home, FacilityPost to_facilities = {});

  // One call from the page of window `label` (the transport knows the
  // label; a page cannot choose it). Answers exactly once.
  void call(const std::string& label, const std::string& cmd, nlohmann::json args, Reply reply);

  // One message as the page script sends it: {"cmd", "args"}.
  void call_text(const std::string& label, std::string_view message, Reply reply);

  // The same, with the host's commands read and run on `lane`, after every
  // message posted before. A facility call is taken at once where the
  // caller is when its first bytes name it as the page script writes them;
  // one found only once read goes from the lane to the facilities.
  void post_text(CommandLane& lane, std::string label, std::string message, Reply reply);

  // Whether a message, as the page script writes it, calls a facility.
  static bool names_facility(std::string_view message);

  // From now on, the plain reads that post_text's lane meets run on `reads`,
  // beside each other, and every other call waits there for those posted
  // before it. The pool outlives the lane's jobs.
  void read_beside(ReadPool* reads) { reads_ = reads; }

  bool may_listen(std::string_view label) const;

  // The canonical path when window `label` may open it with the system's
  // handler, else the refusal's text.
  Result<std::filesystem::path> check_open_path(std::string_view label, std::string_view path) const;
  std::optional<std::string> check_open_url(std::string_view label, std::string_view url) const;

 private:
  void call_facility(const std::string& label, const std::string& cmd, const nlohmann::json& args, Reply reply);
  // The command and arguments of a message, or the JSON text of its refusal.
  static Result<std::pair<std::string, nlohmann::json>> read_message(std::string_view message);
  // Whether the call went to the read pool, which then answers it.
  bool posted_beside(const std::string& cmd, const nlohmann::json& args, Reply& reply);

  std::shared_ptr<const CapabilityTable> capabilities_;
  Desktop& desktop_;
  HostInvoke host_;
  std::filesystem::path home_;
  FacilityPost to_facilities_;
  ReadPool* reads_ = nullptr;
};

}  // namespace verolune::platform
