#pragma once
// JSON text of the reply kinds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../vault/result.hpp"

namespace verolune {

using Reply = Result<std::string>;  // the reply's JSON text, or the error text

inline std::string json_text(const nlohmann::ordered_json& v) {
  return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
inline std::string json_text(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

inline Reply reply_null() { return std::string("null"); }
inline Reply reply_bool(bool b) { return std::string(b ? "true" : "false"); }
inline Reply reply_u64(std::uint64_t n) { return std::to_string(n); }
inline Reply reply_text(const std::string& s) { return json_text(nlohmann::json(s)); }
inline Reply reply_text_or_null(const std::optional<std::string>& s) { return s ? reply_text(*s) : reply_null(); }
// Pictures and packages of megabytes answer this way: written in one
// buffer sized for the longest form, digit by digit.
inline Reply reply_bytes(const std::vector<std::uint8_t>& b) {
  std::string out(b.size() * 4 + 2, '\0');
  char* p = out.data();
  *p++ = '[';
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i) *p++ = ',';
    unsigned v = b[i];
    if (v >= 100) *p++ = static_cast<char>('0' + v / 100);
    if (v >= 10) *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
  }
  *p++ = ']';
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}
inline Reply reply_record(const nlohmann::ordered_json& v) { return json_text(v); }

// Maps a body's Result<T> onto a reply, errors passed through unchanged.
template <class T, class F>
Reply map_reply(Result<T> r, F&& encode) {
  if (!r) return r.take_error();
  return encode(*r);
}

}  // namespace verolune
