/*
 * Plans the answer to a local-file request without reading the file's content: a status, a path, a
 * span of bytes and the headers to send. plan_local_file turns the URL path into a canonical one,
 * asks the scope, checks for a regular file and takes its size, in that order, so the scope judges
 * the path with links resolved. plan_byte_span then chooses the bytes, and headers() formats the
 * finished answer according to its status.
 */
#include "local_files.hpp"

#include <charconv>
#include <system_error>

#include "file_resolver.hpp"

namespace verolune::platform {

namespace fs = std::filesystem;

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// from_chars takes no sign, stops at the first character that is not a digit and reports overflow.
// Requiring it to reach the end therefore accepts "12" but not "+12", "12x" or a number above 64
// bits.
std::optional<std::uint64_t> parse_u64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

ByteSpan plan_byte_span(std::optional<std::string_view> range_header, std::uint64_t size, std::uint64_t max_chunk) {
  const ByteSpan whole{ByteSpan::Kind::whole, 0, size};
  if (!range_header) return whole;
  std::string_view h = trim(*range_header);
  if (h.rfind("bytes=", 0) != 0) return whole;
  h = trim(h.substr(6));
  if (h.find(',') != std::string_view::npos) return whole;
  const auto dash = h.find('-');
  if (dash == std::string_view::npos) return whole;
  const auto a = trim(h.substr(0, dash));
  const auto b = trim(h.substr(dash + 1));

  std::uint64_t first = 0, last = 0;
  if (a.empty()) {
    // The last n bytes.
    auto n = parse_u64(b);
    if (!n) return whole;
    // A suffix of zero bytes, or a suffix of an empty file, names no byte. Returning here also
    // keeps size - 1 below from wrapping round.
    if (*n == 0 || size == 0) return {ByteSpan::Kind::unsatisfiable, 0, 0};
    // Of 1000 bytes, "bytes=-200" gives 800 to 999, and "bytes=-5000" starts at 0.
    first = *n >= size ? 0 : size - *n;
    last = size - 1;
  } else {
    auto f = parse_u64(a);
    if (!f) return whole;
    // An empty file ends here whatever the start, so size - 1 cannot wrap below.
    if (*f >= size) return {ByteSpan::Kind::unsatisfiable, 0, 0};
    first = *f;
    if (b.empty()) {
      last = size - 1;
    } else {
      auto l = parse_u64(b);
      if (!l || *l < first) return whole;
      last = *l >= size ? size - 1 : *l;
    }
  }
  // Both ends are inclusive: 200-499 is 300 bytes. first <= last < size holds here, so the length
  // is at least 1. A max_chunk of 0 means no cut.
  std::uint64_t length = last - first + 1;
  if (max_chunk && length > max_chunk) length = max_chunk;
  return {ByteSpan::Kind::partial, first, length};
}

std::vector<std::pair<std::string, std::string>> LocalFileAnswer::headers(std::string_view app_origin) const {
  std::vector<std::pair<std::string, std::string>> h;
  h.emplace_back("Access-Control-Allow-Origin", std::string(app_origin));
  h.emplace_back("Access-Control-Allow-Headers", "Range");
  h.emplace_back("Access-Control-Expose-Headers", "Accept-Ranges, Content-Range, Content-Length");
  h.emplace_back("Cache-Control", "no-cache");
  // 416 goes on, because its Content-Range still has to tell the client the file's real size.
  if (status >= 400 && status != 416) {
    h.emplace_back("Content-Type", "text/plain; charset=utf-8");
    return h;
  }
  h.emplace_back("Accept-Ranges", "bytes");
  if (status == 416) {
    h.emplace_back("Content-Range", "bytes */" + std::to_string(total));
    return h;
  }
  h.emplace_back("Content-Type", content_type);
  h.emplace_back("Content-Length", std::to_string(length));
  if (status == 206) {
    h.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) +
                                        "/" + std::to_string(total));
  }
  return h;
}

LocalFileAnswer plan_local_file(const PathScope& scope, std::string_view url_path,
                                std::optional<std::string_view> range_header, std::uint64_t max_chunk) {
  LocalFileAnswer answer;
  const std::string path = local_file_url_path(url_path);
  auto canonical = canonical_request_path(path);
  if (!canonical) {
    // The status hangs on the opening words of canonical_request_path's error text, so rewording
    // that message there would turn this 404 into a 403.
    const bool missing = canonical.error().rfind("fichier introuvable", 0) == 0;
    answer.status = missing ? 404 : 403;
    answer.error = canonical.error();
    return answer;
  }
  if (!scope.permits(*canonical)) {
    answer.status = 403;
    answer.error = "hors de la portée autorisée : " + path;
    return answer;
  }
  std::error_code ec;
  if (!fs::is_regular_file(*canonical, ec)) {
    answer.status = 403;
    answer.error = "pas un fichier : " + path;
    return answer;
  }
  const std::uint64_t size = fs::file_size(*canonical, ec);
  // On failure file_size returns the largest value, so ec must be checked before size is used.
  if (ec) {
    answer.status = 404;
    answer.error = "fichier illisible : " + path;
    return answer;
  }
  answer.path = *canonical;
  answer.total = size;
  answer.content_type = std::string(content_type_for(canonical->filename().string()));
  const ByteSpan span = plan_byte_span(range_header, size, max_chunk);
  switch (span.kind) {
    // max_chunk does not apply here: a whole answer covers the full size.
    case ByteSpan::Kind::whole:
      answer.status = 200;
      answer.length = size;
      break;
    case ByteSpan::Kind::partial:
      answer.status = 206;
      answer.first = span.first;
      answer.length = span.length;
      break;
    case ByteSpan::Kind::unsatisfiable:
      answer.status = 416;
      answer.error = "plage hors du fichier : " + path;
      break;
  }
  return answer;
}

}  // namespace verolune::platform
