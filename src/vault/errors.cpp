/*
 * Turns system error codes into readable text, and finds, describes or replaces invalid UTF-8.
 * find_utf8_problem is the one scanner: utf8_lossy calls it again and again on what is left of its
 * input, and path_text goes through utf8_lossy. cut_echo and nul_shown bound and clean what an
 * error repeats of its input, and nul_path_refusal joins the two.
 */
#include "errors.hpp"

#include <cstdint>
#include <cstring>

namespace verolune {

std::string errno_text(int err) {
  char buf[256];
  // GNU strerror_r returns the message, not necessarily in buf.
  const char* msg = strerror_r(err, buf, sizeof buf);
  std::string s = msg ? msg : "Unknown error";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s + " (os error " + std::to_string(err) + ")";
}

std::string io_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return errno_text(ec.value());
  return ec.message();
}

std::string io_error_text(const std::filesystem::filesystem_error& e) { return io_error_text(e.code()); }

std::optional<Utf8Problem> find_utf8_problem(std::string_view s) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0;
  while (i < n) {
    // Most text is ASCII: skip it eight bytes at a time.
    while (i + 8 <= n) {
      // The copy lets eight bytes be read at any alignment. The mask tests the top bit of every
      // byte, so the result does not depend on byte order.
      std::uint64_t w;
      std::memcpy(&w, b + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned c = b[i];
    if (c < 0x80) { ++i; continue; }
    std::size_t need;
    // These bounds apply to the first continuation byte only. Raising lo after E0 and F0 shuts out
    // overlong forms; lowering hi shuts out surrogates after ED and values above U+10FFFF after
    // F4.
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) { need = 2; lo = 0xA0; }
    else if (c >= 0xE1 && c <= 0xEC) need = 2;
    else if (c == 0xED) { need = 2; hi = 0x9F; }
    else if (c >= 0xEE && c <= 0xEF) need = 2;
    else if (c == 0xF0) { need = 3; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    else if (c == 0xF4) { need = 3; hi = 0x8F; }
    else return Utf8Problem{i, 1};
    // Count the valid continuation bytes: the invalid sequence is the
    // lead byte and the continuation bytes that still fit.
    std::size_t k = 1;
    // E2 82 41 fails at k = 2, so the length is 2 and 41 is read again as a character of its own.
    // E2 82 at the end of the input gives length 0.
    for (; k <= need; ++k) {
      if (i + k >= n) return Utf8Problem{i, 0};
      unsigned cc = b[i + k];
      unsigned l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
      if (cc < l || cc > h) return Utf8Problem{i, k};
    }
    i += need + 1;
  }
  return std::nullopt;
}

std::string utf8_error_text(const Utf8Problem& p) {
  if (p.length == 0) return "incomplete utf-8 byte sequence from index " + std::to_string(p.index);
  return "invalid utf-8 sequence of " + std::to_string(p.length) + " bytes from index " + std::to_string(p.index);
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  while (true) {
    auto p = find_utf8_problem(s);
    if (!p) { out.append(s); return out; }
    out.append(s.substr(0, p->index));
    out.append("\xEF\xBF\xBD");
    // Length 0 means the input ended inside a sequence, so one U+FFFD stands for the whole tail.
    // Otherwise the length is at least 1, and each turn moves forward.
    std::size_t skip = p->length == 0 ? s.size() - p->index : p->length;
    s.remove_prefix(p->index + skip);
    if (s.empty()) return out;
  }
}

std::string path_text(const std::filesystem::path& p) { return utf8_lossy(p.native()); }

std::string cut_echo(std::string_view text, std::size_t limit) {
  // Count characters, not bytes: a cut inside a sequence would make the
  // error text itself invalid UTF-8.
  std::size_t chars = 0, i = 0;
  // The loop stops at the first byte of the character after the last one kept. With a limit of
  // 200, a text of exactly 200 characters runs to its end and comes back whole; one of 201 is cut.
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == limit) break;
    ++chars;
  }
  if (i >= text.size()) return std::string(text);
  return std::string(text.substr(0, i)) + "…";
}

std::string nul_shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\0') out += "\\0";
    else out.push_back(c);
  }
  return out;
}

std::optional<std::string> nul_path_refusal(std::string_view text) {
  if (text.find('\0') == std::string_view::npos) return std::nullopt;
  // NULs are spelled out before the cut, so each one counts as two characters towards the limit.
  return "chemin invalide (caractère nul) : " + cut_echo(nul_shown(text));
}

}  // namespace verolune
