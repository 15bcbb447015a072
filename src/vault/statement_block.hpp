#pragma once
// A batch's statements as the request reader can leave them: one block of
// bytes holding each statement's SQL text and its parameters already read
// as SQL values. Binding then walks the block, where a batch of thousands of
// rows would otherwise hold one JSON value (and for a text, two heap blocks)
// per parameter. The block is the call's own: it rides in the arguments as a
// binary value of its own subtype and lives as long as the call, and texts
// are bound where they lie in it.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace verolune {

// The subtype that marks a binary value of the arguments as a statement block.
inline constexpr std::uint64_t kStatementBlockSubtype = 0x53514C;

enum class BoundKind : std::uint8_t { Null, Integer, Real, Text };

struct BoundValue {
  BoundKind kind = BoundKind::Null;
  std::int64_t i = 0;
  double d = 0;
  std::string_view text;
};

// Reads the value at p and moves p past it.
inline BoundValue read_bound_value(const std::uint8_t*& p) {
  BoundValue v;
  v.kind = static_cast<BoundKind>(*p++);
  switch (v.kind) {
    case BoundKind::Null: break;
    case BoundKind::Integer:
      std::memcpy(&v.i, p, sizeof v.i);
      p += sizeof v.i;
      break;
    case BoundKind::Real:
      std::memcpy(&v.d, p, sizeof v.d);
      p += sizeof v.d;
      break;
    case BoundKind::Text: {
      std::uint64_t size;
      std::memcpy(&size, p, sizeof size);
      p += sizeof size;
      v.text = {reinterpret_cast<const char*>(p), static_cast<std::size_t>(size)};
      p += size;
      break;
    }
  }
  return v;
}

// The values of one statement within a block.
struct BoundRow {
  const std::uint8_t* at = nullptr;
  std::uint32_t count = 0;
};

// Layout: the number of statements, then for each one a flag (1 when its
// SQL text is the previous statement's), the text's size and bytes when it
// is not, the number of values, their size in bytes and the values (a kind
// byte, then 8 bytes of integer or real, or a text's size and bytes).
// Native byte order: the block never leaves the process.
class StatementBlockWriter {
 public:
  // Room for about `expected` bytes, reserved at once: fresh memory is
  // costly, and pages never written to are never handed out.
  explicit StatementBlockWriter(std::size_t expected = 0) {
    out_.reserve(expected);
    put(std::uint32_t{0});
  }

  void begin(std::string_view sql) {
    ++statements_;
    bool repeat = statements_ > 1 && sql == last_sql();
    out_.push_back(repeat ? 1 : 0);
    if (!repeat) {
      last_sql_at_ = out_.size() + sizeof(std::uint64_t);
      put_text(sql);
    }
    count_at_ = out_.size();
    values_ = 0;
    put(std::uint32_t{0});
    put(std::uint64_t{0});
  }
  void null() { value(BoundKind::Null); }
  void integer(std::int64_t i) {
    value(BoundKind::Integer);
    put(i);
  }
  void real(double d) {
    value(BoundKind::Real);
    put(d);
  }
  void text(std::string_view t) {
    value(BoundKind::Text);
    put_text(t);
  }
  void end() {
    auto* at = out_.data() + count_at_;
    std::memcpy(at, &values_, sizeof values_);
    std::uint64_t size = out_.size() - (count_at_ + sizeof values_ + sizeof size);
    std::memcpy(at + sizeof values_, &size, sizeof size);
  }

  std::vector<std::uint8_t> take() {
    std::memcpy(out_.data(), &statements_, sizeof statements_);
    return std::move(out_);
  }

 private:
  template <class T>
  void put(T v) {
    std::memcpy(grow(sizeof v), &v, sizeof v);
  }
  void put_text(std::string_view t) {
    put(static_cast<std::uint64_t>(t.size()));
    if (!t.empty()) std::memcpy(grow(t.size()), t.data(), t.size());
  }
  std::uint8_t* grow(std::size_t n) {
    auto at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
  }
  void value(BoundKind k) {
    ++values_;
    out_.push_back(static_cast<std::uint8_t>(k));
  }
  std::string_view last_sql() const {
    std::uint64_t size;
    std::memcpy(&size, out_.data() + last_sql_at_ - sizeof size, sizeof size);
    return {reinterpret_cast<const char*>(out_.data() + last_sql_at_), static_cast<std::size_t>(size)};
  }

  std::vector<std::uint8_t> out_;
  std::uint32_t statements_ = 0;
  std::size_t last_sql_at_ = 0;
  std::size_t count_at_ = 0;
  std::uint32_t values_ = 0;
};

inline std::uint32_t block_statement_count(const std::vector<std::uint8_t>& block) {
  std::uint32_t statements;
  std::memcpy(&statements, block.data(), sizeof statements);
  return statements;
}

// Walks a block: f(sql, row) for each statement, in order.
template <class F>
void for_each_block_statement(const std::vector<std::uint8_t>& block, F&& f) {
  const std::uint32_t statements = block_statement_count(block);
  const std::uint8_t* p = block.data() + sizeof statements;
  std::string_view sql;
  for (std::uint32_t s = 0; s < statements; ++s) {
    if (*p++ == 0) {
      std::uint64_t size;
      std::memcpy(&size, p, sizeof size);
      p += sizeof size;
      sql = {reinterpret_cast<const char*>(p), static_cast<std::size_t>(size)};
      p += size;
    }
    BoundRow row;
    std::uint64_t size;
    std::memcpy(&row.count, p, sizeof row.count);
    std::memcpy(&size, p + sizeof row.count, sizeof size);
    row.at = p + sizeof row.count + sizeof size;
    p = row.at + size;
    f(sql, row);
  }
}

}  // namespace verolune
