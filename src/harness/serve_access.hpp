#pragma once
// Who may talk to the loopback test server: only a client on this machine
// that knows the token printed at start. The Host header must name the
// loopback interface (so a page of another site that resolves its name to
// 127.0.0.1 gets nothing), and the request must carry the token: as the
// query parameter "jeton", the header "X-Verolune-Jeton", or the cookie set
// when a page was first loaded with the token.
#include <optional>
#include <string>
#include <string_view>

namespace verolune::harness {

inline constexpr std::string_view kTokenParam = "jeton";
inline constexpr std::string_view kTokenHeader = "X-Verolune-Jeton";

// A new random token (128 bits, lower-case hex).
std::string new_token();

// True when the Host header names 127.0.0.1, localhost or [::1], with no
// port or exactly the server's port.
bool loopback_host(std::string_view host_header, int port);

// The value of one cookie in a Cookie header.
std::optional<std::string> cookie_value(std::string_view cookie_header, std::string_view name);

// The query of a request target without its "jeton" parameters: the
// address a page is sent on to once the token is in its cookie.
std::string target_without_token(std::string_view target);

// What a request carries, as the server reads it.
struct Presented {
  std::optional<std::string> query_token;
  std::optional<std::string> header_token;
  std::optional<std::string> cookie_token;
  // Sec-Fetch-Site as the browser sent it, when it did.
  std::optional<std::string> fetch_site;
  // Origin as the browser sent it, when it did.
  std::optional<std::string> origin;
};

class Access {
 public:
  Access(std::string token, int port) : token_(std::move(token)), port_(port) {}

  const std::string& token() const { return token_; }
  int port() const { return port_; }

  // The cookie that keeps the token for a page's later requests; the port
  // is in its name, since cookies do not tell ports apart.
  std::string cookie_name() const;
  std::string set_cookie_header() const;

  // Whether a request with this Host header and these carriers is let in.
  // The cookie counts only for requests of the page's own origin (or a
  // navigation typed by the user): a page of another local port shares the
  // cookie jar, not the origin. A request that names an origin must name
  // the server's own, whatever else it carries: a page of another site
  // can hold no token, but a browser may omit or misreport fetch metadata.
  bool admits(std::string_view host_header, const Presented& presented) const;

 private:
  bool same(std::string_view candidate) const;

  std::string token_;
  int port_;
};

}  // namespace verolune::harness
