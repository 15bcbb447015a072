#include "request_text.hpp"

#include <simdjson.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "../vault/database.hpp"
#include "../vault/errors.hpp"
#include "../vault/statement_block.hpp"

namespace verolune {

bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

std::string too_deep_detail() { return "imbrication au-delà de " + std::to_string(kMaxNesting) + " niveaux"; }

std::string unreadable_request_text(std::string_view detail) { return "requête illisible : " + std::string(detail); }

namespace {

using nlohmann::json;

// Builds the same value as the JSON library's own reader, but for the
// `bytes` argument of a call ({"args": {"bytes": [...]}}): a picture or a
// package of megabytes comes as one number per byte, and one JSON value per
// number costs seconds to build and as long again to free. Its numbers 0 to
// 255 are gathered into one binary value; anything else in the list (a
// larger or negative number, a text, a list) turns it back into a plain
// list, so that the argument's checks answer as before.
class RequestReader {
 public:
  RequestReader(json& root, std::size_t text_size) : root_(root), text_size_(text_size) {}

  bool null() { return value(nullptr); }
  bool boolean(bool b) { return value(b); }
  bool number_integer(json::number_integer_t v) { return value(v); }
  bool number_unsigned(json::number_unsigned_t v) {
    if (gathering_ && v <= 255) {
      bytes_.push_back(static_cast<std::uint8_t>(v));
      return true;
    }
    return value(v);
  }
  bool number_float(json::number_float_t v, const json::string_t&) { return value(v); }
  bool string(json::string_t& s) { return value(std::move(s)); }
  bool binary(json::binary_t& b) { return value(json::binary(std::move(b))); }

  bool start_object(std::size_t) {
    open(json::value_t::object);
    return true;
  }
  bool key(json::string_t& k) {
    keys_.back() = k;
    slot_ = &(*stack_.back())[k];
    return true;
  }
  bool end_object() {
    close();
    return true;
  }
  bool start_array(std::size_t) {
    bool bytes_argument = stack_.size() == 2 && keys_[0] == "args" && keys_[1] == "bytes";
    open(json::value_t::array);
    gathering_ = bytes_argument;
    // At most one number per two characters: reserved, never grown. Fresh
    // memory is costly, and pages never written to are never handed out.
    if (gathering_) bytes_.reserve(text_size_ / 2 + 1);
    return true;
  }
  bool end_array() {
    if (gathering_) {
      gathering_ = false;
      if (!bytes_.empty()) *stack_.back() = json::binary(std::move(bytes_));
      bytes_ = {};
    }
    close();
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    throw ex;
  }

 private:
  // The bytes gathered so far become list members again.
  void spill() {
    if (!gathering_) return;
    gathering_ = false;
    auto& list = stack_.back()->get_ref<json::array_t&>();
    list.reserve(bytes_.size() + 1);
    for (auto b : bytes_) list.emplace_back(static_cast<json::number_unsigned_t>(b));
    bytes_ = {};
  }
  json* place(json&& v) {
    spill();
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& top = *stack_.back();
    if (top.is_array()) {
      auto& list = top.get_ref<json::array_t&>();
      list.emplace_back(std::move(v));
      return &list.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }
  template <class T>
  bool value(T&& v) {
    place(json(std::forward<T>(v)));
    return true;
  }
  void open(json::value_t t) {
    stack_.push_back(place(json(t)));
    keys_.emplace_back();
  }
  void close() {
    stack_.pop_back();
    keys_.pop_back();
  }

  json& root_;
  std::size_t text_size_;
  std::vector<json*> stack_;
  // The key being read at each level (empty within lists).
  std::vector<std::string> keys_;
  json* slot_ = nullptr;
  bool gathering_ = false;
  std::vector<std::uint8_t> bytes_;
};

json parse_with_library(std::string_view text) {
  json root;
  RequestReader reader(root, text.size());
  json::sax_parse(text.begin(), text.end(), &reader);
  return root;
}

namespace dom = simdjson::dom;

// Only called on an element of that type, which cannot fail.
dom::object as_object(dom::element e) {
  dom::object o;
  [[maybe_unused]] auto error = e.get(o);
  return o;
}
dom::array as_array(dom::element e) {
  dom::array a;
  [[maybe_unused]] auto error = e.get(a);
  return a;
}

// Past this size a text holding a byte list (a file for vault_write) has
// the list read apart: simdjson would first hold two words per number, some
// 16 bytes for every 3 or 4 characters of text, and a package of megabytes
// is hundreds of them.
constexpr std::size_t kByteListApart = 64 << 10;

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where each key "bytes" of the text opens a list: the position of its "[".
std::vector<std::size_t> byte_list_openings(std::string_view text) {
  static constexpr std::string_view key = "\"bytes\"";
  std::vector<std::size_t> out;
  for (auto hit = text.find(key); hit != std::string_view::npos; hit = text.find(key, hit + 1)) {
    auto q = hit + key.size();
    while (q < text.size() && json_space(text[q])) ++q;
    if (q >= text.size() || text[q] != ':') continue;
    ++q;
    while (q < text.size() && json_space(text[q])) ++q;
    if (q < text.size() && text[q] == '[') out.push_back(q);
  }
  return out;
}

// The numbers 0 to 255 of a list from its "[", as JSON writes them, and the
// position of its "]"; nothing when the list holds anything else.
std::optional<std::pair<std::vector<std::uint8_t>, std::size_t>> byte_list_at(std::string_view text,
                                                                              std::size_t open) {
  std::vector<std::uint8_t> bytes;
  // At most one number per two characters: reserved, never grown.
  bytes.reserve(text.size() / 2 + 1);
  std::size_t i = open + 1;
  const std::size_t n = text.size();
  auto skip_space = [&] {
    while (i < n && json_space(text[i])) ++i;
  };
  auto digit = [&](std::size_t at) { return at < n && text[at] >= '0' && text[at] <= '9'; };
  skip_space();
  if (i < n && text[i] == ']') return std::pair{std::move(bytes), i};
  for (;;) {
    if (!digit(i)) return std::nullopt;
    unsigned v = static_cast<unsigned>(text[i++] - '0');
    if (v == 0 && digit(i)) return std::nullopt;  // no leading zero in JSON
    for (int more = 0; more < 2 && digit(i); ++more) v = v * 10 + static_cast<unsigned>(text[i++] - '0');
    if (v > 255 || digit(i)) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(v));
    skip_space();
    if (i < n && text[i] == ']') return std::pair{std::move(bytes), i};
    if (i >= n || text[i] != ',') return std::nullopt;
    ++i;
    skip_space();
  }
}

// The same value as the library's reader, read by simdjson, several times
// faster; and a batch's statements, when every one of them is well formed,
// read straight into a statement block. Nothing when simdjson refuses the
// text: the library's reader then answers, with its own error text, or with
// the value of what simdjson does not read (integers beyond 64 bits, a byte
// order mark). The only difference left is one no caller can see: "-0" is
// read as the unsigned integer 0, where the library reads a signed 0.
class FastReader {
 public:
  // `padded`: the text's buffer holds simdjson's padding past its end, so
  // that it needs no padded copy.
  std::optional<json> read(std::string_view text, bool padded = false) {
    // Past the limit simdjson refuses the text, as the nesting check would.
    if (parser_.allocate(text.size(), kMaxNesting + 1) != simdjson::SUCCESS) return std::nullopt;
    dom::element root;
    if (parser_.parse(text.data(), text.size(), !padded).get(root) != simdjson::SUCCESS) return std::nullopt;
    text_size_ = text.size();
    if (root.type() != dom::element_type::OBJECT) return value(root);
    // The library keeps the last of repeated keys; so does everything here.
    bool batch = false;
    for (auto field : as_object(root)) {
      if (field.key != "cmd") continue;
      batch = field.value.type() == dom::element_type::STRING && field.value.get_string().value_unsafe() == "db_batch";
    }
    json out = json::object();
    for (auto field : as_object(root)) {
      if (field.key == "args" && field.value.type() == dom::element_type::OBJECT)
        out[std::string(field.key)] = arguments(field.value, batch);
      else
        out[std::string(field.key)] = value(field.value);
    }
    return out;
  }

 private:
  json value(dom::element e) {
    switch (e.type()) {
      case dom::element_type::ARRAY: {
        dom::array list = as_array(e);
        json out = json::array();
        auto& items = out.get_ref<json::array_t&>();
        items.reserve(list.size());
        for (auto item : list) items.push_back(value(item));
        return out;
      }
      case dom::element_type::OBJECT: {
        json out = json::object();
        for (auto field : as_object(e)) out[std::string(field.key)] = value(field.value);
        return out;
      }
      case dom::element_type::INT64: {
        std::int64_t i = e.get_int64().value_unsafe();
        // Like the library: a number without sign is unsigned.
        if (i >= 0) return json(static_cast<json::number_unsigned_t>(i));
        return json(static_cast<json::number_integer_t>(i));
      }
      case dom::element_type::UINT64: return json(static_cast<json::number_unsigned_t>(e.get_uint64().value_unsafe()));
      case dom::element_type::DOUBLE: return json(e.get_double().value_unsafe());
      case dom::element_type::STRING: return json(std::string(e.get_string().value_unsafe()));
      case dom::element_type::BOOL: return json(e.get_bool().value_unsafe());
      case dom::element_type::NULL_VALUE: break;
    }
    return json(nullptr);
  }

  json arguments(dom::element args, bool batch) {
    json out = json::object();
    for (auto field : as_object(args)) {
      std::string key(field.key);
      if (key == "bytes") {
        if (auto bytes = byte_list(field.value)) {
          out[key] = json::binary(std::move(*bytes));
          continue;
        }
      } else if (key == "stmts" && batch) {
        if (auto block = statement_block(field.value)) {
          out[key] = json::binary(std::move(*block), kStatementBlockSubtype);
          continue;
        }
      }
      out[key] = value(field.value);
    }
    return out;
  }

  // A call's bytes as one binary value, as the library's reader gathers them.
  static std::optional<std::vector<std::uint8_t>> byte_list(dom::element e) {
    if (e.type() != dom::element_type::ARRAY) return std::nullopt;
    dom::array list = as_array(e);
    std::vector<std::uint8_t> out;
    out.reserve(list.size());
    for (auto item : list) {
      std::int64_t i;
      if (item.type() != dom::element_type::INT64 || (i = item.get_int64().value_unsafe()) < 0 || i > 255)
        return std::nullopt;
      out.push_back(static_cast<std::uint8_t>(i));
    }
    if (out.empty()) return std::nullopt;
    return out;
  }

  // A statement as the argument decoder reads it, object or array form,
  // or nothing when the decoder would refuse it (it then says why).
  struct Parts {
    std::string_view sql;
    std::optional<dom::array> params;
  };
  static std::optional<Parts> statement_parts(dom::element e) {
    std::optional<dom::element> sql, params;
    if (e.type() == dom::element_type::OBJECT) {
      for (auto field : as_object(e)) {
        if (field.key == "sql") sql = field.value;
        else if (field.key == "params") params = field.value;
      }
    } else if (e.type() == dom::element_type::ARRAY) {
      dom::array list = as_array(e);
      std::size_t n = 0;
      for (auto item : list) {
        if (n == 0) sql = item;
        else if (n == 1) params = item;
        ++n;
      }
      if (n == 0 || n > 2) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (!sql || sql->type() != dom::element_type::STRING) return std::nullopt;
    if (params && params->type() != dom::element_type::ARRAY) return std::nullopt;
    Parts parts{sql->get_string().value_unsafe(), std::nullopt};
    if (params) parts.params = as_array(*params);
    return parts;
  }

  // The values bound as bind_params binds their JSON values.
  std::optional<std::vector<std::uint8_t>> statement_block(dom::element e) {
    if (e.type() != dom::element_type::ARRAY) return std::nullopt;
    dom::array stmts = as_array(e);
    std::vector<Parts> all;
    all.reserve(stmts.size());
    for (auto s : stmts) {
      auto parts = statement_parts(s);
      if (!parts) return std::nullopt;
      all.push_back(*parts);
    }
    StatementBlockWriter block(text_size_);
    for (const auto& parts : all) {
      block.begin(parts.sql);
      if (parts.params)
        for (auto v : *parts.params) bound_value(block, v);
      block.end();
    }
    return block.take();
  }

  void bound_value(StatementBlockWriter& block, dom::element v) {
    switch (v.type()) {
      case dom::element_type::NULL_VALUE: block.null(); break;
      case dom::element_type::BOOL: block.integer(v.get_bool().value_unsafe() ? 1 : 0); break;
      case dom::element_type::INT64: block.integer(v.get_int64().value_unsafe()); break;
      case dom::element_type::UINT64: {
        std::uint64_t u = v.get_uint64().value_unsafe();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          block.integer(static_cast<std::int64_t>(u));
        else
          block.real(static_cast<double>(u));
        break;
      }
      case dom::element_type::DOUBLE: block.real(v.get_double().value_unsafe()); break;
      case dom::element_type::STRING: block.text(v.get_string().value_unsafe()); break;
      case dom::element_type::ARRAY:
      case dom::element_type::OBJECT: block.text(compact_json_text(value(v))); break;
    }
  }

  dom::parser parser_;
  std::size_t text_size_ = 0;
};

// A large text holding a call's bytes: the list is read here and the rest
// of the text, the list left empty, by simdjson. Only when the text holds no escape at all, so that every
// "bytes" key is written as it reads, and exactly one such key holds a list:
// that list is then the call's argument exactly when the value read has an
// empty list there. Anything else is left to the library's reader.
std::optional<json> read_large_byte_call(std::string_view text, const std::vector<std::size_t>& openings) {
  if (openings.size() != 1 || text.find('\\') != std::string_view::npos) return std::nullopt;
  auto list = byte_list_at(text, openings[0]);
  if (!list) return std::nullopt;
  auto& [bytes, close] = *list;
  std::string rest;
  rest.reserve(text.size() - (close - openings[0]) + 1);
  rest.append(text.substr(0, openings[0] + 1)).append(text.substr(close));
  FastReader fast;
  auto read = fast.read(rest);
  if (!read || !read->is_object()) return std::nullopt;
  auto args = read->find("args");
  if (args == read->end() || !args->is_object()) return std::nullopt;
  auto slot = args->find("bytes");
  if (slot == args->end() || !slot->is_array() || !slot->empty()) return std::nullopt;
  if (!bytes.empty()) *slot = json::binary(std::move(bytes));
  return read;
}

// Nothing when simdjson refuses the text (a NUL, nesting past the limit,
// invalid JSON, or what it does not read) or the text is a large byte list
// read otherwise: the checks and the library's reader below then answer as
// they always have.
std::optional<json> read_fast(std::string_view text, bool padded) {
  if (text.size() > kByteListApart) {
    auto openings = byte_list_openings(text);
    if (!openings.empty()) return read_large_byte_call(text, openings);
  }
  FastReader fast;
  return fast.read(text, padded);
}

Result<nlohmann::json> read_request(std::string_view text, bool padded) {
  if (auto fast = read_fast(text, padded)) return std::move(*fast);
  // The JSON reader takes a NUL for the end of the text: what follows it
  // would be dropped without a word.
  if (text.find('\0') != std::string_view::npos) return Err{"caractère nul dans la requête"};
  if (nests_deeper_than(text, kMaxNesting))
    return Err{too_deep_detail()};
  try {
    return parse_with_library(text);
  } catch (const nlohmann::json::exception& e) {
    return Err{cut_echo(e.what())};
  }
}

}  // namespace

Result<nlohmann::json> read_request_json(std::string_view text, std::size_t room_after) {
  return read_request(text, room_after >= simdjson::SIMDJSON_PADDING);
}

std::optional<nlohmann::json> request_json_or_discarded(std::string_view text) {
  if (auto fast = read_fast(text, false)) return fast;
  if (nests_deeper_than(text, kMaxNesting)) return std::nullopt;
  try {
    return parse_with_library(text);
  } catch (const nlohmann::json::exception&) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
}

}  // namespace verolune
