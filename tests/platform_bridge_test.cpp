// The capability table and the bridge's routing: which window may call
// which facility, with which arguments, and what reaches the desktop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/core/app_context.hpp"
#include "platform/core/bridge.hpp"
#include "platform/core/command_lane.hpp"

namespace {

namespace fs = std::filesystem;
using namespace verolune::platform;
using nlohmann::json;

// called tells an answer that reports a failure from no answer at all, which ok alone could not.
struct Answer {
  bool called = false;
  bool ok = false;
  std::string text;
};

// The reply keeps a reference, so the Answer must outlive it. A second answer is reported as a
// failure, because a call is owed exactly one.
Reply into(Answer& a) {
  return [&a](bool ok, std::string text) {
    EXPECT_FALSE(a.called) << "answered twice";
    a = {true, ok, std::move(text)};
  };
}

// Records what reaches the desktop.
class FakeDesktop : public Desktop {
 public:
  // The fake answers before returning, which lets the tests read the result right after the call.
  // Reply texts are JSON already, so the chosen path carries its own quotes.
  void pick(const std::string& label, const json& options, Reply reply) override {
    calls.push_back("pick " + label + " " + options.dump());
    reply(true, R"("/chosen")");
  }
  void message(const std::string& label, const json& args, Reply reply) override {
    calls.push_back("message " + label + " " + args.value("message", ""));
    reply(true, "null");
  }
  void confirm(const std::string& label, const json&, Reply reply) override {
    calls.push_back("confirm " + label);
    reply(true, "true");
  }
  // An empty optional means the path was opened; a string would be the error.
  std::optional<std::string> open_path(const fs::path& p) override {
    calls.push_back("open_path " + p.string());
    return std::nullopt;
  }
  std::optional<std::string> open_url(const std::string& url) override {
    calls.push_back("open_url " + url);
    return std::nullopt;
  }
  std::optional<std::string> reveal(const std::vector<fs::path>& paths) override {
    // Takes the first path as the record, so the list must hold at least one.
    calls.push_back("reveal " + paths.front().string());
    return std::nullopt;
  }
  void create_window(const WindowRequest& r, Reply reply) override {
    calls.push_back("create " + r.label + " " + r.url + " " + r.title + " " + std::to_string(r.width) + "x" +
                    std::to_string(r.height));
    reply(true, "null");
  }
  void close_window(const std::string& label, Reply reply) override {
    calls.push_back("close " + label);
    reply(true, "null");
  }
  void broadcast(const std::string& message) override { calls.push_back("broadcast " + message); }

  // Kept in order of arrival and without a lock: the desktop may be called on the test's own
  // thread only, which the lane tests rely on too.
  std::vector<std::string> calls;
};

// Sets up a home and a vault on disk, then a bridge over the fake desktop and a host that knows
// one command. Tests send calls through it and compare both the answer and what reached the
// desktop or the host.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep runs in parallel out of each other's folders.
    home_ = fs::temp_directory_path() / ("verolune-bridge-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    vault_ = home_.string() + "-coffre";
    fs::remove_all(vault_);
    fs::create_directories(home_ / "Cours");
    fs::create_directories(vault_);
    std::ofstream(home_ / "Cours" / "cardio.pdf") << "%PDF";
    std::ofstream(home_ / "lanceur.desktop") << "[Desktop Entry]";
    std::ofstream(home_ / "outil") << "#!/bin/sh";
    // The owner's execute bit is what makes this file a program for the bridge, so it must be set
    // explicitly.
    fs::permissions(home_ / "outil", fs::perms::owner_exec, fs::perm_options::add);
    std::ofstream(vault_ / "fiche.pdf") << "%PDF";
    context_ = std::make_unique<AppContext>(build_app_context({}));
    bridge_ = std::make_unique<Bridge>(context_->capabilities, desktop_,
                                       [this](verolune::Invocation inv) {
                                         // The name is recorded before the decision, so
                                         // host_calls_ also shows commands that the host turned
                                         // down.
                                         host_calls_.push_back(inv.name);
                                         // Returning false without answering leaves it to the
                                         // bridge to reply that the command was not found.
                                         if (inv.name != "vault_current") return false;
                                         inv.respond(true, "null");
                                         return true;
                                       },
                                       home_);
  }
  void TearDown() override {
    fs::remove_all(home_);
    fs::remove_all(vault_);
  }

  // Every facility and host command of this fixture answers during the call, so an Answer still
  // unset on return is a failure.
  Answer call(const std::string& label, const std::string& cmd, json args = json::object()) {
    Answer a;
    bridge_->call(label, cmd, std::move(args), into(a));
    EXPECT_TRUE(a.called) << cmd << " left unanswered";
    return a;
  }

  fs::path home_, vault_;
  FakeDesktop desktop_;
  std::vector<std::string> host_calls_;
  std::unique_ptr<AppContext> context_;
  // Declared last and thus destroyed first, while the desktop and the context it was given still
  // exist.
  std::unique_ptr<Bridge> bridge_;
};

TEST(Glob, MatchesRunsOfAnyCharacters) {
  // The pattern must cover the whole text: main does not match main2, and a*b does not match abx.
  // A star may also stand for nothing, as fenetre-* on fenetre- shows.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"fenetre-*", "fenetre-lq3k2a-0", true}, {"fenetre-*", "fenetre-", true}, {"fenetre-*", "main", false},
      {"main", "main", true},                  {"main", "main2", false},        {"*", "", true},
      {"a*b*c", "axxbyyc", true},              {"a*b", "ab", true},             {"a*b", "abx", false},
      {"https://*", "https://x.org/a", true},  {"https://*", "http://x.org", false},
      {"mailto:*", "mailto:a@b.fr", true},
  };
  for (const auto& [pattern, text, expected] : cases) EXPECT_EQ(glob_matches(pattern, text), expected) << pattern << " ~ " << text;
}

TEST(Capabilities, TheWindowsOfTheAppHoldTheDefaultGrants) {
  const auto context = build_app_context({});
  const auto& caps = *context.capabilities;
  const char* granted[] = {"core:event:allow-emit",     "core:event:allow-listen",
                           "core:window:allow-close",   "core:webview:allow-create-webview-window",
                           "dialog:allow-open",         "dialog:allow-save",
                           "dialog:allow-message",      "opener:allow-open-url",
                           "opener:allow-open-path",    "opener:allow-reveal-item-in-dir"};
  for (const char* label : {"main", "fenetre-lq3k2a-0"}) {
    for (const char* p : granted) EXPECT_TRUE(caps.allows(label, p)) << label << " " << p;
  }
  // Labels are compared with their case, and fenetre without its dash does not fit fenetre-*.
  for (const char* label : {"autre", "Main", "fenetre"}) {
    for (const char* p : granted) EXPECT_FALSE(caps.allows(label, p)) << label << " " << p;
  }
  const auto url_scope = caps.scope("main", "opener:allow-open-url");
  EXPECT_EQ(url_scope.allow.size(), 4u);
  // The table hands the scope back with $HOME unexpanded; the bridge is given the home folder
  // separately.
  EXPECT_EQ(caps.scope("main", "opener:allow-open-path").allow.at(0).at("path"), "$HOME/**");
  EXPECT_EQ(context.config.windows.at(0).width, 1280);
  EXPECT_EQ(context.config.windows.at(0).min_height, 600);
}

TEST(Capabilities, RefusesMalformedAndRepeatedCapabilities) {
  CapabilityTable table;
  const std::pair<const char*, const char*> bad[] = {
      {"pas du json", "JSON illisible"},
      {R"([1])", "un objet est attendu"},
      {R"({"windows":["main"],"permissions":[]})", "`identifier` manquant"},
      {R"({"identifier":"x","windows":[],"permissions":[]})", "`windows`"},
      {R"({"identifier":"x","windows":["main"],"permissions":["opener:allow-everything"]})", "permission inconnue"},
      {R"({"identifier":"x","windows":["main"],"permissions":[{"identifier":"opener:allow-open-path","allow":"/"}]})",
       "`allow` doit être une liste"},
  };
  // add_json returns the error, so a set optional means refusal and an empty one means success.
  for (const auto& [text, error] : bad) {
    auto e = table.add_json(text);
    ASSERT_TRUE(e) << text;
    EXPECT_NE(e->find(error), std::string::npos) << *e;
  }
  // A refused text must leave nothing behind, even when the fault is in its last permission.
  EXPECT_TRUE(table.identifiers().empty());
  const char* ok = R"({"identifier":"x","windows":["main"],"permissions":["dialog:default"]})";
  EXPECT_FALSE(table.add_json(ok));
  // The repeated identifier is refused although its content is valid. Had it been merged, the star
  // would have given every window the opener's grants.
  EXPECT_TRUE(table.add_json(R"({"identifier":"x","windows":["*"],"permissions":["opener:default"]})"));
  EXPECT_FALSE(table.allows("autre", "opener:allow-open-url"));  // the earlier grant stayed
}

TEST_F(BridgeTest, RoutesHostCommandsAndAnswersUnknownNames) {
  auto current = call("main", "vault_current");
  EXPECT_TRUE(current.ok);
  EXPECT_EQ(current.text, "null");
  // Command names are matched with their case; the host is asked, and the bridge answers for it.
  // Errors are JSON strings, hence the json(...).dump() around the expected text.
  auto unknown = call("main", "vault_Current");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.text, json("Command vault_Current not found").dump());
  // The host's own commands are open to any window; facilities are not.
  EXPECT_TRUE(call("autre", "vault_current").ok);
  EXPECT_EQ(call("main", "plugin:shell|execute").text, json("Command plugin:shell|execute not found").dump());
  // The plugin:shell call is missing from this list: a name with the plugin: prefix is not offered
  // to the host, even when no facility answers to it.
  EXPECT_EQ(host_calls_, (std::vector<std::string>{"vault_current", "vault_Current", "vault_current"}));

  Answer bad;
  // The key has no quotes, so this is not JSON.
  bridge_->call_text("main", "{cmd: 1}", into(bad));
  EXPECT_EQ(bad.text, json("message du pont illisible").dump());
  Answer text;
  // A message may leave out args.
  bridge_->call_text("main", R"({"cmd":"vault_current"})", into(text));
  EXPECT_TRUE(text.ok);
  // Too deep a message is answered, not parsed: parsing and copying it once
  // ended the program with all its windows.
  Answer deep;
  // 100000 levels are far beyond the 512 allowed. The brackets are not closed either, so getting
  // the answer about depth shows that depth is measured before the text is parsed.
  const std::string levels(100000, '[');
  bridge_->call_text("main", R"({"cmd":"vault_current","args":{"a":)" + levels + "}}", into(deep));
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.text, json("requête illisible : imbrication au-delà de 512 niveaux").dump());
}

TEST_F(BridgeTest, FacilitiesAnswerOnlyGrantedWindows) {
  for (const char* cmd : {"plugin:dialog|open", "plugin:dialog|message", "plugin:dialog|confirm", "plugin:event|emit",
                          "plugin:window|close", "plugin:opener|open_url"}) {
    // The same arguments go to every command. The error must be the one about the window, whatever
    // else a given command may lack.
    auto a = call("autre", cmd, {{"url", "https://a.fr"}, {"event", "e"}});
    EXPECT_FALSE(a.ok) << cmd;
    EXPECT_NE(a.text.find("refusée à la fenêtre"), std::string::npos) << a.text;
  }
  EXPECT_TRUE(desktop_.calls.empty());
  // The answer is the desktop's text passed on unchanged.
  EXPECT_EQ(call("fenetre-a-0", "plugin:dialog|open", {{"options", {{"directory", true}}}}).text, R"("/chosen")");
  EXPECT_EQ(call("main", "plugin:dialog|confirm", {{"message", "Supprimer ?"}}).text, "true");
  // A grant alone makes no command: dialog:allow-save is held by main, yet nothing answers to this
  // name.
  EXPECT_EQ(call("main", "plugin:dialog|save").text, json("Command plugin:dialog|save not found").dump());
  // The desktop receives the content of options, not the arguments around it.
  EXPECT_EQ(desktop_.calls.at(0), R"(pick fenetre-a-0 {"directory":true})");
}

TEST_F(BridgeTest, OpensOnlyWebMailAndTelephoneAddresses) {
  for (const char* url : {"https://cours.fr/a", "http://x.org", "mailto:a@b.fr", "tel:+33100000000"}) {
    EXPECT_TRUE(call("main", "plugin:opener|open_url", {{"url", url}}).ok) << url;
  }
  // The last two rows show that an address is matched as sent: a leading space is not trimmed, and
  // a scheme in capitals does not count as https.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "verolune://localhost/", "asset://localhost/x",
                          "ftp://x.org", " https://x.org", "HTTPS://x.org"}) {
    auto a = call("main", "plugin:opener|open_url", {{"url", url}});
    EXPECT_FALSE(a.ok) << url;
  }
  // A missing address is answered with an error too.
  EXPECT_FALSE(call("main", "plugin:opener|open_url").ok);
  // The four accepted addresses, and no trace of the refused ones.
  EXPECT_EQ(desktop_.calls.size(), 4u);
}

TEST_F(BridgeTest, OpensPathsUnderHomeAndGrantedVaultsOnly) {
  const auto pdf = (home_ / "Cours" / "cardio.pdf").string();
  EXPECT_TRUE(call("main", "plugin:opener|open_path", {{"path", pdf}}).ok);
  // What is opened is the resolved path, so the check and the opening concern the same file.
  EXPECT_EQ(desktop_.calls.back(), "open_path " + fs::canonical(pdf).string());

  const auto vault_file = (vault_ / "fiche.pdf").string();
  // Refused now and accepted below with the same arguments, so the added grant alone makes the
  // difference.
  EXPECT_FALSE(call("main", "plugin:opener|open_path", {{"path", vault_file}}).ok);
  // The grant the vault services add when the vault opens.
  const json cap = {{"identifier", "coffre-1a2b"},
                    {"windows", {"main", "fenetre-*"}},
                    {"permissions", {{{"identifier", "opener:allow-open-path"}, {"allow", {{{"path", vault_.string() + "/**"}}}}}}}};
  // The bridge was built before this grant and must still see it, so both have to share one table,
  // not a copy.
  ASSERT_FALSE(context_->capabilities->add_json(cap.dump()));
  EXPECT_TRUE(call("main", "plugin:opener|open_path", {{"path", vault_file}}).ok);
  EXPECT_TRUE(call("fenetre-b-1", "plugin:opener|open_path", {{"path", vault_file}}).ok);

  // The first two lie within home but would start a program. The third names a permitted file, yet
  // its .. is refused without being resolved. The error text is checked so that a path is not
  // refused for the wrong reason.
  const std::pair<std::string, std::string> refused[] = {
      {(home_ / "lanceur.desktop").string(), "lanceur d'application"},
      {(home_ / "outil").string(), "est un programme"},
      {home_.string() + "/Cours/../Cours/cardio.pdf", "remontée de dossier refusée"},
      {"/etc/hostname", "hors de la portée autorisée"},
      {"Cours/cardio.pdf", "chemin relatif refusé"},
  };
  for (const auto& [path, error] : refused) {
    auto a = call("main", "plugin:opener|open_path", {{"path", path}});
    EXPECT_FALSE(a.ok) << path;
    EXPECT_NE(a.text.find(error), std::string::npos) << a.text;
  }
  // The three are the PDF under home and the vault's file opened from two windows.
  EXPECT_EQ(desktop_.calls.size(), 3u);

  EXPECT_TRUE(call("main", "plugin:opener|reveal_item_in_dir", {{"paths", {pdf}}}).ok);
  // Showing a file in its folder asks for an absolute path just as opening it does.
  EXPECT_FALSE(call("main", "plugin:opener|reveal_item_in_dir", {{"paths", {"relatif"}}}).ok);
}

TEST_F(BridgeTest, CreatesWindowsOnlyOnTheAppOrigin) {
  // The address is given relative to the app and comes out on its origin, with its percent escapes
  // untouched.
  auto ok = call("main", "plugin:webview|create_webview_window",
                 {{"label", "fenetre-lq3k2a-0"},
                  {"url", "/?fenetre=route&chemin=%2Fqcm"},
                  {"options", {{"title", "Verolune"}, {"width", 1100}, {"height", 900}, {"dragDropEnabled", false}}}});
  EXPECT_TRUE(ok.ok) << ok.text;
  EXPECT_EQ(desktop_.calls.back(), "create fenetre-lq3k2a-0 verolune://localhost/?fenetre=route&chemin=%2Fqcm Verolune 1100x900");
  // Without options, the window takes the default title and size, which the record below shows.
  EXPECT_TRUE(call("main", "plugin:webview|create_webview_window", {{"label", "fenetre-x-1"}, {"url", "index.html"}}).ok);
  EXPECT_EQ(desktop_.calls.back(), "create fenetre-x-1 verolune://localhost/index.html Verolune 1100x900");

  // Two leading slashes or backslashes would name another host, and localhost.exemple.fr merely
  // begins like the app's own. The last two rows have a sound address and fail on the label: one
  // holds an accent and a space, the other is missing.
  const json refused[] = {
      {{"label", "fenetre-a"}, {"url", "https://exemple.fr/"}},
      {{"label", "fenetre-a"}, {"url", "//exemple.fr/"}},
      {{"label", "fenetre-a"}, {"url", "javascript:alert(1)"}},
      {{"label", "fenetre-a"}, {"url", "verolune://localhost.exemple.fr/"}},
      {{"label", "fenetre-a"}, {"url", "\\\\exemple.fr"}},
      {{"label", "fenêtre a"}, {"url", "/"}},
      {{"url", "/"}},
  };
  for (const auto& args : refused) {
    EXPECT_FALSE(call("main", "plugin:webview|create_webview_window", args).ok) << args.dump();
  }
  // The two windows created above are the only calls, so the refusals came before the desktop was
  // reached.
  EXPECT_EQ(desktop_.calls.size(), 2u);
}

TEST_F(BridgeTest, EventsGoToEveryWindowThatMayListen) {
  EXPECT_TRUE(call("fenetre-a-0", "plugin:event|emit", {{"event", "verolune:pont"}, {"payload", {{"recharge", true}}}}).ok);
  EXPECT_EQ(desktop_.calls.back(), R"(broadcast {"event":"verolune:pont","payload":{"recharge":true}})");
  // An event sent without a payload is broadcast with null, so listeners find the key in either
  // case.
  EXPECT_TRUE(call("main", "plugin:event|emit", {{"event", "verolune:change"}}).ok);
  EXPECT_EQ(desktop_.calls.back(), R"(broadcast {"event":"verolune:change","payload":null})");
  // A space is not allowed in an event's name.
  EXPECT_FALSE(call("main", "plugin:event|emit", {{"event", "a b"}}).ok);
  EXPECT_TRUE(bridge_->may_listen("main"));
  EXPECT_TRUE(bridge_->may_listen("fenetre-a-0"));
  EXPECT_FALSE(bridge_->may_listen("autre"));
  // Spliced into a script by the desktop: line separators stay escaped.
  EXPECT_EQ(event_message("e", "a\u2028b"), R"({"event":"e","payload":"a\u2028b"})");
}

// The window answers its web view's permission requests: the voice memo's
// microphone is granted to the app's own pages, nothing else to anyone.
TEST(Bridge, PermissionRequests) {
  using A = PermissionAsk;
  const std::tuple<const char*, A, bool> cases[] = {
      {"verolune://localhost/", A::Microphone, true},
      {"verolune://localhost/?fenetre=atelier&doc=d1", A::Microphone, true},
      {"verolune://localhost/", A::Camera, false},
      {"verolune://localhost/", A::MicrophoneAndCamera, false},
      {"verolune://localhost/", A::Screen, false},
      {"verolune://localhost/", A::Other, false},
      {"verolune://localhost.exemple.fr/", A::Microphone, false},
      {"verolune://localhost@exemple.fr/", A::Microphone, false},
      {"https://exemple.fr/", A::Microphone, false},
      {"blob:verolune://localhost/1234", A::Microphone, false},
      {"about:blank", A::Microphone, false},
      {"", A::Microphone, false},
  };
  for (const auto& [url, ask, granted] : cases)
    EXPECT_EQ(grants_permission(url, ask), granted) << url << " " << static_cast<int>(ask);
}

TEST(Bridge, OriginAndPolicy) {
  // After localhost, the address may end or go on with a slash or a question mark. A dot, an at
  // sign or a port makes it a different origin.
  const std::pair<const char*, bool> urls[] = {
      {"verolune://localhost/", true},         {"verolune://localhost", true},
      {"verolune://localhost/planning?x#y", true}, {"verolune://localhost?fenetre=route", true},
      {"verolune://localhost.exemple.fr/", false}, {"verolune://localhost@exemple.fr/", false},
      {"verolune://localhost:80/", false},         {"https://localhost/", false},
      {"asset://localhost/", false},
  };
  for (const auto& [url, app] : urls) EXPECT_EQ(is_app_url(url), app) << url;

  const auto csp = content_security_policy();
  // The closing semicolon is part of the text searched for, so a source added at the end of one of
  // these directives fails the test.
  for (const char* part : {"script-src 'self' 'wasm-unsafe-eval';", "worker-src 'self' blob:;", "object-src 'none';",
                           "default-src 'self';", "img-src 'self' asset: blob: data:;"}) {
    EXPECT_NE(csp.find(part), std::string::npos) << part;
  }
  // The opening quote matters: 'wasm-unsafe-eval' contains the words but not this quoted form, so
  // it does not trip the check.
  EXPECT_EQ(csp.find("'unsafe-eval'"), std::string::npos);
  EXPECT_EQ(csp.find("script-src 'self' 'unsafe-inline'"), std::string::npos);

  BridgeConfig config;
  // A quote in the label has to be escaped, or it would end the string early and the rest would be
  // read as script.
  config.label = "fenetre-\"x";
  const auto script = bridge_script(config);
  // Just the label was set, so the asset base and the transport seen here are the defaults.
  EXPECT_NE(script.find(R"(({"assetBase":"asset://localhost/","label":"fenetre-\"x","transport":"webkit"}, window);)"),
            std::string::npos);
  // The value is placed in the envelope as it is, without being quoted again, so it must be JSON
  // already.
  EXPECT_EQ(reply_envelope(true, "[1]"), R"({"ok":true,"value":[1]})");
  EXPECT_EQ(reply_envelope(false, R"("vault non ouvert")"), R"({"ok":false,"error":"vault non ouvert"})");
}

TEST(Bridge, AsciiRepliesGiveTheSameValue) {
  // Two, three and four bytes, an escape already there, and broken sequences.
  const std::string text = nlohmann::json({{"a", "é\"à"}, {"b", "€ 😀"}, {"c", R"(\u00e9)"}}).dump();
  const std::string ascii = json_ascii(text);
  // The euro sign fits one escape. The emoji, U+1F600, lies above U+FFFF and takes a surrogate
  // pair: 0x1F600 - 0x10000 = 0xF600, which splits into d83d and de00. ASCII, including the
  // escaped quote, passes through unchanged.
  EXPECT_EQ(ascii, R"({"a":"\u00e9\"\u00e0","b":"\u20ac \ud83d\ude00","c":"\\u00e9"})");
  EXPECT_EQ(nlohmann::json::parse(ascii), nlohmann::json::parse(text));
  for (const auto& [broken, expected] : std::vector<std::pair<std::string, std::string>>{
           {"\"a\xC3\"", "\"a\\ufffd\""},          // cut short by the quote
           {"\"\xE2\x82\"", "\"\\ufffd\\ufffd\""},  // a three-byte start and one continuation
           {"\"\xC0\xAF\"", "\"\\ufffd\\ufffd\""},  // an overlong form
           {"\"\xED\xA0\x80\"", "\"\\ufffd\\ufffd\\ufffd\""},  // a lone surrogate
           {"\"\xF0\x9F\x98", "\"\\ufffd\\ufffd\\ufffd"},  // the text ends inside
       }) {
    EXPECT_EQ(json_ascii(broken), expected) << broken;
  }
  // Characters beyond ASCII at every place of the eight-byte steps, alone
  // and two of them with a run of ASCII between; an ASCII text is as it was.
  const std::string run(19, 'a');
  EXPECT_EQ(json_ascii(run), run);
  // The bound is inclusive, so the accent is also tried after the last letter.
  for (std::size_t at = 0; at <= run.size(); ++at) {
    const std::string head = run.substr(0, at), tail = run.substr(at);
    EXPECT_EQ(json_ascii(head + "é" + tail), head + "\\u00e9" + tail) << at;
    EXPECT_EQ(json_ascii(head + "é" + tail + "€"), head + "\\u00e9" + tail + "\\u20ac") << at;
  }
}

// A short call is a decimal number, a line break, then the message. Whatever departs from that
// gives no call at all, as does a page outside the app.
TEST(Bridge, ShortCallsCarryTheirIdAndComeFromAppPagesOnly) {
  const std::string page = "verolune://localhost/planning";
  struct Case {
    std::string uri;
    std::string text;
    std::optional<std::uint64_t> id;
    std::string message;
  };
  // The second row is the largest 64-bit number and the fourth is one more, which must be refused
  // and not wrap to 0. The text x, break, y shows that the first line break alone separates, and
  // the third row that an empty message is allowed.
  const std::vector<Case> cases = {
      {page, "42\n{\"cmd\":\"a\"}", 42, "{\"cmd\":\"a\"}"},
      {page, "18446744073709551615\nx\ny", UINT64_MAX, "x\ny"},
      {"verolune://localhost", "7\n", 7, ""},
      {page, "18446744073709551616\nx", std::nullopt, ""},
      {page, "\n{}", std::nullopt, ""},
      {page, "12{}", std::nullopt, ""},
      {page, "-1\n{}", std::nullopt, ""},
      {page, "1 \n{}", std::nullopt, ""},
      {page, "0x10\n{}", std::nullopt, ""},
      {"https://localhost/", "1\n{}", std::nullopt, ""},
      {"verolune://localhost.evil/", "1\n{}", std::nullopt, ""},
      {"about:blank", "1\n{}", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto call = read_short_call(c.uri, c.text);
    // Stops on a mismatch, because the lines below read both optionals.
    ASSERT_EQ(call.has_value(), c.id.has_value()) << c.uri << " " << c.text;
    // A refused call has nothing more to compare; the message in those rows is not used.
    if (!call) continue;
    EXPECT_EQ(call->id, *c.id) << c.text;
    EXPECT_EQ(call->message, c.message) << c.text;
  }
}

TEST(Bridge, ThePageModuleIsFoundBesideTheProgramOrUnderTheLibdirElseAbsent) {
  const fs::path root = fs::temp_directory_path() / ("verolune-module-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path bin = root / "bin";
  // Relative to the program's folder: from root/bin it leads to root/lib/verolune.
  const fs::path installed = "../lib/verolune";
  fs::create_directories(bin);
  // Absent: the replies take the script messages' path.
  EXPECT_FALSE(page_module_dir(bin, installed));
  // A folder without the module is not it.
  fs::create_directories(root / "lib/verolune");
  EXPECT_FALSE(page_module_dir(bin, installed));
  // One letter is enough, since the file is looked for and not loaded here.
  std::ofstream(root / "lib/verolune/libverolune-page.so") << "x";
  // Paths are compared piece by piece, so the result must come back without the .. of the
  // installed path.
  EXPECT_EQ(page_module_dir(bin, installed), root / "lib/verolune");
  // The build tree's beside the program wins over an installed one.
  fs::create_directories(bin / "verolune-page");
  std::ofstream(bin / "verolune-page/libverolune-page.so") << "x";
  EXPECT_EQ(page_module_dir(bin, installed), bin / "verolune-page");
  fs::remove_all(root);
}

TEST(Bridge, AnEmptyAnswerIsNull) {
  // Placed as it is, an empty text would leave "value": with nothing after it, which is not JSON.
  EXPECT_EQ(reply_envelope(true, ""), R"({"ok":true,"value":null})");
}


// The desktop's way: the host's commands on the lane, facilities on the
// "main loop" (here a queue the test thread runs).
class LaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = std::make_unique<AppContext>(build_app_context({}));
    // Recorded before the bridge exists, since the handlers compare against it.
    main_thread_ = std::this_thread::get_id();
    bridge_ = std::make_unique<Bridge>(
        context_->capabilities, desktop_,
        [this](verolune::Invocation inv) {
          {
            std::unique_lock lock(mutex_);
            EXPECT_NE(std::this_thread::get_id(), main_thread_) << inv.name << " ran on the main loop";
            // The wait below releases the mutex, so a command started alongside could enter here
            // and raise the count to 2.
            EXPECT_EQ(++running_, 1) << inv.name << " overlapped another command";
            // Bounded: a command run on the caller would otherwise hang here.
            gate_cv_.wait_for(lock, std::chrono::seconds(10), [this] { return gate_open_; });
          }
          // Long enough for an overlapping command to be seen.
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          // Taken again after the sleep, which runs unlocked so that an overlap is not hidden by
          // the mutex itself.
          std::lock_guard lock(mutex_);
          // The number sent with the call identifies it in the order of running; -1 marks a call
          // without one.
          ran_.push_back(inv.args.value("n", -1));
          --running_;
          inv.respond(true, "null");
          return true;
        },
        fs::temp_directory_path(),
        // As the desktop's run_on_main: at once on the main loop, else queued.
        [this](std::function<void()> job) {
          // A job from the main thread runs before this returns, while one from the lane waits for
          // run_main_jobs.
          if (std::this_thread::get_id() == main_thread_) return job();
          std::lock_guard lock(mutex_);
          main_jobs_.push_back(std::move(job));
        });
  }

  // Once open, the gate stays open, so later commands pass without waiting.
  void open_gate() {
    std::lock_guard lock(mutex_);
    gate_open_ = true;
    gate_cv_.notify_all();
  }
  void run_main_jobs() {
    std::vector<std::function<void()>> jobs;
    {
      std::lock_guard lock(mutex_);
      // The jobs are taken out under the lock and run without it: the lane's thread needs the same
      // mutex, and a job may take a while.
      jobs.swap(main_jobs_);
    }
    for (auto& job : jobs) job();
  }

  std::unique_ptr<AppContext> context_;
  FakeDesktop desktop_;
  std::unique_ptr<Bridge> bridge_;
  std::thread::id main_thread_;
  // Guards the gate, the running count, ran_ and main_jobs_, which the test's thread and the lane
  // both touch.
  std::mutex mutex_;
  std::condition_variable gate_cv_;
  bool gate_open_ = false;
  int running_ = 0;
  std::vector<int> ran_;
  std::vector<std::function<void()>> main_jobs_;
};

TEST_F(LaneTest, CommandsRunOffTheCallerOneAtATimeInArrivalOrder) {
  CommandLane lane;
  constexpr int kCalls = 40;
  // Atomic because the replies come on the lane's thread while the test reads the count.
  std::atomic<int> answered = 0;
  for (int n = 0; n < kCalls; ++n) {
    bridge_->post_text(lane, "main", R"({"cmd":"db_query","args":{"n":)" + std::to_string(n) + "}}",
                       [&](bool ok, std::string) { answered += ok ? 1 : 0; });
  }
  // Every call was taken while the first command still held the lane.
  EXPECT_EQ(answered, 0);
  // The first command is released here, and with it the thirty-nine queued behind it.
  open_gate();
  // Must come before the reads below and before the test ends, since the replies write to
  // answered, which is destroyed before the lane.
  lane.drain();
  EXPECT_EQ(answered, kCalls);
  std::vector<int> expected(kCalls);
  for (int n = 0; n < kCalls; ++n) expected[n] = n;
  // Comparing the whole list catches a command that is lost or run twice as well as one out of
  // order.
  EXPECT_EQ(ran_, expected);
}

TEST_F(LaneTest, FacilityCallsRunOnTheMainLoopAndAfterWhatCameBefore) {
  CommandLane lane;
  // Nothing is to be held back here, so the gate is open from the start.
  open_gate();
  // Keys in the page script's order (json's dump would sort them).
  const auto emit = [](const std::string& event) {
    return R"({"cmd":"plugin:event|emit","args":{"event":")" + event + R"("},"label":"main"})";
  };
  Answer direct, reordered, after;
  // As the page script writes it: taken at once, not queued behind commands.
  bridge_->post_text(lane, "main", emit("verolune:a"), into(direct));
  // Checked before any drain, so the answer can only have come during the post itself.
  EXPECT_TRUE(direct.called);
  EXPECT_TRUE(direct.ok) << direct.text;
  // Another key order: read on the lane, then handed to the main loop.
  bridge_->post_text(lane, "main", R"({"args":{"event":"verolune:b"},"cmd":"plugin:event|emit"})", into(reordered));
  bridge_->post_text(lane, "main", emit("verolune:c"), into(after));
  // Ensures that the lane has read the reordered message and queued its job; otherwise
  // run_main_jobs could find nothing to run.
  lane.drain();
  EXPECT_FALSE(reordered.called) << "a facility ran on the lane";
  run_main_jobs();
  EXPECT_TRUE(reordered.ok) << reordered.text;
  // The order is a, c, b: c was posted last but in the page script's form, so it ran at once,
  // while b waited for the main loop.
  EXPECT_EQ(desktop_.calls, (std::vector<std::string>{R"(broadcast {"event":"verolune:a","payload":null})",
                                                      R"(broadcast {"event":"verolune:c","payload":null})",
                                                      R"(broadcast {"event":"verolune:b","payload":null})"}));
  // An unreadable message still gets its answer from the lane.
  Answer bad;
  bridge_->post_text(lane, "main", "{cmd:", into(bad));
  // No run_main_jobs is needed for this answer, because it does not pass through the main loop.
  lane.drain();
  EXPECT_EQ(bad.text, json("message du pont illisible").dump());
}

TEST(CommandLane, RunsWhatWasPostedBeforeItEnds) {
  std::vector<int> ran;
  {
    // The inner block ends the lane before ran is read. There is no drain here: its destructor has
    // to finish the queue.
    CommandLane lane;
    for (int n = 0; n < 5; ++n) lane.post([&ran, n] {
        // Slow enough that jobs are still waiting when the block ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ran.push_back(n);
      });
    // An exception must end this job alone; the 5 pushed by the next one shows that the lane went
    // on.
    lane.post([] { throw std::runtime_error("faute"); });
    lane.post([&ran] { ran.push_back(5); });
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(CommandLane, AnEndThatWaitsForTheLaneGivesUpOnAJobThatDoesNotEnd) {
  std::promise<void> gate;
  // Shared, so that the job can hold a copy; a plain future can be moved but not copied.
  auto opened = gate.get_future().share();
  CommandLane lane;
  lane.post([opened] { opened.wait(); });
  // The program's end gives up instead of waiting for good.
  EXPECT_FALSE(lane.drain_for(std::chrono::milliseconds(50)));
  // Needed before the lane is destroyed, as its end runs out what was posted and would wait on
  // this job. The check above is an EXPECT, so a failure there still reaches this line.
  gate.set_value();
  EXPECT_TRUE(lane.drain_for(std::chrono::minutes(1)));
}

// When what a burst of replies left behind is handed back: replies are
// counted until they reach the mark, each one moves the moment on, and a
// settle starts the count again.
TEST(SettleRule, DueOnlyAfterEnoughBytesAndAQuietSpellFromTheLastReply) {
  using namespace std::chrono_literals;
  // The rule is told the time with each reply, so any fixed starting point will do and the test
  // needs no sleeping.
  const SettleRule::Clock::time_point t0{};
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::chrono::milliseconds>> replies;  // bytes, when
    bool settle_after_first = false;  // settled after the first reply
    std::optional<std::chrono::milliseconds> due;
  };
  // With a mark of 100 bytes and 500 ms of quiet, 40 + 40 + 20 reaches the mark at 30 ms and is
  // due at 530. In the last two rows the settle clears the first 100: 60 alone is too little, and
  // 60 + 40 at 800 ms is due at 1300.
  const std::vector<Case> cases = {
      {"nothing sent", {}, false, std::nullopt},
      {"small replies only", {{40, 0ms}, {50, 10ms}}, false, std::nullopt},
      {"one large reply", {{100, 0ms}}, false, 500ms},
      {"the mark reached by several", {{40, 0ms}, {40, 10ms}, {20, 30ms}}, false, 530ms},
      {"a later reply moves it on", {{100, 0ms}, {1, 400ms}}, false, 900ms},
      {"counted again after a settle", {{100, 0ms}, {60, 700ms}}, true, std::nullopt},
      {"and due again past the mark", {{100, 0ms}, {60, 700ms}, {40, 800ms}}, true, 1300ms},
  };
  for (const auto& c : cases) {
    SettleRule rule(100, 500ms);
    for (std::size_t n = 0; n < c.replies.size(); ++n) {
      rule.replied(c.replies[n].first, t0 + c.replies[n].second);
      // Comes after the first reply was counted, so the replies that follow start from zero.
      if (n == 0 && c.settle_after_first) rule.settled();
    }
    const auto due = rule.due();
    ASSERT_EQ(due.has_value(), c.due.has_value()) << c.name;
    if (c.due) EXPECT_EQ(*due, t0 + *c.due) << c.name;
  }
}

TEST(CommandLane, SettlesOnceBetweenJobsAfterTheBurstHasRunOut) {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> order;
  bool gate = false;
  const auto note = [&](std::string what) {
    std::lock_guard lock(m);
    order.push_back(std::move(what));
    cv.notify_all();
  };
  // No quiet spell: as soon as the lane is idle, a settle is due.
  CommandLane lane(SettleRule(100, std::chrono::milliseconds(0)), [&] { note("settle"); });
  // Holds the lane until the gate opens, giving the test time to count bytes and post another job
  // behind it.
  lane.post([&] {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return gate; });
    // Written directly and not through note, which would lock the mutex this job already holds.
    order.push_back("first");
  });
  // The burst's bytes are counted while the jobs behind it still wait.
  lane.replied(150);
  lane.post([&] { note("second"); });
  {
    // Opened after second is queued: the settle is already due by its bytes but has to let that
    // job go first.
    std::lock_guard lock(m);
    gate = true;
    cv.notify_all();
  }
  {
    std::unique_lock lock(m);
    // third must not be posted before the settle has run, or it could slip in ahead of it. Three
    // entries mean first, second and settle are done; the time limit turns a missing settle into a
    // failure.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return order.size() == 3; }));
  }
  // No further bytes are counted, so this job must not bring a second settle.
  lane.post([&] { note("third"); });
  lane.drain();
  std::lock_guard lock(m);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "settle", "third"}));
}

}  // namespace
