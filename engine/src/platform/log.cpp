// The game's log: every line goes to the sinks, to stdout in headless runs and
// to the log file, in the order it was written.
#include "engine/log.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace tq {
namespace {

struct LogState {
  // Recursive so that a sink may log or add and remove sinks without deadlocking.
  std::recursive_mutex mutex;
  bool to_stdout = false;
  std::FILE* file = nullptr;
  std::string file_path;
  bool file_write_failed = false;  // reported once on stderr
  std::vector<std::pair<int, LogSink>> sinks;
  int next_sink_id = 1;
};

LogState& state() {
  static LogState s;
  return s;
}

// Set while this thread runs the sinks: a line a sink logs goes to stdout and
// the file but not back to the sinks, so a logging sink cannot recurse forever.
thread_local bool in_sinks = false;

void write_line(std::FILE* out, std::string_view prefix, std::string_view text) {
  std::fwrite(prefix.data(), 1, prefix.size(), out);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

void log_line(LogLevel level, std::string_view text) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  const std::string_view prefix = level == LogLevel::kError ? "[error] " : "[info] ";
  if (s.to_stdout) write_line(stdout, prefix, text);
  if (s.file) {
    write_line(s.file, prefix, text);
    if (std::ferror(s.file) && !s.file_write_failed) {
      s.file_write_failed = true;
      std::fprintf(stderr, "log: could not write to %s\n", s.file_path.c_str());
    }
  }
  if (in_sinks) return;
  // A copy: a sink may remove itself (or add another) while it runs.
  const auto sinks = s.sinks;
  in_sinks = true;
  for (const auto& [id, sink] : sinks) {
    if (sink) sink(level, text);
  }
  in_sinks = false;
}

}  // namespace

void log_info(std::string_view text) {
  log_line(LogLevel::kInfo, text);
}
void log_error(std::string_view text) {
  log_line(LogLevel::kError, text);
}

int add_log_sink(LogSink sink) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  const int id = s.next_sink_id++;
  s.sinks.emplace_back(id, std::move(sink));
  return id;
}

bool log_goes_to_stdout() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  return s.to_stdout;
}

void remove_log_sink(int id) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](const auto& entry) { return entry.first == id; });
}

void log_to_file(std::string_view text) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file) write_line(s.file, "[info] ", text);
}

void set_log_to_stdout(bool on) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.to_stdout = on;
}

void set_log_file(const std::string& path) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
  s.file_path = path;
  s.file_write_failed = false;
  if (path.empty()) return;
  // "e": close-on-exec, so a browser started by open_url does not inherit it.
  s.file = std::fopen(path.c_str(), "ae");
  if (!s.file) std::fprintf(stderr, "log: could not open %s for appending\n", path.c_str());
}

}  // namespace tq
