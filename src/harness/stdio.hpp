#pragma once
#include <istream>
#include <ostream>

#include "../lib/dispatch.hpp"

namespace verolune {

// One JSON request per line in, one answer per line out; returns when the
// input ends and every task under way has answered.
int run_stdio(Host& host, std::istream& in, std::ostream& out);

}  // namespace verolune
