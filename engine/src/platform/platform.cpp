// The device: where the game keeps its files, which language it speaks, the
// browser, and the machine's identifier.
#include "engine/platform.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/app.h"
#include "engine/log.h"
#include "platform/web.h"

// The installed layout's share folder relative to its bin folder; the build sets it from the
// install directories it was configured with.
#ifndef TQ_BIN_TO_INSTALLED_FILES
#define TQ_BIN_TO_INSTALLED_FILES "../share/tanqueta"
#endif

extern char** environ;

namespace tq {
namespace {

std::mutex g_mutex;
std::string g_data_dir;  // empty: not chosen yet, the per-user default applies
std::string g_language_override;
std::string g_device_id_fallback;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string home_directory() {
  if (std::string home = env("HOME"); !home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return ".";
}

// The per-user folder SDL would give: $XDG_DATA_HOME/tanqueta/, else
// ~/.local/share/tanqueta/, with the trailing slash SDL puts there.
std::string default_data_directory() {
  std::filesystem::path base;
  const std::string xdg = env("XDG_DATA_HOME");
  // Relative XDG paths are invalid and must be ignored.
  if (!xdg.empty() && xdg.front() == '/') {
    base = xdg;
  } else {
    base = std::filesystem::path(home_directory()) / ".local" / "share";
  }
  std::string dir = (base / "tanqueta").string();
  dir += '/';
  return dir;
}

void create_directory(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) log_error("data directory: could not create " + dir + ": " + ec.message());
}

// "es_ES.UTF-8" -> "es"; "C", "POSIX" and anything without a language -> "en".
std::string language_of(const std::string& locale) {
  std::string lang;
  for (char c : locale) {
    if (c == '_' || c == '-' || c == '.' || c == '@') break;
    lang += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (lang.size() < 2 || lang == "posix") return "en";
  lang.resize(2);
  for (char c : lang) {
    if (c < 'a' || c > 'z') return "en";
  }
  return lang;
}

// Accepts only absolute http and https addresses with a host and nothing a
// browser or the launcher could read as a second argument or a new line.
bool is_web_url(const std::string& url) {
  std::string lower;
  for (char c : url.substr(0, 8)) {
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  size_t rest;
  if (lower.rfind("http://", 0) == 0) {
    rest = 7;
  } else if (lower.rfind("https://", 0) == 0) {
    rest = 8;
  } else {
    return false;
  }
  if (rest >= url.size() || std::strchr("/?#", url[rest])) return false;  // no host
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;  // controls and spaces
  }
  return true;
}

bool has_display() {
  return !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty();
}

std::string trimmed(const std::string& s) {
  const char* space = " \t\r\n\v\f";
  const size_t first = s.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

}  // namespace

void set_data_directory(const std::string& dir) {
  std::lock_guard lock(g_mutex);
  // "" goes back to the per-user default, chosen again on the next read.
  g_data_dir = dir;
  if (!dir.empty()) create_directory(dir);
}

const std::string& data_directory() {
  std::lock_guard lock(g_mutex);
  if (g_data_dir.empty()) {
    g_data_dir = default_data_directory();
    create_directory(g_data_dir);
  }
  return g_data_dir;
}

std::string installed_files_directory_for(const std::filesystem::path& executable) {
  if (executable.empty() || !executable.has_parent_path()) return {};
  const std::filesystem::path dir =
      (executable.parent_path() / TQ_BIN_TO_INSTALLED_FILES).lexically_normal();
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return {};
  return dir.string();
}

const std::string& installed_files_directory() {
  // Where the program is does not change while it runs: looked up once.
  static const std::string dir = [] {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : installed_files_directory_for(self);
  }();
  return dir;
}

std::string installed_or_build_path(const std::string& relative, const std::string& build_path) {
  const std::string& installed = installed_files_directory();
  if (installed.empty()) return build_path;
  return (std::filesystem::path(installed) / relative).string();
}

void set_language_override(const std::string& lang) {
  std::lock_guard lock(g_mutex);
  g_language_override = lang;
}

std::string device_language() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_language_override.empty()) return language_of(g_language_override);
  }
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::string value = env(var);
    if (!value.empty()) return language_of(value);
  }
  return "en";
}

bool device_language_is_spanish() {
  return device_language() == "es";
}

bool open_url(const std::string& url) {
  if (!is_web_url(url)) {
    std::string shown;
    for (char c : url) {
      const auto u = static_cast<unsigned char>(c);
      shown += (u < 0x20 || u == 0x7f) ? '?' : c;  // keep the log line one line
    }
    log_error("open_url: refused \"" + shown + "\" (only http and https addresses)");
    return false;
  }
#ifdef __EMSCRIPTEN__
  // The game is a page: the address opens in a new tab.
  if (Engine::is_initialized() && Engine::headless()) {
    log_info("open_url: " + url);
    return false;
  }
  return web::open_in_new_tab(url);
#endif
  // A headless run never starts a browser, even on a machine with a display: its
  // output must not depend on the desktop it happens to run on.
  if (!has_display() || (Engine::is_initialized() && Engine::headless())) {
    log_info("open_url: " + url);
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    log_error("open_url: could not start xdg-open for " + url + ": " + std::strerror(rc));
    return false;
  }
  // The game does not wait for the browser; a small thread reaps the launcher
  // so it does not linger as a zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

void set_device_id_fallback(const std::string& id) {
  std::lock_guard lock(g_mutex);
  g_device_id_fallback = id;
}

std::string device_identifier() {
  std::ifstream in("/etc/machine-id");
  if (in) {
    std::stringstream contents;
    contents << in.rdbuf();
    const std::string id = trimmed(contents.str());
    if (!id.empty()) return id;
  }
  std::lock_guard lock(g_mutex);
  return g_device_id_fallback;
}

}  // namespace tq
