// The device: its data directory, its language, the browser.
#pragma once

#include <filesystem>
#include <string>

namespace tq {

// The game's own files (data files, rendered sounds, voice clips, the font atlas) in an
// installed game: <prefix>/share/tanqueta beside <prefix>/bin/tanqueta, found from where the
// running program is. Empty when the program runs from a build tree, where the build's own
// folders serve instead.
const std::string& installed_files_directory();
// The folder a program at `executable` (an absolute path, links resolved) would use: the
// installed layout's share folder when it exists, else "".
std::string installed_files_directory_for(const std::filesystem::path& executable);
// `relative` inside installed_files_directory() when the game is installed, else `build_path`.
std::string installed_or_build_path(const std::string& relative, const std::string& build_path);

// --data-dir DIR, else SDL's per-user folder (~/.local/share/tanqueta/).
// Created if missing.
void set_data_directory(const std::string& dir);
const std::string& data_directory();

// --lang overrides; otherwise the locale (LC_ALL, LC_MESSAGES, LANG).
void set_language_override(const std::string& lang);  // "" clears
std::string device_language();                        // "es", "en", ...
bool device_language_is_spanish();                    // starts with "es"

// Opens an http or https address in the browser, without a shell. Anything
// else is refused with an error line. Returns whether a browser was started.
bool open_url(const std::string& url);

// The machine's identifier for advertising test devices: /etc/machine-id on
// desktop, else the "device_id" setting of game.toml (set_device_id_fallback).
void set_device_id_fallback(const std::string& id);
std::string device_identifier();

}  // namespace tq
