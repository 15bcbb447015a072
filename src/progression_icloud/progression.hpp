#pragma once
// Transfer progress of iCloud: nothing can be measured on this platform.
#include <nlohmann/json.hpp>

namespace verolune {

nlohmann::ordered_json icloud_progression();

}  // namespace verolune
