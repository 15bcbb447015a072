#pragma once
// Whole-file reads and writes with the system's error texts.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "result.hpp"

namespace verolune {

// Writes all of the bytes to a new or truncated file and makes them durable
// before the caller renames it into place: a power cut must not leave an
// empty file behind under the final name.
Status write_whole_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& file);

}  // namespace verolune
