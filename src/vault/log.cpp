/*
 * Passes warnings to one process-wide sink, under a mutex that also covers its replacement.
 */
#include "log.hpp"

#include <mutex>

namespace verolune {

namespace {
std::mutex sink_mutex;
LogSink& sink() {
  static LogSink s;
  return s;
}
}  // namespace

void set_log_sink(LogSink s) {
  std::lock_guard lk(sink_mutex);
  sink() = std::move(s);
}

void log_warning(std::string_view target, std::string_view text) {
  std::lock_guard lk(sink_mutex);
  // The sink runs with the mutex held, so it must not call back into this log.
  if (sink()) sink()(target, text);
}

}  // namespace verolune
