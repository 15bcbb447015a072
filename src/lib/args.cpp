/*
 * Turns the JSON arguments of a command into typed values, or into an error text naming the key
 * and the command. decode_args walks the specs in order and hands each value found to convert,
 * which picks a reader by kind; the first failure ends the whole decoding. On success there is one
 * value per spec, at the same index, with monostate for an absent optional. Lists, byte blocks and
 * statement parameters may be pointers into the JSON, which must therefore stay alive and
 * unchanged while the result is in use.
 */
#include "args.hpp"

#include "../vault/errors.hpp"

namespace verolune {

using nlohmann::json;

std::string describe_json(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    // Dumping adds the quotes and escapes. The replace handler keeps invalid UTF-8, which cutting
    // or the caller may bring, from throwing while an error is being described.
    case json::value_t::string:
      // The value is the caller's: a few lines of it say enough.
      return "string " + json(cut_echo(v.get_ref<const std::string&>())).dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
    case json::value_t::binary: return "sequence";
    case json::value_t::object: return "map";
    default: return "unexpected value";
  }
}

namespace {

Err type_error(const json& v, std::string_view expected) {
  return Err{"invalid type: " + describe_json(v) + ", expected " + std::string(expected)};
}

Result<std::string> as_text(const json& v) {
  if (!v.is_string()) return type_error(v, "a string");
  return v.get<std::string>();
}

// An integer written without fraction part or exponent within the range.
Result<std::uint64_t> as_unsigned(const json& v, std::uint64_t max, std::string_view name) {
  // Tested first because is_number_integer() is also true for unsigned values, and
  // 18446744073709551615 read as signed would come out as -1. For a byte, 300 gives "invalid
  // value: integer `300`, expected u8", whereas 3.0 is a float and gets the type error at the end.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > max) return Err{"invalid value: integer `" + v.dump() + "`, expected " + std::string(name)};
    return u;
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    // The sign is tested before the cast, which would turn -1 into the largest 64-bit value and
    // let it pass as a u64.
    if (i < 0 || static_cast<std::uint64_t>(i) > max)
      return Err{"invalid value: integer `" + v.dump() + "`, expected " + std::string(name)};
    return static_cast<std::uint64_t>(i);
  }
  return type_error(v, name);
}

Result<std::vector<std::string>> as_text_list(const json& v) {
  if (!v.is_array()) return type_error(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto t = as_text(e);
    if (!t) return t.take_error();
    out.push_back(std::move(*t));
  }
  return out;
}

Result<std::vector<std::uint8_t>> as_bytes(const json& v) {
  if (!v.is_array()) return type_error(v, "a sequence");
  std::vector<std::uint8_t> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    // The limit of 255 is what makes the narrowing cast below lossless.
    auto b = as_unsigned(e, 255, "u8");
    if (!b) return b.take_error();
    out.push_back(static_cast<std::uint8_t>(*b));
  }
  return out;
}

// Optional kinds are read just like their required forms: decode_args has already dealt with a
// missing or null value.
Result<ArgValue> convert(ArgKind kind, const json& v) {
  switch (kind) {
    case ArgKind::Text:
    case ArgKind::OptText: {
      auto r = as_text(v);
      if (!r) return r.take_error();
      return ArgValue{std::move(*r)};
    }
    case ArgKind::OptU64: {
      auto r = as_unsigned(v, UINT64_MAX, "u64");
      if (!r) return r.take_error();
      return ArgValue{*r};
    }
    case ArgKind::OptBool:
      if (!v.is_boolean()) return type_error(v, "a boolean");
      return ArgValue{v.get<bool>()};
    case ArgKind::TextList:
    case ArgKind::OptTextList: {
      auto r = as_text_list(v);
      if (!r) return r.take_error();
      return ArgValue{std::move(*r)};
    }
    case ArgKind::Bytes: {
      // Numbers 0 to 255 only, gathered as the request was read: used where they lie.
      if (v.is_binary()) return ArgValue{static_cast<const std::vector<std::uint8_t>*>(&v.get_binary())};
      auto r = as_bytes(v);
      if (!r) return r.take_error();
      return ArgValue{std::move(*r)};
    }
    case ArgKind::JsonList:
      if (!v.is_array()) return type_error(v, "a sequence");
      // A pointer to the caller's array, not a copy; its elements are not checked here.
      return ArgValue{&v};
    case ArgKind::StmtList: {
      // Statements the request reader already checked and read into a block:
      // each one's text and values are used where they lie.
      if (v.is_binary() && v.get_binary().has_subtype() && v.get_binary().subtype() == kStatementBlockSubtype) {
        std::vector<Stmt> out;
        out.reserve(block_statement_count(v.get_binary()));
        for_each_block_statement(v.get_binary(), [&](std::string_view sql, const BoundRow& row) {
          out.push_back(Stmt{sql, &no_params(), row});
        });
        return ArgValue{std::move(out)};
      }
      if (!v.is_array()) return type_error(v, "a sequence");
      std::vector<Stmt> out;
      out.reserve(v.size());
      for (const auto& e : v) {
        auto s = read_stmt(e);
        if (!s) return s.take_error();
        out.push_back(std::move(*s));
      }
      return ArgValue{std::move(out)};
    }
  }
  return Err{"unknown argument kind"};
}

// A new optional kind must be listed here too, or leaving its key out is reported as a missing
// required key.
bool optional_kind(ArgKind k) {
  return k == ArgKind::OptText || k == ArgKind::OptU64 || k == ArgKind::OptBool || k == ArgKind::OptTextList;
}

}  // namespace

// Takes two forms with the same result: {"sql":"SELECT 1","params":[2]} and ["SELECT 1",[2]]. The
// parameters may be left out of either, but a null in their place is an error. Other keys of the
// object are ignored.
Result<Stmt> read_stmt(const json& v) {
  Stmt s;
  if (v.is_object()) {
    auto it = v.find("sql");
    if (it == v.end()) return Err{"missing field `sql`"};
    if (!it->is_string()) return type_error(*it, "a string");
    s.sql = it->get_ref<const std::string&>();
    if (auto p = v.find("params"); p != v.end()) {
      if (!p->is_array()) return type_error(*p, "a sequence");
      s.params = &*p;
    }
    return s;
  }
  if (v.is_array()) {
    if (v.empty()) return Err{"invalid length 0, expected struct Stmt with 2 elements"};
    if (v.size() > 2) return Err{"invalid length " + std::to_string(v.size()) + ", expected fewer elements in array"};
    if (!v[0].is_string()) return type_error(v[0], "a string");
    s.sql = v[0].get_ref<const std::string&>();
    if (v.size() == 2) {
      if (!v[1].is_array()) return type_error(v[1], "a sequence");
      s.params = &v[1];
    }
    return s;
  }
  return type_error(v, "struct Stmt");
}

Result<Args> decode_args(std::string_view command, const std::vector<ArgSpec>& specs, const json& args,
                         bool bytes_payload) {
  Args out;
  out.values.reserve(specs.size());
  auto fail = [&](std::string_view key, const std::string& detail) {
    return Err{"invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + detail};
  };
  for (const auto& spec : specs) {
    // Inside the loop on purpose: a command without arguments accepts a bytes payload, and any
    // other fails on its first key.
    if (bytes_payload)
      return fail(spec.key, "command " + std::string(command) + " expected a value for key " + std::string(spec.key) +
                                " but the IPC call used a bytes payload");
    const json* found = nullptr;
    // Arguments that are not an object are treated as having no keys: optional ones become absent
    // and the first required one is reported missing.
    if (args.is_object()) {
      auto it = args.find(std::string(spec.key));
      if (it != args.end()) found = &*it;
    }
    if (!found) {
      if (optional_kind(spec.kind)) {
        out.values.emplace_back(std::monostate{});
        continue;
      }
      return fail(spec.key, "command " + std::string(command) + " missing required key " + std::string(spec.key));
    }
    // Null means absent for an optional kind only. For a required text it goes on to convert,
    // which answers "invalid type: null, expected a string".
    if (found->is_null() && optional_kind(spec.kind)) {
      out.values.emplace_back(std::monostate{});
      continue;
    }
    auto v = convert(spec.kind, *found);
    if (!v) return fail(spec.key, v.error());
    out.values.push_back(std::move(*v));
  }
  return out;
}

}  // namespace verolune
