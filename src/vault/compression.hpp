#pragma once
// zstd in memory, whole: journal entries and the front end's decoding.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace verolune {

// One stream at the given level through a 32 KiB output buffer; the error
// text is the library's own message.
Result<std::vector<std::uint8_t>> zstd_compress(std::string_view bytes, int level);
// Any stream of one or more frames; the error text is the library's own
// message ("incomplete frame" when the bytes stop inside one).
Result<std::vector<std::uint8_t>> zstd_decompress(std::span<const std::uint8_t> bytes);

}  // namespace verolune
