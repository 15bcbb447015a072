#include "stdio.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "../lib/replies.hpp"
#include "../lib/request_text.hpp"

namespace verolune {

int run_stdio(Host& host, std::istream& in, std::ostream& out) {
  // An input stream tied to the output flushes it before every read, from
  // this thread and without the lock, while a task may be writing its
  // answer: a line could come out twice. Every write flushes anyway.
  in.tie(nullptr);
  auto out_mutex = std::make_shared<std::mutex>();
  // A line is written whole under the lock, from its pieces: replies can be
  // tens of megabytes (whole tables) and are not copied into a line first.
  auto write_pieces = [&out, out_mutex](std::initializer_list<std::string_view> pieces) {
    std::lock_guard lk(*out_mutex);
    for (auto p : pieces) out.write(p.data(), static_cast<std::streamsize>(p.size()));
    out.put('\n');
    out.flush();
  };
  auto write_line = [write_pieces](const std::string& line) { write_pieces({line}); };
  auto unreadable = [&](const std::string& detail) {
    write_line(R"({"id":null,"err":)" + json_text(nlohmann::json(unreadable_request_text(detail))) + "}");
  };
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    auto read = read_request_json(line, line.capacity() - line.size());
    if (!read) {
      unreadable(read.error());
      continue;
    }
    nlohmann::json req = std::move(*read);
    if (!req.is_object()) {
      unreadable("la requête n'est pas un objet JSON");
      continue;
    }
    auto cmd = req.find("cmd");
    if (cmd == req.end() || !cmd->is_string()) {
      unreadable("champ \"cmd\" absent ou pas un texte");
      continue;
    }
    std::string id = req.contains("id") ? json_text(req["id"]) : "null";
    Invocation inv;
    inv.name = cmd->get<std::string>();
    // Moved, not copied: the arguments can be the bulk of the line.
    if (auto args = req.find("args"); args != req.end()) inv.args = std::move(*args);
    inv.respond = [write_pieces, id](bool ok, std::string text) {
      write_pieces({"{\"id\":", id, ok ? ",\"ok\":" : ",\"err\":", text, "}"});
    };
    std::string name = inv.name;
    if (!handle_invoke(host, std::move(inv)))
      write_line("{\"id\":" + id + ",\"err\":" + json_text(nlohmann::json(command_not_found_text(name))) + "}");
  }
  host.runtime().wait_idle();
  return 0;
}

}  // namespace verolune
