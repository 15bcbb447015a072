#pragma once
// The application's fixed description: identity, the window that exists at
// start, the local-file scope, the capabilities granted to the windows, and
// the resolver over the embedded front-end files. Built once, on a thread
// of its own, before any window exists.
#include <memory>
#include <string>
#include <vector>

#include "capabilities.hpp"
#include "embedded_files.hpp"
#include "file_resolver.hpp"

namespace verolune::platform {

struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  // Files dropped on the window reach the page as drop events.
  bool drag_drop_enabled = false;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  // Patterns of the local-file scheme's scope at start.
  std::vector<std::string> asset_scope;
  // Address the windows load in a development build instead of the
  // embedded files.
  std::string dev_url;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  FileResolver resolver;
  // The window icon (a PNG image among the embedded icon files).
  EmbeddedTable icons;
  std::shared_ptr<CapabilityTable> capabilities;
};

// Throws std::runtime_error when a built-in value is malformed (never on
// the shipped data).
AppContext build_app_context(EmbeddedTable files, EmbeddedTable icons = {});

}  // namespace verolune::platform
