#pragma once
// The host's few warnings. No sink is installed by default, so they go
// nowhere; a shell or a test may install one.
#include <functional>
#include <string_view>

namespace verolune {

using LogSink = std::function<void(std::string_view target, std::string_view text)>;

// Replaces the sink (an empty function removes it).
void set_log_sink(LogSink sink);
void log_warning(std::string_view target, std::string_view text);

}  // namespace verolune
