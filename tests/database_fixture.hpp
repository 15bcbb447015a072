#pragma once
// An open vault in a scratch home whose database holds a table t (id, v),
// and the database commands called as a window calls them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support.hpp"

namespace verolune::test {

class DatabaseFixture : public ::testing::Test {
 protected:
  ScratchHome scratch_home;
  TempDir tmp;
  Host host{std::make_shared<RecordingAppHandle>()};
  void SetUp() override {
    install_vault(host, tmp / "coffre");
    exec("CREATE TABLE t (id TEXT PRIMARY KEY, v)");
  }
  Answer exec(const std::string& sql, nlohmann::json params = nlohmann::json::array()) {
    return call(host, "db_exec", {{"sql", sql}, {"params", params}});
  }
  Answer query(const std::string& sql, nlohmann::json params = nlohmann::json::array()) {
    return call(host, "db_query", {{"sql", sql}, {"params", params}});
  }
  Answer batch(nlohmann::json stmts) { return call(host, "db_batch", {{"stmts", stmts}}); }
};

}  // namespace verolune::test
