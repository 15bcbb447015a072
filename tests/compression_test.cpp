// zstd as the journal and the pages use it: sizes around the decoder's
// buffer, streams from the zstd tool, and data that claims too much.
#include <gtest/gtest.h>
#include <zstd.h>

#include <cstdio>
#include <string>

#include "host_fixture.hpp"
#include "vault/compression.hpp"

namespace verolune::test {
namespace {

using nlohmann::json;

// Text that compresses like real text does, not like a run of one byte.
std::string sample(std::size_t n) {
  std::string s;
  s.reserve(n);
  std::uint32_t x = 12345;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s.push_back(static_cast<char>('a' + (x >> 16) % 26));
    if ((x >> 8) % 7 == 0 && s.size() < n) s.push_back(' ');
  }
  return s;
}

std::span<const std::uint8_t> as_span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string run_zstd_tool(const std::string& args, const fs::path& in) {
  std::string cmd = "zstd -q -c " + args + " '" + in.string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[65536];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ::pclose(p);
  return out;
}

// One frame of n zero bytes, its size written in the header or not (a
// stream writer that does not know it leaves it out).
std::string zeros_frame(std::size_t n, bool size_in_header) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, size_in_header ? 1 : 0);
  if (size_in_header) ZSTD_CCtx_setPledgedSrcSize(c, n);
  std::string zeros(1 << 20, '\0'), out;
  std::vector<char> buf(ZSTD_CStreamOutSize());
  for (std::size_t done = 0; done < n;) {
    std::size_t take = std::min(zeros.size(), n - done);
    done += take;
    ZSTD_inBuffer in{zeros.data(), take, 0};
    auto mode = done == n ? ZSTD_e_end : ZSTD_e_continue;
    std::size_t left;
    do {
      ZSTD_outBuffer o{buf.data(), buf.size(), 0};
      left = ZSTD_compressStream2(c, &o, &in, mode);
      out.append(buf.data(), o.pos);
    } while (mode == ZSTD_e_end ? left != 0 : in.pos < in.size);
  }
  ZSTD_freeCCtx(c);
  return out;
}

const std::size_t kSizes[] = {0, 1, 131071, 131072, 131073, 262144, 1 << 20};

TEST(Zstd, EverySizeRoundTripsWithOurWriterAndTheTool) {
  TempDir tmp;
  for (std::size_t n : kSizes) {
    SCOPED_TRACE("size " + std::to_string(n));
    std::string text = sample(n);
    auto packed = zstd_compress(text, 3);
    ASSERT_TRUE(packed);
    auto back = zstd_decompress(*packed);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(std::string(back->begin(), back->end()), text);

    // Our frames read by the tool, the tool's frames read by us.
    write_file(tmp / "ours.zst", std::string(packed->begin(), packed->end()));
    EXPECT_EQ(run_zstd_tool("-d", tmp / "ours.zst"), text);
    write_file(tmp / "plain", text);
    std::string theirs = run_zstd_tool("-3", tmp / "plain");
    ASSERT_FALSE(theirs.empty());
    auto decoded = zstd_decompress(as_span(theirs));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), text);
  }
}

TEST(Zstd, CeilingCountsTheWholeOutput) {
  // A frame without a size claim, and two frames whose sum passes.
  std::string one = zeros_frame(200000, false);
  auto at = zstd_decompress(as_span(one), 200000);
  ASSERT_TRUE(at) << at.error();
  EXPECT_EQ(at->size(), 200000u);
  auto past = zstd_decompress(as_span(one), 199999);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), kZstdTooLarge);
  auto two = zstd_decompress(as_span(one + one), 300000);
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error(), kZstdTooLarge);
}

class ZstdCommands : public VaultTest {
 protected:
  EnvGuard no_container{{"VEROLUNE_ICLOUD_ESSAI", std::nullopt}};
};

TEST_F(ZstdCommands, JournalEntriesOfEverySizeReadBack) {
  for (std::size_t n : kSizes) {
    SCOPED_TRACE("size " + std::to_string(n));
    std::string text = sample(n);
    ok("journal_ecrire", {{"appareil", "mac"}, {"nom", "e.zst"}, {"texte", text}});
    EXPECT_EQ(ok("journal_lire", {{"appareil", "mac"}, {"nom", "e.zst"}}), text);
  }
}

TEST_F(ZstdCommands, SmallDataThatDecodesPastTheCeilingIsRefused) {
  const std::string refused = "taille décompressée au-delà de 256 Mio";
  auto as_bytes = [](const std::string& s) {
    auto bytes = json::array();
    for (unsigned char c : s) bytes.push_back(c);
    return bytes;
  };
  // A frame that says its size is refused at once, by both commands.
  std::string said = zeros_frame(kZstdMaxOutput + 1, true);
  ASSERT_LT(said.size(), 64u * 1024);
  EXPECT_EQ(err("zstd_decode", {{"bytes", as_bytes(said)}}), "décompression zstd échouée : " + refused);
  // The journal answers the decoder's words alone, as for its other faults.
  write_file(root / ".verolune/journal/mac/bombe.zst", said);
  EXPECT_EQ(err("journal_lire", {{"appareil", "mac"}, {"nom", "bombe.zst"}}), refused);

  // One that does not say is stopped at the ceiling.
  std::string silent = zeros_frame(kZstdMaxOutput + 1, false);
  ASSERT_LT(silent.size(), 64u * 1024);
  EXPECT_EQ(err("zstd_decode", {{"bytes", as_bytes(silent)}}), "décompression zstd échouée : " + refused);
}

}  // namespace
}  // namespace verolune::test
