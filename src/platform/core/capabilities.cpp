/*
 * Turns capability JSON into grants and answers, for a window label, which permissions it holds
 * and with which scope entries. Text passes through parse_capability, which expands sets into
 * single permissions, so the later lookups only compare names for equality. The table keeps the
 * grants and the per-facility scopes under one mutex. Grants add up: deny entries are handed back
 * to the caller and do not change what allows() answers.
 */
#include "capabilities.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace verolune::platform {

namespace {

struct CommandPermission {
  std::string_view command;
  std::string_view permission;
};

// Every facility command the pages can send, with the permission it needs.
// A confirmation is a message box with two buttons: same permission.
constexpr std::array<CommandPermission, 9> kCommands{{
    {"plugin:event|emit", "core:event:allow-emit"},
    {"plugin:window|close", "core:window:allow-close"},
    {"plugin:webview|create_webview_window", "core:webview:allow-create-webview-window"},
    {"plugin:dialog|open", "dialog:allow-open"},
    {"plugin:dialog|message", "dialog:allow-message"},
    {"plugin:dialog|confirm", "dialog:allow-message"},
    {"plugin:opener|open_url", "opener:allow-open-url"},
    {"plugin:opener|open_path", "opener:allow-open-path"},
    {"plugin:opener|reveal_item_in_dir", "opener:allow-reveal-item-in-dir"},
}};

struct PermissionSet {
  std::string_view identifier;
  std::array<std::string_view, 3> members;
};

// Listening is delivered by the page itself, but the permission decides
// which windows receive events at all.
constexpr std::array<PermissionSet, 3> kSets{{
    {"core:default", {"core:event:allow-emit", "core:event:allow-listen", "core:event:allow-unlisten"}},
    {"dialog:default", {"dialog:allow-open", "dialog:allow-save", "dialog:allow-message"}},
    {"opener:default", {"opener:allow-open-url", "opener:allow-reveal-item-in-dir", ""}},
}};

// The single permissions expand_permission accepts; a name found neither here nor in kSets makes
// parse_capability refuse the whole capability. A permission newly used in kCommands must also be
// listed here before JSON can grant it by its own name.
constexpr std::array<std::string_view, 11> kPermissions{
    "core:event:allow-emit",
    "core:event:allow-listen",
    "core:event:allow-unlisten",
    "core:window:allow-close",
    "core:webview:allow-create-webview-window",
    "dialog:allow-open",
    "dialog:allow-save",
    "dialog:allow-message",
    "opener:allow-open-url",
    "opener:allow-open-path",
    "opener:allow-reveal-item-in-dir",
};

// Cuts at the first colon: "opener:allow-open-url" gives "opener", and "core:event:allow-emit"
// gives "core", so one global scope named "core" covers events, windows and webviews alike. The
// view returned points into the argument.
std::string_view facility_of(std::string_view permission) {
  auto colon = permission.find(':');
  return colon == std::string_view::npos ? permission : permission.substr(0, colon);
}

// Appends to `out` as it goes, so entries read before a faulty one stay there; the caller gives up
// on the first error. What the objects contain is not checked.
std::optional<std::string> read_entries(const nlohmann::json& list, const char* key,
                                        std::vector<nlohmann::json>& out) {
  if (!list.is_array()) return std::string("`") + key + "` doit être une liste";
  for (const auto& entry : list) {
    if (!entry.is_object()) return std::string("`") + key + "` ne doit contenir que des objets";
    out.push_back(entry);
  }
  return std::nullopt;
}

// One matching pattern is enough, and an empty pattern list matches no window.
bool window_matches(const Capability& c, std::string_view label) {
  return std::any_of(c.windows.begin(), c.windows.end(),
                     [&](const std::string& pattern) { return glob_matches(pattern, label); });
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
  // Iterative match with backtracking to the last "*".
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // The star is tested before the literal comparison, otherwise a "*" in the text would use up
    // the pattern's star as an ordinary character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last star swallow one more character and retries from there. With "a*bc" on
      // "abbc", the star first takes nothing, "b" matches, then "c" meets the second "b"; the star
      // takes the first "b" and "bc" matches the rest.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up here: trailing stars match nothing, so "main*" accepts "main", while any
  // other leftover pattern character is a mismatch.
  return p == pattern.size();
}

std::optional<std::string_view> permission_for_command(std::string_view command) {
  for (const auto& c : kCommands) {
    if (c.command == command) return c.permission;
  }
  return std::nullopt;
}

std::vector<std::string> expand_permission(std::string_view identifier) {
  for (const auto& set : kSets) {
    if (set.identifier == identifier) {
      std::vector<std::string> out;
      for (auto m : set.members) {
        if (!m.empty()) out.emplace_back(m);
      }
      return out;
    }
  }
  if (std::find(kPermissions.begin(), kPermissions.end(), identifier) != kPermissions.end()) {
    return {std::string(identifier)};
  }
  return {};
}

// `out` is only meaningful when nullopt comes back: a failure after the identifier leaves it
// partly filled. Keys other than the three read here are ignored.
std::optional<std::string> parse_capability(const nlohmann::json& json, Capability& out) {
  const auto fail = [](std::string detail) { return std::optional<std::string>("capacité invalide : " + detail); };
  if (!json.is_object()) return fail("un objet est attendu");
  auto id = json.find("identifier");
  // The type test has to come before get<std::string>(), which throws on a value of another type.
  if (id == json.end() || !id->is_string() || id->get<std::string>().empty()) {
    return fail("`identifier` manquant");
  }
  out = Capability{};
  out.identifier = id->get<std::string>();

  auto windows = json.find("windows");
  if (windows == json.end() || !windows->is_array() || windows->empty()) {
    return fail("`windows` doit être une liste non vide");
  }
  for (const auto& w : *windows) {
    if (!w.is_string()) return fail("`windows` ne doit contenir que des textes");
    out.windows.push_back(w.get<std::string>());
  }

  auto permissions = json.find("permissions");
  if (permissions == json.end() || !permissions->is_array()) return fail("`permissions` doit être une liste");
  for (const auto& p : *permissions) {
    std::string pid;
    // Stays empty for a permission given as a plain string: the grant then brings no scope
    // entries.
    ScopeEntries scope;
    if (p.is_string()) {
      pid = p.get<std::string>();
    } else if (p.is_object() && p.contains("identifier") && p["identifier"].is_string()) {
      pid = p["identifier"].get<std::string>();
      if (p.contains("allow")) {
        if (auto e = read_entries(p["allow"], "allow", scope.allow)) return fail(*e);
      }
      if (p.contains("deny")) {
        if (auto e = read_entries(p["deny"], "deny", scope.deny)) return fail(*e);
      }
    } else {
      return fail("permission illisible : " + p.dump());
    }
    const auto members = expand_permission(pid);
    if (members.empty()) return fail("permission inconnue : " + pid);
    // Each member of a set receives its own copy of the whole scope: "dialog:default" with one
    // allow entry yields three grants, each carrying that entry. Repeated permissions are kept,
    // and scope() joins them.
    for (const auto& m : members) out.permissions.push_back({m, scope});
  }
  return std::nullopt;
}

// The search and the insertion share one lock, so two threads adding the same identifier cannot
// both succeed.
std::optional<std::string> CapabilityTable::add(const Capability& capability) {
  std::lock_guard lock(mutex_);
  for (const auto& c : capabilities_) {
    if (c.identifier == capability.identifier) return "capacité déjà présente : " + capability.identifier;
  }
  capabilities_.push_back(capability);
  return std::nullopt;
}

std::optional<std::string> CapabilityTable::add_json(std::string_view json_text) {
  // With exceptions turned off, bad JSON comes back as a discarded value instead of a throw.
  auto json = nlohmann::json::parse(json_text, nullptr, false);
  if (json.is_discarded()) return std::string("capacité invalide : JSON illisible");
  Capability capability;
  if (auto e = parse_capability(json, capability)) return e;
  // add() takes the lock itself; mutex_ is not recursive, so it must not be held here.
  return add(capability);
}

// Replaces the facility's earlier scope rather than adding to it, which keeps each name at most
// once in global_.
void CapabilityTable::set_global_scope(const std::string& facility, ScopeEntries scope) {
  std::lock_guard lock(mutex_);
  for (auto& [name, entries] : global_) {
    if (name == facility) {
      entries = std::move(scope);
      return;
    }
  }
  global_.emplace_back(facility, std::move(scope));
}

// Label and permission must match within the same capability: one that names the window and
// another that holds the permission do not combine.
bool CapabilityTable::allows(std::string_view label, std::string_view permission) const {
  std::lock_guard lock(mutex_);
  return std::any_of(capabilities_.begin(), capabilities_.end(), [&](const Capability& c) {
    return window_matches(c, label) &&
           std::any_of(c.permissions.begin(), c.permissions.end(),
                       [&](const GrantedPermission& p) { return p.identifier == permission; });
  });
}

// Returns copies, usable after the lock is released. The global scope is added even when the
// window has no grant, and a grant without scope adds nothing, so the result does not tell whether
// the permission is held: ask allows() for that.
ScopeEntries CapabilityTable::scope(std::string_view label, std::string_view permission) const {
  std::lock_guard lock(mutex_);
  ScopeEntries out;
  for (const auto& c : capabilities_) {
    if (!window_matches(c, label)) continue;
    for (const auto& p : c.permissions) {
      if (p.identifier != permission) continue;
      out.allow.insert(out.allow.end(), p.scope.allow.begin(), p.scope.allow.end());
      out.deny.insert(out.deny.end(), p.scope.deny.begin(), p.scope.deny.end());
    }
  }
  const auto facility = facility_of(permission);
  for (const auto& [name, entries] : global_) {
    if (name != facility) continue;
    out.allow.insert(out.allow.end(), entries.allow.begin(), entries.allow.end());
    out.deny.insert(out.deny.end(), entries.deny.begin(), entries.deny.end());
  }
  return out;
}

std::vector<std::string> CapabilityTable::identifiers() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& c : capabilities_) out.push_back(c.identifier);
  return out;
}

}  // namespace verolune::platform
