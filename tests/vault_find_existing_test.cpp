#include <gtest/gtest.h>

#include "vault/finding.hpp"
#include "vault_fixture.hpp"

using namespace verolune;
using namespace verolune::test;
using nlohmann::json;

class FindExisting : public VaultFixture {
 protected:
  void make_vault(const fs::path& p) { write_file(p / "verolune.db", ""); }
  json find(json precedent = nullptr) {
    json args = json::object();
    if (!precedent.is_null()) args["precedent"] = precedent;
    auto a = call(*host, "vault_find_existing", args);
    EXPECT_TRUE(a.ok) << a.error();
    return a.value;
  }
  static std::string hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
      out.push_back(d[c >> 4]);
      out.push_back(d[c & 15]);
    }
    return out;
  }
  static std::string utf16le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
      out.push_back(c);
      out.push_back('\0');
    }
    return out;
  }
  // A web view storage file of the former edition holding the value.
  void make_storage(const fs::path& file, const std::string& value_sql) {
    fs::create_directories(file.parent_path());
    sql(file, "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL);"
              "INSERT INTO ItemTable VALUES('autre', X'41');"
              "INSERT INTO ItemTable VALUES('tressin.vaultRoot', " + value_sql + ");");
  }
};

TEST_F(FindExisting, NothingAnywhereAnswersNull) { EXPECT_EQ(find(), json(nullptr)); }

TEST_F(FindExisting, PrecedentIsFoundAgainBeforeAnyOtherSource) {
  fs::path parent = tmp / "disque";
  make_vault(parent / "Verolune renommé");
  make_vault(home / "Verolune");  // a home candidate, which would come later
  write_file(last_vault_file, (home / "Verolune").string());
  EXPECT_EQ(find((parent / "Verolune").string()), (parent / "Verolune renommé").string());
  // White space around it is removed; white space alone counts as none.
  EXPECT_EQ(find("  " + (parent / "Verolune").string() + "\n"), (parent / "Verolune renommé").string());
  EXPECT_EQ(find(" \t "), (home / "Verolune").string());
  // A precedent nowhere to be found falls through to the last-vault file.
  EXPECT_EQ(find((tmp / "nulle part" / "x").string()), (home / "Verolune").string());
}

TEST_F(FindExisting, LastVaultFilesComeFirstThenTheHomeCandidates) {
  fs::path mine = tmp / "ailleurs" / "coffre";
  make_vault(mine);
  write_file(last_vault_file, mine.string() + "\r\n");
  make_vault(home / "Documents" / "Verolune");
  EXPECT_EQ(find(), mine.string());

  // This program's file names a folder without a database: the former
  // edition's file is read next, then the home candidates.
  fs::path former = tmp / "ancien" / "Tressin";
  write_file(former / "tressin.db", "");
  write_file(last_vault_file, (tmp / "vide").string());
  fs::create_directories(tmp / "vide");
  write_file(config / "app.tressin" / "dernier-coffre.txt", former.string());
  EXPECT_EQ(find(), former.string());

  fs::remove(config / "app.tressin" / "dernier-coffre.txt");
  EXPECT_EQ(find(), (home / "Documents" / "Verolune").string());

  // "~/" in a last-vault file is the home folder.
  write_file(last_vault_file, "~/Documents/Verolune");
  fs::remove_all(home / "Documents");
  make_vault(home / "Documents" / "Verolune");
  EXPECT_EQ(find(), (home / "Documents" / "Verolune").string());
}

TEST_F(FindExisting, FormerWebStorageValueIsDecodedStrictly) {
  fs::path vault = tmp / "ancien coffre";
  make_vault(vault);
  fs::path store = home / ".config" / "app.tressin" / "WebKitCache" / "localstorage" / "file__0.localstorage";
  // UTF-16LE with spaces and quotes around the path.
  make_storage(store, "X'" + hex(utf16le("  \"" + vault.string() + "\" ")) + "'");
  EXPECT_EQ(find(), vault.string());

  // Stored as text: not the form the former edition wrote, so nothing.
  fs::remove(store);
  make_storage(store, "'" + vault.string() + "'");
  EXPECT_EQ(find(), json(nullptr));

  // UTF-8 bytes are accepted too, under the other file name.
  fs::remove(store);
  fs::path other = home / "Library" / "WebKit" / "app.tressin" / "WebsiteData" / "localstorage.sqlite3";
  make_storage(other, "X'" + hex(vault.string()) + "'");
  EXPECT_EQ(find(), vault.string());

  // An unpaired surrogate makes the value unreadable.
  fs::remove(other);
  make_storage(other, "X'" + hex(utf16le("/a")) + "00D8'");
  EXPECT_EQ(find(), json(nullptr));
}

TEST_F(FindExisting, SearchBelowHomeAnswersTheFirstOfSeveralFinds) {
  make_vault(home / "a" / "b" / "c");
  make_vault(home / "x" / "y" / "z");
  auto found = find();
  EXPECT_TRUE(found == json((home / "a" / "b" / "c").string()) || found == json((home / "x" / "y" / "z").string()))
      << found;
}
