// The desktop program: build/verolune.
#include "run.hpp"

int main() { verolune::platform::run(); }
