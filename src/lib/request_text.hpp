#pragma once
// Reading one request as the transports receive it (a line of the stdio
// harness, a body of the loopback server, a message of the window bridge).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "../vault/result.hpp"

namespace verolune {

// Deeper values are refused before they are parsed: copying, comparing or
// writing them back recurses once per level and would end the process.
inline constexpr std::size_t kMaxNesting = 512;

// The parsed value, or the detail of "requête illisible : {}" (a NUL in the
// text, nesting past the limit, or the JSON reader's message cut short). The
// `bytes` argument of a call is read as one binary value when it holds only
// numbers 0 to 255, and the statements of a `db_batch` call, when each is
// well formed, as one statement block (vault/statement_block.hpp).
// `room_after`: how many bytes of the caller's buffer follow the text and
// can be read (a string's spare capacity); with a few dozen the text is read
// without first being copied.
Result<nlohmann::json> read_request_json(std::string_view text, std::size_t room_after = 0);

// The same reading for the transports that answer their own words to an
// unreadable text: a discarded value then, and nothing for a text that
// nests too deep.
std::optional<nlohmann::json> request_json_or_discarded(std::string_view text);

// "requête illisible : " and the detail.
std::string unreadable_request_text(std::string_view detail);

// The detail for a text that nests too deep.
std::string too_deep_detail();

// True when arrays and objects nest deeper than the limit anywhere in the
// text (brackets inside strings do not count).
bool nests_deeper_than(std::string_view text, std::size_t limit);

}  // namespace verolune
