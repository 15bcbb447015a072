#include "compression.hpp"

#include <zstd.h>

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

Result<std::vector<std::uint8_t>> zstd_decompress(std::span<const std::uint8_t> bytes) {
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
  std::size_t last = 0;
  while (true) {
    ZSTD_outBuffer o{buf.data(), buf.size(), 0};
    last = ZSTD_decompressStream(ds, &o, &in);
    if (ZSTD_isError(last)) return Err{ZSTD_getErrorName(last)};
    out.insert(out.end(), buf.data(), buf.data() + o.pos);
    if (in.pos == in.size && o.pos < o.size) break;
  }
  if (last != 0) return Err{"incomplete frame"};
  return out;
}

}  // namespace verolune
