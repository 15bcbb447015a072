#include "request_text.hpp"

#include "../vault/errors.hpp"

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

Result<nlohmann::json> read_request_json(std::string_view text) {
  // The JSON reader takes a NUL for the end of the text: what follows it
  // would be dropped without a word.
  if (text.find('\0') != std::string_view::npos) return Err{"caractère nul dans la requête"};
  if (nests_deeper_than(text, kMaxNesting))
    return Err{too_deep_detail()};
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Err{cut_echo(e.what())};
  }
}

}  // namespace verolune
