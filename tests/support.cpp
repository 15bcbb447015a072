#include "support.hpp"

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include "vault/database.hpp"

namespace verolune::test {

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "verolune-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

EnvGuard::EnvGuard(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars) {
  for (const auto& [name, value] : vars) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
}

EnvGuard::~EnvGuard() {
  for (const auto& [name, value] : saved_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
}

Answer call(Host& host, const std::string& name, nlohmann::json args) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  Invocation inv;
  inv.name = name;
  inv.args = std::move(args);
  inv.respond = [promise](bool ok, std::string text) {
    Answer a;
    a.ok = ok;
    a.value = nlohmann::json::parse(text);
    a.text = text;
    promise->set_value(std::move(a));
  };
  if (!handle_invoke(host, std::move(inv))) {
    Answer a;
    a.found = false;
    a.value = command_not_found_text(name);
    return a;
  }
  return future.get();
}

void write_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void install_vault(Host& host, const fs::path& root, std::optional<fs::path> db_file) {
  fs::create_directories(root);
  auto db = db_file ? *db_file : root / "verolune.db";
  fs::create_directories(db.parent_path());
  auto conn = open_vault_database(db);
  if (!conn) throw std::runtime_error(conn.error());
  auto r = host.vault().with_state<Unit>([&](std::optional<ActiveVault>& v) -> Status {
    v = make_active_vault(root, std::nullopt, std::move(*conn), db);
    return ok_status();
  });
  if (!r) throw std::runtime_error(r.error());
}

}  // namespace verolune::test
