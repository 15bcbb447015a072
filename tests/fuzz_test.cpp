// Seeded fuzzing of the stdio transport over every command: mutated valid
// calls, wrong types, deep and wide values, bytes that are not UTF-8,
// hostile paths. Every line must get exactly one answer, and every answer
// must be JSON; a crash ends the test run. The seed is fixed: a failure
// reproduces.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "harness/stdio.hpp"
#include "support.hpp"

namespace verolune::test {
namespace {

using nlohmann::json;

// Each kind names a way for value() to fill an argument. OptText and OptBool come out null one
// time in four; OptTexts shares the case of Texts and comes out as a list, possibly empty.
enum class Kind { Text, Path, OptText, OptU64, OptBool, Texts, OptTexts, Bytes, Values, Stmts, Seconds };

// A command with the arguments a well-formed call would carry. line() draws them in the order of
// this list, so reordering the table changes every request after the first affected draw, even
// with the same seed.
struct Shape {
  const char* name;
  std::vector<std::pair<const char*, Kind>> args;
};

// The commands as the pages call them. `Path` marks the texts that name a
// place outside the vault; they are kept inside the scratch folder.
const std::vector<Shape> kShapes = {
    {"db_exec", {{"sql", Kind::Text}, {"params", Kind::Values}}},
    {"db_query", {{"sql", Kind::Text}, {"params", Kind::Values}}},
    {"db_batch", {{"stmts", Kind::Stmts}}},
    {"sqlite_query_file", {{"rel", Kind::Text}, {"sql", Kind::Text}, {"params", Kind::Values}}},
    {"zstd_decode", {{"bytes", Kind::Bytes}}},
    {"vault_open", {{"root", Kind::Path}}},
    {"vault_find_existing", {{"precedent", Kind::OptText}}},
    {"vault_default_root", {}},
    {"vault_current", {}},
    {"vault_adopter_reprise", {}},
    {"vault_rename", {{"nom", Kind::Text}}},
    {"vault_move_to", {{"parent", Kind::Path}}},
    {"vault_path", {{"rel", Kind::Text}}},
    {"vault_exists", {{"rel", Kind::Text}}},
    {"vault_read", {{"rel", Kind::Text}}},
    {"vault_read_text", {{"rel", Kind::Text}}},
    {"vault_write", {{"rel", Kind::Text}, {"bytes", Kind::Bytes}}},
    {"vault_write_text", {{"rel", Kind::Text}, {"text", Kind::Text}}},
    {"vault_list", {{"rel", Kind::Text}}},
    {"vault_scan", {{"rel", Kind::Text}}},
    {"vault_move", {{"from", Kind::Text}, {"to", Kind::Text}}},
    {"vault_mkdir", {{"rel", Kind::Text}}},
    {"vault_remove", {{"rel", Kind::Text}}},
    {"vault_retirer_si_vide", {{"rel", Kind::Text}}},
    {"vault_migrate", {{"to", Kind::Path}}},
    {"vault_taille", {}},
    {"journal_ecrire", {{"appareil", Kind::Text}, {"nom", Kind::Text}, {"texte", Kind::Text}}},
    {"journal_lire", {{"appareil", Kind::Text}, {"nom", Kind::Text}, {"conteneur", Kind::OptBool}}},
    {"journal_lister", {{"conteneur", Kind::OptBool}}},
    {"journal_empreinte", {{"moi", Kind::OptText}}},
    {"journal_supprimer", {{"appareil", Kind::Text}, {"noms", Kind::Texts}}},
    {"icloud_etat", {}},
    {"icloud_activer", {{"exclure", Kind::OptTexts}}},
    // Without `secondes` it waits a minute and a half for a missing file.
    {"icloud_attendre", {{"rel", Kind::Text}, {"secondes", Kind::Seconds}}},
    {"icloud_tout_telecharger", {}},
    {"icloud_envois", {}},
    {"icloud_progression", {}},
};

class Generator {
 public:
  // The same seed and scratch text give the same sequence of requests, because rng_ is the only
  // source of chance here. The scratch text goes in front of the paths as it is, without a
  // trailing slash.
  Generator(std::uint64_t seed, std::string scratch) : rng_(seed), scratch_(std::move(scratch)) {}

  // Builds a request in layers: a plausible call first, then damage to its command name, its
  // arguments, its id, and last its text. Each layer is drawn apart, so one line can carry several
  // kinds of damage, or none.
  std::string line(std::size_t id) {
    const Shape& shape = kShapes[pick(kShapes.size())];
    json req = {{"id", id}, {"cmd", shape.name}};
    if (chance(3)) req["cmd"] = mutate_text(shape.name);
    json args = json::object();
    for (const auto& [key, kind] : shape.args) {
      // A wait's length is never left to chance: absent, it is long.
      if (kind == Kind::Seconds) {
        args[key] = value(kind);
        continue;
      }
      if (chance(15)) continue;  // missing
      // Seven times in eight the value has the declared kind. Otherwise it may have another type
      // altogether, which exercises the checks on arguments rather than the command behind them.
      args[key] = chance(8) ? any_value(2) : value(kind);
    }
    if (chance(10)) args["extra"] = any_value(3);
    // No shape declares this key, so it is one more surplus argument, with a fixed name and value.
    if (chance(4)) args["vault"] = "/";
    // One line in twenty gets a random value for its arguments, and one in thirty of the others
    // gets none at all. The prepared arguments are moved only in the last branch, so they are not
    // used after the move.
    if (chance(20)) req["args"] = any_value(2);  // not an object
    else if (!chance(30)) req["args"] = std::move(args);
    if (chance(40)) req["id"] = any_value(2);
    // The indent of -1 keeps the request on one line, and line breaks inside strings are written
    // as escapes. With the default error handler dump() would throw on a string that is not UTF-8;
    // this one substitutes U+FFFD.
    std::string text = req.dump(-1, ' ', false, json::error_handler_t::replace);
    // A mutated line might lose the wait's length: not for that command.
    if (chance(12) && std::string_view(shape.name) != "icloud_attendre") text = mutate_line(std::move(text));
    return text;
  }

  // True one time in one_in on average, so chance(4) is true when the draw is 0 out of 0 to 3. The
  // argument must not be zero, since pick() divides by it.
  bool chance(unsigned one_in) { return pick(one_in) == 0; }
  // Returns 0 to n - 1, and n must be above zero. A plain remainder is used because the standard
  // fixes what the engine yields, while the results of std::uniform_int_distribution depend on the
  // library.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

 private:
  json value(Kind kind) {
    switch (kind) {
      case Kind::Text: return text();
      case Kind::Path: return path();
      // Both arms are wrapped in json because the conditional operator needs a common type, and
      // nullptr and std::string have none.
      case Kind::OptText: return chance(4) ? json(nullptr) : json(text());
      case Kind::OptU64: return chance(4) ? json(nullptr) : json(rng_());
      case Kind::OptBool: return chance(4) ? json(nullptr) : json(chance(2));
      case Kind::Texts:
      case Kind::OptTexts: {
        json a = json::array();
        // Counting down draws the length once. With pick(6) in the condition, a new bound would be
        // drawn at every turn.
        for (std::size_t i = pick(6); i > 0; --i) a.push_back(chance(10) ? any_value(1) : json(text()));
        return a;
      }
      case Kind::Bytes: {
        json a = json::array();
        std::size_t n = chance(20) ? 5000 : pick(64);
        // One entry in fifty is 256 to 265, just past what a byte holds. A list of 5000 therefore
        // has about a hundred bad entries, while a short one often has none and gets through to
        // the command.
        for (std::size_t i = 0; i < n; ++i) a.push_back(chance(50) ? json(256 + pick(10)) : json(pick(256)));
        if (chance(5)) a = zstd_like();
        return a;
      }
      case Kind::Values: {
        json a = json::array();
        for (std::size_t i = pick(4); i > 0; --i) a.push_back(any_value(3));
        return a;
      }
      case Kind::Stmts: {
        json a = json::array();
        for (std::size_t i = pick(5); i > 0; --i) {
          json params = json::array();
          for (std::size_t j = pick(3); j > 0; --j) params.push_back(any_value(2));
          // Four forms of a statement: an object with both keys, a pair in an array, an object
          // without params, and a value of any type. They are mixed within one batch, so a bad
          // entry can follow good ones.
          switch (pick(4)) {
            case 0: a.push_back({{"sql", sql()}, {"params", params}}); break;
            case 1: a.push_back(json::array({sql(), params})); break;
            case 2: a.push_back({{"sql", sql()}}); break;
            default: a.push_back(any_value(2)); break;
          }
        }
        return a;
      }
      case Kind::Seconds: {
        // No form asks for more than 1.5 of anything: the numbers are tiny or negative and the
        // rest have the wrong type, so the run is not held up by a long wait.
        const json forms[] = {0, -1, 1.5, "1", true, json::array({0})};
        return forms[pick(std::size(forms))];
      }
    }
    return nullptr;
  }

  // Strings holding a NUL are built with an explicit length; from the bare literal, "a\0b" would
  // end up as "a".
  std::string text() {
    static const std::vector<std::string> pool = {
        "", " ", "a", "Cours", "Cours/x.pdf", "Cours/S1/../x.txt", "../x", "../../etc/passwd", "/etc/passwd",
        "C:\\x", "\\\\serveur\\partage", "a/c:", "~/", "~/Cours", std::string("a\0b", 3), std::string("\0", 1),
        "Cours//", ".", "..", ".verolune/journal", ".verolune/journal/mac/0001.zst", "verolune.db",
        "verolune.db-wal", "Decks/d.json", "é🙂/ñ.txt", "mac", "mac-1", "0001.zst", "presence.zst", ".cache",
        "x.zst", "-", std::string(300, 'n'), std::string(130, 'z') + ".zst", "Cours/\u202e.pdf", "a\tb", "a\nb"};
    if (chance(6)) {
      std::string s;
      // Printable ASCII only, from the space (32) up to 32 + 94 = 126, the tilde.
      for (std::size_t i = pick(20); i > 0; --i) s.push_back(static_cast<char>(' ' + pick(95)));
      return s;
    }
    return pool[pick(pool.size())];
  }

  // Texts naming a folder outside the vault stay inside the scratch folder:
  // the host would otherwise make or move folders elsewhere on this machine.
  std::string path() {
    static const std::vector<std::string> tails = {
        "coffre", "coffre/Cours", "ailleurs", "ailleurs/neuf", "nuage", "", "/", "a b", std::string("a\0b", 3),
        "vide", std::string(250, 'p'), "é"};
    std::string t = tails[pick(tails.size())];
    // The tilde form stays in the scratch folder only because the test points HOME there.
    if (chance(5)) return "~/" + t;
    return scratch_ + "/" + t;
  }

  // The statements share the table f, so their effect depends on the calls before them. SELECT
  // 9e999 gives an infinity and x'00ff' a blob, two results that JSON has no direct form for.
  std::string sql() {
    static const std::vector<std::string> pool = {
        "SELECT 1", "SELECT ?", "SELECT ?, ?", "CREATE TABLE IF NOT EXISTS f(a, b)", "INSERT INTO f VALUES (?, ?)",
        "INSERT INTO f VALUES (1, 2)", "UPDATE f SET a = ?", "DELETE FROM f", "DROP TABLE IF EXISTS f", "COMMIT",
        "ROLLBACK", "SAVEPOINT s", "RELEASE s", "BEGIN", "SELEC", "", ";", "SELECT 1; DROP TABLE f",
        "SELECT * FROM f", "SELECT 9e999", "SELECT x'00ff'", "PRAGMA journal_mode", "SELECT :a, @b, $c, ?9"};
    return pool[pick(pool.size())];
  }

  json zstd_like() {
    // Magic number, then anything: frames cut short or lying about sizes.
    json a = json::array({0x28, 0xB5, 0x2F, 0xFD});
    // The entries stay within 0 to 255, so the list is a valid byte list and reaches the decoder
    // instead of being refused as an argument.
    for (std::size_t i = pick(40); i > 0; --i) a.push_back(pick(256));
    return a;
  }

  // The depth bounds the recursion: at 0 only the first six cases, all scalars, can be drawn.
  // Arrays and objects pass depth - 1 to their members.
  json any_value(int depth) {
    switch (pick(depth > 0 ? 10 : 6)) {
      case 0: return nullptr;
      case 1: return chance(2);
      case 2: return static_cast<std::int64_t>(rng_());
      // A whole number from -500 to 499 times a power of two from -40 to 39. The result is finite,
      // which matters because JSON cannot carry an infinity.
      case 3: return std::ldexp(static_cast<double>(rng_() % 1000) - 500, static_cast<int>(pick(80)) - 40);
      case 4: return text();
      case 5: return rng_();
      case 6: {
        json a = json::array();
        for (std::size_t i = chance(30) ? 3000 : pick(4); i > 0; --i) a.push_back(any_value(depth - 1));
        return a;
      }
      case 7: {
        json o = json::object();
        // A key drawn twice overwrites the first value, so the object may have fewer members than
        // were drawn.
        for (std::size_t i = pick(4); i > 0; --i) o[text()] = any_value(depth - 1);
        return o;
      }
      case 8: {
        // Around the reader's limit.
        json deep = 1;
        // Wraps the 1 in 400 to 649 arrays. The reader accepts 512 levels, counting the objects
        // around the value, so draws fall on both sides of the limit.
        for (std::size_t i = 400 + pick(250); i > 0; --i) deep = json::array({std::move(deep)});
        return deep;
      }
      default: return {{"sql", sql()}, {"params", json::array()}};
    }
  }

  std::string mutate_text(std::string s) {
    // The test for an empty string comes first: pick(0) below would divide by zero.
    if (s.empty() || chance(3)) return s + static_cast<char>('a' + pick(26));
    s[pick(s.size())] = static_cast<char>(chance(2) ? 'A' + pick(26) : ' ');
    return s;
  }

  std::string mutate_line(std::string s) {
    switch (pick(5)) {
      case 0: s.resize(pick(s.size() + 1)); break;
      case 1: s.insert(pick(s.size() + 1), 1, static_cast<char>(0x80 + pick(128))); break;  // not UTF-8
      case 2: s.insert(pick(s.size() + 1), 1, '\0'); break;
      // 600 opening brackets exceed the nesting limit by themselves, unless they land inside a
      // string, where they are only text.
      case 3: s.insert(pick(s.size() + 1), std::string(600, '[')); break;
      default: s[pick(s.size())] = static_cast<char>(' ' + pick(95)); break;
    }
    // A line must stay one non-blank line: blank lines get no answer.
    for (char& c : s)
      if (c == '\n' || c == '\r') c = ' ';
    // A cut to length 0 leaves nothing to answer and would make the final count wrong; the added x
    // turns it into an unreadable request, which does get an answer.
    if (s.find_first_not_of(" \t") == std::string::npos) s += "x";
    return s;
  }

  std::mt19937_64 rng_;
  std::string scratch_;
};

// Writes the whole session first, runs it through a single host, then checks the answers, so state
// left by one call carries over to the next ones.
TEST(Fuzz, EveryCallOfEveryCommandIsAnsweredOnceWithJson) {
  TempDir tmp;
  const std::string scratch = tmp.path().string();
  fs::create_directories(tmp / "coffre");
  fs::create_directories(tmp / "nuage");
  // Set before the host is built, so whatever it reads from the environment names a place in the
  // scratch folder.
  EnvGuard env{{"HOME", scratch},
               {"XDG_CONFIG_HOME", scratch + "/config"},
               {"XDG_DATA_HOME", scratch + "/data"},
               {"VEROLUNE_ICLOUD_ESSAI", scratch + "/nuage"},
               {"VEROLUNE_BASE_ESSAI", scratch + "/appareil/verolune.db"}};
  Host host{std::make_shared<RecordingAppHandle>()};

  constexpr std::size_t kCalls = 20000;
  Generator gen(0x5eed'2026, scratch);
  // This request has no id, yet the check below wants an id key in its answer too.
  const std::string reopen = json({{"cmd", "vault_open"}, {"args", {{"root", scratch + "/coffre"}}}}).dump();
  std::string input;
  std::size_t lines = 0;
  for (std::size_t i = 0; i < kCalls; ++i) {
    // A vault open most of the time, whatever the calls did to it.
    if (i % 400 == 0) {
      // Happens at i = 0, 400, 800 and so on, 50 times in all, which makes 20050 lines to answer.
      // The first one puts an open ahead of every generated call.
      input += reopen + "\n";
      ++lines;
    }
    input += gen.line(i) + "\n";
    ++lines;
  }

  std::istringstream in(input);
  std::ostringstream out;
  run_stdio(host, in, out);

  std::istringstream answers(out.str());
  // Ids are not compared: a mutated line may carry another line's id.
  std::size_t count = 0;
  for (std::string line; std::getline(answers, line); ++count) {
    // With exceptions turned off, a bad line comes back as a discarded value, and the assertion
    // can show its text.
    json a = json::parse(line, nullptr, false);
    ASSERT_FALSE(a.is_discarded()) << "not JSON: " << line.substr(0, 300);
    // The inequality of the two booleans means exactly one of ok and err is present: an answer
    // with both, or neither, fails.
    ASSERT_TRUE(a.is_object() && a.contains("id") && (a.contains("ok") != a.contains("err"))) << line.substr(0, 300);
  }
  EXPECT_EQ(count, lines) << "calls left unanswered or answered twice";
}

}  // namespace
}  // namespace verolune::test
