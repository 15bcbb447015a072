#pragma once
// The local-file scheme: which file a request names, whether the scope
// lets the windows see it, and which bytes answer it (the PDF reader asks
// for byte ranges).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "path_scope.hpp"

namespace verolune::platform {

struct ByteSpan {
  enum class Kind { whole, partial, unsatisfiable } kind = Kind::whole;
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

// One "bytes=" range of a Range header against a file of `size` bytes. A
// missing, malformed or multi-range header answers the whole file (a
// server may ignore Range); a partial answer is cut to `max_chunk` bytes.
ByteSpan plan_byte_span(std::optional<std::string_view> range_header, std::uint64_t size, std::uint64_t max_chunk);

struct LocalFileAnswer {
  int status = 200;  // 200, 206, 403, 404, 416
  std::filesystem::path path;
  std::string content_type;
  std::uint64_t first = 0;
  std::uint64_t length = 0;
  std::uint64_t total = 0;
  std::string error;  // the refusal's text, for a 4xx answer

  // The response headers (content type, length, ranges, CORS for the app
  // origin, no caching: the files belong to the user and change).
  std::vector<std::pair<std::string, std::string>> headers(std::string_view app_origin) const;
};

// Largest part answered for one range request.
inline constexpr std::uint64_t kMaxRangeChunk = 8ull << 20;

LocalFileAnswer plan_local_file(const PathScope& scope, std::string_view url_path,
                                std::optional<std::string_view> range_header,
                                std::uint64_t max_chunk = kMaxRangeChunk);

}  // namespace verolune::platform
