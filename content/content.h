// The game's content as the application starts it: data files, scenes.
#pragma once

#include <string>
#include <vector>

namespace tq::content {

// Reads data/*.toml from `data_dir`. On a bad file returns false with one
// message naming the file, the line, the field and what was expected.
bool load(const std::string& data_dir, std::string& error);
// Every problem found in the loaded data (tanqueta --validate).
std::vector<std::string> validate();
// Registers the boot (0), game (1) and loading (2) scenes with the engine.
void register_scenes();
// The scene a run starts with.
int first_scene();
// The directory data files are read from when --data is not given: data/ of an installed
// game, else the source tree's.
std::string default_data_dir();

}  // namespace tq::content
