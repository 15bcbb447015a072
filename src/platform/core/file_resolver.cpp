/*
 * Maps a request path to an embedded file and returns it decompressed, with its content type.
 * serve() drives the chain: resolve_key decodes the path and picks a table key, find locates the
 * entry by binary search, and brotli_decompress unpacks it. The resolver keeps no cache, so each
 * request decompresses again.
 */
#include "file_resolver.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace verolune::platform {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Looks only at the last path segment: "a.b/c" has no extension, nor has ".env", whose dot comes
// first. "x.tar.GZ" gives "gz".
std::string lower_extension(std::string_view name) {
  auto slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Extensions must be written in lower case, since lower_extension has already folded the name
// being looked up.
constexpr std::array<std::pair<std::string_view, std::string_view>, 42> kContentTypes{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"cjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"wasm", "application/wasm"},
    {"txt", "text/plain; charset=utf-8"},
    {"md", "text/markdown; charset=utf-8"},
    {"csv", "text/csv; charset=utf-8"},
    {"tsv", "text/tab-separated-values; charset=utf-8"},
    {"ics", "text/calendar; charset=utf-8"},
    {"xml", "application/xml"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"zip", "application/zip"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},
    {"m4a", "audio/mp4"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"mov", "video/quicktime"},
    {"gz", "application/octet-stream"},
}};

}  // namespace

// Decodes in a single pass: "a%20b" becomes "a b", and "%2541" becomes "%41", not "A". Malformed
// or cut-off sequences such as "%zz" or a final "%2" are kept as they are, and "+" is not turned
// into a space.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view content_type_for(std::string_view name) {
  const std::string ext = lower_extension(name);
  for (const auto& [e, type] : kContentTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

// expected_size is both the room given to the decoder and the exact length required: a longer
// stream fails in the decoder, a shorter one at the comparison below.
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                             std::size_t expected_size) {
  std::string out(expected_size, '\0');
  std::size_t decoded = expected_size;
  // An empty file still has a (tiny) stream; a zero-size output buffer must
  // be a valid pointer for the decoder.
  char scratch = 0;
  uint8_t* dest = expected_size ? reinterpret_cast<uint8_t*>(out.data()) : reinterpret_cast<uint8_t*>(&scratch);
  if (BrotliDecoderDecompress(size, data, &decoded, dest) != BROTLI_DECODER_RESULT_SUCCESS) {
    return std::nullopt;
  }
  if (decoded != expected_size) return std::nullopt;
  return out;
}

const EmbeddedFile* FileResolver::find(std::string_view key) const {
  // Table paths carry their leading "/", keys do not.
  auto it = std::lower_bound(files_.begin(), files_.end(), key, [](const EmbeddedFile& f, std::string_view k) {
    return f.path.substr(1) < k;
  });
  if (it != files_.end() && it->path.substr(1) == key) return &*it;
  return nullptr;
}

// "/docs/" becomes "docs", then "docs", "docs.html" and "docs/index.html" are tried in that order;
// "/" becomes "index.html". The trailing slash is removed before decoding, so an encoded "%2F" at
// the end stays part of the name.
std::optional<std::string> FileResolver::resolve_key(std::string_view request_path) const {
  std::string_view raw = request_path;
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percent_decode(raw);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";

  for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
    if (find(candidate)) return candidate;
  }
  // Every route of the front end lands here on purpose: the page decides.
  if (find("index.html")) return std::string("index.html");
  return std::nullopt;
}

std::optional<ServedFile> FileResolver::serve(std::string_view request_path) const {
  auto key = resolve_key(request_path);
  if (!key) return std::nullopt;
  // Cannot be null: resolve_key only returns keys that find has just located.
  const EmbeddedFile* file = find(*key);
  auto bytes = brotli_decompress(file->brotli, file->brotli_size, file->size);
  if (!bytes) return std::nullopt;
  // The type follows the key found, not the request: an unknown "/photo.png" that falls back to
  // "index.html" is served as HTML.
  return ServedFile{*key, std::string(content_type_for(*key)), std::move(*bytes)};
}

}  // namespace verolune::platform
