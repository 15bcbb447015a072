/*
 * Turns the text a page sends into a command with arguments and routes it: names that begin with
 * "plugin:" go to the desktop's facilities once the window's capabilities allow them, the others
 * go to the host. A message enters through call_text, or through post_text, which reads it on a
 * lane so that host commands keep their order while runs of plain reads are handed to the read
 * pool. Both paths meet in call, and the outcome comes back through the call's Reply as JSON text,
 * errors included. The free functions around the class hold the origin, address and label rules
 * that the routing relies on, and build the texts the pages receive.
 */
#include "bridge.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <utility>

#include "bridge_js.hpp"
#include "lib/request_text.hpp"
#include "path_scope.hpp"

namespace verolune::platform {

namespace fs = std::filesystem;

namespace {

std::string refusal(std::string_view cmd, std::string_view label) {
  return "commande " + std::string(cmd) + " refusée à la fenêtre « " + std::string(label) + " »";
}

// "mailto:a" has a scheme; "/a:b" has none because "/" ends the search before the colon, and
// "index.html" has none because no colon comes. A relative address such as "fiche:3" therefore
// counts as absolute.
bool has_scheme(std::string_view address) {
  // A scheme is letters, digits, "+", "-", "." after a letter, then ":".
  if (address.empty() || !std::isalpha(static_cast<unsigned char>(address[0]))) return false;
  for (std::size_t i = 1; i < address.size(); ++i) {
    const char c = address[i];
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// A missing, non-numeric or out-of-range value gives nullopt, so the caller keeps its default. The
// upper bound is tested before the cast, as converting a double that int cannot hold is undefined;
// fractions are cut, 900.7 giving 900.
std::optional<int> positive_int(const nlohmann::json& options, const char* key) {
  auto it = options.find(key);
  if (it == options.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!(v > 0) || v > 100000) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

bool is_app_url(std::string_view url, std::string_view origin) {
  if (url.substr(0, origin.size()) != origin) return false;
  if (url.size() == origin.size()) return true;
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

bool grants_permission(std::string_view page_url, PermissionAsk ask) {
  return ask == PermissionAsk::Microphone && is_app_url(page_url);
}

std::optional<ShortCall> read_short_call(std::string_view page_uri, std::string text) {
  if (!is_app_url(page_uri)) return std::nullopt;
  const size_t cut = text.find('\n');
  // An empty id is refused, and so is one longer than 20 digits, the length of the largest 64-bit
  // number.
  if (cut == 0 || cut == std::string::npos || cut > 20) return std::nullopt;
  ShortCall call;
  for (size_t i = 0; i < cut; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the id cannot wrap round to that of another call. For
    // 18446744073709551615 the last step compares 1844674407370955161 with (UINT64_MAX - 5) / 10,
    // which is equal, and passes; a final 6 lowers the bound by one and the text is refused.
    if (call.id > (UINT64_MAX - digit) / 10) return std::nullopt;
    call.id = call.id * 10 + digit;
  }
  // Only the id and its newline go; later newlines belong to the message, which may be empty here
  // and is judged when it is read.
  text.erase(0, cut + 1);
  call.message = std::move(text);
  return call;
}

std::optional<std::filesystem::path> page_module_dir(const std::filesystem::path& program_dir,
                                                     const std::filesystem::path& installed) {
  std::error_code ec;
  // The build tree's folder is tried first and wins when both hold the module. Normalising folds
  // the ".." of a relative libdir: "/usr/bin" with "../lib/x" gives "/usr/lib/x". An absolute
  // `installed` replaces the program's folder altogether, as the path operator does.
  for (const auto& dir : {program_dir / "verolune-page", (program_dir / installed).lexically_normal()}) {
    // With the error code overload, a folder that cannot be examined counts as one without the
    // module instead of throwing.
    if (std::filesystem::is_regular_file(dir / "libverolune-page.so", ec)) return dir;
  }
  return std::nullopt;
}

std::string content_security_policy() {
  const std::string self = "'self'";
  // The colon makes it a scheme source. It is listed for images, media and connections only, so
  // local files cannot be loaded as scripts, styles or frames.
  const std::string asset = std::string(kAssetScheme) + ":";
  return "default-src " + self + "; script-src " + self + " 'wasm-unsafe-eval'; worker-src " + self +
         " blob:; object-src 'none'; base-uri " + self + "; form-action " + self + "; frame-src " + self +
         " blob:; style-src " + self + " 'unsafe-inline'; img-src " + self + " " + asset +
         " blob: data:; media-src " + self + " " + asset + " blob: data:; font-src " + self +
         " data:; connect-src " + self + " " + asset + " blob: data: https:";
}

std::string bridge_script(const BridgeConfig& config) {
  nlohmann::json c = {{"transport", config.transport}, {"label", config.label}, {"assetBase", config.asset_base}};
  // The addresses are left out when empty, so the page script sees no such key rather than an
  // empty string.
  if (!config.invoke_url.empty()) c["invokeUrl"] = config.invoke_url;
  if (!config.events_url.empty()) c["eventsUrl"] = config.events_url;
  std::string script(kBridgeScript);
  while (!script.empty() && (script.back() == '\n' || script.back() == ' ')) script.pop_back();
  // The script text is called with the configuration and the window, so it must end as a callable
  // expression: a closing semicolon in it would leave the argument list as a separate statement
  // that calls nothing.
  return script + "(" + c.dump() + ", window);\n";
}

std::string json_string(std::string_view text) {
  // The replace handler matters because error texts quote what a page or the file system supplied:
  // with the default handler, an invalid UTF-8 byte would make dump throw and the call would go
  // unanswered.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string reply_envelope(bool ok, std::string json_text) {
  // The text is spliced in without being parsed, so it must already be valid JSON: "[1]" with ok
  // gives {"ok":true,"value":[1]}. A plain message has to go through json_string first; an empty
  // text stands for null.
  const std::string_view head = ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
  if (json_text.empty()) return std::string(head) + "null}";
  // Built around the answer's own text: a table's reply is megabytes, which
  // are moved along inside their buffer rather than copied into a new one.
  json_text.insert(0, head);
  json_text.push_back('}');
  return json_text;
}

namespace {

// The code point of the UTF-8 sequence at `i` and its length; 0 when invalid.
std::pair<char32_t, std::size_t> utf8_at(std::string_view t, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(t[i]);
  std::size_t n = 0;
  char32_t c = 0;
  char32_t min = 0;
  // The lead byte fixes the length, the payload bits and the smallest code point that needs that
  // length. C0, C1 and F5 upwards fit no range, nor does a lone continuation byte, so they are
  // invalid at once.
  if (b0 >= 0xC2 && b0 <= 0xDF) n = 2, c = b0 & 0x1F, min = 0x80;
  else if (b0 >= 0xE0 && b0 <= 0xEF) n = 3, c = b0 & 0x0F, min = 0x800;
  else if (b0 >= 0xF0 && b0 <= 0xF4) n = 4, c = b0 & 0x07, min = 0x10000;
  else return {0, 0};
  if (i + n > t.size()) return {0, 0};
  for (std::size_t k = 1; k < n; k++) {
    const auto b = static_cast<unsigned char>(t[i + k]);
    if ((b & 0xC0) != 0x80) return {0, 0};
    // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29, which is U+00E9.
    c = (c << 6) | (b & 0x3F);
  }
  // Catches what the bit patterns let through: overlong forms (E0 80 80 decodes to 0, below
  // 0x800), values past U+10FFFF, and surrogate halves.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, n};
}

void append_u_escape(std::string& out, char32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

}  // namespace

namespace {

// Where the first byte beyond ASCII lies, or the size when there is none.
// Eight bytes are looked at a time: whole tables go through here.
std::size_t first_beyond_ascii(std::string_view t) {
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    // A set high bit in one of the eight bytes stops the fast loop without telling which one; the
    // byte loop below finds it, and also covers the last bytes that do not fill a block.
    if (w & highs) break;
  }
  while (i < t.size() && static_cast<unsigned char>(t[i]) < 0x80) i++;
  return i;
}

}  // namespace

std::string json_ascii(std::string json_text) {
  std::size_t i = first_beyond_ascii(json_text);
  // Most answers are ASCII already: they go on as they are.
  if (i == json_text.size()) return json_text;
  // The view points into json_text, which must stay unchanged until the end; the result is built
  // in a separate string.
  const std::string_view text = json_text;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  out.append(text.substr(0, i));
  while (i < text.size()) {
    auto [c, n] = utf8_at(text, i);
    // Only one byte is skipped, so reading resumes at the very next one. A text cut after E2 82
    // yields two replacement characters, one for each byte.
    if (n == 0) {
      c = 0xFFFD;
      n = 1;
    }
    if (c >= 0x10000) {
      append_u_escape(out, 0xD800 + ((c - 0x10000) >> 10));
      append_u_escape(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      append_u_escape(out, c);
    }
    i += n;
    // The run of ASCII up to the next character beyond it goes across whole.
    const std::size_t j = i + first_beyond_ascii(text.substr(i));
    out.append(text.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string event_message(std::string_view event, const nlohmann::json& payload) {
  nlohmann::json m = {{"event", std::string(event)}, {"payload", payload}};
  // U+2028 and U+2029 stay escaped: the message is also spliced into a
  // script by the desktop transport.
  return m.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// The rule also serves for event names in call_facility. The length counts bytes, and the cast
// keeps isalnum defined for bytes beyond ASCII, which would be negative where char is signed.
bool valid_window_label(std::string_view label) {
  if (label.empty() || label.size() > 128) return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '/' || c == ':';
  });
}

Result<std::string> app_relative_url(std::string_view address, std::string_view origin) {
  const std::string text(address);
  const auto refused = [&] { return Err{"adresse hors de l'application refusée : " + text}; };
  if (has_scheme(address)) {
    // The app's own absolute address is accepted as it is.
    if (is_app_url(address, origin)) return text;
    return refused();
  }
  // Both forms could leave the origin once resolved: "//host/a" names another host, and URL
  // parsers may read a backslash as a slash.
  if (address.rfind("//", 0) == 0 || address.find('\\') != std::string_view::npos) return refused();
  // URL parsers drop tabs and newlines, so "/", a tab, then "/host" would turn into "//host" after
  // the check above had let it through.
  if (std::any_of(address.begin(), address.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return refused();
  }
  std::string path = text;
  if (path.empty()) path = "/";
  if (path[0] != '/') path.insert(0, "/");
  return std::string(origin) + path;
}

// Only unreadable arguments, a bad label or a refused address fail the request. An option of the
// wrong type or out of range is ignored and the default of WindowRequest stays.
Result<WindowRequest> parse_window_request(const nlohmann::json& args, std::string_view origin) {
  WindowRequest req;
  if (!args.is_object()) return Err{"arguments de fenêtre illisibles"};
  auto label = args.find("label");
  if (label == args.end() || !label->is_string() || !valid_window_label(label->get<std::string>())) {
    return Err{"étiquette de fenêtre invalide : " + (label == args.end() ? std::string("(absente)") : label->dump())};
  }
  req.label = label->get<std::string>();
  auto url = args.find("url");
  // An absent address, or one that is not a string, opens the site root.
  std::string address = url != args.end() && url->is_string() ? url->get<std::string>() : std::string("/");
  auto absolute = app_relative_url(address, origin);
  if (!absolute) return absolute.take_error();
  req.url = *absolute;

  nlohmann::json options = args.contains("options") && args["options"].is_object() ? args["options"]
                                                                                     : nlohmann::json::object();
  if (options.contains("title") && options["title"].is_string()) req.title = options["title"].get<std::string>();
  if (auto w = positive_int(options, "width")) req.width = *w;
  if (auto h = positive_int(options, "height")) req.height = *h;
  if (auto w = positive_int(options, "minWidth")) req.min_width = *w;
  if (auto h = positive_int(options, "minHeight")) req.min_height = *h;
  if (options.contains("resizable") && options["resizable"].is_boolean()) req.resizable = options["resizable"].get<bool>();
  return req;
}

// The desktop is kept by reference, and jobs posted to the lane or to the facilities capture the
// bridge itself, so both must outlive every job still queued.
Bridge::Bridge(std::shared_ptr<const CapabilityTable> capabilities, Desktop& desktop, HostInvoke host, fs::path home,
               FacilityPost to_facilities)
    : capabilities_(std::move(capabilities)),
      desktop_(desktop),
      host_(std::move(host)),
      home_(std::move(home)),
      to_facilities_(std::move(to_facilities)) {}

bool Bridge::may_listen(std::string_view label) const {
  return capabilities_->allows(label, "core:event:allow-listen");
}

Result<fs::path> Bridge::check_open_path(std::string_view label, std::string_view path) const {
  // The scope judges the canonical path, and that same path is returned: callers must open it
  // rather than the text the page sent.
  auto canonical = canonical_request_path(path);
  if (!canonical) return canonical;
  PathScope scope;
  const ScopeEntries entries = capabilities_->scope(label, "opener:allow-open-path");
  for (const auto& e : entries.allow) {
    if (e.contains("path") && e["path"].is_string()) scope.allow_pattern(e["path"].get<std::string>(), home_);
  }
  for (const auto& e : entries.deny) {
    if (e.contains("path") && e["path"].is_string()) scope.deny_pattern(e["path"].get<std::string>(), home_);
  }
  if (!scope.permits(*canonical)) return Err{"hors de la portée autorisée : " + std::string(path)};
  // Applied even to a path within the scope, so a permitted folder does not by itself make each
  // file in it openable.
  if (auto refused = refuse_launchable(*canonical)) return Err{*refused};
  return canonical;
}

std::optional<std::string> Bridge::check_open_url(std::string_view label, std::string_view url) const {
  const ScopeEntries entries = capabilities_->scope(label, "opener:allow-open-url");
  const auto matches = [&](const nlohmann::json& e) {
    return e.contains("url") && e["url"].is_string() && glob_matches(e["url"].get<std::string>(), url);
  };
  // A deny match wins over any allow match, and an empty allow list refuses every address. Nullopt
  // means the address may be opened.
  if (std::any_of(entries.deny.begin(), entries.deny.end(), matches) ||
      !std::any_of(entries.allow.begin(), entries.allow.end(), matches)) {
    return "adresse refusée : " + std::string(url);
  }
  return std::nullopt;
}

// The error is already JSON text, since callers pass it straight to the reply; wrapping it in
// json_string again would quote it twice.
Result<std::pair<std::string, nlohmann::json>> Bridge::read_message(std::string_view message) {
  // Too deep a message would end the program with all its windows; the
  // call is answered instead.
  auto read = request_json_or_discarded(message);
  if (!read) return Err{json_string(unreadable_request_text(too_deep_detail()))};
  auto& json = *read;
  if (json.is_discarded() || !json.is_object() || !json.contains("cmd") || !json["cmd"].is_string()) {
    return Err{json_string("message du pont illisible")};
  }
  // Absent arguments become an empty object, but present ones are taken whatever their type, so
  // the commands must still check for an object.
  nlohmann::json args = json.contains("args") ? std::move(json["args"]) : nlohmann::json::object();
  return std::make_pair(json["cmd"].get<std::string>(), std::move(args));
}

void Bridge::call_text(const std::string& label, std::string_view message, Reply reply) {
  auto read = read_message(message);
  if (!read) {
    reply(false, read.error());
    return;
  }
  call(label, read->first, std::move(read->second), std::move(reply));
}

bool Bridge::posted_beside(const std::string& cmd, const nlohmann::json& args, Reply& reply) {
  // Only a call whose arguments the command reads as they are: any other
  // gets its answer, or its error, from the command itself.
  if (cmd != "db_query" || !args.is_object()) return false;
  auto sql = args.find("sql");
  auto params = args.find("params");
  if (sql == args.end() || !sql->is_string() || params == args.end() || !params->is_array()) return false;
  // The reply is copied into the job, not moved: when post returns false the caller still holds it
  // and answers the call the ordinary way. A successful answer is passed on as ready JSON text, an
  // error is made into a JSON string. The caller has checked that reads_ is set.
  return reads_->post(sql->get_ref<const std::string&>(), *params, [reply](Result<std::string> answer) {
    if (answer) reply(true, std::move(*answer));
    else reply(false, json_string(answer.error()));
  });
}

bool Bridge::names_facility(std::string_view message) {
  // The page script sends JSON.stringify({cmd, args, label}).
  return message.rfind(R"({"cmd":"plugin:)", 0) == 0;
}

// With queries A and B followed by a write C, A goes to the pool because B is waiting, B follows
// if C waits behind it or A is still running, and C then waits for both before it runs.
void Bridge::post_text(CommandLane& lane, std::string label, std::string message, Reply reply) {
  if (names_facility(message)) {
    call_text(label, message, std::move(reply));
    return;
  }
  // The job owns its label, message and reply, but refers to the bridge and the lane. Parsing
  // happens inside it, so a large message does not hold up the thread that received it.
  lane.post([this, &lane, label = std::move(label), message = std::move(message), reply = std::move(reply)]() mutable {
    auto read = read_message(message);
    // Reads go beside each other when they come in a run (more calls wait
    // behind this one, or reads before it are still being answered); a lone
    // read is answered here at once, by the vault's own connection.
    if (read && reads_ && (lane.waiting() > 0 || reads_->busy()) && posted_beside(read->first, read->second, reply))
      return;
    // Anything else may write what the reads posted before it read, answer
    // before them, or close the vault under them: it waits for their answers.
    if (reads_) reads_->end_run();
    if (!read) {
      reply(false, read.error());
      return;
    }
    call(label, read->first, std::move(read->second), std::move(reply));
  });
}

void Bridge::call(const std::string& label, const std::string& cmd, nlohmann::json args, Reply reply) {
  if (cmd.rfind("plugin:", 0) == 0) {
    if (!to_facilities_) {
      call_facility(label, cmd, args, std::move(reply));
      return;
    }
    // The label and command are captured by copy: they are references to the caller's strings,
    // which may be gone when the job runs.
    to_facilities_([this, label, cmd, args = std::move(args), reply = std::move(reply)]() mutable {
      call_facility(label, cmd, args, std::move(reply));
    });
    return;
  }
  // The host's own commands are open to every window of the app.
  Invocation inv;
  inv.name = cmd;
  inv.args = std::move(args);
  inv.respond = reply;
  // False must mean that the host did not take the call and has not answered, because the reply is
  // then used here; the invocation carries its own copy of it.
  if (!host_(std::move(inv))) reply(false, json_string(command_not_found_text(cmd)));
}

void Bridge::call_facility(const std::string& label, const std::string& cmd, const nlohmann::json& args,
                           Reply reply) {
  // A command with no known permission is answered as not found; a known one the window lacks is
  // refused. Both are settled before the arguments are looked at.
  const auto permission = permission_for_command(cmd);
  if (!permission) {
    reply(false, json_string(command_not_found_text(cmd)));
    return;
  }
  if (!capabilities_->allows(label, *permission)) {
    reply(false, json_string(refusal(cmd, label)));
    return;
  }
  // This helper and the next refer to `reply`, so neither may be used in a branch that has already
  // moved it into the desktop.
  const auto fail = [&](const std::string& text) { reply(false, json_string(text)); };
  const auto done = [&](const std::optional<std::string>& error) {
    if (error) fail(*error);
    else reply(true, "null");
  };
  const auto text_arg = [&](const char* key) -> std::optional<std::string> {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };

  if (cmd == "plugin:event|emit") {
    auto event = text_arg("event");
    if (!event || !valid_window_label(*event)) {
      fail("nom d'événement invalide");
      return;
    }
    // The event name was found in the arguments, so they are an object and value() can be called
    // on them. A missing payload is sent as null.
    desktop_.broadcast(event_message(*event, args.value("payload", nlohmann::json())));
    reply(true, "null");
  } else if (cmd == "plugin:window|close") {
    // Without a label in the arguments, the calling window itself is closed.
    desktop_.close_window(text_arg("label").value_or(label), std::move(reply));
  } else if (cmd == "plugin:webview|create_webview_window") {
    auto request = parse_window_request(args);
    if (!request) {
      fail(request.error());
      return;
    }
    desktop_.create_window(*request, std::move(reply));
  } else if (cmd == "plugin:dialog|open") {
    // Options that are missing or not an object become an empty one, so the desktop receives an
    // object in either case.
    nlohmann::json options =
        args.is_object() && args.contains("options") && args["options"].is_object() ? args["options"]
                                                                                     : nlohmann::json::object();
    desktop_.pick(label, options, std::move(reply));
  } else if (cmd == "plugin:dialog|message") {
    desktop_.message(label, args.is_object() ? args : nlohmann::json::object(), std::move(reply));
  } else if (cmd == "plugin:dialog|confirm") {
    desktop_.confirm(label, args.is_object() ? args : nlohmann::json::object(), std::move(reply));
  } else if (cmd == "plugin:opener|open_url") {
    auto url = text_arg("url");
    if (!url) {
      fail("adresse manquante");
      return;
    }
    if (auto refused = check_open_url(label, *url)) {
      fail(*refused);
      return;
    }
    done(desktop_.open_url(*url));
  } else if (cmd == "plugin:opener|open_path") {
    auto path = text_arg("path");
    if (!path) {
      fail("chemin manquant");
      return;
    }
    auto canonical = check_open_path(label, *path);
    if (!canonical) {
      fail(canonical.error());
      return;
    }
    done(desktop_.open_path(*canonical));
  } else if (cmd == "plugin:opener|reveal_item_in_dir") {
    std::vector<std::string> raw;
    // When "paths" is an array it decides alone, even if empty, and "path" is not looked at.
    // Entries that are not strings are skipped.
    if (args.is_object() && args.contains("paths") && args["paths"].is_array()) {
      for (const auto& p : args["paths"]) {
        if (p.is_string()) raw.push_back(p.get<std::string>());
      }
    } else if (auto p = text_arg("path")) {
      raw.push_back(*p);
    }
    if (raw.empty()) {
      fail("chemin manquant");
      return;
    }
    std::vector<fs::path> paths;
    for (const auto& p : raw) {
      auto canonical = canonical_request_path(p);
      // One path that cannot be resolved fails the whole call before anything is revealed.
      if (!canonical) {
        fail(canonical.error());
        return;
      }
      paths.push_back(*canonical);
    }
    done(desktop_.reveal(paths));
  } else {
    // Granted but not provided here (the save dialog).
    fail(command_not_found_text(cmd));
  }
}

}  // namespace verolune::platform
