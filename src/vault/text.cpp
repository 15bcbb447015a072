/*
 * Converts between bytes and code points for two jobs. Trimming decodes one sequence at a time at
 * either end of the view and stops at the first that is malformed or not white space. Transcoding
 * joins UTF-16 units into code points and writes each one out as UTF-8.
 */
#include "text.hpp"

#include <cstdint>

namespace verolune {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the well-formed sequence starting at i; 0 length when malformed.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& out) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned c = b(i);
  // The high bits of the lead byte give the length, and a continuation byte gives 0. For C2 A0 the
  // length is 2, and (0x02 << 6) | 0x20 makes U+00A0.
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  char32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  out = v;
  return len;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

// The result views the caller's bytes, so it must not outlive them; text of white space only gives
// an empty view.
std::string_view trim_white_space(std::string_view s) {
  // From the front: decode forwards.
  std::size_t start = 0;
  while (start < s.size()) {
    char32_t c = 0;
    std::size_t len = decode_at(s, start, c);
    if (len == 0 || !is_white_space(c)) break;
    start += len;
  }
  s.remove_prefix(start);
  // From the back: step over continuation bytes to the lead byte.
  while (!s.empty()) {
    std::size_t lead = s.size() - 1;
    while (lead > 0 && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80 && s.size() - lead < 4) --lead;
    char32_t c = 0;
    std::size_t len = decode_at(s, lead, c);
    // The sequence must reach exactly to the end of the view: in "a" followed by a lone A0 byte,
    // lead lands on the "a", the length is 1 instead of 2, and the stray byte stays.
    if (len != s.size() - lead || !is_white_space(c)) break;
    s.remove_suffix(len);
  }
  return s;
}

std::optional<std::string> utf16le_to_utf8(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](std::size_t i) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // The size is even, so a unit that starts before the end has both its bytes.
      if (i + 2 >= bytes.size()) return std::nullopt;
      std::uint16_t lo = unit(i + 2);
      if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
      // Each half carries ten bits: D83D DE00 gives 0x10000 + ((0x3D << 10) | 0x200) = 0x1F600.
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (lo - 0xDC00)));
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace verolune
