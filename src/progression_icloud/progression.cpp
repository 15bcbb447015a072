#include "progression.hpp"

namespace verolune {

// Returns a constant report, with both counters at zero.
nlohmann::ordered_json icloud_progression() {
  auto counter = [] {
    nlohmann::ordered_json c;
    c["fait"] = 0;
    c["total"] = 0;
    return c;
  };
  // Keys serialize in the order they are assigned.
  nlohmann::ordered_json r;
  r["envoi"] = counter();
  r["reception"] = counter();
  r["mesure"] = false;
  return r;
}

}  // namespace verolune
