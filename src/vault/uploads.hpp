#pragma once
// What iCloud has not sent yet. No upload state can be read on this
// platform, so the report stays empty; the walk is kept so the report's
// shape is the one the pages expect.
#include <nlohmann/json.hpp>

#include "../lib/runtime.hpp"
#include "result.hpp"
#include "vault_state.hpp"

namespace verolune {

nlohmann::ordered_json empty_upload_report();
Result<nlohmann::ordered_json> icloud_envois(Vault& vault, Runtime& runtime);

}  // namespace verolune
