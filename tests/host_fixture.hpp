#pragma once
// A host with a scratch home (and, below, an open vault in a scratch
// folder), and short forms for calling its commands in tests that expect
// success or failure.
#include <gtest/gtest.h>

#include <memory>

#include "support.hpp"

namespace verolune::test {

class HostTest : public ::testing::Test {
 protected:
  ScratchHome scratch_home;
  std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
  Host host{app};

  Answer call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return test::call(host, name, std::move(args));
  }
  nlohmann::json ok(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    Answer a = call(name, std::move(args));
    EXPECT_TRUE(a.ok) << name << " : " << a.error();
    return a.value;
  }
  std::string err(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    Answer a = call(name, std::move(args));
    EXPECT_FALSE(a.ok) << name << " answered " << a.text;
    return a.error();
  }
};

// The same with a vault open at tmp/coffre from the start.
class VaultTest : public HostTest {
 protected:
  TempDir tmp;
  fs::path root = tmp / "coffre";
  void SetUp() override { install_vault(host, root); }
};

// A vault outside iCloud whose database holds one row, for the commands that
// move or copy the whole vault: the row must be there afterwards.
class VaultWithRowTest : public VaultTest {
 protected:
  EnvGuard no_container{{"VEROLUNE_ICLOUD_ESSAI", std::nullopt}};

  void SetUp() override {
    VaultTest::SetUp();
    sql("CREATE TABLE notes(id TEXT PRIMARY KEY, texte TEXT)");
    sql("INSERT INTO notes VALUES ('n1', 'gardé')");
  }
  void sql(const std::string& statement) {
    ok("db_exec", {{"sql", statement}, {"params", nlohmann::json::array()}});
  }
  nlohmann::json notes() {
    return ok("db_query", {{"sql", "SELECT texte FROM notes"}, {"params", nlohmann::json::array()}});
  }
  bool row_kept() { return notes() == nlohmann::json::parse(R"([{"texte":"gardé"}])"); }
};

}  // namespace verolune::test
