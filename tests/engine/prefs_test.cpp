// The settings store: persistence, types, transactions, and what it does with
// files and directories it cannot use.
#include "engine/prefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "failing_reads.h"
#include "watched_disk.h"

namespace fs = std::filesystem;

namespace {

// Every log line written while it lives.
class LogRecorder {
 public:
  LogRecorder() {
    id_ = tq::add_log_sink([this](tq::LogLevel level, std::string_view text) {
      (level == tq::LogLevel::kError ? errors : infos).emplace_back(text);
    });
  }
  ~LogRecorder() { tq::remove_log_sink(id_); }
  std::vector<std::string> errors;
  std::vector<std::string> infos;

 private:
  int id_;
};

// A fresh data directory per test; the store is closed before it goes.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tq_prefs_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    db_path_ = dir_ / "prefs.sqlite";
  }
  void TearDown() override {
    tq::Prefs::close();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void reopen() {
    tq::Prefs::close();
    ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  }

  std::vector<fs::path> bad_files() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("prefs.sqlite.bad-", 0) == 0) found.push_back(entry.path());
    }
    return found;
  }

  fs::path dir_;
  fs::path db_path_;
};

// A second, independent connection to the settings file, as another process
// (or a crash-recovery run) would see it.
class RawDb {
 public:
  explicit RawDb(const fs::path& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  }
  ~RawDb() { sqlite3_close_v2(db_); }

  // The rows of a query, each column as text ("NULL" for null).
  std::vector<std::vector<std::string>> rows(const char* sql) {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = sqlite3_column_text(stmt, i);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
      out.push_back(row);
    }
    sqlite3_finalize(stmt);
    return out;
  }
  int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

void write_file(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

TEST_F(PrefsTest, ValuesSurviveCloseAndReopen) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  EXPECT_TRUE(tq::Prefs::is_open());
  tq::Prefs::set_int("mycoins", 1250);
  tq::Prefs::set_int("nivel29", 4);
  tq::Prefs::set_float("musica", 0.35f);
  tq::Prefs::set_int("mycoins", 1300);  // overwrite
  reopen();
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 1300);
  EXPECT_EQ(tq::Prefs::get_int("nivel29"), 4);
  EXPECT_EQ(tq::Prefs::get_float("musica"), 0.35f);
  EXPECT_EQ(tq::Prefs::key_state("musica"), tq::Prefs::KeyState::kPresent);
}

TEST_F(PrefsTest, AbsentKeysReadZero) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  tq::Prefs::set_int("nivel1", 2);
  EXPECT_EQ(tq::Prefs::get_int("recien"), 0);
  EXPECT_EQ(tq::Prefs::get_float("sonido"), 0.0f);
  EXPECT_EQ(tq::Prefs::key_state("recien"), tq::Prefs::KeyState::kAbsent);
  // A composite key is not its prefix, nor a longer key.
  EXPECT_EQ(tq::Prefs::get_int("nivel"), 0);
  EXPECT_EQ(tq::Prefs::get_int("nivel10"), 0);
}

TEST_F(PrefsTest, IntsAndFloatsKeepTheirTypeAndRange) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  tq::Prefs::set_int("min", kMin);
  tq::Prefs::set_int("max", kMax);
  tq::Prefs::set_int("neg", -7);
  tq::Prefs::set_float("tenth", 0.1f);
  tq::Prefs::set_float("one", 1.0f);
  tq::Prefs::set_float("big", -3.4e38f);
  tq::Prefs::set_int("", 5);  // the empty key is a key like any other
  reopen();
  EXPECT_EQ(tq::Prefs::get_int("min"), kMin);
  EXPECT_EQ(tq::Prefs::get_int("max"), kMax);
  EXPECT_EQ(tq::Prefs::get_int("neg"), -7);
  EXPECT_EQ(tq::Prefs::get_float("tenth"), 0.1f);
  EXPECT_EQ(tq::Prefs::get_float("one"), 1.0f);
  EXPECT_EQ(tq::Prefs::get_float("big"), -3.4e38f);
  EXPECT_EQ(tq::Prefs::get_int(""), 5);
  // The other type reads as the same number when it converts without loss,
  // and as 0 when it does not (a float cannot hold 2147483647 exactly).
  EXPECT_EQ(tq::Prefs::get_int("one"), 1);
  EXPECT_EQ(tq::Prefs::get_float("neg"), -7.0f);
  EXPECT_EQ(tq::Prefs::get_float("max"), 0.0f);
  EXPECT_EQ(tq::Prefs::key_state("max"), tq::Prefs::KeyState::kPresent);
  // A key written with the other type takes the new type.
  tq::Prefs::set_float("neg", 2.5f);
  EXPECT_EQ(tq::Prefs::get_int("neg"), 0);
  EXPECT_EQ(tq::Prefs::get_float("neg"), 2.5f);
}

TEST_F(PrefsTest, KeysAreDataNotSql) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  const std::string hostile = "x'); DROP TABLE prefs; --";
  tq::Prefs::set_int(hostile, 9);
  tq::Prefs::set_int("o'neil \"q\"", 3);
  reopen();
  EXPECT_EQ(tq::Prefs::get_int(hostile), 9);
  EXPECT_EQ(tq::Prefs::get_int("o'neil \"q\""), 3);
  RawDb raw(db_path_);
  EXPECT_EQ(raw.rows("SELECT count(*) FROM prefs")[0][0], "2");
}

TEST_F(PrefsTest, FileHasTheStrictTableInWalModeWithTypedValues) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  tq::Prefs::set_int("mycoins", 42);
  tq::Prefs::set_float("musica", 0.5f);
  tq::Prefs::set_float("sonido", 1.0f);
  // Committed on return: another connection sees the values while the store
  // is still open.
  RawDb raw(db_path_);
  EXPECT_EQ(raw.rows("PRAGMA journal_mode")[0][0], "wal");
  const auto table = raw.rows(
      "SELECT type, strict, ncol FROM pragma_table_list WHERE schema = 'main' AND name = 'prefs'");
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0], (std::vector<std::string>{"table", "1", "2"}));
  const auto columns =
      raw.rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('prefs')");
  EXPECT_EQ(columns, (std::vector<std::vector<std::string>>{{"key", "TEXT", "1", "1"},
                                                            {"value", "ANY", "1", "0"}}));
  const auto values = raw.rows("SELECT key, typeof(value), value FROM prefs ORDER BY key");
  EXPECT_EQ(values, (std::vector<std::vector<std::string>>{{"musica", "real", "0.5"},
                                                           {"mycoins", "integer", "42"},
                                                           {"sonido", "real", "1.0"}}));
  // WAL is persistent: the file header says so (format versions 2) to every reader.
  std::ifstream in(db_path_, std::ios::binary);
  char header[20];
  in.read(header, sizeof header);
  EXPECT_EQ(header[18], 2);
  EXPECT_EQ(header[19], 2);
}

TEST_F(PrefsTest, ReadsSeeWritesOfAnotherConnection) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  tq::Prefs::set_int("mycoins", 1);
  RawDb raw(db_path_);
  ASSERT_EQ(raw.exec("UPDATE prefs SET value = 77 WHERE key = 'mycoins'"), SQLITE_OK);
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 77);
}

TEST_F(PrefsTest, TransactionLandsAllTogether) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  RawDb raw(db_path_);
  tq::Prefs::transaction([&] {
    tq::Prefs::set_int("mytanks3", 1);
    tq::Prefs::set_int("mycoins", 150);
    // Inside, the store reads its own writes; outside nobody sees them yet.
    EXPECT_EQ(tq::Prefs::get_int("mycoins"), 150);
    EXPECT_EQ(raw.rows("SELECT count(*) FROM prefs")[0][0], "0");
  });
  EXPECT_EQ(raw.rows("SELECT count(*) FROM prefs")[0][0], "2");
  reopen();
  EXPECT_EQ(tq::Prefs::get_int("mytanks3"), 1);
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 150);
}

TEST_F(PrefsTest, TransactionThatThrowsStoresNothing) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  tq::Prefs::set_int("mycoins", 500);
  EXPECT_THROW(tq::Prefs::transaction([] {
                 tq::Prefs::set_int("mytanks2", 1);
                 tq::Prefs::set_int("mycoins", 200);
                 tq::Prefs::transaction([] { tq::Prefs::set_int("nivel5", 3); });  // joins
                 throw std::runtime_error("purchase failed");
               }),
               std::runtime_error);
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 500);
  reopen();
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 500);
  EXPECT_EQ(tq::Prefs::key_state("mytanks2"), tq::Prefs::KeyState::kAbsent);
  EXPECT_EQ(tq::Prefs::key_state("nivel5"), tq::Prefs::KeyState::kAbsent);
  // The store still works after the rollback.
  tq::Prefs::set_int("mytanks2", 1);
  reopen();
  EXPECT_EQ(tq::Prefs::get_int("mytanks2"), 1);
}

TEST_F(PrefsTest, NestedTransactionThatThrowsUndoesOnlyItsOwnWrites) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  tq::Prefs::transaction([] {
    tq::Prefs::set_int("a", 1);
    try {
      tq::Prefs::transaction([] {
        tq::Prefs::set_int("b", 2);
        throw std::runtime_error("inner");
      });
    } catch (const std::runtime_error&) {
    }
    tq::Prefs::set_int("c", 3);
  });
  reopen();
  EXPECT_EQ(tq::Prefs::get_int("a"), 1);
  EXPECT_EQ(tq::Prefs::key_state("b"), tq::Prefs::KeyState::kAbsent);
  EXPECT_EQ(tq::Prefs::get_int("c"), 3);
}

TEST_F(PrefsTest, FailedWriteIsReportedAndSpoilsItsWholeTransaction) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  LogRecorder log;
  tq::Prefs::set_float("musica", std::nanf(""));
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find("\"musica\""), std::string::npos) << log.errors[0];
  EXPECT_EQ(tq::Prefs::key_state("musica"), tq::Prefs::KeyState::kAbsent);

  tq::Prefs::transaction([] {
    tq::Prefs::set_int("mycoins", 10);
    tq::Prefs::set_float("sonido", std::nanf(""));
  });
  EXPECT_EQ(log.errors.size(), 3u);  // the write, then the whole group
  reopen();
  EXPECT_EQ(tq::Prefs::key_state("mycoins"), tq::Prefs::KeyState::kAbsent);
}

TEST_F(PrefsTest, AReadThatFailsSaysSoAndIsNotTakenForAnAbsentKey) {
  tq::testing::FailingReads faults;  // before the file is opened
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  tq::Prefs::set_int("recien", 1);
  tq::Prefs::flush();
  LogRecorder log;

  faults.fail_next(1);
  EXPECT_EQ(tq::Prefs::key_state("recien"), tq::Prefs::KeyState::kUnreadable);
  ASSERT_EQ(faults.failed(), 1) << "the fixture did not reach the read";
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find("could not read \"recien\""), std::string::npos) << log.errors[0];
  // A failed read of a key that was never written is no answer either.
  faults.fail_next(1);
  EXPECT_EQ(tq::Prefs::key_state("nivel7"), tq::Prefs::KeyState::kUnreadable);
  // The next read works again and finds both answers as they are.
  EXPECT_EQ(tq::Prefs::key_state("recien"), tq::Prefs::KeyState::kPresent);
  EXPECT_EQ(tq::Prefs::key_state("nivel7"), tq::Prefs::KeyState::kAbsent);
}

// A burst of writes with no pause (a slider dragged fast, many changes a
// frame) outruns the syncs and lengthens the log; once it is all in the file
// the log is cut back, and the store goes on as before.
TEST_F(PrefsTest, TheLogABurstOfWritesLengthensIsCutBackOnceItIsInTheFile) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  const fs::path wal = dir_ / "prefs.sqlite-wal";
  constexpr int kBurst = 2000;  // about 8 MB of log, far past its limit
  for (int i = 1; i <= kBurst; ++i) tq::Prefs::set_float("musica", static_cast<float>(i));
  tq::Prefs::flush();
  EXPECT_LE(fs::file_size(wal), 512u * 1024u);

  // Another program reading the file meanwhile keeps the log as it is, and is not waited for.
  RawDb reader(db_path_);
  ASSERT_EQ(reader.exec("BEGIN"), SQLITE_OK);
  ASSERT_EQ(reader.rows("SELECT value FROM prefs WHERE key = 'musica'")[0][0], "2000.0");
  for (int i = 1; i <= kBurst; ++i) tq::Prefs::set_int("mycoins", i);
  const auto before = std::chrono::steady_clock::now();
  tq::Prefs::flush();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  EXPECT_EQ(reader.rows("SELECT value FROM prefs WHERE key = 'musica'")[0][0], "2000.0");
  ASSERT_EQ(reader.exec("COMMIT"), SQLITE_OK);
  tq::Prefs::set_int("mycoins", kBurst + 1);  // the next pause cuts it
  tq::Prefs::flush();
  EXPECT_LE(fs::file_size(wal), 512u * 1024u);

  reopen();
  EXPECT_EQ(tq::Prefs::get_float("musica"), static_cast<float>(kBurst));
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), kBurst + 1);
}

// The moments at which a log starts over, where SQLite syncs the new log's
// header before its first frames: the game's write that comes next must not
// be the one that waits for it.
struct LogStartCase {
  const char* label;
  void (*before)(const fs::path& dir);  // after the store opened on `dir`
  void (*writes)();              // the game's writes, which store "mycoins" = 7
};

void PrintTo(const LogStartCase& c, std::ostream* os) { *os << c.label; }

void write_then_sync(const fs::path&) {
  tq::Prefs::set_int("mycoins", 1);
  tq::Prefs::flush();
}

const LogStartCase kLogStartCases[] = {
    {"FirstWriteOfASessionAfterOneThatClosed",
     [](const fs::path& dir) {
       tq::Prefs::set_int("mycoins", 1);
       tq::Prefs::close();
       tq::Prefs::open(dir.string());
     },
     [] { tq::Prefs::set_int("mycoins", 7); }},
    {"WriteAfterTheStoreSyncedTheLog", write_then_sync,
     [] { tq::Prefs::set_int("mycoins", 7); }},
    {"TransactionAfterTheStoreSyncedTheLog", write_then_sync,
     [] {
       tq::Prefs::transaction([] {
         tq::Prefs::set_int("nivel", 3);
         tq::Prefs::set_int("mycoins", 7);
       });
     }},
    {"WriteAfterABurstWasCutBack",
     [](const fs::path&) {
       for (int i = 0; i < 300; ++i) tq::Prefs::set_float("musica", static_cast<float>(i));
       tq::Prefs::flush();
     },
     [] { tq::Prefs::set_int("mycoins", 7); }},
};

class PrefsLogStartTest : public PrefsTest, public ::testing::WithParamInterface<LogStartCase> {};

TEST_P(PrefsLogStartTest, TheGamesWriteDoesNotSyncTheDisk) {
  tq::testing::WatchedDisk disk;
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  GetParam().before(dir_);
  const int syncs = disk.syncs_here();
  GetParam().writes();
  EXPECT_EQ(disk.syncs_here() - syncs, 0) << "a game write waited on the disk";
  // Still a write that a killed game finds: in the file, not in memory.
  RawDb other(db_path_);
  EXPECT_EQ(other.rows("SELECT value FROM prefs WHERE key = 'mycoins'"),
            (std::vector<std::vector<std::string>>{{"7"}}));
  EXPECT_EQ(other.rows("PRAGMA integrity_check")[0][0], "ok");
}

INSTANTIATE_TEST_SUITE_P(Moments, PrefsLogStartTest, ::testing::ValuesIn(kLogStartCases),
                         [](const auto& info) { return std::string(info.param.label); });

// While the store's thread copies the log into the file and syncs it (a slow
// disk: the sync is held), the game's writes and reads go on without waiting.
TEST_F(PrefsTest, WritesWhileTheStoreSyncsTheLogDoNotWaitForIt) {
  tq::testing::WatchedDisk disk;
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  tq::Prefs::set_int("mycoins", 1);
  disk.hold_next_sync();  // the store's sync of that write, a moment later
  ASSERT_TRUE(disk.wait_until_held(std::chrono::seconds(5))) << "the store never synced";

  // Lets the disk go in any case, so that a write that waits for it ends.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(3), [&] { return done; });
    disk.let_go();
  });
  const auto before = std::chrono::steady_clock::now();
  tq::Prefs::set_int("mycoins", 2);
  tq::Prefs::transaction([] {
    tq::Prefs::set_int("nivel", 4);
    tq::Prefs::set_float("musica", 0.25f);
  });
  const int read = tq::Prefs::get_int("mycoins");
  const auto took = std::chrono::steady_clock::now() - before;
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
  EXPECT_LT(took, std::chrono::seconds(1)) << "the game waited for the store's sync";
  EXPECT_EQ(read, 2);

  tq::Prefs::flush();
  reopen();
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 2);
  EXPECT_EQ(tq::Prefs::get_int("nivel"), 4);
  EXPECT_EQ(tq::Prefs::get_float("musica"), 0.25f);
}

TEST_F(PrefsTest, WriteBlockedByAnotherWriterWaitsOffTheFrameAndLandsInOrder) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  tq::Prefs::set_int("mycoins", 1);
  LogRecorder log;
  {
    RawDb other(db_path_);
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);  // holds the write lock
    const auto before = std::chrono::steady_clock::now();
    tq::Prefs::set_int("mycoins", 2);
    tq::Prefs::transaction([] {
      tq::Prefs::set_int("mytanks1", 1);
      tq::Prefs::set_int("mycoins", 0);
    });
    tq::Prefs::set_int("mycoins", 5);
    tq::Prefs::set_float("musica", 0.25f);
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, std::chrono::milliseconds(50)) << "a write waited for the lock";
    ASSERT_EQ(log.errors.size(), 1u) << "one line for the lock, not one a write";
    EXPECT_NE(log.errors[0].find("lock"), std::string::npos) << log.errors[0];
    // The game reads what it wrote, though the file does not have it yet.
    EXPECT_EQ(tq::Prefs::get_int("mycoins"), 5);
    EXPECT_EQ(tq::Prefs::get_int("mytanks1"), 1);
    EXPECT_EQ(tq::Prefs::get_float("musica"), 0.25f);
    EXPECT_EQ(other.rows("SELECT value FROM prefs WHERE key = 'mycoins'")[0][0], "1");
    other.exec("ROLLBACK");
  }
  tq::Prefs::flush();
  RawDb raw(db_path_);
  EXPECT_EQ(raw.rows("SELECT key, value FROM prefs ORDER BY key"),
            (std::vector<std::vector<std::string>>{
                {"musica", "0.25"}, {"mycoins", "5"}, {"mytanks1", "1"}}));
  tq::Prefs::set_int("mycoins", 6);  // the lock is gone: straight to the file again
  EXPECT_EQ(raw.rows("SELECT value FROM prefs WHERE key = 'mycoins'")[0][0], "6");
  EXPECT_EQ(log.errors.size(), 1u);
}

TEST_F(PrefsTest, ALockThatOutlivesTheGameLosesOnlyTheWaitingWritesAndSaysSo) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  tq::Prefs::set_int("mycoins", 1);
  LogRecorder log;
  RawDb other(db_path_);
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  tq::Prefs::set_int("mycoins", 2);
  tq::Prefs::close();  // gives up after a few seconds
  ASSERT_EQ(log.errors.size(), 2u);
  EXPECT_NE(log.errors[1].find("1 writes were not stored"), std::string::npos) << log.errors[1];
  other.exec("ROLLBACK");
  EXPECT_EQ(other.rows("SELECT value FROM prefs WHERE key = 'mycoins'")[0][0], "1");
}

// Files that are not a usable settings database: each is moved aside with one
// error line and the store starts empty in its place.
struct BadFileCase {
  const char* label;
  void (*make)(const fs::path& db);
};

void make_garbage(const fs::path& db) {
  write_file(
      db, std::string("this is not a database at all, just some text ") + std::string(4096, 'x'));
  write_file(db.string() + "-wal", "stale wal");
}

void make_wrong_header(const fs::path& db) {
  std::string bytes(8192, '\0');
  bytes.replace(0, 16, "SQLite format 2");
  write_file(db, bytes);
}

void make_with_sql(const fs::path& db, const char* sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  sqlite3_close(raw);
}

const BadFileCase kBadFiles[] = {
    {"garbage", make_garbage},
    {"wrong_header", make_wrong_header},
    {"not_strict",
     [](const fs::path& db) {
       make_with_sql(db,
                     "CREATE TABLE prefs(key TEXT PRIMARY KEY, value ANY NOT NULL);"
                     "INSERT INTO prefs VALUES('mycoins', 5)");
     }},
    {"wrong_columns",
     [](const fs::path& db) {
       make_with_sql(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL) STRICT");
     }},
    {"extra_column",
     [](const fs::path& db) {
       make_with_sql(db,
                     "CREATE TABLE prefs(key TEXT PRIMARY KEY, value ANY NOT NULL, t INT) STRICT");
     }},
    {"view_named_prefs",
     [](const fs::path& db) {
       make_with_sql(db, "CREATE VIEW prefs AS SELECT 1 AS key, 2 AS value");
     }},
};

class PrefsBadFileTest : public PrefsTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(PrefsBadFileTest, IsMovedAsideWithOneErrorAndAFreshStoreWorks) {
  GetParam().make(db_path_);
  const std::string original = [&] {
    std::ifstream in(db_path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  LogRecorder log;
  EXPECT_TRUE(tq::Prefs::open(dir_.string()));

  const auto bad = bad_files();
  const auto moved = std::find_if(bad.begin(), bad.end(), [](const fs::path& p) {
    const std::string name = p.filename().string();
    return name.find("-wal") == std::string::npos && name.find("-shm") == std::string::npos;
  });
  ASSERT_NE(moved, bad.end());
  const std::string suffix =
      moved->filename().string().substr(std::string("prefs.sqlite.bad-").size());
  EXPECT_FALSE(suffix.empty());
  EXPECT_EQ(suffix.find_first_not_of("0123456789"), std::string::npos) << suffix;
  {
    std::ifstream in(*moved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), original);
  }

  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find(db_path_.string()), std::string::npos) << log.errors[0];
  EXPECT_NE(log.errors[0].find(moved->string()), std::string::npos) << log.errors[0];

  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 0);
  tq::Prefs::set_int("mycoins", 9);
  reopen();
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 9);
  EXPECT_EQ(log.errors.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, PrefsBadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PrefsTest, TwoBadFilesInOneSecondAreBothKept) {
  LogRecorder log;
  write_file(db_path_, std::string(2048, 'a'));
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  tq::Prefs::close();
  write_file(db_path_, std::string(2048, 'b'));
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  EXPECT_EQ(bad_files().size(), 2u);
  EXPECT_EQ(log.errors.size(), 2u);
}

TEST_F(PrefsTest, UnwritableDirectoryFallsBackToMemory) {
  const fs::path file = dir_ / "regular_file";
  write_file(file, "x");
  LogRecorder log;
  EXPECT_FALSE(tq::Prefs::open((file / "data").string()));
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find((file / "data").string()), std::string::npos) << log.errors[0];
  EXPECT_TRUE(tq::Prefs::is_open());
  tq::Prefs::set_int("mycoins", 3);
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 3);
  tq::Prefs::transaction([] { tq::Prefs::set_float("musica", 0.25f); });
  EXPECT_EQ(tq::Prefs::get_float("musica"), 0.25f);
  EXPECT_EQ(log.errors.size(), 1u);
}

TEST_F(PrefsTest, DatabaseNameTakenByADirectoryFallsBackToMemoryAndKeepsIt) {
  fs::create_directory(db_path_);
  LogRecorder log;
  EXPECT_FALSE(tq::Prefs::open(dir_.string()));
  EXPECT_EQ(log.errors.size(), 1u);
  EXPECT_TRUE(fs::is_directory(db_path_));  // not a bad file: left where it is
  EXPECT_TRUE(bad_files().empty());
  tq::Prefs::set_int("k", 1);
  EXPECT_EQ(tq::Prefs::get_int("k"), 1);
}

TEST_F(PrefsTest, DirectoryNameIsAPathNotSqliteOptions) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  const std::string relative = "file:data?mode=memory";
  const bool opened = tq::Prefs::open(relative);
  tq::Prefs::set_int("mycoins", 4);
  tq::Prefs::close();
  fs::current_path(cwd);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(fs::exists(dir_ / relative / "prefs.sqlite"));
  ASSERT_TRUE(tq::Prefs::open((dir_ / relative).string()));
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 4);
}

TEST_F(PrefsTest, UnopenedStoreUsesMemory) {
  tq::Prefs::close();
  EXPECT_FALSE(tq::Prefs::is_open());
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 0);
  EXPECT_TRUE(tq::Prefs::is_open());
  tq::Prefs::set_int("mycoins", 12);
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 12);
  tq::Prefs::close();
  tq::Prefs::transaction([] { tq::Prefs::set_int("nivel", 2); });
  EXPECT_EQ(tq::Prefs::get_int("nivel"), 2);
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 0);  // a new memory store
}

TEST_F(PrefsTest, OpenInMemoryTouchesNoFile) {
  tq::Prefs::open_in_memory();
  tq::Prefs::set_int("a", 1);
  EXPECT_EQ(tq::Prefs::get_int("a"), 1);
  EXPECT_TRUE(fs::is_empty(dir_));
}

// Values another program left in the file: each reads as the number it
// stands for when it converts without loss; otherwise it reads 0 with one
// error line naming the key, and the file is first copied aside whole.
struct ForeignValueCase {
  const char* label;
  const char* sql_value;  // as SQLite would store it
  bool read_as_float;
  double expected;        // what the game reads
  bool unreadable;        // one error line and a copy aside
};

const ForeignValueCase kForeignValues[] = {
    {"real_one_as_int", "1.0", false, 1, false},
    {"text_5000_as_int", "'5000'", false, 5000, false},
    {"text_with_spaces_as_int", "' 12 '", false, 12, false},
    {"text_real_as_int", "'250.0'", false, 250, false},
    {"negative_text_as_int", "'-3'", false, -3, false},
    {"int_as_float", "2", true, 2, false},
    {"text_as_float", "'0.25'", true, 0.25, false},
    {"half_as_int", "0.5", false, 0, true},
    {"word_as_int", "'loud'", false, 0, true},
    {"word_as_float", "'loud'", true, 0, true},
    {"int_past_32_bits", "4294967296", false, 0, true},
    {"text_past_32_bits", "'2147483648'", false, 0, true},
    {"int_a_float_cannot_hold", "16777217", true, 0, true},
    {"blob_as_int", "x'01020304'", false, 0, true},
    {"empty_text_as_int", "''", false, 0, true},
};

class PrefsForeignValueTest : public PrefsTest,
                              public ::testing::WithParamInterface<ForeignValueCase> {};

TEST_P(PrefsForeignValueTest, ReadsTheNumberOrReportsTheKeyAndKeepsACopy) {
  const ForeignValueCase& c = GetParam();
  make_with_sql(db_path_, (std::string("CREATE TABLE prefs(key TEXT PRIMARY KEY, value ANY NOT "
                                       "NULL) STRICT; INSERT INTO prefs VALUES('mycoins', ") +
                           c.sql_value + "), ('nivel0', 3)")
                              .c_str());
  LogRecorder log;
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  const double read = c.read_as_float ? tq::Prefs::get_float("mycoins")
                                      : tq::Prefs::get_int("mycoins");
  EXPECT_EQ(read, c.expected);
  EXPECT_EQ(tq::Prefs::key_state("mycoins"), tq::Prefs::KeyState::kPresent);
  EXPECT_EQ(tq::Prefs::get_int("nivel0"), 3);
  // A second read says nothing new.
  if (c.read_as_float) {
    tq::Prefs::get_float("mycoins");
  } else {
    tq::Prefs::get_int("mycoins");
  }
  if (c.read_as_float) {
    tq::Prefs::set_float("mycoins", 7.0f);
  } else {
    tq::Prefs::set_int("mycoins", 7);
  }

  if (!c.unreadable) {
    EXPECT_TRUE(log.errors.empty()) << log.errors[0];
    EXPECT_TRUE(bad_files().empty());
    return;
  }
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find("\"mycoins\""), std::string::npos) << log.errors[0];
  EXPECT_EQ(log.errors[0].find('\n'), std::string::npos);
  const auto copies = bad_files();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(log.errors[0].find(copies[0].string()), std::string::npos) << log.errors[0];
  // The copy holds the value as it was, though the game has written over it.
  RawDb copy(copies[0]);
  EXPECT_EQ(copy.rows("SELECT quote(value) FROM prefs WHERE key = 'mycoins'")[0][0],
            RawDb(db_path_).rows((std::string("SELECT quote(") + c.sql_value + ")").c_str())[0][0]);
  EXPECT_EQ(copy.rows("SELECT value FROM prefs WHERE key = 'nivel0'")[0][0], "3");
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 7);
}

INSTANTIATE_TEST_SUITE_P(Values, PrefsForeignValueTest, ::testing::ValuesIn(kForeignValues),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PrefsTest, AWriteOverAValueItCannotReadKeepsACopyFirst) {
  make_with_sql(db_path_,
                "CREATE TABLE prefs(key TEXT PRIMARY KEY, value ANY NOT NULL) STRICT;"
                "INSERT INTO prefs VALUES('rate', 0.5), ('musica', 0.75)");
  LogRecorder log;
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  tq::Prefs::set_float("musica", 0.5f);  // a real over a real: nothing to say
  EXPECT_TRUE(bad_files().empty());
  tq::Prefs::set_int("rate", 0);  // never read, but 0.5 is no whole number
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find("\"rate\""), std::string::npos) << log.errors[0];
  const auto copies = bad_files();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(RawDb(copies[0]).rows("SELECT value FROM prefs WHERE key = 'rate'")[0][0], "0.5");
  EXPECT_EQ(tq::Prefs::get_int("rate"), 0);
}

TEST_F(PrefsTest, ASecondCopyOfTheGameReadsTheStoreButNeverWritesIt) {
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  tq::Prefs::set_int("mycoins", 1900);
  tq::Prefs::close();
  // The first copy holds the data directory.
  const int first = ::open((dir_ / "prefs.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(first, 0);
  ASSERT_EQ(::flock(first, LOCK_EX | LOCK_NB), 0);

  LogRecorder log;
  EXPECT_TRUE(tq::Prefs::open(dir_.string()));
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find("another copy of the game"), std::string::npos) << log.errors[0];
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 1900);
  tq::Prefs::set_int("mycoins", 2200);
  tq::Prefs::transaction([] {
    tq::Prefs::set_int("nivel3", 4);
    tq::Prefs::set_int("mycoins", 2600);
  });
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 2600);  // this copy plays on with its own
  EXPECT_EQ(tq::Prefs::get_int("nivel3"), 4);
  EXPECT_EQ(log.errors.size(), 1u);
  {
    RawDb raw(db_path_);
    EXPECT_EQ(raw.rows("SELECT key, value FROM prefs"),
              (std::vector<std::vector<std::string>>{{"mycoins", "1900"}}));
  }
  tq::Prefs::close();
  ::close(first);
  // The first copy gone, the next start owns the store again.
  ASSERT_TRUE(tq::Prefs::open(dir_.string()));
  tq::Prefs::set_int("mycoins", 2000);
  EXPECT_EQ(RawDb(db_path_).rows("SELECT value FROM prefs")[0][0], "2000");
  EXPECT_EQ(log.errors.size(), 1u);
}

TEST_F(PrefsTest, ADamagedPageIsOneLineWithTheFullReportInTheLogFile) {
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db_path_.c_str(), &raw), SQLITE_OK);
    std::string sql =
        "PRAGMA page_size=1024; CREATE TABLE prefs(key TEXT PRIMARY KEY, value ANY NOT NULL) "
        "STRICT; BEGIN;";
    for (int i = 0; i < 2000; ++i) {
      sql += "INSERT INTO prefs VALUES('key" + std::to_string(i) + "', " + std::to_string(i) + ");";
    }
    sql += "COMMIT;";
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  {
    // Point the first cells of many pages past their page's end: the header
    // page stays intact and the check finds a problem in every one.
    std::fstream f(db_path_, std::ios::in | std::ios::out | std::ios::binary);
    for (int page = 2; page < 66; ++page) {
      f.seekp(page * 1024 + 8);
      f.write("\xff\xff\xff\xff", 4);
    }
  }
  const fs::path log_file = dir_ / "tanqueta.log";
  tq::set_log_file(log_file.string());
  LogRecorder log;
  EXPECT_TRUE(tq::Prefs::open(dir_.string()));
  tq::set_log_file("");
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].find('\n'), std::string::npos) << log.errors[0];
  EXPECT_NE(log.errors[0].find("more problems, listed in the log file"), std::string::npos)
      << log.errors[0];
  EXPECT_EQ(bad_files().size(), 1u);
  std::ifstream in(log_file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_GT(lines.size(), 10u) << "the whole report is in the log file";
  tq::Prefs::set_int("mycoins", 1);
  EXPECT_EQ(tq::Prefs::get_int("mycoins"), 1);
}

}  // namespace
