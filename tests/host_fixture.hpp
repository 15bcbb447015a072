#pragma once
// A host with an open vault in a scratch folder, and short forms for
// calling its commands in tests that expect success or failure.
#include <gtest/gtest.h>

#include <memory>

#include "support.hpp"

namespace verolune::test {

class HostTest : public ::testing::Test {
 protected:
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

}  // namespace verolune::test
