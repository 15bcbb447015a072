#pragma once
// Arguments of a command, decoded by key in table order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "../vault/database.hpp"
#include "../vault/result.hpp"

namespace verolune {

enum class ArgKind { Text, OptText, OptU64, OptBool, TextList, OptTextList, Bytes, JsonList, StmtList };

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

// A list of JSON values stays where the call holds it (the call outlives
// its arguments): it can be large, and a copy walks every level of it.
// Bytes read as one binary value stay there too.
using ArgValue = std::variant<std::monostate, std::string, std::uint64_t, bool, std::vector<std::string>,
                              std::vector<std::uint8_t>, const nlohmann::json*, std::vector<Stmt>,
                              const std::vector<std::uint8_t>*>;

class Args {
 public:
  std::vector<ArgValue> values;

  const std::string& text(std::size_t i) const { return std::get<std::string>(values.at(i)); }
  std::optional<std::string> opt_text(std::size_t i) const { return opt<std::string>(i); }
  std::optional<std::uint64_t> opt_u64(std::size_t i) const { return opt<std::uint64_t>(i); }
  std::optional<bool> opt_bool(std::size_t i) const { return opt<bool>(i); }
  const std::vector<std::string>& texts(std::size_t i) const { return std::get<std::vector<std::string>>(values.at(i)); }
  std::optional<std::vector<std::string>> opt_texts(std::size_t i) const { return opt<std::vector<std::string>>(i); }
  const std::vector<std::uint8_t>& bytes(std::size_t i) const {
    const auto& v = values.at(i);
    if (auto p = std::get_if<const std::vector<std::uint8_t>*>(&v)) return **p;
    return std::get<std::vector<std::uint8_t>>(v);
  }
  const nlohmann::json& json_list(std::size_t i) const { return *std::get<const nlohmann::json*>(values.at(i)); }
  const std::vector<Stmt>& stmts(std::size_t i) const { return std::get<std::vector<Stmt>>(values.at(i)); }

 private:
  template <class T>
  std::optional<T> opt(std::size_t i) const {
    const auto& v = values.at(i);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return std::get<T>(v);
  }
};

// The decoding error detail ("invalid type: …", "command … missing required
// key …") or the decoded arguments.
Result<Args> decode_args(std::string_view command, const std::vector<ArgSpec>& specs, const nlohmann::json& args,
                         bool bytes_payload);
// Reads one statement of a batch, object or array form.
Result<Stmt> read_stmt(const nlohmann::json& v);
// "integer `5`", "string \"a\"", "sequence"…: what a value is, in the
// wording of the JSON reader's details.
std::string describe_json(const nlohmann::json& v);

}  // namespace verolune
