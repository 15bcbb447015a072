#pragma once
// Small text helpers shared by the vault commands.
#include <optional>
#include <string>
#include <string_view>

namespace verolune {

// Unicode white space removed at both ends of UTF-8 text (invalid bytes are
// left as they are).
std::string_view trim_white_space(std::string_view text);

// UTF-16LE decoded strictly to UTF-8: an odd byte count or an unpaired
// surrogate gives nothing.
std::optional<std::string> utf16le_to_utf8(std::string_view bytes);

}  // namespace verolune
