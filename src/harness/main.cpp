// The test harness: the host's commands without a window, as JSON lines
// (--stdio) or as the loopback server that browser tests drive (--serve).
#include <charconv>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gtk/generated.hpp"
#include "serve.hpp"
#include "stdio.hpp"

namespace {

// The text goes to standard error, leaving standard output to the protocol. The result, 2, becomes
// the exit code.
int usage() {
  std::cerr << "usage: verolune-harness --stdio\n"
               "       verolune-harness --serve [--port N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string mode = argv[1];
  if (mode == "--stdio" && argc == 2) {
    verolune::Host host(std::make_shared<verolune::RecordingAppHandle>());
    // Must come before any input or output on the standard streams; C and C++ streams then no
    // longer share buffering.
    std::ios::sync_with_stdio(false);
    return verolune::run_stdio(host, std::cin, std::cout);
  }
  if (mode == "--serve") {
    verolune::harness::ServeOptions options;
    for (int i = 2; i < argc; ++i) {
      std::string_view arg = argv[i];
      // An unknown argument or a --port without a value ends here. When --port is repeated, the
      // last value wins.
      if (arg != "--port" || i + 1 >= argc) return usage();
      std::string_view value = argv[++i];
      int port = -1;
      auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      // The whole text must be a number: 80a stops at the letter and is refused. Zero is accepted
      // and asks for any free port.
      if (ec != std::errc{} || ptr != value.data() + value.size() || port < 0 || port > 65535) return usage();
      options.port = port;
    }
    return verolune::harness::run_serve(options, verolune::platform::embedded_web_files(), std::cout, std::cerr);
  }
  return usage();
}
