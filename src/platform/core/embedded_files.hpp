#pragma once
// The front-end files carried inside the executable. A build step walks the
// front end's build output, compresses every file with Brotli and writes the
// table; nothing here is kept by hand.
#include <cstddef>
#include <span>
#include <string_view>

namespace verolune::platform {

struct EmbeddedFile {
  // Path from the site root, with its leading "/": "/index.html".
  std::string_view path;
  // The Brotli stream and the size of the file once decompressed.
  const unsigned char* brotli;
  std::size_t brotli_size;
  std::size_t size;
};

// Sorted by path (byte order), as the generator writes it.
using EmbeddedTable = std::span<const EmbeddedFile>;

}  // namespace verolune::platform
