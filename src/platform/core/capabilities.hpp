#pragma once
// Which facility commands the pages of which windows may call. A
// capability names window-label patterns and permissions; a permission may
// carry a scope (allow and deny lists of JSON objects) that restricts the
// command's arguments. The host's own commands are outside this table.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace verolune::platform {

struct ScopeEntries {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct GrantedPermission {
  std::string identifier;  // "dialog:allow-open"
  ScopeEntries scope;
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;  // label patterns, "*" matches any run
  std::vector<GrantedPermission> permissions;  // sets already expanded
};

// "*" matches any run of characters (also an empty one); nothing else is
// special.
bool glob_matches(std::string_view pattern, std::string_view text);

// The permission a facility command needs ("plugin:dialog|open" needs
// "dialog:allow-open"); nullopt for a name that is no facility command.
std::optional<std::string_view> permission_for_command(std::string_view command);

// The permission identifiers a set stands for, or the identifier itself
// when it names one permission; empty when unknown.
std::vector<std::string> expand_permission(std::string_view identifier);

// Reads one capability from its JSON form: `identifier`, `windows` and
// `permissions` (identifiers, or objects with `identifier` and optional
// `allow` and `deny` lists). The error text when it is malformed.
std::optional<std::string> parse_capability(const nlohmann::json& json, Capability& out);

class CapabilityTable {
 public:
  // Safe from any thread. Refuses a malformed capability and an identifier
  // already present (the earlier grant stays).
  std::optional<std::string> add(const Capability& capability);
  std::optional<std::string> add_json(std::string_view json_text);

  // A scope that applies to every command of one facility ("opener").
  void set_global_scope(const std::string& facility, ScopeEntries scope);

  bool allows(std::string_view label, std::string_view permission) const;

  // The scope entries of every grant of this permission to this window,
  // and the facility's global scope, joined.
  ScopeEntries scope(std::string_view label, std::string_view permission) const;

  std::vector<std::string> identifiers() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Capability> capabilities_;
  std::vector<std::pair<std::string, ScopeEntries>> global_;
};

}  // namespace verolune::platform
