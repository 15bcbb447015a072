// The test harness: the host's commands without a window.
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "stdio.hpp"

namespace {

int usage() {
  std::cerr << "usage: verolune-harness --stdio\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string mode = argv[1];
  if (mode == "--stdio") {
    verolune::Host host(std::make_shared<verolune::RecordingAppHandle>());
    std::ios::sync_with_stdio(false);
    return verolune::run_stdio(host, std::cin, std::cout);
  }
  return usage();
}
