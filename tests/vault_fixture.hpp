#pragma once
// A scratch home with its XDG folders and a host whose grants are recorded:
// the setting of the vault opening and file command tests.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "lib/app_handle.hpp"
#include "support.hpp"

namespace verolune::test {

class VaultFixture : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path home = tmp / "home";
  fs::path config = tmp / "config";
  fs::path data = tmp / "data";
  fs::path last_vault_file = config / "app.verolune" / "dernier-coffre.txt";
  std::unique_ptr<EnvGuard> env;
  std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
  std::unique_ptr<Host> host;

  void SetUp() override {
    fs::create_directories(home);
    env = std::make_unique<EnvGuard>(std::initializer_list<std::pair<std::string, std::optional<std::string>>>{
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", config.string()},
        {"XDG_DATA_HOME", data.string()},
        {"USERPROFILE", std::nullopt},
        {"VEROLUNE_ICLOUD_ESSAI", std::nullopt},
        {"VEROLUNE_BASE_ESSAI", std::nullopt}});
    host = std::make_unique<Host>(app);
  }
  void TearDown() override { host.reset(); }

  Answer open(const fs::path& root) { return call(*host, "vault_open", {{"root", root.string()}}); }

  // Runs SQL on a database file with a connection of its own.
  static void sql(const fs::path& db, const std::string& text) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    char* msg = nullptr;
    int rc = sqlite3_exec(raw, text.c_str(), nullptr, nullptr, &msg);
    std::string err = msg ? msg : "";
    sqlite3_free(msg);
    sqlite3_close(raw);
    ASSERT_EQ(rc, SQLITE_OK) << err;
  }
  // A database file holding one table with one row, as a vault may hold.
  static void make_database(const fs::path& db, const std::string& marker) {
    fs::create_directories(db.parent_path());
    sql(db, "CREATE TABLE t(x); INSERT INTO t VALUES('" + marker + "');");
  }
};

}  // namespace verolune::test
