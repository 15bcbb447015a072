/*
 * Isolates tests from the machine's real folders and gives them direct ways to drive a Host. A
 * static initializer points the process's environment at a scratch home before main, then a
 * listener checks that home after each test and an environment reports what was found once all
 * have run. Within a test, TempDir and ScratchHome lay narrower folders on top and undo them when
 * destroyed. A vault is installed straight into the host's state, after which commands go in
 * through call, or as lines of text through stdio_answers.
 */
#include "support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <vector>

#include "harness/stdio.hpp"
#include "vault/database.hpp"

namespace verolune::test {

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so it needs a writable string of our own.
  std::string tmpl = (fs::temp_directory_path() / "verolune-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  // Errors are dropped because a destructor must not throw. The owner's rights are added back
  // first, or a folder a test had made read-only could not be emptied.
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

EnvGuard::EnvGuard(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars) {
  for (const auto& [name, value] : vars) {
    const char* old = std::getenv(name.c_str());
    // An unset variable is saved as nullopt and a variable set to nothing as an empty string, so
    // each comes back as it was.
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

// env_ is built from dir_, so dir_ has to be declared before it. Destruction then runs the other
// way: the variables are restored before the folder is deleted.
ScratchHome::ScratchHome()
    : env_{{"HOME", (dir_ / "home").string()},
           {"XDG_CONFIG_HOME", (dir_ / "config").string()},
           {"XDG_DATA_HOME", (dir_ / "data").string()},
           {"USERPROFILE", std::nullopt}} {
  for (const auto& d : {home(), config(), data()}) fs::create_directories(d);
}

namespace {

// Before any test runs, the process's home and application-data folders are
// moved into a scratch folder of its own, and the developer's iCloud and
// database overrides are dropped: no test can reach the runner's real
// configuration. Fixtures lay their own scratch home on top; whatever a test
// still writes into the inherited one fails the run, naming the test.
struct InheritedHome {
  fs::path dir;
  std::vector<std::string> offenders;

  // What lies in the inherited folders beyond the three empty ones.
  std::vector<std::string> written() const {
    std::vector<std::string> found;
    std::error_code ec;
    // A folder that is missing or can't be read sets ec, which ends the walk of that folder
    // without throwing.
    for (const char* sub : {"home", "config", "data"})
      for (fs::recursive_directory_iterator it(dir / sub, ec), end; !ec && it != end; it.increment(ec))
        found.push_back(it->path().string());
    return found;
  }
  void clear() const {
    std::error_code ec;
    for (const char* sub : {"home", "config", "data"}) {
      fs::remove_all(dir / sub, ec);
      fs::create_directories(dir / sub, ec);
    }
  }
};

// Built on first use, so the static initializer below can call it whatever the order of
// initialization.
InheritedHome& inherited_home() {
  static InheritedHome h;
  return h;
}

class InheritedHomeListener : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    auto found = inherited_home().written();
    if (found.empty()) return;
    std::string line = std::string(info.test_suite_name()) + "." + info.name() + " wrote into the inherited home:";
    for (const auto& f : found) line += " " + f;
    std::fprintf(stderr, "%s\n", line.c_str());
    inherited_home().offenders.push_back(std::move(line));
    // Emptied after each offence, so the next test is not blamed for the same files.
    inherited_home().clear();
  }
};

class InheritedHomeCheck : public ::testing::Environment {
  // The listener list takes ownership of the pointer.
  void SetUp() override { ::testing::UnitTest::GetInstance()->listeners().Append(new InheritedHomeListener); }
  void TearDown() override {
    // Offences become failures here, so the run fails even when each test passed by itself.
    for (const auto& o : inherited_home().offenders) ADD_FAILURE() << o;
    std::error_code ec;
    fs::remove_all(inherited_home().dir, ec);
  }
};

// Runs during static initialization, before main. A failure aborts with a message, since no test
// could be reported as failed yet.
const bool inherited_home_installed = [] {
  std::string tmpl = (fs::temp_directory_path() / "verolune-home-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  InheritedHome& h = inherited_home();
  h.dir = tmpl;
  h.clear();
  setenv("HOME", (h.dir / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (h.dir / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (h.dir / "data").c_str(), 1);
  for (const char* v : {"USERPROFILE", "HOMEDRIVE", "HOMEPATH", "VEROLUNE_ICLOUD_ESSAI", "VEROLUNE_BASE_ESSAI"})
    unsetenv(v);
  ::testing::AddGlobalTestEnvironment(new InheritedHomeCheck);
  return true;
}();

}  // namespace

Answer call(Host& host, const std::string& name, nlohmann::json args) {
  // Shared with the responder, so the promise outlives this function's hold on it if the answer
  // comes from another thread. It can be set once only: a second answer would throw.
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
  // An unknown command never answers, so return here instead of waiting on the future. Otherwise
  // the wait below has no time limit.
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
  // The temporary stream closes at the end of the statement, so the content is written out before
  // the caller goes on. An existing file is replaced.
  std::ofstream(p, std::ios::binary) << content;
}

// A file that can't be opened reads as an empty string, just like an empty file.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::pair<long long, long> modified_time(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

void set_modified_time(const fs::path& p, long long seconds, long nanoseconds) {
  // The first entry is the access time, the second the modification time; both are set alike.
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

void install_vault(Host& host, const fs::path& root, std::optional<fs::path> db_file) {
  fs::create_directories(root);
  auto db = db_file ? *db_file : root / "verolune.db";
  fs::create_directories(db.parent_path());
  // Opened before the state is touched, so a failure throws with the host's previous vault still
  // in place.
  auto conn = open_vault_database(db);
  if (!conn) throw std::runtime_error(conn.error());
  auto r = host.vault().with_state<Unit>([&](std::optional<ActiveVault>& v) -> Status {
    v = make_active_vault(root, std::nullopt, std::move(*conn), db);
    return ok_status();
  });
  if (!r) throw std::runtime_error(r.error());
}

std::vector<nlohmann::json> stdio_answers(Host& host, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  run_stdio(host, in, out);
  std::vector<nlohmann::json> answers;
  std::istringstream lines(out.str());
  // Each line must be a whole JSON value, or parse throws; answers keep the order in which they
  // were written.
  for (std::string line; std::getline(lines, line);) answers.push_back(nlohmann::json::parse(line));
  return answers;
}

}  // namespace verolune::test
