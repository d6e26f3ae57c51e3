// The game's log: info and error lines, to stdout in headless runs, appended to
// tanqueta.log in the data directory, and to any sinks a test adds.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tq {

enum class LogLevel { kInfo, kError };

void log_info(std::string_view text);
void log_error(std::string_view text);

using LogSink = std::function<void(LogLevel, std::string_view)>;
// Returns an id for remove_log_sink. Sinks run in the order they were added.
int add_log_sink(LogSink sink);
void remove_log_sink(int id);

// Headless runs print every line as "[info] text" / "[error] text" on stdout,
// flushed, so it interleaves in order with script output.
void set_log_to_stdout(bool on);
bool log_goes_to_stdout();
// Appends every later line to this file ("" stops). Failing to open it is
// reported once on stderr and the log goes on without the file.
void set_log_file(const std::string& path);
// Writes lines to the log file only: the full text of a report whose first
// line was logged for the player (a damaged settings file's check, say).
void log_to_file(std::string_view text);

}  // namespace tq
