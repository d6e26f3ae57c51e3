// The settings store under crashes: the real game plays a first session
// (tests/soak/crash_play.txt: the first run, colour and volume changes, a level
// started and won, a tank bought) and is killed with SIGKILL: at a random
// moment of a random step, as it makes its k-th fsync, or as it makes its k-th
// write to the settings file or its journal (the middle of a transaction). After each kill the file must
// pass SQLite's integrity check and hold exactly the store of some step
// boundary of the session (every group of writes whole or absent), and no
// earlier than the last step the game had finished before it died (a write
// that returned is never lost).
//
// The step boundaries come from the game itself: before the kills, the session
// is played to each boundary and stopped there, and the store it leaves is
// kept as that boundary's reference.
//
//   store_crash --tanqueta build/app/tanqueta --script tests/soak/crash_play.txt
//               --shim build/tests/libkill_at_sync.so [--kills 1000] [--jobs 4] [--seed 1]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Config {
  std::string tanqueta;
  std::string script;
  std::string shim;
  std::string work = (fs::temp_directory_path() / "tq_store_crash").string();
  int kills = 1000;
  int jobs = 4;
  uint64_t seed = 1;
};

// The store as rows of "key|type|value", sorted; "absent" when there is no file.
using Snapshot = std::vector<std::string>;
const Snapshot kAbsent = {"<no settings file>"};

std::vector<std::string> read_steps(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> steps(1);
  for (std::string line; std::getline(in, line);) {
    if (line == "# --") {
      steps.emplace_back();
    } else {
      steps.back() += line + "\n";
    }
  }
  if (steps.back().find_first_not_of(" \n") == std::string::npos) steps.pop_back();
  return steps;
}

// The script of the first `count` steps, each followed by a line the game
// prints once the step's writes have returned.
std::string script_of(const std::vector<std::string>& steps, size_t count, bool acks) {
  std::string out;
  for (size_t i = 0; i < count && i < steps.size(); ++i) {
    out += steps[i];
    if (acks) out += "print prefs ack\n";
  }
  return out + "quit\n";
}

struct Check {
  bool ok = false;
  std::string integrity;
  Snapshot rows;
};

Check read_store(const fs::path& dir) {
  Check c;
  const fs::path file = dir / "prefs.sqlite";
  if (!fs::exists(file)) {
    c.ok = true;
    c.integrity = "ok";
    c.rows = kAbsent;
    return c;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    c.integrity = std::string("cannot open: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return c;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      c.integrity += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
  } else {
    c.integrity = sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  st = nullptr;
  // A file made but not yet given its table is the store before any write.
  const char* rows_sql =
      "SELECT key || '|' || typeof(value) || '|' || quote(value) FROM prefs ORDER BY key";
  if (sqlite3_prepare_v2(db, rows_sql, -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      c.rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (c.rows.empty()) c.rows = kAbsent;
  c.ok = c.integrity == "ok";
  return c;
}

struct Child {
  pid_t pid = -1;
  int out = -1;  // the read end of its stdout
};

Child spawn_game(const Config& cfg, const fs::path& dir, const std::string& script_path,
                 const std::vector<std::string>& extra_env) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {cfg.tanqueta, "--headless", "--lang",   "en",
                                   "--data-dir", dir.string(), "--script", script_path};
  std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                  "HOME=" + dir.string()};
  if (!cfg.shim.empty()) env.push_back("LD_PRELOAD=" + cfg.shim);
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    if (var.rfind("ASAN_OPTIONS=", 0) == 0 || var.rfind("UBSAN_OPTIONS=", 0) == 0 ||
        var.rfind("PATH=", 0) == 0)
      env.push_back(var);
  }
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  Child c;
  if (posix_spawn(&c.pid, cfg.tanqueta.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
    c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  c.out = fds[0];
  return c;
}

struct Ended {
  bool killed = false;   // ended by SIGKILL
  bool exited_ok = false;
  int acks = 0;          // steps the game had finished
  std::string out;
};

int count_acks(const std::string& out) {
  int n = 0;
  for (size_t at = 0; (at = out.find("prefs ack = ", at)) != std::string::npos; ++at) ++n;
  return n;
}

// When to kill a child: once it has finished `after_steps` steps (for 0, once
// it has printed anything), `delay` later. Empty: let it run.
struct KillPlan {
  bool armed = false;
  int after_steps = 0;
  double delay = 0.0;
};

// Reads the child's output until it ends, killing it as planned.
Ended wait_for(Child c, KillPlan plan) {
  Ended e;
  bool open = true;
  bool sent = false;
  int acks_at_kill = -1;
  std::optional<Clock::time_point> kill_at;
  char buf[4096];
  while (open) {
    if (plan.armed && !kill_at && !e.out.empty() && count_acks(e.out) >= plan.after_steps) {
      kill_at = Clock::now() + std::chrono::microseconds(static_cast<long long>(plan.delay * 1e6));
    }
    int timeout = -1;
    if (kill_at && !sent) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(*kill_at - Clock::now());
      timeout = static_cast<int>(std::max<long long>(0, (left.count() + 999) / 1000));
    }
    pollfd p{c.out, POLLIN, 0};
    if (poll(&p, 1, timeout) > 0) {
      const ssize_t n = read(c.out, buf, sizeof buf);
      if (n <= 0) {
        open = false;
      } else {
        e.out.append(buf, static_cast<size_t>(n));
      }
    }
    if (kill_at && !sent && Clock::now() >= *kill_at) {
      // What it had said before the kill: later bytes cannot be promises.
      sent = true;
      kill(c.pid, SIGKILL);
      acks_at_kill = count_acks(e.out);
    }
  }
  close(c.out);
  int status = 0;
  waitpid(c.pid, &status, 0);
  e.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  e.exited_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  e.acks = acks_at_kill >= 0 ? acks_at_kill : count_acks(e.out);
  return e;
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

std::string describe_difference(const Snapshot& got, const Snapshot& want) {
  std::vector<std::string> missing, extra;
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(),
                      std::back_inserter(missing));
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(),
                      std::back_inserter(extra));
  std::string s = std::to_string(missing.size()) + " rows missing, " +
                  std::to_string(extra.size()) + " rows other";
  for (size_t i = 0; i < std::min<size_t>(3, extra.size()); ++i) s += "; has " + extra[i];
  for (size_t i = 0; i < std::min<size_t>(3, missing.size()); ++i) s += "; lacks " + missing[i];
  return s;
}

int usage() {
  std::fprintf(stderr,
               "usage: store_crash --tanqueta PATH --script PATH --shim PATH [--kills N] "
               "[--jobs N] [--seed N] [--work DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Config cfg;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--tanqueta") cfg.tanqueta = value;
    else if (flag == "--script") cfg.script = value;
    else if (flag == "--shim") cfg.shim = value;
    else if (flag == "--work") cfg.work = value;
    else if (flag == "--kills") cfg.kills = std::atoi(value.c_str());
    else if (flag == "--jobs") cfg.jobs = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--seed") cfg.seed = std::strtoull(value.c_str(), nullptr, 10);
    else return usage();
  }
  if (argc % 2 == 0 || cfg.tanqueta.empty() || cfg.script.empty() || cfg.shim.empty())
    return usage();
  cfg.tanqueta = fs::absolute(cfg.tanqueta).string();
  cfg.shim = fs::absolute(cfg.shim).string();

  const std::vector<std::string> steps = read_steps(cfg.script);
  if (steps.empty()) return usage();
  fs::remove_all(cfg.work);
  fs::create_directories(cfg.work);

  // The reference store of every step boundary, and how long and how many
  // syncs a whole session takes.
  std::vector<Snapshot> boundary;
  double session_seconds = 0.0;
  long session_syncs = 0;
  long session_writes = 0;
  for (size_t j = 0; j <= steps.size(); ++j) {
    const fs::path dir = fs::path(cfg.work) / ("reference" + std::to_string(j));
    fs::create_directories(dir);
    const fs::path script = dir / "script.txt";
    write_text(script, script_of(steps, j, false));
    const fs::path count_file = dir / "syncs";
    const auto began = Clock::now();
    const Ended e = wait_for(
        spawn_game(cfg, dir / "data", script.string(), {"TQ_SYNC_COUNT_FILE=" + count_file.string()}),
        KillPlan{});
    if (!e.exited_ok) {
      std::fprintf(stderr, "store_crash: the session up to step %zu did not run:\n%s\n", j,
                   e.out.c_str());
      return 1;
    }
    const Check c = read_store(dir / "data");
    if (!c.ok) {
      std::fprintf(stderr, "store_crash: step %zu left a damaged store: %s\n", j,
                   c.integrity.c_str());
      return 1;
    }
    boundary.push_back(c.rows);
    if (j == steps.size()) {
      session_seconds = std::chrono::duration<double>(Clock::now() - began).count();
      std::ifstream(count_file) >> session_syncs >> session_writes;
    }
  }
  std::printf("store_crash: %zu steps; a whole session takes %.2f s, %ld syncs and %ld writes "
              "to the settings file\n",
              steps.size(), session_seconds, session_syncs, session_writes);

  std::atomic<int> next{0}, killed{0}, completed{0}, failures{0};
  std::mutex report_mutex;
  std::map<int, int> landed_at;  // boundary reached -> count
  const auto worker = [&](int job) {
    std::mt19937_64 rng(cfg.seed * 1000003u + static_cast<uint64_t>(job));
    const fs::path dir = fs::path(cfg.work) / ("job" + std::to_string(job));
    while (killed.load() < cfg.kills && failures.load() == 0) {
      const int run = next.fetch_add(1);
      fs::remove_all(dir);
      fs::create_directories(dir);
      const fs::path script = dir / "script.txt";
      write_text(script, script_of(steps, steps.size(), true));
      // A third of the kills at a random moment of a random step, a third as a
      // sync starts, a third as a write to the settings file starts.
      std::vector<std::string> env;
      KillPlan plan;
      std::string how;
      const int mode = run % 3;
      if (mode == 1 && session_syncs > 0) {
        const long k = std::uniform_int_distribution<long>(1, session_syncs)(rng);
        env.push_back("TQ_KILL_AT_SYNC=" + std::to_string(k));
        how = "at sync " + std::to_string(k);
      } else if (mode == 2 && session_writes > 0) {
        const long k = std::uniform_int_distribution<long>(1, session_writes)(rng);
        env.push_back("TQ_KILL_AT_WRITE=" + std::to_string(k));
        how = "at write " + std::to_string(k);
      } else {
        plan.armed = true;
        plan.after_steps = std::uniform_int_distribution<int>(0, static_cast<int>(steps.size()) - 1)(rng);
        // A step takes a few milliseconds headless; the first waits for start-up.
        const double span = plan.after_steps == 0 ? 0.25 : 0.02;
        plan.delay = std::uniform_real_distribution<double>(0.0, span)(rng);
        char b[80];
        std::snprintf(b, sizeof b, "%.1f ms into step %d", plan.delay * 1e3, plan.after_steps + 1);
        how = b;
      }
      const Ended e = wait_for(spawn_game(cfg, dir / "data", script.string(), env), plan);
      const Check c = read_store(dir / "data");
      // The latest boundary this store matches (steps without writes share one).
      int match = -2;
      if (c.rows == kAbsent) match = -1;
      for (size_t j = 0; j < boundary.size(); ++j) {
        if (c.rows == boundary[j]) match = static_cast<int>(j);
      }
      std::string fault;
      if (!e.killed && !e.exited_ok) fault = "the game failed:\n" + e.out;
      else if (!c.ok) fault = "integrity check: " + c.integrity;
      else if (match == -2) fault = "a group landed in part: " + describe_difference(c.rows, boundary[std::min<size_t>(e.acks, boundary.size() - 1)]);
      else if (match < e.acks) fault = "lost writes: the game had finished step " + std::to_string(e.acks) + " but the store is at step " + std::to_string(match);
      else if (!e.killed && match != static_cast<int>(steps.size())) fault = "a whole session left the store at step " + std::to_string(match);
      std::lock_guard lock(report_mutex);
      if (e.killed) ++killed;
      else ++completed;
      ++landed_at[match];
      if (!fault.empty()) {
        ++failures;
        std::fprintf(stderr, "store_crash: run %d (killed %s): %s\n", run, how.c_str(),
                     fault.c_str());
        const fs::path keep = fs::path(cfg.work) / ("failed" + std::to_string(run));
        std::error_code ec;
        fs::rename(dir, keep, ec);
        std::fprintf(stderr, "store_crash: its data directory is kept in %s\n", keep.c_str());
      }
    }
  };
  const auto began = Clock::now();
  std::vector<std::thread> workers;
  for (int j = 0; j < cfg.jobs; ++j) workers.emplace_back(worker, j);
  for (auto& w : workers) w.join();
  const double took = std::chrono::duration<double>(Clock::now() - began).count();

  std::printf("store_crash: %d kills (%d sessions ran to the end) in %.0f s; stores found at:",
              killed.load(), completed.load(), took);
  for (const auto& [at, n] : landed_at) {
    if (at == -1) std::printf(" no file %d,", n);
    else std::printf(" step %d: %d,", at, n);
  }
  std::printf("\nstore_crash: %s\n", failures.load() == 0
                                          ? "every store whole, every group whole or absent, "
                                            "nothing lost that the game had finished"
                                          : "FAILED");
  if (failures.load() == 0) fs::remove_all(cfg.work);
  return failures.load() == 0 ? 0 : 1;
}
