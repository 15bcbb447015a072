#pragma once
// Whole-file reads and writes with the system's error texts.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace verolune {

// Writes all of the bytes to a new or truncated file and makes them durable
// before the caller renames it into place: a power cut must not leave an
// empty file behind under the final name.
Status write_whole_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
// Reads regular files only (links followed): a named pipe, a socket or a
// device would block the calling thread, which holds the vault lock, or
// never end. Those answer not_regular_file_text(shown).
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& file, std::string_view shown);

// Copies a file (links followed) with the system's file copy, then gives
// the copy the source's modification and access times: the library tells a
// file edited outside by its time, and a vault carried to another folder
// or into iCloud has edited nothing. The copy's own error, if any; a time
// that cannot be set is only logged (the bytes are there, whole).
std::error_code copy_file_keeping_time(const std::filesystem::path& from, const std::filesystem::path& to,
                                       std::filesystem::copy_options options);

std::string not_regular_file_text(std::string_view shown);
// The refusal when something is there that is neither a regular file nor
// a folder (links followed); nothing otherwise, a missing file included,
// so that the caller's own error stays what it was.
std::optional<std::string> special_file_refusal(const std::filesystem::path& file, std::string_view shown);

}  // namespace verolune
