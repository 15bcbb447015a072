/*
 * Checks how a path sent as text is joined to the vault's root or refused, how the home folder is
 * chosen from the environment, and how a vault that is no longer at its known place is found
 * again. The first two parts work on tables and environment values alone. The search tests share a
 * fixture that builds a temporary home and points the environment at it, so the folders searched
 * are those the test made. Locating runs in stages, and an ambiguous stage ends the search with no
 * answer instead of a guess.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support.hpp"
#include "vault/paths.hpp"

using namespace verolune;
using namespace verolune::test;

TEST(JoinInsideVault, AcceptedPathsResolveUnderTheRoot) {
  const fs::path root = "/v";
  struct Case {
    std::string rel;
    fs::path expected;
  } cases[] = {
      {"", "/v"},
      {".", "/v"},
      {"./", "/v"},
      {"a/b", "/v/a/b"},
      {"a//b", "/v/a/b"},
      {"./a/./b/", "/v/a/b"},
      {"a\\b", "/v/a/b"},
      {"ab:c/d", "/v/ab:c/d"},  // a colon after two letters is no drive
      {"Cours/é è.pdf", "/v/Cours/é è.pdf"},
  };
  for (const auto& c : cases) {
    auto r = join_inside_vault(root, c.rel);
    // Reading the value with *r needs a success, so a failure must stop the test here.
    ASSERT_TRUE(r.ok()) << c.rel << ": " << r.error();
    EXPECT_EQ(*r, c.expected) << c.rel;
  }
}

TEST(JoinInsideVault, RefusedPathsNameTheTextAsSent) {
  // A piece such as c: is refused at any depth, as a/c: shows. The row with a null character
  // passes a length of 3, since a plain literal would end after the a.
  struct Case {
    std::string rel;
    std::string expected;
  } cases[] = {
      {"/etc/passwd", "chemin absolu refusé : /etc/passwd"},
      {"\\\\serveur\\partage", "chemin absolu refusé : \\\\serveur\\partage"},
      {"C:\\x", "chemin absolu refusé : C:\\x"},
      {"a/c:", "chemin absolu refusé : a/c:"},
      {"a/../b", "remontée de dossier refusée : a/../b"},
      {"..", "remontée de dossier refusée : .."},
      {"a\\..", "remontée de dossier refusée : a\\.."},
      // the drive piece comes first, so it decides
      {"d:/../x", "chemin absolu refusé : d:/../x"},
      {std::string("a\0b", 3), "chemin invalide (caractère nul) : a\\0b"},
  };
  for (const auto& c : cases) {
    auto r = join_inside_vault("/v", c.rel);
    ASSERT_FALSE(r.ok()) << c.rel;
    EXPECT_EQ(r.error(), c.expected);
  }
}

TEST(HomeFolder, FollowsHomeThenUserProfileThenDriveAndPath) {
  {
    EnvGuard env{{"HOME", "/h"}, {"USERPROFILE", "/u"}};
    EXPECT_EQ(home_folder(), fs::path("/h"));
  }
  {
    // An empty HOME counts as absent, so the next variable is used.
    EnvGuard env{{"HOME", ""}, {"USERPROFILE", "/u"}};
    EXPECT_EQ(home_folder(), fs::path("/u"));
  }
  {
    // The two parts are joined as text: joining them as paths would let the absolute /p replace
    // /d.
    EnvGuard env{{"HOME", std::nullopt}, {"USERPROFILE", std::nullopt}, {"HOMEDRIVE", "/d"}, {"HOMEPATH", "/p"}};
    EXPECT_EQ(home_folder(), fs::path("/d/p"));
  }
  {
    // A drive without its path is no home folder.
    EnvGuard env{{"HOME", std::nullopt}, {"USERPROFILE", std::nullopt}, {"HOMEDRIVE", "/d"}, {"HOMEPATH", std::nullopt}};
    EXPECT_EQ(home_folder(), std::nullopt);
  }
}

class VaultSearch : public ::testing::Test {
 protected:
  TempDir tmp;
  // The order of these members matters: home is built from tmp, and env is destroyed before the
  // folder it points into.
  fs::path home = tmp / "home";
  std::unique_ptr<EnvGuard> env;
  void SetUp() override {
    fs::create_directories(home);
    // make_unique cannot deduce a type from a bare braced list, so the list's type is spelled out.
    env = std::make_unique<EnvGuard>(std::initializer_list<std::pair<std::string, std::optional<std::string>>>{
        {"HOME", home.string()}, {"XDG_CONFIG_HOME", (tmp / "config").string()},
        {"XDG_DATA_HOME", (tmp / "data").string()}});
  }
  // The file is empty because the search goes by name and kind, not by content.
  void make_vault(const fs::path& p, const char* db = "verolune.db") { write_file(p / db, ""); }
};

TEST_F(VaultSearch, DatabaseTestAcceptsTheFormerNameAndRefusesAFolder) {
  make_vault(home / "a", "tressin.db");
  // A folder bearing the database's name must not pass for the database.
  fs::create_directories(home / "b" / "verolune.db");
  EXPECT_TRUE(has_vault_database(home / "a"));
  EXPECT_FALSE(has_vault_database(home / "b"));
}

TEST_F(VaultSearch, FindsThreeLevelsDownButNotDeeperHiddenSkippedOrLinked) {
  // x, y and z are levels one to three below home, the deepest the search reaches.
  make_vault(home / "x" / "y" / "z");
  make_vault(home / "1" / "2" / "3" / "4");   // four levels: too deep
  make_vault(home / ".cache" / "v");          // hidden
  make_vault(home / "Library" / "v");         // skipped name
  make_vault(home / "AppData" / "v");
  make_vault(tmp / "outside" / "v");
  fs::create_directory_symlink(tmp / "outside", home / "lien");  // links are not followed
  auto finds = find_vault_folders();
  ASSERT_EQ(finds.size(), 1u);
  EXPECT_EQ(finds[0], home / "x" / "y" / "z");
}

TEST_F(VaultSearch, LocateTriesSiblingsThenHomeCandidatesThenTheSearch) {
  // A renamed vault is its parent's only sub-folder with a database.
  make_vault(tmp / "disque" / "Renomme");
  // Ancien does not exist; what is examined is the set of folders beside it.
  EXPECT_EQ(locate_vault(tmp / "disque" / "Ancien"), tmp / "disque" / "Renomme");

  // Two siblings: no answer at all, even though a home candidate holds one.
  make_vault(tmp / "deux" / "a");
  make_vault(tmp / "deux" / "b");
  make_vault(home / "Documents" / "Verolune");
  EXPECT_EQ(locate_vault(tmp / "deux" / "absent"), std::nullopt);

  // No sibling: the first home candidate that holds a vault.
  EXPECT_EQ(locate_vault(tmp / "rien" / "absent"), home / "Documents" / "Verolune");
}

TEST_F(VaultSearch, LocateTakesTheSearchOnlyWhenItFindsExactlyOne) {
  make_vault(home / "p" / "q" / "r");
  // The parent is missing as well, which must lead on to the next stages and not fail.
  EXPECT_EQ(locate_vault(tmp / "nulle" / "part"), home / "p" / "q" / "r");
  // A second find makes the search ambiguous, so the answer turns from one folder to none.
  make_vault(home / "s" / "t");
  EXPECT_EQ(locate_vault(tmp / "nulle" / "part"), std::nullopt);
}

TEST_F(VaultSearch, LastVaultFileIsWrittenWithoutLineBreakAndFailuresAreSilent) {
  auto file = tmp / "conf" / "app.verolune" / "dernier-coffre.txt";
  write_last_vault_file(file, "/chemin/vers/Coffre é");
  EXPECT_EQ(read_file(file), "/chemin/vers/Coffre é");
  // A file where its folder should be: nothing is written, that file is kept.
  write_file(tmp / "bloque", "x");
  // The missing folders cannot be made below a plain file, and the call has no result through
  // which to report it.
  write_last_vault_file(tmp / "bloque" / "sous" / "f.txt", "/x");
  EXPECT_TRUE(fs::is_regular_file(tmp / "bloque"));
  EXPECT_EQ(read_file(tmp / "bloque"), "x");
  // No file to write: nothing anywhere, and the earlier file is untouched.
  write_last_vault_file(std::nullopt, "/x");
  EXPECT_EQ(read_file(file), "/chemin/vers/Coffre é");
  std::vector<std::string> everything;
  for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
    everything.push_back(fs::relative(e.path(), tmp.path()).string());
  std::sort(everything.begin(), everything.end());
  // The config and data folders named in SetUp are absent: naming them in the environment must not
  // create them.
  EXPECT_EQ(everything, (std::vector<std::string>{"bloque", "conf", "conf/app.verolune",
                                                  "conf/app.verolune/dernier-coffre.txt", "home"}));
}
