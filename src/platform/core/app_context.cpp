#include "app_context.hpp"

#include <stdexcept>

#include "../../lib/app_handle.hpp"

namespace verolune::platform {

namespace {

// The windows "main" and "fenetre-*" (the secondary windows) may emit and
// receive events, close a window, open secondary windows, use the native
// dialogs, open web, mail and telephone addresses, reveal files, and open
// the files under the home folder with the system's handler.
constexpr const char* kDefaultCapability = R"({
  "identifier": "default",
  "windows": ["main", "fenetre-*"],
  "permissions": [
    "core:default",
    "core:window:allow-close",
    "core:webview:allow-create-webview-window",
    "dialog:default",
    "opener:default",
    {"identifier": "opener:allow-open-path", "allow": [{"path": "$HOME/**"}]}
  ]
})";

constexpr const char* kOpenerScope = R"([
  {"url": "mailto:*"}, {"url": "tel:*"}, {"url": "http://*"}, {"url": "https://*"}
])";

}  // namespace

AppContext build_app_context(EmbeddedTable files, EmbeddedTable icons) {
  AppConfig config;
  config.product_name = "Verolune";
  config.version = "1.0.6";
  config.identifier = kAppIdentifier;
  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Verolune";
  main.width = 1280;
  main.height = 860;
  main.min_width = 900;
  main.min_height = 600;
  config.windows.push_back(main);
  config.asset_scope = {"$HOME/**"};
  config.dev_url = "http://localhost:5173";

  PackageInfo package{"Verolune", "1.0.6", "you", "Verolune — cours, flashcards, QCM et planning, sur ton ordinateur",
                      "app"};

  auto capabilities = std::make_shared<CapabilityTable>();
  if (auto error = capabilities->add_json(kDefaultCapability)) {
    throw std::runtime_error("capacité intégrée : " + *error);
  }
  auto scope = nlohmann::json::parse(kOpenerScope, nullptr, false);
  if (scope.is_discarded()) throw std::runtime_error("portée intégrée de l'ouverture illisible");
  capabilities->set_global_scope("opener", ScopeEntries{scope.get<std::vector<nlohmann::json>>(), {}});

  return AppContext{std::move(config), std::move(package), FileResolver(files), icons, std::move(capabilities)};
}

}  // namespace verolune::platform
