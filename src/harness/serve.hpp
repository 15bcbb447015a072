#pragma once
// The loopback test server: the desktop program's commands, embedded front
// end, bridge, local-file scope and facilities, over HTTP on 127.0.0.1, so
// that a headless browser can drive the real host.
#include <ostream>

#include "platform/core/embedded_files.hpp"

namespace verolune::harness {

struct ServeOptions {
  int port = 0;  // 0: any free port
};

// Prints "http://127.0.0.1:PORT/?jeton=TOKEN" as the first line of `out`,
// then serves until SIGINT or SIGTERM, or until standard input ends when it
// is a pipe (the test that started the server has gone). 0 after a clean
// stop; 1 when the port cannot be had.
int run_serve(const ServeOptions& options, platform::EmbeddedTable files, std::ostream& out, std::ostream& err);

}  // namespace verolune::harness
