#pragma once
// Answers the windows' page requests from the embedded front-end files.
#include <optional>
#include <string>
#include <string_view>

#include "embedded_files.hpp"

namespace verolune::platform {

struct ServedFile {
  // The table key of the file actually served ("index.html" for a route).
  std::string key;
  std::string content_type;
  std::string bytes;
};

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The standard content type implied by a file name's extension (case
// ignored); application/octet-stream when unknown. A ".gz" file is plain
// bytes: it is served as such, never with a content encoding.
std::string_view content_type_for(std::string_view name);

// Decompresses one Brotli stream of known size; nullopt when the stream is
// damaged or does not have that size.
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                             std::size_t expected_size);

class FileResolver {
 public:
  explicit FileResolver(EmbeddedTable files) : files_(files) {}

  // The key of the file that answers a request path: one trailing "/"
  // removed, percent escapes decoded, one leading "/" removed; empty stands
  // for "index.html"; then the path itself, path.html, path/index.html,
  // and finally "index.html". nullopt only when "index.html" is missing.
  std::optional<std::string> resolve_key(std::string_view request_path) const;

  // The decompressed file for a request path, with its content type.
  // nullopt only when "index.html" is missing or a stored file is damaged.
  std::optional<ServedFile> serve(std::string_view request_path) const;

  const EmbeddedFile* find(std::string_view key) const;

 private:
  EmbeddedTable files_;
};

}  // namespace verolune::platform
