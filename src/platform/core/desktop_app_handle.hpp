#pragma once
// The application handle of a windowed host (the desktop shell, the
// loopback test server): it records the grants like the default handle and
// applies them to the local-file scope and the capability table that its
// windows are checked against.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "../../lib/app_handle.hpp"
#include "capabilities.hpp"
#include "path_scope.hpp"

namespace verolune::platform {

class DesktopAppHandle : public RecordingAppHandle {
 public:
  explicit DesktopAppHandle(std::shared_ptr<PathScope> asset_scope) : asset_scope_(std::move(asset_scope)) {}

  // The windows' capability table, once the application context exists
  // (before any window, so before any command can ask for a grant).
  void use_capabilities(std::shared_ptr<CapabilityTable> capabilities);

  std::optional<std::string> allow_local_file_dir(const std::filesystem::path& dir, bool recursive) override;
  std::optional<std::string> add_capability(const std::string& json_text) override;

 private:
  std::shared_ptr<PathScope> asset_scope_;
  std::mutex capabilities_mutex_;
  std::shared_ptr<CapabilityTable> capabilities_;
};

}  // namespace verolune::platform
