#include "compression.hpp"

#include <zstd.h>

#include <algorithm>
#include <string>

namespace verolune {

Result<std::vector<std::uint8_t>> zstd_compress(std::string_view bytes, int level) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  if (!cctx) return Err{"out of memory"};
  struct Free {
    ZSTD_CCtx* c;
    ~Free() { ZSTD_freeCCtx(c); }
  } guard{cctx};
  std::size_t rc = ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level);
  if (ZSTD_isError(rc)) return Err{ZSTD_getErrorName(rc)};
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buf(32 * 1024);
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  while (true) {
    ZSTD_outBuffer o{buf.data(), buf.size(), 0};
    std::size_t left = ZSTD_compressStream2(cctx, &o, &in, ZSTD_e_end);
    if (ZSTD_isError(left)) return Err{ZSTD_getErrorName(left)};
    out.insert(out.end(), buf.data(), buf.data() + o.pos);
    if (left == 0) break;
  }
  return out;
}

Result<std::vector<std::uint8_t>> zstd_decompress(std::span<const std::uint8_t> bytes, std::size_t max_output) {
  if (bytes.empty()) return Err{"incomplete frame"};
  ZSTD_DStream* ds = ZSTD_createDStream();
  if (!ds) return Err{"out of memory"};
  struct Free {
    ZSTD_DStream* d;
    ~Free() { ZSTD_freeDStream(d); }
  } guard{ds};
  ZSTD_initDStream(ds);
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buf(ZSTD_DStreamOutSize());
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  // A first frame that says it is larger than the ceiling is refused at
  // once; a frame that does not say is held to it while it is decoded.
  unsigned long long claimed = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
  if (claimed != ZSTD_CONTENTSIZE_UNKNOWN && claimed != ZSTD_CONTENTSIZE_ERROR) {
    if (claimed > max_output) return Err{std::string(kZstdTooLarge)};
    out.reserve(static_cast<std::size_t>(claimed));
  }
  std::size_t last = 0;
  while (true) {
    ZSTD_outBuffer o{buf.data(), buf.size(), 0};
    last = ZSTD_decompressStream(ds, &o, &in);
    if (ZSTD_isError(last)) return Err{ZSTD_getErrorName(last)};
    if (o.pos > max_output - out.size()) return Err{std::string(kZstdTooLarge)};
    if (out.size() + o.pos > out.capacity())
      out.reserve(std::min(max_output, std::max(out.size() + o.pos, 2 * out.capacity())));
    out.insert(out.end(), buf.data(), buf.data() + o.pos);
    // A frame that has just ended with the output buffer exactly full has
    // nothing more to give: asking again would start reading a next frame
    // that is not there.
    if (in.pos == in.size && (last == 0 || o.pos < o.size)) break;
  }
  if (last != 0) return Err{"incomplete frame"};
  return out;
}

}  // namespace verolune
