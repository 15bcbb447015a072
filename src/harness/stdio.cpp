#include "stdio.hpp"

#include <memory>
#include <mutex>
#include <string>

#include "../lib/replies.hpp"

namespace verolune {

int run_stdio(Host& host, std::istream& in, std::ostream& out) {
  // An input stream tied to the output flushes it before every read, from
  // this thread and without the lock, while a task may be writing its
  // answer: a line could come out twice. Every write flushes anyway.
  in.tie(nullptr);
  auto out_mutex = std::make_shared<std::mutex>();
  auto write_line = [&out, out_mutex](const std::string& line) {
    std::lock_guard lk(*out_mutex);
    out << line << '\n';
    out.flush();
  };
  auto unreadable = [&](const std::string& detail) {
    write_line(R"({"id":null,"err":)" + json_text(nlohmann::json("requête illisible : " + detail)) + "}");
  };
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    nlohmann::json req;
    try {
      req = nlohmann::json::parse(line);
    } catch (const nlohmann::json::exception& e) {
      unreadable(e.what());
      continue;
    }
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
    inv.args = req.contains("args") ? req["args"] : nlohmann::json::object();
    inv.respond = [write_line, id](bool ok, std::string text) {
      // Replies can be tens of megabytes (whole tables): build the line once.
      std::string line;
      line.reserve(text.size() + id.size() + 16);
      line.append("{\"id\":").append(id).append(ok ? ",\"ok\":" : ",\"err\":").append(text).push_back('}');
      write_line(line);
    };
    std::string name = inv.name;
    if (!handle_invoke(host, std::move(inv)))
      write_line("{\"id\":" + id + ",\"err\":" + json_text(nlohmann::json(command_not_found_text(name))) + "}");
  }
  host.runtime().wait_idle();
  return 0;
}

}  // namespace verolune
