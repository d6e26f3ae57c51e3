// The device: its data directory, its language, the browser.
#pragma once

#include <string>

namespace tq {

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
