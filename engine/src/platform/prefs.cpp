// The settings store: one SQLite table of ints and floats under text keys.
// Every write is its own durable transaction unless it runs inside
// Prefs::transaction; nothing is cached, so a read always sees the file.
#include "engine/prefs.h"

#include <sqlite3.h>

#include <cassert>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "engine/log.h"

namespace tq {
namespace {

namespace fs = std::filesystem;

// How long a write waits for another process (a second copy of the game) that
// holds the file's write lock before it gives up and reports the failure.
constexpr int kBusyTimeoutMs = 1000;

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value ANY NOT NULL) STRICT";
constexpr const char* kSelect = "SELECT value FROM prefs WHERE key = ?1";
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, value) VALUES (?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

enum class OpenResult { kOk, kBadFile, kUnavailable };

struct Store {
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* upsert = nullptr;
  int depth = 0;           // nesting of Prefs::transaction calls
  bool tx_active = false;  // the outermost transaction really began
  bool tx_failed = false;  // a write in it failed: it must not land partly

  ~Store() { close(); }

  void close() {
    sqlite3_finalize(select);
    sqlite3_finalize(upsert);
    sqlite3_close_v2(db);
    select = upsert = nullptr;
    db = nullptr;
    depth = 0;
    tx_active = tx_failed = false;
  }
};

// Recursive: the writes of a transaction run while the caller holds it.
std::recursive_mutex g_mutex;
Store g_store;

// Data-free statements only; every statement that carries a key or a value is
// prepared and bound.
int exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

std::string error_of(sqlite3* db, int rc) {
  return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// A file that is not a database, or a damaged one, is moved aside; anything
// else (locked, no permission, disk trouble) leaves the file alone.
OpenResult classify(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? OpenResult::kBadFile
                                                               : OpenResult::kUnavailable;
}

// Runs a one-column query and returns its rows as text.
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

// Checks that the file reads as a database and that its prefs table, if there
// is one, has the shape this store writes; creates the table otherwise.
OpenResult prepare_schema(sqlite3* db, bool on_disk, std::string* why) {
  std::vector<std::vector<std::string>> rows;
  int rc = query_text(db, "PRAGMA quick_check", &rows);
  if (rc != SQLITE_OK) {
    *why = error_of(db, rc);
    return classify(rc);
  }
  if (rows.empty() || rows[0].empty() || rows[0][0] != "ok") {
    *why = "damaged: " + (rows.empty() || rows[0].empty() ? std::string("?") : rows[0][0]);
    return OpenResult::kBadFile;
  }

  rows.clear();
  rc = query_text(db,
                  "SELECT type, strict FROM pragma_table_list "
                  "WHERE schema = 'main' AND name = 'prefs' COLLATE NOCASE",
                  &rows);
  if (rc != SQLITE_OK) {
    *why = error_of(db, rc);
    return classify(rc);
  }
  if (!rows.empty()) {
    std::vector<std::vector<std::string>> columns;
    rc = query_text(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('prefs')",
                    &columns);
    if (rc != SQLITE_OK) {
      *why = error_of(db, rc);
      return classify(rc);
    }
    const bool shape_ok = rows[0][0] == "table" && rows[0][1] == "1" && columns.size() == 2 &&
                          iequals(columns[0][0], "key") && iequals(columns[0][1], "TEXT") &&
                          columns[0][3] == "1" && iequals(columns[1][0], "value") &&
                          iequals(columns[1][1], "ANY") && columns[1][2] == "1" &&
                          columns[1][3] == "0";
    if (!shape_ok) {
      *why = "its prefs table has the wrong shape";
      return OpenResult::kBadFile;
    }
  }

  if (on_disk) {
    rows.clear();
    rc = query_text(db, "PRAGMA journal_mode=WAL", &rows);
    if (rc != SQLITE_OK) {
      *why = error_of(db, rc);
      return classify(rc);
    }
    if (rows.empty() || !iequals(rows[0][0], "wal")) {
      log_error("prefs: the settings file could not switch to WAL; it stays in " +
                (rows.empty() ? std::string("its old") : rows[0][0]) + " mode");
    }
  }
  // FULL: a commit is on the disk before the write call returns.
  rc = exec(db, "PRAGMA synchronous=FULL");
  if (rc == SQLITE_OK) rc = exec(db, kCreateTable);
  if (rc != SQLITE_OK) {
    *why = error_of(db, rc);
    // Something else named prefs (an index, a trigger) is a wrong shape too.
    return (rc & 0xff) == SQLITE_ERROR ? OpenResult::kBadFile : classify(rc);
  }
  if (sqlite3_db_readonly(db, "main") == 1) {
    *why = "the file is read-only";
    return OpenResult::kUnavailable;
  }
  return OpenResult::kOk;
}

OpenResult open_store(const std::string& path, std::string* why) {
  const bool on_disk = path != ":memory:";
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    *why = error_of(db, rc);
    sqlite3_close_v2(db);
    return classify(rc);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  OpenResult result = prepare_schema(db, on_disk, why);
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* upsert = nullptr;
  if (result == OpenResult::kOk) {
    rc = sqlite3_prepare_v3(db, kSelect, -1, SQLITE_PREPARE_PERSISTENT, &select, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_prepare_v3(db, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
    }
    if (rc != SQLITE_OK) {
      *why = error_of(db, rc);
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
  return OpenResult::kOk;
}

void open_memory() {
  g_store.close();
  std::string why;
  if (open_store(":memory:", &why) != OpenResult::kOk) {
    log_error("prefs: could not open an in-memory store: " + why);
  }
}

// Renames a bad settings file (and the journal files SQLite would pair with
// it) to prefs.sqlite.bad-<unix time>. Returns the new name, or "" on failure.
std::string move_aside(const std::string& path, std::string* why) {
  const std::string stamp = path + ".bad-" + std::to_string(std::time(nullptr));
  std::string target = stamp;
  std::error_code ec;
  // A second bad file within the same second must not overwrite the first.
  for (int n = 1; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n) {
    target = stamp + "." + std::to_string(n);
  }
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

std::string quoted(std::string_view key) {
  std::string q;
  q.reserve(key.size() + 2);
  q += '"';
  q += key;
  q += '"';
  return q;
}

constexpr int kAnyType = 0;

// Calls `read` with the statement on the key's row if the key holds a value of
// SQLite type `type` (or any value, for kAnyType).
template <typename Read>
void read_value(std::string_view key, int type, Read&& read) {
  std::lock_guard lock(g_mutex);
  Store& s = store();
  if (!s.select) return;
  bind_key(s.select, key);
  const int rc = sqlite3_step(s.select);
  if (rc == SQLITE_ROW) {
    if (type == kAnyType || sqlite3_column_type(s.select, 0) == type) read(s.select);
  } else if (rc != SQLITE_DONE) {
    log_error("prefs: could not read " + quoted(key) + ": " + error_of(s.db, rc));
  }
  sqlite3_reset(s.select);
  sqlite3_clear_bindings(s.select);
}

template <typename Bind>
void write_value(std::string_view key, Bind&& bind) {
  std::lock_guard lock(g_mutex);
  Store& s = store();
  const auto fail = [&](const std::string& why) {
    log_error("prefs: could not store " + quoted(key) + ": " + why);
    if (s.depth > 0) s.tx_failed = true;
  };
  if (!s.upsert) return fail("no settings store");
  if (s.depth > 0 && !s.tx_active) return fail("its transaction could not begin");
  bind_key(s.upsert, key);
  bind(s.upsert);
  const int rc = sqlite3_step(s.upsert);
  const std::string why = rc == SQLITE_DONE ? "" : error_of(s.db, rc);
  sqlite3_reset(s.upsert);
  sqlite3_clear_bindings(s.upsert);
  if (rc != SQLITE_DONE) fail(why);
}

}  // namespace

bool Prefs::open(const std::string& data_dir) {
  std::lock_guard lock(g_mutex);
  assert(g_store.depth == 0 && "Prefs::open inside a transaction");
  if (g_store.depth > 0) return false;
  g_store.close();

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
  std::string why;
  OpenResult result = open_store(path, &why);
  if (result == OpenResult::kBadFile) {
    std::string move_error;
    const std::string moved = move_aside(path, &move_error);
    if (moved.empty()) {
      log_error("prefs: " + path + " is not a readable settings database (" + why +
                ") and could not be moved aside: " + move_error + in_memory);
      open_memory();
      return false;
    }
    log_error("prefs: " + path + " is not a readable settings database (" + why +
              "); moved it to " + moved + " and started an empty store");
    result = open_store(path, &why);
  }
  if (result != OpenResult::kOk) {
    log_error("prefs: cannot open " + path + ": " + why + in_memory);
    open_memory();
    return false;
  }
  return true;
}

void Prefs::open_in_memory() {
  std::lock_guard lock(g_mutex);
  assert(g_store.depth == 0 && "Prefs::open_in_memory inside a transaction");
  if (g_store.depth > 0) return;
  open_memory();
}

void Prefs::close() {
  std::lock_guard lock(g_mutex);
  assert(g_store.depth == 0 && "Prefs::close inside a transaction");
  if (g_store.depth > 0) return;
  g_store.close();
}

bool Prefs::is_open() {
  std::lock_guard lock(g_mutex);
  return g_store.db != nullptr;
}

int32_t Prefs::get_int(std::string_view key) {
  int32_t result = 0;
  read_value(key, SQLITE_INTEGER, [&](sqlite3_stmt* stmt) {
    const sqlite3_int64 v = sqlite3_column_int64(stmt, 0);
    // Not a 32-bit int: written by something else, reads as absent.
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
      result = static_cast<int32_t>(v);
    }
  });
  return result;
}

float Prefs::get_float(std::string_view key) {
  float result = 0.0f;
  read_value(key, SQLITE_FLOAT, [&](sqlite3_stmt* stmt) {
    result = static_cast<float>(sqlite3_column_double(stmt, 0));
  });
  return result;
}

bool Prefs::has_key(std::string_view key) {
  bool found = false;
  read_value(key, kAnyType, [&](sqlite3_stmt*) { found = true; });
  return found;
}

void Prefs::set_int(std::string_view key, int32_t value) {
  write_value(key, [&](sqlite3_stmt* stmt) { sqlite3_bind_int64(stmt, 2, value); });
}

void Prefs::set_float(std::string_view key, float value) {
  if (std::isnan(value)) {
    // SQLite would store NaN as NULL; refuse it loudly instead.
    std::lock_guard lock(g_mutex);
    log_error("prefs: could not store " + quoted(key) + ": the value is not a number");
    if (g_store.depth > 0) g_store.tx_failed = true;
    return;
  }
  write_value(
      key, [&](sqlite3_stmt* stmt) { sqlite3_bind_double(stmt, 2, static_cast<double>(value)); });
}

void Prefs::transaction(const std::function<void()>& writes) {
  std::lock_guard lock(g_mutex);
  Store& s = store();
  const bool outermost = s.depth == 0;
  bool savepoint = false;
  const bool failed_before = s.tx_failed;
  if (outermost) {
    s.tx_failed = false;
    s.tx_active = s.db && exec(s.db, "BEGIN IMMEDIATE") == SQLITE_OK;
    if (!s.tx_active) {
      log_error("prefs: could not begin a transaction: " + error_of(s.db, SQLITE_ERROR));
      s.tx_failed = true;
    }
  } else if (s.tx_active) {
    // A nested call joins the outer transaction; a savepoint lets it undo
    // only its own writes if it throws and the outer call carries on.
    savepoint = exec(s.db, "SAVEPOINT nested") == SQLITE_OK;
    if (!savepoint) s.tx_failed = true;
  }

  ++s.depth;
  try {
    if (writes) writes();
  } catch (...) {
    --s.depth;
    if (outermost) {
      if (s.tx_active) exec(s.db, "ROLLBACK");
      s.tx_active = s.tx_failed = false;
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
    if (savepoint && exec(s.db, "RELEASE nested") != SQLITE_OK) s.tx_failed = true;
    return;
  }
  if (s.tx_active) {
    if (s.tx_failed) {
      exec(s.db, "ROLLBACK");
      log_error("prefs: a write in a transaction failed; none of its writes were stored");
    } else if (const int rc = exec(s.db, "COMMIT"); rc != SQLITE_OK) {
      log_error("prefs: could not commit a transaction; none of its writes were stored: " +
                error_of(s.db, rc));
      if (!sqlite3_get_autocommit(s.db)) exec(s.db, "ROLLBACK");
    }
  }
  s.tx_active = s.tx_failed = false;
}

}  // namespace tq
