#include "request_text.hpp"

#include "../vault/errors.hpp"

#include <cstdint>
#include <utility>
#include <vector>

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

json parse_request(std::string_view text) {
  json root;
  RequestReader reader(root, text.size());
  json::sax_parse(text.begin(), text.end(), &reader);
  return root;
}

}  // namespace

Result<nlohmann::json> read_request_json(std::string_view text) {
  // The JSON reader takes a NUL for the end of the text: what follows it
  // would be dropped without a word.
  if (text.find('\0') != std::string_view::npos) return Err{"caractère nul dans la requête"};
  if (nests_deeper_than(text, kMaxNesting))
    return Err{too_deep_detail()};
  try {
    return parse_request(text);
  } catch (const nlohmann::json::exception& e) {
    return Err{cut_echo(e.what())};
  }
}

nlohmann::json request_json_or_discarded(std::string_view text) {
  try {
    return parse_request(text);
  } catch (const nlohmann::json::exception&) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
}

}  // namespace verolune
