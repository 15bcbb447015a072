// The local-file scope, the local-file scheme's answers and byte ranges,
// and what the opener refuses to hand to the system.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/core/desktop_app_handle.hpp"
#include "platform/core/local_files.hpp"
#include "platform/core/path_scope.hpp"

namespace {

namespace fs = std::filesystem;
using namespace verolune::platform;

// Gives each test its own temporary tree with two sides: a home the scope allows, and an outside
// folder it does not. Two links in home lead outside, so a check on the path's text alone would
// let them through. Tests start from this one grant and widen it, narrow it or ask for files
// through it.
class ScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs in parallel from sharing a tree.
    root_ = fs::temp_directory_path() / ("verolune-scope-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same name; create_symlink throws if
    // the link already exists.
    fs::remove_all(root_);
    home_ = root_ / "maison";
    outside_ = root_ / "ailleurs";
    fs::create_directories(home_ / "Cours");
    fs::create_directories(outside_ / "coffre" / "Cours" / "S1");
    write(home_ / "Cours" / "cardio.pdf", "0123456789");
    write(outside_ / "secret.txt", "secret");
    write(outside_ / "coffre" / "a.txt", "a");
    write(outside_ / "coffre" / "Cours" / "S1" / "b.txt", "b");
    fs::create_symlink(outside_ / "secret.txt", home_ / "lien.txt");
    fs::create_directory_symlink(outside_, home_ / "raccourci");
    // allow_pattern returns an error, so false means success. $HOME stands for the home_ passed
    // in, not the user's real home. A failure here is fatal and skips the test body.
    ASSERT_FALSE(scope_.allow_pattern("$HOME/**", home_));
  }
  // remove_all deletes links without following them.
  void TearDown() override { fs::remove_all(root_); }

  // The temporary stream closes at the end of the statement, so the text is on disk before a test
  // reads it.
  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }

  fs::path root_, home_, outside_;
  PathScope scope_;
};

TEST_F(ScopeTest, ChecksTheCanonicalPath) {
  EXPECT_TRUE(scope_.check((home_ / "Cours" / "cardio.pdf").string()));
  EXPECT_TRUE(scope_.check(home_.string()));

  // A ".." is refused even when the path comes back inside, as in "Cours/../Cours", and it is
  // reported ahead of the scope error. The last path needs its explicit length of 8: built from a
  // plain literal, the string would stop at the NUL.
  const std::pair<std::string, std::string> refused[] = {
      {(outside_ / "secret.txt").string(), "hors de la portée autorisée"},
      {(home_ / "lien.txt").string(), "hors de la portée autorisée"},  // a link out of home
      {(home_ / "raccourci" / "secret.txt").string(), "hors de la portée autorisée"},
      {home_.string() + "/Cours/../../ailleurs/secret.txt", "remontée de dossier refusée"},
      {home_.string() + "/Cours/../Cours/cardio.pdf", "remontée de dossier refusée"},
      {"Cours/cardio.pdf", "chemin relatif refusé"},
      {(home_ / "absent.pdf").string(), "fichier introuvable"},
      {"", "chemin vide"},
      {std::string("/tmp/a\0b", 8), "chemin invalide"},
  };
  for (const auto& [path, error] : refused) {
    auto checked = scope_.check(path);
    ASSERT_FALSE(checked) << path;
    // rfind from position 0 tests for a prefix, since the message may go on after the fixed text.
    EXPECT_EQ(checked.error().rfind(error, 0), 0u) << path << " → " << checked.error();
  }
}

TEST_F(ScopeTest, WidensByFolderRecursivelyOrNot) {
  const auto a = (outside_ / "coffre" / "a.txt").string();
  const auto b = (outside_ / "coffre" / "Cours" / "S1" / "b.txt").string();
  EXPECT_FALSE(scope_.check(a));

  PathScope flat;
  // Without recursion only direct children are allowed: a.txt passes, Cours/S1/b.txt does not.
  flat.allow_dir(outside_ / "coffre", false);
  EXPECT_TRUE(flat.check(a));
  EXPECT_FALSE(flat.check(b));

  scope_.allow_dir(outside_ / "coffre", true);
  EXPECT_TRUE(scope_.check(a));
  EXPECT_TRUE(scope_.check(b));
  EXPECT_FALSE(scope_.check((outside_ / "secret.txt").string()));

  // A denial wins over the recursive grant above, but only below Cours; a.txt stays readable.
  ASSERT_FALSE(scope_.deny_pattern((outside_ / "coffre" / "Cours" / "**").string(), home_));
  EXPECT_FALSE(scope_.check(b));
  EXPECT_TRUE(scope_.check(a));

  // True means an error here: a relative pattern and a wildcard in the middle of a path are both
  // refused.
  EXPECT_TRUE(scope_.allow_pattern("relatif/**", home_));
  EXPECT_TRUE(scope_.allow_pattern("/a/*/b", home_));
}

TEST_F(ScopeTest, TheAppHandleAppliesItsGrants) {
  auto scope = std::make_shared<PathScope>();
  auto table = std::make_shared<CapabilityTable>();
  DesktopAppHandle app(scope);
  EXPECT_TRUE(app.add_capability(R"({"identifier":"x","windows":["main"],"permissions":[]})"));  // not yet in place
  app.use_capabilities(table);

  // The handle shares the scope through the pointer, so the grant shows at once in scope->check
  // below.
  EXPECT_FALSE(app.allow_local_file_dir(outside_ / "coffre", true));
  EXPECT_TRUE(scope->check((outside_ / "coffre" / "Cours" / "S1" / "b.txt").string()));
  EXPECT_TRUE(app.allow_local_file_dir("coffre", true));
  EXPECT_TRUE(app.allow_local_file_dir(outside_ / "absent", true));
  // The relative and the absent folder were refused, so only the successful grant is recorded.
  EXPECT_EQ(app.allowed_dirs().size(), 1u);

  const std::string cap =
      R"({"identifier":"coffre-1f","windows":["main","fenetre-*"],"permissions":[{"identifier":"opener:allow-open-path","allow":[{"path":"/v/**"}]}]})";
  EXPECT_FALSE(app.add_capability(cap));
  EXPECT_TRUE(app.add_capability(cap));  // the same root twice: the earlier grant stays
  EXPECT_EQ(table->identifiers(), std::vector<std::string>{"coffre-1f"});
}

TEST_F(ScopeTest, LocalFileUrlsCarryAnEncodedAbsolutePath) {
  EXPECT_EQ(local_file_url_path("/%2Fhome%2Fu%2Fa%20b.pdf"), "/home/u/a b.pdf");
  EXPECT_EQ(local_file_url_path("/home/u/a.pdf"), "/home/u/a.pdf");
  // Decoding leaves ".." in place, so that the scope check can still see and refuse it.
  EXPECT_EQ(local_file_url_path("/%2Fhome%2F..%2Fetc"), "/home/../etc");

  // substr(1) drops the leading "/", which "%2F" replaces.
  const auto pdf = "/" + std::string("%2F") + (home_ / "Cours" / "cardio.pdf").string().substr(1);
  auto whole = plan_local_file(scope_, pdf, std::nullopt);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.length, 10u);
  EXPECT_EQ(whole.content_type, "application/pdf");

  auto part = plan_local_file(scope_, pdf, "bytes=2-5");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.first, 2u);
  // Both ends are included: 5 - 2 + 1 = 4 bytes.
  EXPECT_EQ(part.length, 4u);
  std::map<std::string, std::vector<std::string>> headers;
  // Values are gathered in a list per name, so a header sent twice would fail the comparison.
  for (const auto& [name, value] : part.headers("verolune://localhost")) headers[name].push_back(value);
  EXPECT_EQ(headers["Content-Range"], std::vector<std::string>{"bytes 2-5/10"});
  EXPECT_EQ(headers["Access-Control-Allow-Origin"], std::vector<std::string>{"verolune://localhost"});

  // The file has 10 bytes, so the last valid position is 9 and a range starting at 10 can't be
  // met.
  EXPECT_EQ(plan_local_file(scope_, pdf, "bytes=10-").status, 416);
  EXPECT_EQ(plan_local_file(scope_, (outside_ / "secret.txt").string(), std::nullopt).status, 403);
  EXPECT_EQ(plan_local_file(scope_, (home_ / "lien.txt").string(), std::nullopt).status, 403);
  EXPECT_EQ(plan_local_file(scope_, (home_ / "absent").string(), std::nullopt).status, 404);
  // A folder gets 403 although it is within the scope.
  EXPECT_EQ(plan_local_file(scope_, (home_ / "Cours").string(), std::nullopt).status, 403);
  // The escaped slashes and ".." are decoded before the check, so they can't hide the climb out of
  // home.
  EXPECT_EQ(plan_local_file(scope_, "/%2F" + home_.string().substr(1) + "%2F..%2F..%2Failleurs%2Fsecret.txt",
                            std::nullopt)
                .status,
            403);
}

TEST(ByteSpan, FollowsOneRangeOfTheHeader) {
  using Kind = ByteSpan::Kind;
  struct Case {
    std::optional<std::string_view> header;
    Kind kind;
    std::uint64_t first, length;
  };
  // A header that can't be followed is ignored and gives the whole file; a well-formed one past
  // the end is unsatisfiable. A suffix counts from the end, 100 - 30 = 70, and is cut to the file
  // when longer. 18446744073709551616 is 2^64, one more than 64 bits hold: it must be rejected,
  // not wrap to 0.
  const Case cases[] = {
      {std::nullopt, Kind::whole, 0, 100},
      {"bytes=0-9", Kind::partial, 0, 10},
      {"bytes=90-", Kind::partial, 90, 10},
      {"bytes=-30", Kind::partial, 70, 30},
      {"bytes=-300", Kind::partial, 0, 100},
      {"bytes=95-200", Kind::partial, 95, 5},
      {" bytes = 1 - 2 ", Kind::whole, 0, 100},  // "bytes=" must lead
      {"bytes= 1 - 2 ", Kind::partial, 1, 2},
      {"bytes=100-", Kind::unsatisfiable, 0, 0},
      {"bytes=-0", Kind::unsatisfiable, 0, 0},
      {"bytes=5-2", Kind::whole, 0, 100},
      {"bytes=0-1,5-6", Kind::whole, 0, 100},
      {"items=0-1", Kind::whole, 0, 100},
      {"bytes=x-1", Kind::whole, 0, 100},
      {"bytes=0-18446744073709551616", Kind::whole, 0, 100},
  };
  for (const auto& c : cases) {
    const auto span = plan_byte_span(c.header, 100, 0);
    EXPECT_EQ(span.kind, c.kind) << c.header.value_or("(none)");
    EXPECT_EQ(span.first, c.first) << c.header.value_or("(none)");
    EXPECT_EQ(span.length, c.length) << c.header.value_or("(none)");
  }
  // A nonzero third argument caps the length at 16, while the 0 used above sets no cap.
  EXPECT_EQ(plan_byte_span("bytes=0-", 100, 16).length, 16u);
  // An empty file has no first byte to offer, so even "bytes=0-" fails.
  EXPECT_EQ(plan_byte_span("bytes=0-", 0, 16).kind, Kind::unsatisfiable);
}

TEST_F(ScopeTest, TheOpenerRefusesProgramsAndLaunchers) {
  write(home_ / "script.sh", "#!/bin/sh\n");
  // The add option matters: the default would replace the permissions and leave execute alone.
  fs::permissions(home_ / "script.sh", fs::perms::owner_exec, fs::perm_options::add);
  write(home_ / "app.desktop", "[Desktop Entry]\n");
  write(home_ / "App.Desktop", "[Desktop Entry]\n");
  write(home_ / "setup.EXE", "MZ");
  write(home_ / "notes.txt", "notes");

  EXPECT_TRUE(refuse_launchable(home_ / "script.sh"));
  EXPECT_TRUE(refuse_launchable(home_ / "app.desktop"));
  EXPECT_TRUE(refuse_launchable(home_ / "App.Desktop"));
  // Refused by its extension, in capitals too; the file was never made executable.
  EXPECT_TRUE(refuse_launchable(home_ / "setup.EXE"));
  EXPECT_FALSE(refuse_launchable(home_ / "notes.txt"));
  EXPECT_FALSE(refuse_launchable(home_ / "Cours" / "cardio.pdf"));
  // Folders normally carry execute bits as well, so that bit alone must not cause a refusal.
  EXPECT_FALSE(refuse_launchable(home_ / "Cours"));  // folders open in the file manager
}

}  // namespace
