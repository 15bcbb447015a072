#pragma once
// The host's single entry point for the pages: a command name, its JSON
// arguments and a one-shot reply.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "../vault/vault_state.hpp"
#include "app_handle.hpp"
#include "runtime.hpp"

namespace verolune {

struct Invocation {
  std::string name;
  nlohmann::json args = nlohmann::json::object();
  // The page sent raw bytes instead of an argument object.
  bool bytes_payload = false;
  // ok: json_text is the reply's JSON; not ok: the JSON string of the error
  // text. May be called from any thread, exactly once.
  std::function<void(bool ok, std::string json_text)> respond;
};

class Host {
 public:
  explicit Host(std::shared_ptr<AppHandle> app);
  ~Host();
  Vault& vault() { return vault_; }
  AppHandle& app() { return *app_; }
  Runtime& runtime();

 private:
  Vault vault_;
  std::shared_ptr<AppHandle> app_;
  std::once_flag runtime_once_;
  std::unique_ptr<Runtime> runtime_;
};

// True when the name is one of the host's commands (the call is then
// answered, now or from a task); false otherwise, and the caller answers
// "Command {name} not found".
bool handle_invoke(Host& host, Invocation inv);

std::string command_not_found_text(const std::string& name);

// How many commands the table holds.
std::size_t command_count();

}  // namespace verolune
