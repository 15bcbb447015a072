/*
 * Applies a grant to the live scope or table first, then passes it to the base class, so a refused
 * one never reaches the base.
 */
#include "desktop_app_handle.hpp"

#include <system_error>

namespace verolune::platform {

std::optional<std::string> DesktopAppHandle::allow_local_file_dir(const std::filesystem::path& dir, bool recursive) {
  std::error_code ec;
  if (!dir.is_absolute()) return "chemin relatif refusé : " + dir.string();
  if (!std::filesystem::is_directory(dir, ec)) return "dossier introuvable : " + dir.string();
  asset_scope_->allow_dir(dir, recursive);
  return RecordingAppHandle::allow_local_file_dir(dir, recursive);
}

void DesktopAppHandle::use_capabilities(std::shared_ptr<CapabilityTable> capabilities) {
  std::lock_guard lock(capabilities_mutex_);
  capabilities_ = std::move(capabilities);
}

std::optional<std::string> DesktopAppHandle::add_capability(const std::string& json_text) {
  std::shared_ptr<CapabilityTable> table;
  {
    std::lock_guard lock(capabilities_mutex_);
    // Copying the pointer lets add_json run without this mutex and keeps the table alive if
    // use_capabilities replaces it meanwhile.
    table = capabilities_;
  }
  if (!table) return std::string("capacités pas encore en place");
  if (auto error = table->add_json(json_text)) return error;
  return RecordingAppHandle::add_capability(json_text);
}

}  // namespace verolune::platform
