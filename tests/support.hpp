#pragma once
// Helpers shared by the C++ tests: scratch folders, environment overrides,
// and calling a command the way a page does.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dispatch.hpp"

namespace verolune::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temp folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// Sets (or unsets, with nullopt) environment variables for one scope.
class EnvGuard {
 public:
  EnvGuard(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars);
  ~EnvGuard();

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// HOME, XDG_CONFIG_HOME and XDG_DATA_HOME inside a fresh scratch folder for
// one scope: what the host remembers between runs (the last vault, the
// device database) lands there and goes with it.
class ScratchHome {
 public:
  ScratchHome();
  fs::path home() const { return dir_ / "home"; }
  fs::path config() const { return dir_ / "config"; }
  fs::path data() const { return dir_ / "data"; }

 private:
  TempDir dir_;
  EnvGuard env_;
};

struct Answer {
  bool ok = false;
  nlohmann::json value;  // the reply, or the error text as a JSON string
  std::string text;      // the reply's JSON text as the host wrote it
  bool found = true;     // false: the name is not a command
  std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// Calls a command and waits for its answer (asynchronous ones included).
Answer call(Host& host, const std::string& name, nlohmann::json args = nlohmann::json::object());

// Runs the stdio harness over the input's lines and answers its reply
// lines, read as JSON: requests read as the transports read them.
std::vector<nlohmann::json> stdio_answers(Host& host, const std::string& input);

void write_file(const fs::path& p, const std::string& content);
std::string read_file(const fs::path& p);
// A file's modification time to the nanosecond (links followed), and its
// setting (the access time alike).
std::pair<long long, long> modified_time(const fs::path& p);
void set_modified_time(const fs::path& p, long long seconds, long nanoseconds);

// Installs an open vault at root with its database file, as opening would
// (root/verolune.db unless another file is given, as for a vault in iCloud).
void install_vault(Host& host, const fs::path& root, std::optional<fs::path> db = std::nullopt);

}  // namespace verolune::test
