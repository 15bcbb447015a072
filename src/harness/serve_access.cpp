/*
 * Decides whether an HTTP request may reach the loopback server, using a random token and the
 * request's own headers. The host name and any origin are checked first, then the token is
 * accepted from the query, a header or a cookie. A page opened with the token in its address can
 * be given the cookie and sent to the same address without the token. The cookie's name and the
 * host check both depend on the port, so an Access must be built with the port the server really
 * listens on.
 */
#include "serve_access.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace verolune::harness {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Gives 32 lowercase hexadecimal digits from 16 random bytes. getrandom may return fewer bytes
// than asked, so the loop continues after those already filled; an error throws instead of
// returning a partly random token.
std::string new_token() {
  std::array<unsigned char, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) throw std::runtime_error("aléa du système indisponible");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High half first: the byte 0xA7 becomes a7.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// Accepts LocalHost:8080 for port 8080, but refuses localhost: with nothing after the colon. An
// IPv6 address needs its brackets, which stay part of the compared name; a bare ::1 is cut at its
// first colon and fails.
bool loopback_host(std::string_view host_header, int port) {
  std::string host = lower(trim(host_header));
  std::string_view name = host;
  std::string_view port_text;
  if (!name.empty() && name.front() == '[') {
    const auto close = name.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view rest = name.substr(close + 1);
    name = name.substr(0, close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port_text = rest.substr(1);
      if (port_text.empty()) return false;
    }
  } else if (const auto colon = name.find(':'); colon != std::string_view::npos) {
    port_text = name.substr(colon + 1);
    name = name.substr(0, colon);
    if (port_text.empty()) return false;
  }
  if (name != "127.0.0.1" && name != "localhost" && name != "[::1]") return false;
  // A host without a port passes whatever port is served.
  if (port_text.empty()) return true;
  int value = -1;
  auto [ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
  return ec == std::errc{} && ptr == port_text.data() + port_text.size() && value == port;
}

// The first cookie of that name wins, and pieces without an equals sign are skipped. Only the
// first equals sign splits, so a value may contain others.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const auto semi = header.find(';');
    std::string_view pair = trim(header.substr(0, semi));
    header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    if (trim(pair.substr(0, eq)) == name) return std::string(trim(pair.substr(eq + 1)));
  }
  return std::nullopt;
}

// Removes every token parameter and keeps the others in order, along with any fragment:
// /a?x=1&jeton=T&y=2 becomes /a?x=1&y=2. Empty parts are dropped too, and the question mark goes
// when nothing is left.
std::string target_without_token(std::string_view target) {
  const auto q = target.find('?');
  if (q == std::string_view::npos) return std::string(target);
  std::string out(target.substr(0, q));
  std::string_view query = target.substr(q + 1);
  std::string_view fragment;
  if (const auto hash = query.find('#'); hash != std::string_view::npos) {
    fragment = query.substr(hash);
    query = query.substr(0, hash);
  }
  std::string kept;
  while (true) {
    const auto amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    const auto key = part.substr(0, part.find('='));
    if (!part.empty() && key != kTokenParam) {
      if (!kept.empty()) kept.push_back('&');
      kept.append(part);
    }
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  if (!kept.empty()) out += "?" + kept;
  out.append(fragment);
  return out;
}

// Browsers don't separate cookies by port, so the port in the name keeps two servers on one
// machine from overwriting each other's token.
std::string Access::cookie_name() const { return "verolune_jeton_" + std::to_string(port_); }

std::string Access::set_cookie_header() const {
  return cookie_name() + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

bool Access::same(std::string_view candidate) const {
  // Constant time in the token's length, so timing tells nothing of it.
  if (candidate.size() != token_.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token_.size(); ++i) {
    diff |= static_cast<unsigned char>(candidate[i] ^ token_[i]);
  }
  return diff == 0;
}

bool Access::admits(std::string_view host_header, const Presented& p) const {
  if (!loopback_host(host_header, port_)) return false;
  // An origin, when sent, must equal the request's own host and port, ignoring case. This applies
  // even if the token is right; a request without an origin goes on to the token checks.
  if (p.origin) {
    std::string own = "http://" + std::string(host_header);
    std::string given = *p.origin;
    if (given.size() != own.size() ||
        !std::equal(own.begin(), own.end(), given.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return false;
  }
  if (p.query_token && same(*p.query_token)) return true;
  if (p.header_token && same(*p.header_token)) return true;
  if (p.cookie_token && same(*p.cookie_token)) {
    // A browser attaches cookies by itself, so the cookie alone isn't enough when the request says
    // where it came from. Another localhost port counts as same-site, not same-origin, and is
    // refused; none is a navigation started by the user.
    return !p.fetch_site || *p.fetch_site == "same-origin" || *p.fetch_site == "none";
  }
  return false;
}

}  // namespace verolune::harness
