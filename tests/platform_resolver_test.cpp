// The resolver over the embedded front end, on a small site embedded by the
// same build step as the real one (tests/fixtures/site).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/core/file_resolver.hpp"

namespace verolune::platform {
// Declared by hand because no included header provides it. The name and namespace must match the
// definition the build step produces, or the test program fails to link.
EmbeddedTable fixture_site_files();
}

namespace {

using verolune::platform::FileResolver;

// Reads in binary so the bytes compare exactly. A file that can't be opened yields an empty
// string, not an error, so a wrong path shows up as a mismatch in the caller's comparison.
std::string fixture(const std::string& rel) {
  std::ifstream in(std::string(VEROLUNE_FIXTURE_SITE) + "/" + rel, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(FileResolver, FollowsTheFourStepsAndTheFallbacks) {
  const FileResolver resolver(verolune::platform::fixture_site_files());
  const std::pair<const char*, const char*> cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/app.js", "assets/app.js"},
      {"/assets/app.js/", "assets/app.js"},  // one trailing "/" goes
      {"/docs", "docs.html"},                // path.html
      {"/guide", "guide/index.html"},        // path/index.html
      {"/guide/", "guide/index.html"},
      {"/dossier%20avec%20espace/%C3%A9.txt", "dossier avec espace/é.txt"},
      {"/planning", "index.html"},           // a route of the front end
      {"/flashcards/studio", "index.html"},
      {"/assets", "index.html"},
      {"//assets/app.js", "index.html"},     // only one leading "/" goes
      {"/assets/app.js//", "index.html"},    // only one trailing "/" goes
  };
  // "/guide/" loses its slash, matches no key as "guide", and ends at "guide/index.html".
  // "/assets/app.js//" keeps one slash, matches nothing and falls back to "index.html", as does
  // "/assets", a folder without an index of its own.
  for (const auto& [request, key] : cases) {
    auto found = resolver.resolve_key(request);
    // Must be fatal: the next line dereferences the result, which is undefined when it is empty.
    ASSERT_TRUE(found) << request;
    EXPECT_EQ(*found, key) << request;
  }
}

TEST(FileResolver, ServesTheDecompressedBytesWithTheTypeOfTheFileServed) {
  const FileResolver resolver(verolune::platform::fixture_site_files());
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/assets/app.js", "assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.mjs", "assets/worker.mjs", "text/javascript; charset=utf-8"},
      {"/assets/engine.wasm", "assets/engine.wasm", "application/wasm"},
      // A compressed data file is plain bytes: no content encoding.
      {"/data/fra.traineddata.gz", "data/fra.traineddata.gz", "application/octet-stream"},
      {"/planning", "index.html", "text/html; charset=utf-8"},
  };
  for (const auto& [request, file, type] : cases) {
    auto served = resolver.serve(request);
    ASSERT_TRUE(served) << request;
    // The type follows the resolved key, not the request: "/planning" has no extension, yet it is
    // HTML because index.html answers it.
    EXPECT_EQ(served->content_type, type) << request;
    // Only the compression added by embedding is undone; the .gz file must come back still
    // gzipped, as it is on disk.
    EXPECT_EQ(served->bytes, fixture(file)) << request;
  }
}

TEST(FileResolver, FailsOnlyWithoutIndexOrOnADamagedStream) {
  // With no index.html in the table, even the last fallback has nothing to return.
  const FileResolver empty(verolune::platform::EmbeddedTable{});
  EXPECT_FALSE(empty.resolve_key("/"));
  EXPECT_FALSE(empty.serve("/planning"));

  const unsigned char junk[] = {0xff, 0x00, 0x13, 0x37};
  const verolune::platform::EmbeddedFile damaged[] = {{"/index.html", junk, sizeof junk, 100}};
  const FileResolver broken(damaged);
  // Resolving only looks up the key, so the damage stays unnoticed until serve decompresses the
  // bytes.
  EXPECT_TRUE(broken.resolve_key("/"));
  EXPECT_FALSE(broken.serve("/"));
}

TEST(PercentDecode, DecodesEscapesAndKeepsMalformedOnes) {
  using verolune::platform::percent_decode;
  // Hex digits count in either case, and an escaped slash becomes a real one.
  EXPECT_EQ(percent_decode("%41%2f%2F"), "A//");
  EXPECT_EQ(percent_decode("a%20b"), "a b");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  // One valid digit is not enough: "%4g" stays as written, and nothing is dropped.
  EXPECT_EQ(percent_decode("%zz%4g"), "%zz%4g");
  EXPECT_EQ(percent_decode("%C3%A9"), "é");
}

TEST(ContentType, CoversTheFrontEndAndTheVaultFiles) {
  using verolune::platform::content_type_for;
  EXPECT_EQ(content_type_for("index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("a/style.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("KaTeX_Main.woff2"), "font/woff2");
  // Extensions match whatever their case.
  EXPECT_EQ(content_type_for("Cours/Cardio.PDF"), "application/pdf");
  EXPECT_EQ(content_type_for("scan.JPG"), "image/jpeg");
  EXPECT_EQ(content_type_for("sans-extension"), "application/octet-stream");
  EXPECT_EQ(content_type_for(".cache"), "application/octet-stream");
}

}  // namespace
