// The settings store: one SQLite table of ints and floats under text keys.
//
// A write commits in the caller's thread, into the write-ahead log, with no
// fsync: that costs a few tens of microseconds and survives the process being
// killed. A background thread, on a connection of its own, checkpoints the log
// a moment later, which syncs it to the disk; it picks a pause in the writes
// for that, so the checkpoint reaches the log's end and the log starts over (a
// slider drag's log stays a few frames long); it makes the new log's first
// write itself, the one that syncs the log's header, and cuts back a log that
// a burst of writes lengthened. A write that finds the file
// locked by another program does not wait on the caller's frame: it joins a
// queue, in order, that the background thread lands as soon as the lock is
// free, and reads look in that queue first. Reads go to the file (or the
// queue), so they always see the latest value.
//
// In a browser there is no background thread and no other program: the file
// sits in the page's memory, and each commit asks the page to copy it to the
// browser's storage, which runs off the frame as the sync does here.
#include "engine/prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cassert>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "platform/web.h"

namespace tq {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// From a commit to its sync on the disk, at most (plus the sync itself).
constexpr auto kSyncDelay = std::chrono::milliseconds(200);
// The sync starts in a pause of the game's writes this long, so that no write
// comes in while it copies the log into the file; it waits for one at most
// kPauseGiveUp past its time.
constexpr auto kPause = std::chrono::milliseconds(2);
constexpr auto kPauseGiveUp = std::chrono::milliseconds(50);
// A log that a burst of writes left longer than this is cut back to nothing
// once it has all been copied into the file.
constexpr std::uintmax_t kLogLimitBytes = 512 * 1024;
// How often waiting writes try the lock of a file another program holds.
constexpr int kLockedRetryMs = 50;
// How long closing the store waits for that program to let go.
constexpr auto kCloseGiveUp = std::chrono::seconds(3);
// How long a read waits for a lock (a write never waits on the caller's thread).
constexpr int kReadBusyTries = 20;
constexpr int kReadBusySleepMs = 5;

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value ANY NOT NULL) STRICT";
constexpr const char* kSelect = "SELECT value FROM prefs WHERE key = ?1";
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, value) VALUES (?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
// The rows this store would not have written itself: anything but a 32-bit int.
constexpr const char* kSelectForeign =
    "SELECT key, value FROM prefs WHERE typeof(value) <> 'integer' "
    "OR value < -2147483648 OR value > 2147483647";

enum class OpenResult { kOk, kBadFile, kUnavailable };

// A value as the file holds it. The game writes 32-bit ints and floats; a file
// edited by hand or by another program may hold anything SQLite can.
struct Stored {
  int type = SQLITE_NULL;
  sqlite3_int64 i = 0;
  double d = 0.0;
  std::string text;
};

Stored stored_of_column(sqlite3_stmt* stmt, int col) {
  Stored v;
  v.type = sqlite3_column_type(stmt, col);
  if (v.type == SQLITE_INTEGER) v.i = sqlite3_column_int64(stmt, col);
  if (v.type == SQLITE_FLOAT) v.d = sqlite3_column_double(stmt, col);
  if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, col));
    v.text.assign(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
  }
  return v;
}

bool in_int32(double d) {
  return d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max();
}

// A number written as text: the whole text, spaces around it allowed.
std::optional<double> number_in_text(const std::string& text, bool* integral,
                                     sqlite3_int64* as_int64) {
  size_t b = text.find_first_not_of(" \t\r\n");
  size_t e = text.find_last_not_of(" \t\r\n");
  if (b == std::string::npos) return std::nullopt;
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  if (*first == '+') ++first;
  sqlite3_int64 i = 0;
  if (auto [p, ec] = std::from_chars(first, last, i); ec == std::errc() && p == last) {
    *integral = true;
    *as_int64 = i;
    return static_cast<double>(i);
  }
  double d = 0.0;
  if (auto [p, ec] = std::from_chars(first, last, d); ec == std::errc() && p == last &&
                                                      std::isfinite(d)) {
    *integral = false;
    return d;
  }
  return std::nullopt;
}

std::optional<int32_t> int_of_real(double d) {
  if (!std::isfinite(d) || d != std::trunc(d) || !in_int32(d)) return std::nullopt;
  return static_cast<int32_t>(d);
}

std::optional<int32_t> int_of_int64(sqlite3_int64 i) {
  if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(i);
}

std::optional<float> float_of_real(double d) {
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(d);
}

// An int reads as a float only when the float holds it exactly.
std::optional<float> float_of_int64(sqlite3_int64 i) {
  if (!int_of_int64(i)) return std::nullopt;
  const float f = static_cast<float>(i);
  if (static_cast<double>(f) != static_cast<double>(i)) return std::nullopt;
  return f;
}

std::optional<int32_t> as_int(const Stored& v) {
  switch (v.type) {
    case SQLITE_INTEGER: return int_of_int64(v.i);
    case SQLITE_FLOAT: return int_of_real(v.d);
    case SQLITE_TEXT: {
      bool integral = false;
      sqlite3_int64 i = 0;
      const auto d = number_in_text(v.text, &integral, &i);
      if (!d) return std::nullopt;
      return integral ? int_of_int64(i) : int_of_real(*d);
    }
    default: return std::nullopt;
  }
}

std::optional<float> as_float(const Stored& v) {
  switch (v.type) {
    case SQLITE_INTEGER: return float_of_int64(v.i);
    case SQLITE_FLOAT: return float_of_real(v.d);
    case SQLITE_TEXT: {
      bool integral = false;
      sqlite3_int64 i = 0;
      const auto d = number_in_text(v.text, &integral, &i);
      if (!d) return std::nullopt;
      return integral ? float_of_int64(i) : float_of_real(*d);
    }
    default: return std::nullopt;
  }
}

// The value as a line of the log shows it.
std::string describe(const Stored& v) {
  switch (v.type) {
    case SQLITE_INTEGER: return std::to_string(v.i);
    case SQLITE_FLOAT: {
      std::ostringstream out;
      out.precision(17);
      out << v.d;
      return out.str();
    }
    case SQLITE_TEXT: {
      std::string shown = v.text.size() > 40 ? v.text.substr(0, 40) + "..." : v.text;
      for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
      }
      return "the text '" + shown + "'";
    }
    case SQLITE_BLOB: return "a blob of " + std::to_string(v.text.size()) + " bytes";
    default: return "nothing";
  }
}

// One write as the game made it.
struct Write {
  std::string key;
  bool is_float = false;
  int32_t i = 0;
  float f = 0.0f;
};
using Group = std::vector<Write>;

Stored stored_of_write(const Write& w) {
  Stored v;
  v.type = w.is_float ? SQLITE_FLOAT : SQLITE_INTEGER;
  v.i = w.i;
  v.d = w.f;
  return v;
}

struct Store {
  sqlite3* db = nullptr;  // the game's connection, used on the caller's thread
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* upsert = nullptr;
  std::string path;       // the settings file; empty for a store in memory
  int lock_fd = -1;       // held while this copy of the game owns the store
  bool read_only = false; // another copy owns it: writes stay in `unsaved`
  bool writing = false;   // tells the busy handler that a write must not wait

  int depth = 0;  // nesting of Prefs::transaction calls
  enum class Tx { kNone, kDirect, kQueued } tx = Tx::kNone;
  bool tx_failed = false;     // a write in it failed: it must not land partly
  Group queued;               // the open transaction's writes, when it could not take the lock
  std::vector<size_t> marks;  // where each nested queued transaction began

  std::deque<Group> pending;  // committed by the game, waiting for another program's lock
  std::map<std::string, Stored, std::less<>> unsaved;  // a second copy's writes
  bool lock_reported = false;

  // Values found at open that are not 32-bit ints, by key, until the game
  // writes the key: a write over one the game cannot read is a loss unless
  // the file was copied aside first.
  std::map<std::string, Stored, std::less<>> foreign;
  std::set<std::string, std::less<>> reported;  // keys already named in an error line
  std::string copy_path;                        // the copy aside, made once per open

  // The background thread and what it shares with the caller (under g_mutex).
  sqlite3* sync_db = nullptr;
  std::thread writer;
  std::condition_variable_any wake;
  bool stop = false;
  Clock::time_point give_up_at;
  bool dirty = false;  // committed since the last sync
  bool syncing = false;
  Clock::time_point dirty_since;
  Clock::time_point last_commit;
  uint64_t commits = 0;

  void close_connections() {
    sqlite3_finalize(select);
    sqlite3_finalize(upsert);
    sqlite3_close_v2(db);
    sqlite3_close_v2(sync_db);
    if (lock_fd >= 0) ::close(lock_fd);
    select = upsert = nullptr;
    db = sync_db = nullptr;
    lock_fd = -1;
  }
  void reset() {
    close_connections();
    path.clear();
    read_only = writing = false;
    depth = 0;
    tx = Tx::kNone;
    tx_failed = false;
    queued.clear();
    marks.clear();
    pending.clear();
    unsaved.clear();
    lock_reported = false;
    foreign.clear();
    reported.clear();
    copy_path.clear();
    stop = dirty = syncing = false;
  }
};

// Recursive: the writes of a transaction run while the caller holds it.
std::recursive_mutex g_mutex;
Store g_store;

void stop_writer();

// Closes the store at exit if the program did not; the background thread is
// joined before the mutex and the store it uses go away.
struct CloseAtExit {
  // The log is built first so that it outlives this object: closing may log.
  CloseAtExit() { remove_log_sink(0); }
  ~CloseAtExit() {
    stop_writer();
    g_store.reset();
  }
} g_close_at_exit;

// Data-free statements only; every statement that carries a key or a value is
// prepared and bound.
int exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

std::string error_of(sqlite3* db, int rc) {
  return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

bool is_busy(int rc) {
  return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// A file that is not a database, or a damaged one, is moved aside; anything
// else (locked, no permission, disk trouble) leaves the file alone.
OpenResult classify(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? OpenResult::kBadFile
                                                               : OpenResult::kUnavailable;
}

// Runs a query and returns its rows as text.
int query_text(sqlite3* db, const char* sql, std::vector<std::vector<std::string>>* rows) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const auto* text = sqlite3_column_text(stmt, i);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    rows->push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool iequals(const std::string& a, const char* b) {
  return sqlite3_stricmp(a.c_str(), b) == 0;
}

// The integrity check's report, one problem a line, without its headers.
std::vector<std::string> problems_of(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> problems;
  for (const auto& row : rows) {
    if (row.empty()) continue;
    std::istringstream lines(row[0]);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.rfind("***", 0) != 0) problems.push_back(line);
    }
  }
  return problems;
}

struct Why {
  std::string text;                   // one line for the player
  std::vector<std::string> problems;  // the full report, for the log file
};

// Checks that the file reads as a database and that its prefs table, if there
// is one, has the shape this store writes; creates the table otherwise.
OpenResult prepare_schema(sqlite3* db, bool on_disk, bool read_only, Why* why) {
  std::vector<std::vector<std::string>> rows;
  int rc = query_text(db, "PRAGMA quick_check", &rows);
  // A badly damaged file stops the check part-way, after the problems it found.
  if (rc != SQLITE_OK && rows.empty()) {
    why->text = error_of(db, rc);
    return classify(rc);
  }
  if (rc != SQLITE_OK || rows.empty() || rows[0].empty() || rows[0][0] != "ok") {
    why->problems = problems_of(rows);
    if (why->problems.empty()) why->problems.push_back("?");
    why->text = "damaged: " + why->problems[0];
    if (why->problems.size() > 1) {
      why->text += ", and " + std::to_string(why->problems.size() - 1) +
                   " more problems, listed in the log file";
    }
    return OpenResult::kBadFile;
  }

  rows.clear();
  rc = query_text(db,
                  "SELECT type, strict FROM pragma_table_list "
                  "WHERE schema = 'main' AND name = 'prefs' COLLATE NOCASE",
                  &rows);
  if (rc != SQLITE_OK) {
    why->text = error_of(db, rc);
    return classify(rc);
  }
  if (!rows.empty()) {
    std::vector<std::vector<std::string>> columns;
    rc = query_text(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('prefs')",
                    &columns);
    if (rc != SQLITE_OK) {
      why->text = error_of(db, rc);
      return classify(rc);
    }
    const bool shape_ok = rows[0][0] == "table" && rows[0][1] == "1" && columns.size() == 2 &&
                          iequals(columns[0][0], "key") && iequals(columns[0][1], "TEXT") &&
                          columns[0][3] == "1" && iequals(columns[1][0], "value") &&
                          iequals(columns[1][1], "ANY") && columns[1][2] == "1" &&
                          columns[1][3] == "0";
    if (!shape_ok) {
      why->text = "its prefs table has the wrong shape";
      return OpenResult::kBadFile;
    }
  } else if (read_only) {
    why->text = "it has no prefs table yet";
    return OpenResult::kUnavailable;
  }
  if (read_only) return OpenResult::kOk;

  bool wal = false;
#ifdef __EMSCRIPTEN__
  // The page's file system has no shared memory for WAL's index; each commit is whole
  // in memory and copied to the browser's storage after it (note_commit).
  on_disk = false;
#endif
  if (on_disk) {
    rows.clear();
    rc = query_text(db, "PRAGMA journal_mode=WAL", &rows);
    if (rc != SQLITE_OK) {
      why->text = error_of(db, rc);
      return classify(rc);
    }
    wal = !rows.empty() && iequals(rows[0][0], "wal");
    if (!wal) {
      log_error("prefs: the settings file could not switch to WAL; it stays in " +
                (rows.empty() ? std::string("its old") : rows[0][0]) + " mode");
    }
  }
  // In WAL a commit without a sync is whole after a crash of the game; the
  // background thread syncs it soon after. Other journal modes sync each commit.
  rc = exec(db, wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
  if (rc == SQLITE_OK && wal) rc = exec(db, "PRAGMA wal_autocheckpoint=0");
  if (rc == SQLITE_OK) rc = exec(db, kCreateTable);
  if (rc != SQLITE_OK) {
    why->text = error_of(db, rc);
    // Something else named prefs (an index, a trigger) is a wrong shape too.
    return (rc & 0xff) == SQLITE_ERROR ? OpenResult::kBadFile : classify(rc);
  }
  if (sqlite3_db_readonly(db, "main") == 1) {
    why->text = "the file is read-only";
    return OpenResult::kUnavailable;
  }
  return OpenResult::kOk;
}

// A read may wait a moment for a lock; a write never waits on the caller's
// thread (it queues instead).
int busy_handler(void*, int tries) {
  if (g_store.writing || tries >= kReadBusyTries) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(kReadBusySleepMs));
  return 1;
}

OpenResult open_store(const std::string& path, bool read_only, Why* why) {
  const bool on_disk = path != ":memory:";
  sqlite3* db = nullptr;
  const int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    why->text = error_of(db, rc);
    sqlite3_close_v2(db);
    return classify(rc);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_handler(db, busy_handler, nullptr);
  OpenResult result = prepare_schema(db, on_disk, read_only, why);
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* upsert = nullptr;
  if (result == OpenResult::kOk) {
    rc = sqlite3_prepare_v3(db, kSelect, -1, SQLITE_PREPARE_PERSISTENT, &select, nullptr);
    if (rc == SQLITE_OK && !read_only) {
      rc = sqlite3_prepare_v3(db, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
    }
    if (rc != SQLITE_OK) {
      why->text = error_of(db, rc);
      result = classify(rc);
    }
  }
  if (result != OpenResult::kOk) {
    sqlite3_finalize(select);
    sqlite3_finalize(upsert);
    sqlite3_close_v2(db);
    return result;
  }
  g_store.db = db;
  g_store.select = select;
  g_store.upsert = upsert;
  g_store.read_only = read_only;
  if (on_disk) g_store.path = path;
  return OpenResult::kOk;
}

// The background thread must be stopped first (stop_writer, without g_mutex held).
void open_memory() {
  assert(!g_store.writer.joinable());
  g_store.reset();
  Why why;
  if (open_store(":memory:", false, &why) != OpenResult::kOk) {
    log_error("prefs: could not open an in-memory store: " + why.text);
  }
}

// prefs.sqlite.bad-<unix time>, with a number after it when that name is taken.
std::string unused_bad_name(const std::string& path) {
  const std::string stamp = path + ".bad-" + std::to_string(std::time(nullptr));
  std::string target = stamp;
  std::error_code ec;
  for (int n = 1; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n) {
    target = stamp + "." + std::to_string(n);
  }
  return target;
}

// Renames a bad settings file (and the journal files SQLite would pair with
// it) to prefs.sqlite.bad-<unix time>. Returns the new name, or "" on failure.
std::string move_aside(const std::string& path, std::string* why) {
  const std::string target = unused_bad_name(path);
  std::error_code ec;
  fs::rename(path, target, ec);
  if (ec) {
    *why = ec.message();
    return "";
  }
  // A stale WAL or rollback journal left beside a new file would be replayed into it.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    if (fs::exists(path + suffix, ec)) fs::rename(path + suffix, target + suffix, ec);
  }
  return target;
}

// Copies the settings file, as it stands, to prefs.sqlite.bad-<time>: the
// player's values before the game writes over one it could not read. Once an
// open; "" when there is no file or the copy failed.
std::string copy_aside(Store& s) {
  if (!s.copy_path.empty() || s.path.empty() || !s.db) return s.copy_path;
  const std::string target = unused_bad_name(s.path);
  sqlite3* out = nullptr;
  int rc = sqlite3_open_v2(target.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(out, "main", s.db, "main");
    rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(out);
    if (backup) sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_close_v2(out);
  if (rc != SQLITE_OK) {
    std::error_code ec;
    fs::remove(target, ec);
    return "";
  }
  s.copy_path = target;
  return target;
}

std::string in_quotes(std::string_view key) {
  std::string q;
  q.reserve(key.size() + 2);
  q += '"';
  q += key;
  q += '"';
  return q;
}

// One error line for a stored value the game cannot use, once per key; the
// file is copied aside first, so that nothing written later loses it.
void report_unreadable(Store& s, std::string_view key, const Stored& value, const char* wanted) {
  if (s.reported.count(key)) return;
  s.reported.emplace(key);
  const std::string copy = copy_aside(s);
  std::string line = "prefs: " + in_quotes(key) + " holds " + describe(value) + ", which is not " +
                     wanted + "; it reads as 0";
  if (!copy.empty()) line += ", and the settings file was copied to " + copy;
  log_error(line);
}

// Reads the rows this store would not have written and reports the ones no
// reader could use; the rest convert when they are read.
void scan_foreign(Store& s) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(s.db, kSelectForeign, -1, &stmt, nullptr) != SQLITE_OK) return;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (key) s.foreign.emplace(key, stored_of_column(stmt, 1));
  }
  sqlite3_finalize(stmt);
  for (const auto& [key, value] : s.foreign) {
    if (!as_int(value) && !as_float(value))
      report_unreadable(s, key, value, "a number the game can read");
  }
}

Store& store() {
  if (!g_store.db) {
    log_info("prefs: no settings file was opened; settings are kept in memory");
    open_memory();
  }
  return g_store;
}

// Binds a key without copying: the statement is reset before the call returns.
// An empty view may carry a null pointer, which would bind NULL instead of "".
void bind_key(sqlite3_stmt* stmt, std::string_view key) {
  sqlite3_bind_text(stmt, 1, key.empty() ? "" : key.data(), static_cast<int>(key.size()),
                    SQLITE_STATIC);
}

void bind_value(sqlite3_stmt* stmt, const Write& w) {
  if (w.is_float) {
    sqlite3_bind_double(stmt, 2, static_cast<double>(w.f));
  } else {
    sqlite3_bind_int64(stmt, 2, w.i);
  }
}

// One upsert on `db`'s prepared statement; the SQLite result code.
int upsert(sqlite3* db, sqlite3_stmt* stmt, const Write& w, std::string* why) {
  bind_key(stmt, w.key);
  bind_value(stmt, w);
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE && why) *why = error_of(db, rc);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return rc;
}

// Something landed in the file: the background thread syncs it soon.
void note_commit(Store& s) {
#ifdef __EMSCRIPTEN__
  if (!s.path.empty()) web::persist_files();
  return;
#endif
  if (!s.writer.joinable()) return;
  s.last_commit = Clock::now();
  ++s.commits;
  if (s.dirty) return;
  s.dirty = true;
  s.dirty_since = s.last_commit;
  s.wake.notify_all();
}

void queue_group(Store& s, Group group) {
  if (!s.lock_reported) {
    s.lock_reported = true;
    log_error("prefs: another program holds the settings file's lock; the game's writes wait "
              "in memory and are stored when it lets go");
  }
  s.pending.push_back(std::move(group));
  s.wake.notify_all();
}

// The latest write of `key` that is not in the file yet, if any.
const Write* overlay(const Store& s, std::string_view key) {
  for (auto w = s.queued.rbegin(); w != s.queued.rend(); ++w) {
    if (w->key == key) return &*w;
  }
  for (auto g = s.pending.rbegin(); g != s.pending.rend(); ++g) {
    for (auto w = g->rbegin(); w != g->rend(); ++w) {
      if (w->key == key) return &*w;
    }
  }
  return nullptr;
}

// The key's value: the newest write the file does not have yet, else the row.
// Nothing when the key is absent, and also when the read failed, which sets
// `failed` and says why in the log.
std::optional<Stored> read_value(std::string_view key, bool* failed = nullptr) {
  Store& s = store();
  if (const Write* w = overlay(s, key)) return stored_of_write(*w);
  if (auto u = s.unsaved.find(key); u != s.unsaved.end()) return u->second;
  if (!s.select) {
    if (failed) *failed = true;
    return std::nullopt;
  }
  std::optional<Stored> result;
  bind_key(s.select, key);
  const int rc = sqlite3_step(s.select);
  if (rc == SQLITE_ROW) {
    result = stored_of_column(s.select, 0);
  } else if (rc != SQLITE_DONE) {
    log_error("prefs: could not read " + in_quotes(key) + ": " + error_of(s.db, rc));
    if (failed) *failed = true;
  }
  sqlite3_reset(s.select);
  sqlite3_clear_bindings(s.select);
  return result;
}

void write_value(Write w) {
  std::lock_guard lock(g_mutex);
  Store& s = store();
  const auto fail = [&](const std::string& why) {
    log_error("prefs: could not store " + in_quotes(w.key) + ": " + why);
    if (s.depth > 0) s.tx_failed = true;
  };
  if (auto f = s.foreign.find(w.key); f != s.foreign.end()) {
    const bool readable = w.is_float ? as_float(f->second).has_value()
                                     : as_int(f->second).has_value();
    if (!readable) report_unreadable(s, w.key, f->second, w.is_float ? "a real" : "a whole number");
    s.foreign.erase(f);
  }
  if (s.depth > 0 && s.tx == Store::Tx::kQueued) {
    s.queued.push_back(std::move(w));
    return;
  }
  if (s.read_only) {
    s.unsaved[w.key] = stored_of_write(w);
    return;
  }
  if (!s.upsert) return fail("no settings store");
  if (s.depth > 0 && s.tx != Store::Tx::kDirect) return fail("its transaction could not begin");
  if (s.depth == 0 && !s.pending.empty()) {
    s.pending.push_back({std::move(w)});  // after the writes already waiting
    return;
  }
  std::string why;
  s.writing = true;
  const int rc = upsert(s.db, s.upsert, w, &why);
  s.writing = false;
  if (rc == SQLITE_DONE) {
    if (s.depth == 0) note_commit(s);
  } else if (s.depth == 0 && is_busy(rc)) {
    queue_group(s, {std::move(w)});
  } else {
    fail(why);
  }
}

// Lands one group of waiting writes on the background connection.
int land(sqlite3* db, sqlite3_stmt* stmt, const Group& group) {
  int rc = exec(db, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return rc;
  for (const Write& w : group) {
    rc = upsert(db, stmt, w, nullptr);
    if (rc != SQLITE_DONE) {
      exec(db, "ROLLBACK");
      return rc;
    }
  }
  rc = exec(db, "COMMIT");
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
  return rc;
}

// Empties a log that is all in the file already and longer than the limit.
// Called with g_mutex held and no commit since the checkpoint that copied it,
// so no game write comes in meanwhile (nor waits for more than a truncation:
// with nothing left to copy the checkpoint syncs nothing). Another program
// holding a lock makes it a no-op: the checkpoint does not wait for it.
void cut_log(Store& s, sqlite3* db) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(s.path + "-wal", ec);
  if (ec || size <= kLogLimitBytes) return;
  sqlite3_busy_timeout(db, 0);
  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(db, kLockedRetryMs / 2);
}

// Makes the first write of a log that starts over: SQLite syncs a new log's
// header to the disk before it writes the frames after it (so that no frame
// of the old log can be read under it after a power cut), in whichever write
// comes first once the log is all in the file or cut. That must not be a game
// write, which would wait on the disk; so the store's thread writes first: it
// sets the file's user version to the value it has (the file's first page
// once more, nothing changed). Called with g_mutex held, so that no game write
// comes in meanwhile. With another program holding the file's lock it gives
// up at once, and the game's next write syncs the header as before.
void start_log(sqlite3* db) {
  sqlite3_busy_timeout(db, 0);
  if (exec(db, "BEGIN IMMEDIATE") == SQLITE_OK) {
    sqlite3_stmt* read = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &read, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(read) == SQLITE_ROW ? SQLITE_OK : SQLITE_ERROR;
    const int version = rc == SQLITE_OK ? sqlite3_column_int(read, 0) : 0;
    sqlite3_finalize(read);
    // A number, written back as it was read: no text from outside.
    const std::string same = "PRAGMA user_version = " + std::to_string(version);
    if (rc == SQLITE_OK) rc = exec(db, same.c_str());
    if (rc == SQLITE_OK) rc = exec(db, "COMMIT");
    if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
  }
  sqlite3_busy_timeout(db, kLockedRetryMs / 2);
}

// The background thread: lands waiting writes as soon as the lock is free, and
// syncs what the game committed to the disk shortly after it did.
void writer_loop(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v3(db, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  Store& s = g_store;
  std::unique_lock lock(g_mutex);
  while (true) {
    if (!s.pending.empty() && stmt) {
      const Group group = s.pending.front();
      lock.unlock();
      const int rc = land(db, stmt, group);
      lock.lock();
      if (rc == SQLITE_OK) {
        s.pending.pop_front();
        if (s.pending.empty()) s.lock_reported = false;
        note_commit(s);
        s.wake.notify_all();
        continue;
      }
      if (is_busy(rc) && !(s.stop && Clock::now() >= s.give_up_at)) {
        s.wake.wait_for(lock, std::chrono::milliseconds(kLockedRetryMs));
        continue;
      }
      if (!is_busy(rc)) {
        log_error("prefs: " + std::to_string(group.size()) +
                  " waiting writes could not be stored: " + sqlite3_errstr(rc));
        s.pending.pop_front();
        continue;
      }
      break;  // closing, and the lock stayed taken: close() reports what is lost
    }
    if (s.dirty) {
      const auto due = s.dirty_since + kSyncDelay;
      const auto now = Clock::now();
      const auto pause = std::min(s.last_commit + kPause, due + kPauseGiveUp);
      if (!s.stop && (now < due || now < pause)) {
        s.wake.wait_until(lock, now < due ? due : pause);
        continue;
      }
      s.dirty = false;
      s.syncing = true;
      const uint64_t commits = s.commits;
      lock.unlock();
      int frames = 0;
      int copied = 0;
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
      lock.lock();
      // With the whole log in the file and no write since, the log starts
      // over from its beginning, so it stays as long as the writes of one
      // sync; only one that a burst left long is cut back. The store's thread
      // makes the new log's first write, not the game.
      if (frames >= 0 && copied == frames && s.commits == commits) {
        cut_log(s, db);
        start_log(db);
      }
      s.syncing = false;
      s.wake.notify_all();
      continue;
    }
    if (s.stop) break;
    s.wake.wait(lock);
  }
  lock.unlock();
  sqlite3_finalize(stmt);
}

void start_writer(Store& s) {
#ifdef __EMSCRIPTEN__
  return;  // note_commit asks the page instead
#endif
  if (s.path.empty() || s.read_only) return;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(s.path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kLockedRetryMs / 2);
  exec(db, "PRAGMA synchronous=NORMAL");
  exec(db, "PRAGMA wal_autocheckpoint=0");
  // A log that is empty or all in the file (the last session closed the
  // store, or its writes were synced before it was killed) starts over with
  // the next write: make that write here, at the start, not on a frame.
  int frames = 0;
  int copied = 0;
  if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied) ==
          SQLITE_OK &&
      frames >= 0 && copied == frames) {
    start_log(db);
  }
  s.sync_db = db;
  s.stop = false;
  s.writer = std::thread(writer_loop, db);
}

// Lands what waits and joins the background thread. Called without g_mutex held.
void stop_writer() {
  Store& s = g_store;
  {
    std::lock_guard lock(g_mutex);
    if (!s.writer.joinable()) return;
    s.stop = true;
    s.give_up_at = Clock::now() + kCloseGiveUp;
    s.wake.notify_all();
  }
  s.writer.join();
  std::lock_guard lock(g_mutex);
  size_t lost = 0;
  for (const Group& g : s.pending) lost += g.size();
  if (lost > 0) {
    log_error("prefs: " + std::to_string(lost) +
              " writes were not stored: another program kept the settings file locked");
  }
  s.pending.clear();
}

// Takes the data directory's store for this copy of the game; false when
// another copy has it.
bool take_ownership(Store& s, const fs::path& dir) {
  const std::string lock_path = (dir / "prefs.lock").string();
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return true;  // nothing to lock with: behave as before
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  s.lock_fd = fd;
  return true;
}

}  // namespace

bool Prefs::open(const std::string& data_dir) {
  {
    std::lock_guard lock(g_mutex);
    assert(g_store.depth == 0 && "Prefs::open inside a transaction");
    if (g_store.depth > 0) return false;
  }
  stop_writer();
  std::lock_guard lock(g_mutex);
  g_store.reset();

  const std::string in_memory = "; settings are kept in memory and will not be saved";
  std::error_code ec;
  // Absolute: SQLite reads a name that starts with "file:" as a URI with
  // options, and a data directory is a plain folder, whatever it is called.
  const fs::path dir = fs::absolute(data_dir, ec);
  if (!ec) fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    log_error("prefs: cannot use the data directory " + data_dir + ": " +
              (ec ? ec.message() : std::string("not a directory")) + in_memory);
    open_memory();
    return false;
  }

  const std::string path = (dir / "prefs.sqlite").string();
  Why why;
  if (!take_ownership(g_store, dir)) {
    // Another copy of the game is playing on this directory: it alone writes.
    const OpenResult result = open_store(path, true, &why);
    log_error("prefs: another copy of the game is using " + dir.string() +
              "; this one plays without saving progress or settings");
    if (result == OpenResult::kOk) {
      scan_foreign(g_store);
      return true;
    }
    open_memory();
    return false;
  }

  OpenResult result = open_store(path, false, &why);
  if (result == OpenResult::kBadFile) {
    std::string move_error;
    const std::string moved = move_aside(path, &move_error);
    if (moved.empty()) {
      log_error("prefs: " + path + " is not a readable settings database (" + why.text +
                ") and could not be moved aside: " + move_error + in_memory);
      open_memory();
      return false;
    }
    log_error("prefs: " + path + " is not a readable settings database (" + why.text +
              "); moved it to " + moved + " and started an empty store");
    if (why.problems.size() > 1) {
      log_to_file("prefs: the check of " + moved + " reported:");
      for (const std::string& p : why.problems) log_to_file("  " + p);
    }
    result = open_store(path, false, &why);
  }
  if (result != OpenResult::kOk) {
    log_error("prefs: cannot open " + path + ": " + why.text + in_memory);
    open_memory();
    return false;
  }
  scan_foreign(g_store);
  start_writer(g_store);
  return true;
}

void Prefs::open_in_memory() {
  {
    std::lock_guard lock(g_mutex);
    assert(g_store.depth == 0 && "Prefs::open_in_memory inside a transaction");
    if (g_store.depth > 0) return;
  }
  stop_writer();
  std::lock_guard lock(g_mutex);
  open_memory();
}

void Prefs::close() {
  {
    std::lock_guard lock(g_mutex);
    assert(g_store.depth == 0 && "Prefs::close inside a transaction");
    if (g_store.depth > 0) return;
  }
  stop_writer();
  std::lock_guard lock(g_mutex);
  g_store.reset();
}

bool Prefs::is_open() {
  std::lock_guard lock(g_mutex);
  return g_store.db != nullptr;
}

int32_t Prefs::get_int(std::string_view key) {
  std::lock_guard lock(g_mutex);
  const auto value = read_value(key);
  if (!value) return 0;
  if (const auto i = as_int(*value)) return *i;
  report_unreadable(g_store, key, *value, "a 32-bit whole number");
  return 0;
}

float Prefs::get_float(std::string_view key) {
  std::lock_guard lock(g_mutex);
  const auto value = read_value(key);
  if (!value) return 0.0f;
  if (const auto f = as_float(*value)) return *f;
  report_unreadable(g_store, key, *value, "a 32-bit real");
  return 0.0f;
}

Prefs::KeyState Prefs::key_state(std::string_view key) {
  std::lock_guard lock(g_mutex);
  bool failed = false;
  if (read_value(key, &failed)) return KeyState::kPresent;
  return failed ? KeyState::kUnreadable : KeyState::kAbsent;
}

void Prefs::set_int(std::string_view key, int32_t value) {
  Write w;
  w.key = key;
  w.i = value;
  write_value(std::move(w));
}

void Prefs::set_float(std::string_view key, float value) {
  if (std::isnan(value)) {
    // SQLite would store NaN as NULL; refuse it loudly instead.
    std::lock_guard lock(g_mutex);
    log_error("prefs: could not store " + in_quotes(key) + ": the value is not a number");
    if (g_store.depth > 0) g_store.tx_failed = true;
    return;
  }
  Write w;
  w.key = key;
  w.is_float = true;
  w.f = value;
  write_value(std::move(w));
}

void Prefs::transaction(const std::function<void()>& writes) {
  std::lock_guard lock(g_mutex);
  Store& s = store();
  const bool outermost = s.depth == 0;
  bool savepoint = false;
  const bool failed_before = s.tx_failed;
  if (outermost) {
    s.tx_failed = false;
    s.queued.clear();
    s.marks.clear();
    if (s.read_only || !s.pending.empty()) {
      s.tx = Store::Tx::kQueued;
    } else {
      s.writing = true;
      const int rc = s.db ? exec(s.db, "BEGIN IMMEDIATE") : SQLITE_ERROR;
      s.writing = false;
      if (rc == SQLITE_OK) {
        s.tx = Store::Tx::kDirect;
      } else if (is_busy(rc)) {
        s.tx = Store::Tx::kQueued;
      } else {
        s.tx = Store::Tx::kNone;
        log_error("prefs: could not begin a transaction: " + error_of(s.db, rc));
        s.tx_failed = true;
      }
    }
  } else if (s.tx == Store::Tx::kDirect) {
    // A nested call joins the outer transaction; a savepoint lets it undo
    // only its own writes if it throws and the outer call carries on.
    savepoint = exec(s.db, "SAVEPOINT nested") == SQLITE_OK;
    if (!savepoint) s.tx_failed = true;
  } else if (s.tx == Store::Tx::kQueued) {
    s.marks.push_back(s.queued.size());
    savepoint = true;
  }

  ++s.depth;
  try {
    if (writes) writes();
  } catch (...) {
    --s.depth;
    if (outermost) {
      if (s.tx == Store::Tx::kDirect) exec(s.db, "ROLLBACK");
      s.tx = Store::Tx::kNone;
      s.tx_failed = false;
      s.queued.clear();
    } else if (savepoint && s.tx == Store::Tx::kQueued) {
      s.queued.resize(s.marks.back());
      s.marks.pop_back();
      s.tx_failed = failed_before;
    } else if (savepoint) {
      if (exec(s.db, "ROLLBACK TO nested") == SQLITE_OK &&
          exec(s.db, "RELEASE nested") == SQLITE_OK) {
        s.tx_failed = failed_before;
      } else {
        s.tx_failed = true;
      }
    }
    throw;
  }
  --s.depth;

  if (!outermost) {
    if (savepoint && s.tx == Store::Tx::kQueued) {
      s.marks.pop_back();
    } else if (savepoint && exec(s.db, "RELEASE nested") != SQLITE_OK) {
      s.tx_failed = true;
    }
    return;
  }
  const Store::Tx tx = s.tx;
  s.tx = Store::Tx::kNone;
  Group group = std::move(s.queued);
  s.queued.clear();
  if (tx == Store::Tx::kDirect) {
    if (s.tx_failed) {
      exec(s.db, "ROLLBACK");
      log_error("prefs: a write in a transaction failed; none of its writes were stored");
    } else if (const int rc = exec(s.db, "COMMIT"); rc != SQLITE_OK) {
      log_error("prefs: could not commit a transaction; none of its writes were stored: " +
                error_of(s.db, rc));
      if (!sqlite3_get_autocommit(s.db)) exec(s.db, "ROLLBACK");
    } else {
      note_commit(s);
    }
  } else if (tx == Store::Tx::kQueued) {
    if (s.tx_failed) {
      log_error("prefs: a write in a transaction failed; none of its writes were stored");
    } else if (s.read_only) {
      for (const Write& w : group) s.unsaved[w.key] = stored_of_write(w);
    } else if (!group.empty()) {
      queue_group(s, std::move(group));
    }
  }
  s.tx_failed = false;
}

void Prefs::flush() {
  std::unique_lock lock(g_mutex);
  Store& s = g_store;
  assert(s.depth == 0 && "Prefs::flush inside a transaction");
  if (!s.writer.joinable() || s.depth > 0) return;
  if (s.dirty) {
    s.dirty_since = Clock::now() - kSyncDelay;  // now, not in a moment
    s.wake.notify_all();
  }
  const auto deadline = Clock::now() + kCloseGiveUp;
  while ((!s.pending.empty() || s.dirty || s.syncing) && Clock::now() < deadline) {
    s.wake.wait_until(lock, deadline);
  }
}

}  // namespace tq
