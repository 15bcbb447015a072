#pragma once
// zstd in memory, whole: journal entries and the front end's decoding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace verolune {

// One stream at the given level through a 32 KiB output buffer; the error
// text is the library's own message.
Result<std::vector<std::uint8_t>> zstd_compress(std::string_view bytes, int level);
// The most a decompression may give: entries and files come from other
// devices, and a few kilobytes can claim gigabytes.
inline constexpr std::size_t kZstdMaxOutput = std::size_t{256} << 20;
inline constexpr std::string_view kZstdTooLarge = "taille décompressée au-delà de 256 Mio";

// Any stream of one or more frames; the error text is the library's own
// message ("incomplete frame" when the bytes stop inside one), or
// kZstdTooLarge once the output would pass max_output (nothing beyond it is
// ever allocated).
Result<std::vector<std::uint8_t>> zstd_decompress(std::span<const std::uint8_t> bytes,
                                                  std::size_t max_output = kZstdMaxOutput);

}  // namespace verolune
