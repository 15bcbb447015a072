#pragma once
// What the command bodies need of the desktop framework: the application's
// own folders, and the run-time grants that let the windows reach a vault.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../vault/result.hpp"

namespace verolune {

inline constexpr const char* kAppIdentifier = "app.verolune";
inline constexpr const char* kFormerAppIdentifier = "app.tressin";

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The application's own folder inside the roaming (XDG_CONFIG_HOME) and
  // local (XDG_DATA_HOME) application-data folders; the former edition's
  // roaming folder beside it. An error text when they cannot be resolved.
  virtual Result<std::filesystem::path> roaming_app_dir();
  virtual Result<std::filesystem::path> local_app_dir();
  virtual Result<std::filesystem::path> former_roaming_app_dir();

  // Allow a folder in the local-file scheme; the error text on refusal.
  virtual std::optional<std::string> allow_local_file_dir(const std::filesystem::path& dir, bool recursive) = 0;
  // Add a capability (its JSON text) at run time; the error text on refusal.
  virtual std::optional<std::string> add_capability(const std::string& json_text) = 0;
};

// Records the grants instead of applying them: the stdio harness and the
// tests use it, and the desktop shell extends it to apply them for real.
class RecordingAppHandle : public AppHandle {
 public:
  std::optional<std::string> allow_local_file_dir(const std::filesystem::path& dir, bool recursive) override;
  std::optional<std::string> add_capability(const std::string& json_text) override;

  std::vector<std::pair<std::filesystem::path, bool>> allowed_dirs();
  std::vector<std::string> capabilities();

 protected:
  std::mutex mutex_;
  std::vector<std::pair<std::filesystem::path, bool>> allowed_;
  std::vector<std::string> capabilities_;
};

// XDG base folders, as the framework resolves them on this platform.
Result<std::filesystem::path> xdg_config_home();
Result<std::filesystem::path> xdg_data_home();

}  // namespace verolune
