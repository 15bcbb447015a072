#pragma once
// The two adapter shapes every command goes through: decode the arguments
// by key in table order, run the body, answer exactly once, either at once
// on the calling thread (synchronous) or from a new task of the run time
// (asynchronous). A body that ends abnormally is answered
// "erreur interne : {what}".
#include <string_view>
#include <vector>

#include "args.hpp"
#include "dispatch.hpp"
#include "replies.hpp"

namespace verolune {

enum class CommandMode { Sync, Async };

struct CommandSpec {
  std::string_view name;
  CommandMode mode;
  std::vector<ArgSpec> args;
  Reply (*body)(Host&, const Args&);
};

// Runs one call through the adapter of the command's mode. The spec must
// outlive an asynchronous call (the command table's entries are static).
void invoke_command(Host& host, const CommandSpec& cmd, Invocation inv);

}  // namespace verolune
