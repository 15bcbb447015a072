/*
 * Tests the path rules for iCloud directly, with no host and no open vault: whether a path lies in
 * iCloud, whether a file is there in person or through a placeholder, how many placeholders a tree
 * holds, and whether a folder has content. The container comes from an environment variable, so
 * each block of the first test sets it with a guard that ends with the block. The other tests
 * build a scratch tree of their own and share nothing.
 */
#include <gtest/gtest.h>

#include "support.hpp"
#include "vault/icloud_rules.hpp"

using namespace verolune;
using namespace verolune::test;

TEST(IsInIcloud, ContainerAndMobileDocumentsRules) {
  {
    EnvGuard env{{"VEROLUNE_ICLOUD_ESSAI", std::nullopt}};
    EXPECT_EQ(icloud_container(), std::nullopt);
    EXPECT_TRUE(is_in_icloud("D:\\Profil\\iCloudDrive\\Mobile Documents\\Cours"));
    EXPECT_TRUE(is_in_icloud("/home/u/Mobile Documents/Cours"));
    // The folder name is matched with its case.
    EXPECT_FALSE(is_in_icloud("D:\\Profil\\mobile documents\\Cours"));
  }
  {
    EnvGuard env{{"VEROLUNE_ICLOUD_ESSAI", ""}};
    EXPECT_EQ(icloud_container(), std::nullopt);
  }
  {
    EnvGuard env{{"VEROLUNE_ICLOUD_ESSAI", "C:\\Nuage\\iCloud"}};
    EXPECT_TRUE(is_in_icloud("C:\\Nuage\\iCloud"));
    // Only the drive letter ignores case; further along the path, icloud is not iCloud.
    EXPECT_TRUE(is_in_icloud("c:\\Nuage\\iCloud\\Verolune"));
    // Whole path parts are compared, so a longer name with the same beginning is outside.
    EXPECT_FALSE(is_in_icloud("C:\\Nuage\\iCloudX"));
    EXPECT_FALSE(is_in_icloud("C:\\Nuage\\icloud\\Verolune"));
  }
  {
    // Doubled slashes, a dot part and a final slash do not matter to the comparison.
    EnvGuard env{{"VEROLUNE_ICLOUD_ESSAI", "/srv//nuage/./icloud/"}};
    EXPECT_TRUE(is_in_icloud("/srv/nuage/icloud/Coffre"));
    EXPECT_FALSE(is_in_icloud("/srv/nuage/icloudX/Coffre"));
    EXPECT_FALSE(is_in_icloud("/srv/nuage"));
  }
}

TEST(ExistsOrPlaceholder, FileFolderPlaceholderOrNothing) {
  TempDir tmp;
  write_file(tmp / "Cours/a.pdf", "x");
  write_file(tmp / "Cours/.b.pdf.icloud", "");
  EXPECT_TRUE(exists_or_placeholder(tmp / "Cours/a.pdf"));
  EXPECT_TRUE(exists_or_placeholder(tmp / "Cours/b.pdf"));
  EXPECT_TRUE(exists_or_placeholder(tmp / "Cours"));
  EXPECT_FALSE(exists_or_placeholder(tmp / "Cours/c.pdf"));
  // The folder before the dots is not there, so the path is not reduced to Cours, which exists.
  EXPECT_FALSE(exists_or_placeholder(tmp / "Cours/absent/.."));
}

TEST(CountPlaceholders, CountsOnlyStandInsAtAnyDepth) {
  TempDir tmp;
  for (const char* f : {".a.pdf.icloud", "Cours/.b.docx.icloud", ".verolune/journal/mac/.x.zst.icloud", "..icloud",
                        ".icloud", "c.icloud"})
    write_file(tmp / f, "");
  fs::create_directories(tmp / ".d.icloud");
  // The first three names count. Two others have nothing between the leading dot and the suffix,
  // c.icloud has no leading dot, and .d.icloud is a folder.
  EXPECT_EQ(count_placeholders(tmp.path()), 3u);
  write_file(tmp / "..x.icloud", "");  // stands for a file named ".x"
  EXPECT_EQ(count_placeholders(tmp.path()), 4u);
  EXPECT_EQ(count_placeholders(tmp / "absent"), 0u);
}

TEST(DirHasContent, DsStoreAloneIsNothing) {
  TempDir tmp;
  fs::create_directories(tmp / "vide");
  write_file(tmp / "ds/.DS_Store", "");
  write_file(tmp / "cache/.x", "");
  fs::create_directories(tmp / "sous/dossier");
  EXPECT_FALSE(dir_has_content(tmp / "vide"));
  EXPECT_FALSE(dir_has_content(tmp / "ds"));
  EXPECT_FALSE(dir_has_content(tmp / "absent"));
  // Unlike .DS_Store, another hidden file is content, and so is an empty subfolder.
  EXPECT_TRUE(dir_has_content(tmp / "cache"));
  EXPECT_TRUE(dir_has_content(tmp / "sous"));
}
