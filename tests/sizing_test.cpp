// Sizing the vault's content folders.
#include "host_fixture.hpp"

namespace verolune::test {
namespace {

using nlohmann::json;

class SizingTest : public VaultTest {};

TEST_F(SizingTest, CountsVisibleFilesOfTheThreeFolders) {
  write_file(root / "Cours" / "a.pdf", std::string(10, 'a'));
  write_file(root / "Documents" / "sous" / "b.pdf", std::string(20, 'b'));
  write_file(root / "Decks" / "d" / "deck.json", std::string(30, 'c'));
  // Not counted: hidden names (a hidden folder is not entered), other folders.
  write_file(root / "Cours" / ".cache", std::string(1000, 'x'));
  // The file's own name is visible, so only staying out of the hidden folder keeps it from the
  // count.
  write_file(root / "Cours" / ".cache-dir" / "gros", std::string(1000, 'x'));
  write_file(root / "_Images" / "i.png", std::string(1000, 'x'));
  write_file(root / ".verolune" / "journal" / "m" / "1.zst", std::string(1000, 'x'));
  json got = ok("vault_taille");
  // 10 + 20 + 30 = 60 bytes, two of the files lying in subfolders. Any other file counted would
  // add 1000.
  EXPECT_EQ(got.dump(), R"({"fichiers":3,"octets":60})");
}

TEST_F(SizingTest, LinksCountAsThemselvesAndMissingFoldersCountNothing) {
  write_file(tmp / "ailleurs" / "gros.bin", std::string(5000, 'x'));
  fs::create_directories(root / "Cours");
  fs::create_symlink(tmp / "ailleurs", root / "Cours" / "lien-dossier");
  fs::create_symlink(tmp / "ailleurs" / "gros.bin", root / "Cours" / "lien-fichier");
  // A link's size is the length of the target path it stores, so the expected total is the sum of
  // two path lengths, not the 5000 bytes behind them.
  std::uint64_t link_sizes = fs::read_symlink(root / "Cours" / "lien-dossier").native().size() +
                             fs::read_symlink(root / "Cours" / "lien-fichier").native().size();
  json got = ok("vault_taille");
  // The link to a folder counts as one entry and is not entered; following it would also count
  // gros.bin.
  EXPECT_EQ(got["fichiers"], 2);
  EXPECT_EQ(got["octets"], link_sizes);
}

}  // namespace
}  // namespace verolune::test
