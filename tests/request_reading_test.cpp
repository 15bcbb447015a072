// Requests read from their text: the value every transport hands to the
// commands must be the JSON library's, whichever reader read it, and a
// batch whose statements were read straight into a statement block must do
// and answer exactly what the same batch given as plain JSON does.
#include <gtest/gtest.h>

#include "host_fixture.hpp"
#include "lib/request_text.hpp"
#include "vault/errors.hpp"

namespace verolune::test {
namespace {

using nlohmann::json;

// The value with the kind of every number: an integer bound as a real (or
// the reverse) is a different value for SQLite. Signed and unsigned
// integers are one kind: every caller reads them alike, and the sign of a
// zero ("-0") is the one thing the fast reader does not keep.
std::string with_kinds(const json& v) {
  switch (v.type()) {
    case json::value_t::array: {
      std::string out = "[";
      for (const auto& e : v) out += with_kinds(e) + ",";
      return out + "]";
    }
    case json::value_t::object: {
      std::string out = "{";
      for (const auto& [k, e] : v.items()) out += json(k).dump() + ":" + with_kinds(e) + ",";
      return out + "}";
    }
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "int " + v.dump();
    case json::value_t::number_float: return "real " + v.dump();
    case json::value_t::binary: return "binary of " + std::to_string(v.get_binary().size());
    default: return v.dump();
  }
}

TEST(RequestReading, ValuesAndErrorsAsTheJsonLibraryReadsThem) {
  const std::string values[] = {
      // texts: escapes, characters past the first plane, a NUL written as an escape
      R"("\"\\\/\b\f\n\r\t")", R"("\u00e9\u20AC")", R"("\ud83d\ude00")", "\"é€😀\"", R"("a\u0000b")",
      "\"\x7f\"", R"("")",
      // numbers at the edges of each kind
      "0", "-0", "-0.0", "7", "-7", "2.5", "1e3", "1E-2", "0.1", "5e-324", "1e-400", "1.7976931348623157e308",
      "9223372036854775807", "9223372036854775808", "18446744073709551615", "18446744073709551616",
      "-9223372036854775808", "-9223372036854775809", "123456789012345678901234567890",
      // lists, maps, repeated keys (the last one is kept), literals
      "[]", "{}", R"([1,[2,[3,{"a":[]}]],"x",null,true,false])", R"({"b":1,"a":{"d":[1.5],"c":null}})",
      R"({"a":1,"a":{"x":2},"a":[3]})", " [ 1 , 2 ] ", "true", "false", "null",
      // refused: broken surrogates and escapes, raw control characters, bad UTF-8
      R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")", R"("\ud800x")", R"("\x")", R"("\u12")", "\"a\tb\"",
      "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"abc",
      // refused: numbers
      "01", "1.", ".5", "-", "+1", "1e", "1e400", "-1e400", "NaN", "Infinity",
      // refused: structure and literals
      "[1,]", R"({"a":1,})", "[1 2]", R"({"a" 1})", R"({1:2})", "tru", "nul", "[", "]", "{} x", "{}{}",
  };
  auto check = [](const std::string& text) {
    SCOPED_TRACE(text);
    auto read = read_request_json(text);
    try {
      json expected = json::parse(text);
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(*read, expected);
      EXPECT_EQ(with_kinds(*read), with_kinds(expected));
    } catch (const json::exception& e) {
      ASSERT_FALSE(read) << read->dump();
      EXPECT_EQ(read.error(), cut_echo(e.what()));
    }
  };
  for (const auto& v : values) {
    check(v);
    check(R"({"id":1,"cmd":"vault_current","args":{"v":)" + v + "}}");
  }
  // What only one reader takes: a byte order mark, nothing at all, blanks.
  for (std::string text : {std::string("\xEF\xBB\xBF{\"cmd\":\"x\"}"), std::string(), std::string(" \n\t"), std::string("{\"a\":1}\n")})
    check(text);
}

// What the library's reader makes of a text: its value, with the call's
// bytes (a list of numbers 0 to 255 under "args") as one binary value.
json library_reading(const std::string& text) {
  json v = json::parse(text);
  if (!v.is_object() || !v.contains("args") || !v["args"].is_object()) return v;
  json& args = v["args"];
  if (!args.contains("bytes") || !args["bytes"].is_array() || args["bytes"].empty()) return v;
  std::vector<std::uint8_t> bytes;
  for (const auto& e : args["bytes"]) {
    if (!e.is_number_unsigned() || e.get<std::uint64_t>() > 255) return v;
    bytes.push_back(static_cast<std::uint8_t>(e.get<std::uint64_t>()));
  }
  args["bytes"] = json::binary(std::move(bytes));
  return v;
}

// Files: the list is read apart from the rest of the text only where that
// cannot change the value.
TEST(RequestReading, LargeByteListsReadAsTheLibraryReadsThem) {
  std::string big;
  for (int i = 0; i < 20'000; ++i) big += (i ? "," : "") + std::to_string(100 + i % 156);
  const std::string call = R"({"cmd":"vault_write","args":{"rel":"a.bin","bytes":)";
  const std::string spaced = " [ 1 ,\n2\t,  255 , 0 ," + big + " ] ";
  const std::string cases[] = {
      call + "[" + big + "]}}",
      R"({"id":7,"cmd":"vault_write","args":{"bytes" :)" + spaced + R"(,"rel":"a.bin"},"label":"main"})",
      call + "[" + big + ",256]}}",
      call + "[" + big + ",1.0]}}",
      // an escape anywhere, two lists, a list that is not the call's, a later key
      R"({"cmd":"vault_write","args":{"rel":"a\"b","bytes":[)" + big + "]}}",
      call + "[" + big + R"(]},"x":{"bytes":[1]}})",
      R"({"cmd":"vault_write","x":{"bytes":[)" + big + R"(]},"args":{"rel":"a"}})",
      R"({"cmd":"vault_write","args":{"x":{"bytes":[)" + big + R"(]}}})",
      call + "[" + big + R"(],"bytes":5}})",
      R"({"args":{"bytes":[)" + big + R"(]},"args":{"rel":"a"}})",
      R"({"cmd":"vault_write","args":{"rel":")" + std::string(100'000, 'a') + R"(","bytes":[]}})",
      // another list read apart would land where the call's list is empty
      R"({"x":{"bytes":[)" + big + R"(]},"args":{"bytes":[]}})",
      R"({"x":{"bytes":[)" + big + R"(]},"args":{"byt\u0065s":[]}})",
      // not the call's bytes, under a key of that name
      R"({"cmd":"db_exec","args":{"sql":"SELECT ?","params":[{"bytes":[)" + big + "]}]}}",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 80) + " … " + text.substr(text.size() - 40));
    auto read = read_request_json(text);
    ASSERT_TRUE(read) << read.error();
    json expected = library_reading(text);
    EXPECT_EQ(*read, expected);
    EXPECT_EQ(with_kinds(*read), with_kinds(expected));
  }
  // Broken text in the list or after it: the library's own words.
  for (const std::string& broken : {call + "[" + big + ",01]}}", call + "[" + big + "]}"}) {
    auto refused = read_request_json(broken);
    ASSERT_FALSE(refused);
    EXPECT_THROW(
        try { [[maybe_unused]] json v = json::parse(broken); } catch (const json::exception& e) {
          EXPECT_EQ(refused.error(), cut_echo(e.what()));
          throw;
        },
        json::exception);
  }
}

TEST(RequestReading, CallBytesAreOneBinaryValueWhateverReadsThem) {
  // A few bytes are read by simdjson, more apart or by the library's reader
  // as they come; a key written with an escape is only seen once read.
  for (std::size_t n : {3, 100'000}) {
    std::string list;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) {
      bytes.push_back(static_cast<std::uint8_t>((i * 7) % 256));
      list += (i ? "," : "") + std::to_string(bytes.back());
    }
    for (std::string key : {"bytes", "byt\\u0065s"}) {
      SCOPED_TRACE(key + " " + std::to_string(n));
      auto call = [&](const std::string& items) {
        return read_request_json(R"({"cmd":"zstd_decode","args":{")" + key + R"(":[)" + items + "]}}");
      };
      auto read = call(list);
      ASSERT_TRUE(read);
      ASSERT_TRUE((*read)["args"]["bytes"].is_binary());
      EXPECT_EQ((*read)["args"]["bytes"].get_binary(), bytes);
      // Anything but a byte leaves the plain list, for the argument's checks.
      auto plain = call(list + ",256");
      ASSERT_TRUE(plain);
      ASSERT_TRUE((*plain)["args"]["bytes"].is_array());
      EXPECT_EQ((*plain)["args"]["bytes"].size(), n + 1);
      EXPECT_EQ((*plain)["args"]["bytes"].back(), 256);
    }
  }
}

// Two vaults get the same batches: one as plain JSON arguments, the other
// as request lines through the stdio harness. Their answers and their rows
// must stay the same after every batch.
class BatchFromText : public ::testing::Test {
 protected:
  ScratchHome scratch_home;
  TempDir tmp;
  Host plain{std::make_shared<RecordingAppHandle>()};
  Host read{std::make_shared<RecordingAppHandle>()};
  int line = 0;

  void SetUp() override {
    install_vault(plain, tmp / "plain");
    install_vault(read, tmp / "read");
    for (Host* h : {&plain, &read})
      ASSERT_TRUE(call(*h, "db_exec", {{"sql", "CREATE TABLE t (id TEXT PRIMARY KEY, v)"}, {"params", json::array()}}).ok);
  }
  static json rows(Host& h) {
    return call(h, "db_query", {{"sql", "SELECT id, typeof(v) AS ty, quote(v) AS q, v FROM t ORDER BY id"},
                                {"params", json::array()}})
        .value;
  }
  // Runs the batch on both vaults; true when its statements were read into a block.
  bool both(const std::string& stmts) {
    SCOPED_TRACE(stmts);
    const std::string request = R"({"id":)" + std::to_string(++line) + R"(,"cmd":"db_batch","args":{"stmts":)" + stmts + "}}";
    Answer a = call(plain, "db_batch", {{"stmts", json::parse(stmts)}});
    auto answers = stdio_answers(read, request + "\n");
    EXPECT_EQ(answers.size(), 1u);
    json expected = a.ok ? json{{"id", line}, {"ok", a.value}} : json{{"id", line}, {"err", a.value}};
    EXPECT_EQ(answers.at(0), expected);
    EXPECT_EQ(rows(read), rows(plain));
    auto parsed = read_request_json(request);
    return parsed && (*parsed)["args"]["stmts"].is_binary();
  }
};

TEST_F(BatchFromText, ValuesAreBoundAsFromPlainArguments) {
  const std::string insert = R"~("INSERT INTO t VALUES (?, ?)")~";
  const std::string values[] = {
      "true", "false", "null", "0", "-0", "-0.0", "-7", "2.5", "1e3", "5e-324", "1.7976931348623157e308",
      "9223372036854775807", "9223372036854775808", "18446744073709551615", "-9223372036854775808",
      R"("texte é")", R"("a\u0000b")", R"("\ud83d\ude00 \"cité\" \\ \/")", R"("")",
      "\"" + std::string(5000, 'x') + "\"",
      R"({"b":1,"a":[1, 2]})", R"([1, {"y":2,"x":1}])", R"({"a":1,"a":2})", R"([[[]],{}])", R"({"bytes":1})",
  };
  int i = 0;
  for (const auto& v : values) {
    std::string id = "\"r" + std::to_string(i++) + "\"";
    EXPECT_TRUE(both("[[" + insert + ",[" + id + "," + v + "]]]")) << v;
  }
  // Beyond 64 bits simdjson reads nothing: the library's reader does, and
  // the value is bound as before.
  EXPECT_FALSE(both("[[" + insert + R"(,["big", 18446744073709551616]]])"));
  EXPECT_FALSE(both("[[" + insert + R"(,["big2", -9223372036854775809]]])"));
  EXPECT_EQ(rows(read).size(), std::size(values) + 2);
}

TEST_F(BatchFromText, StatementsAnswerAndRollBackAsFromPlainArguments) {
  const std::string put = "INSERT INTO t (id, v) VALUES (?, ?) ON CONFLICT(id) DO UPDATE SET v = excluded.v";
  const std::string p = json(put).dump();
  struct Case {
    std::string stmts;
    bool block;
  } cases[] = {
      // both forms, a repeated text, rows of other texts between, a schema change midway
      {"[[" + p + R"(,["a",1]],{"sql":)" + p + R"(,"params":["b","deux"]},[)" + p + R"(,["a",3]],)" +
           R"(["UPDATE t SET v = v || ? WHERE id = ?",["!","b"]],{"sql":"ALTER TABLE t ADD COLUMN w"},)" + "[" + p +
           R"(,["c",null]],{"sql":"UPDATE t SET w = 1"}])",
       true},
      {"[]", true},
      {R"~([{"params":[1],"sql":"INSERT INTO t (id) VALUES (?)"}])~", true},
      // the last of repeated keys counts
      {R"~([{"sql":"nope","sql":"INSERT INTO t (id) VALUES (?)","params":5,"params":["d"]}])~", true},
      // a later row fails: nothing of the batch stays
      {"[[" + p + R"(,["e",1]],[)" + p + R"(,["f"]]])", true},
      {"[[" + p + R"(,["e",1]],[)" + p + R"(,["a",1,2]]])", true},
      {"[[" + p + R"~(,["e",1]],["INSERT INTO t (id) VALUES (?)",["e"]]])~", true},
      {"[[" + p + R"~(,["e",1]],["INSERT INTO nope VALUES (1)"]])~", true},
      {"[[" + p + R"(,["e",1]],["SELECT 1"]])", true},
      {"[[" + p + R"(,["e",1]],["SELEC 1"]])", true},
      {"[[" + p + R"(,["e",1]],["COMMIT"]])", true},
      // statements the decoder refuses, with its words
      {"{}", false},
      {"5", false},
      {"[5]", false},
      {R"([{"params":[]}])", false},
      {R"([{"sql":1}])", false},
      {R"([{"sql":"SELECT 1","params":{}}])", false},
      {R"([{"sql":"SELECT 1","params":null}])", false},
      {"[[]]", false},
      {R"([["SELECT 1",[],1]])", false},
      {"[[1]]", false},
      {R"([["SELECT ?",5]])", false},
      {"[[" + p + R"(,["g",1]],"x"])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(both(c.stmts), c.block) << c.stmts;
  EXPECT_EQ(rows(read).size(), 5u);
}

TEST(RequestReading, OnlyABatchCallHasItsStatementsReadIntoABlock) {
  const std::string stmts = R"({"stmts":[["SELECT ?",[1]]]})";
  struct Case {
    std::string request;
    bool block;
  } cases[] = {
      {R"({"cmd":"db_batch","args":)" + stmts + "}", true},
      {R"({"args":)" + stmts + R"(,"cmd":"db_batch"})", true},
      {R"({"cmd":"db_batch","cmd":"vault_current","args":)" + stmts + "}", false},
      {R"({"cmd":"vault_current","cmd":"db_batch","args":)" + stmts + "}", true},
      {R"({"cmd":"db_exec","args":)" + stmts + "}", false},
      {R"({"cmd":"db_batch","args":{"x":)" + stmts + "}}", false},
  };
  for (const auto& c : cases) {
    auto read = read_request_json(c.request);
    ASSERT_TRUE(read) << c.request;
    const json& args = (*read)["args"];
    bool block = args.contains("stmts") && args["stmts"].is_binary();
    EXPECT_EQ(block, c.block) << c.request;
  }
}

}  // namespace
}  // namespace verolune::test
