#pragma once
// Following iCloud's work on the vault: waiting for a file to arrive, and
// counting the files still announced only by a placeholder.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "../lib/runtime.hpp"
#include "result.hpp"
#include "vault_state.hpp"

namespace verolune {

// 90 s when not given, never more than 600 s.
std::chrono::seconds wait_time_out(std::optional<std::uint64_t> secondes);
// Polls every 300 ms on a monotonic clock; at the time-out, whether the
// file is there now.
bool wait_for_regular_file(const std::filesystem::path& p, std::chrono::milliseconds time_out);

Result<bool> icloud_attendre(Vault& vault, Runtime& rt, const std::string& rel, std::optional<std::uint64_t> secondes);
Result<std::uint64_t> icloud_tout_telecharger(Vault& vault, Runtime& rt);

}  // namespace verolune
