/*
 * Resolves the application's folders from the XDG variables or the home folder, and keeps in
 * memory the grants asked for at run time. The folder methods append an identifier to a base and
 * pass on its error unchanged; they create nothing on disk. One mutex guards both grant lists,
 * which are read back as copies.
 */
#include "app_handle.hpp"

#include "../vault/paths.hpp"

namespace verolune {

namespace {

// A relative value counts as unset: "conf" with the home /home/u gives /home/u/.config, while
// "/srv/conf" is used as it is. The home folder is needed only for the fallback.
Result<std::filesystem::path> xdg_dir(const char* var, const char* fallback) {
  if (auto v = env_text(var); v && std::filesystem::path(*v).is_absolute()) return std::filesystem::path(*v);
  auto home = home_folder();
  if (!home) return Err{"unknown path: the home folder is not set"};
  return *home / fallback;
}

}  // namespace

Result<std::filesystem::path> xdg_config_home() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
Result<std::filesystem::path> xdg_data_home() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

Result<std::filesystem::path> AppHandle::roaming_app_dir() {
  auto base = xdg_config_home();
  if (!base) return base;
  return *base / kAppIdentifier;
}

Result<std::filesystem::path> AppHandle::local_app_dir() {
  auto base = xdg_data_home();
  if (!base) return base;
  return *base / kAppIdentifier;
}

Result<std::filesystem::path> AppHandle::former_roaming_app_dir() {
  auto base = xdg_config_home();
  if (!base) return base;
  return *base / kFormerAppIdentifier;
}

std::optional<std::string> RecordingAppHandle::allow_local_file_dir(const std::filesystem::path& dir, bool recursive) {
  std::lock_guard lk(mutex_);
  allowed_.emplace_back(dir, recursive);
  return std::nullopt;
}

std::optional<std::string> RecordingAppHandle::add_capability(const std::string& json_text) {
  std::lock_guard lk(mutex_);
  // Duplicates are found by exact text, so the same JSON spaced differently is added again.
  for (const auto& c : capabilities_)
    if (c == json_text) return std::string("capability already added");
  capabilities_.push_back(json_text);
  return std::nullopt;
}

std::vector<std::pair<std::filesystem::path, bool>> RecordingAppHandle::allowed_dirs() {
  std::lock_guard lk(mutex_);
  return allowed_;
}

std::vector<std::string> RecordingAppHandle::capabilities() {
  std::lock_guard lk(mutex_);
  return capabilities_;
}

}  // namespace verolune
