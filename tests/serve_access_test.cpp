// Who the loopback test server lets in, and the page address of a window.
#include <gtest/gtest.h>

#include "harness/serve_access.hpp"
#include "harness/serve_desktop.hpp"

namespace verolune::harness {
namespace {

TEST(ServeAccess, HostHeaderMustNameLoopbackAndOurPort) {
  struct Case {
    const char* host;
    bool ok;
  };
  const Case cases[] = {
      {"127.0.0.1:4312", true},        {"localhost:4312", true},     {"LocalHost:4312", true},
      {"[::1]:4312", true},            {"127.0.0.1", true},          {"[::1]", true},
      {"127.0.0.1:4313", false},       {"127.0.0.1:", false},        {"127.0.0.1:4312x", false},
      {"evil.example:4312", false},    {"127.0.0.1.evil.example", false}, {"127.0.0.2:4312", false},
      {"localhost.:4312", false},      {"", false},                  {"[::1]4312", false},
      {"[::2]:4312", false},
  };
  for (const auto& c : cases) EXPECT_EQ(loopback_host(c.host, 4312), c.ok) << c.host;
}

TEST(ServeAccess, TokenByQueryHeaderOrOwnOriginCookie) {
  const Access access("0123456789abcdef0123456789abcdef", 4312);
  const std::string good = access.token();
  // Same length as the good token and different only in the last digit, so a comparison of a
  // prefix or of the length alone would let it in.
  const std::string bad = "0123456789abcdef0123456789abcdee";
  struct Case {
    const char* name;
    const char* host;
    Presented presented;
    bool ok;
  };
  // Presented is filled in the order query, header, cookie, fetch site. The fetch site decides
  // only for the cookie, which a browser attaches by itself: "same-origin", "none" or no value
  // pass, "same-site" and "cross-site" do not. The last row shows that the host is required even
  // when all three tokens are right.
  const Case cases[] = {
      {"nothing", "127.0.0.1:4312", {}, false},
      {"query", "127.0.0.1:4312", {good, {}, {}, {}}, true},
      {"wrong query", "127.0.0.1:4312", {bad, {}, {}, {}}, false},
      {"shorter", "127.0.0.1:4312", {good.substr(1), {}, {}, {}}, false},
      {"header", "localhost:4312", {{}, good, {}, {}}, true},
      {"wrong header, right cookie cross-site", "127.0.0.1:4312", {{}, bad, good, "cross-site"}, false},
      {"cookie, same origin", "127.0.0.1:4312", {{}, {}, good, "same-origin"}, true},
      {"cookie, typed address", "127.0.0.1:4312", {{}, {}, good, "none"}, true},
      {"cookie, no fetch metadata", "127.0.0.1:4312", {{}, {}, good, {}}, true},
      {"cookie from another local port", "127.0.0.1:4312", {{}, {}, good, "same-site"}, false},
      {"cookie from another site", "127.0.0.1:4312", {{}, {}, good, "cross-site"}, false},
      {"right token, foreign host", "verolune.example:4312", {good, good, good, "same-origin"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(access.admits(c.host, c.presented), c.ok) << c.name;
}

TEST(ServeAccess, CookieAndAddressWithoutToken) {
  const Access access(new_token(), 4312);
  EXPECT_EQ(access.token().size(), 32u);
  EXPECT_NE(access.token(), new_token());
  // The port is part of the cookie's name because browsers share cookies between the ports of one
  // host.
  EXPECT_EQ(access.set_cookie_header(),
            "verolune_jeton_4312=" + access.token() + "; Path=/; HttpOnly; SameSite=Strict");

  EXPECT_EQ(cookie_value("a=1; verolune_jeton_4312=abc ; b=2", "verolune_jeton_4312"), "abc");
  EXPECT_EQ(cookie_value("verolune_jeton_43120=abc", "verolune_jeton_4312"), std::nullopt);
  EXPECT_EQ(cookie_value("", "verolune_jeton_4312"), std::nullopt);

  // Only the key "jeton" goes, with or without a value; "jetons" stays and "%2F" is not decoded.
  // When nothing else is left in the query, its question mark goes too.
  EXPECT_EQ(target_without_token("/?jeton=abc"), "/");
  EXPECT_EQ(target_without_token("/planning?a=1&jeton=abc&b=%2F"), "/planning?a=1&b=%2F");
  EXPECT_EQ(target_without_token("/?jetons=1&jeton"), "/?jetons=1");
  EXPECT_EQ(target_without_token("/assets/x.js"), "/assets/x.js");
}

TEST(ServeAccess, PageAddressOfAWindowCarriesItsLabel) {
  struct Case {
    const char* url;
    const char* label;
    const char* page;
  };
  // The label is joined with "&" after an existing query and with "?" otherwise, before any
  // fragment. It is percent-encoded, so "fenetre/a:b" becomes "fenetre%2Fa%3Ab", and an address
  // without a path gets "/".
  const Case cases[] = {
      {"verolune://localhost/?fenetre=route&chemin=%2Fplanning", "fenetre-m1-0",
       "/?fenetre=route&chemin=%2Fplanning&etiquette=fenetre-m1-0"},
      {"verolune://localhost/", "fenetre-m1-1", "/?etiquette=fenetre-m1-1"},
      {"verolune://localhost", "fenetre-m1-2", "/?etiquette=fenetre-m1-2"},
      {"verolune://localhost/qcm#haut", "fenetre/a:b", "/qcm?etiquette=fenetre%2Fa%3Ab#haut"},
  };
  for (const auto& c : cases) {
    platform::WindowRequest request;
    request.url = c.url;
    request.label = c.label;
    EXPECT_EQ(page_address_of_window(request), c.page) << c.url;
  }
}

}  // namespace
}  // namespace verolune::harness
