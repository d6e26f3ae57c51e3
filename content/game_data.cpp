// Reads the game's data files into plain records and checks them: the loader judges the
// shape of each value (type, known keys, enum names), the validator judges what the values
// mean for a player (routes, clocks, goals, ranges).
#include "content/game_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <set>
#include <sstream>
#include <toml++/toml.h>

#include "engine/ads_sdk.h"

namespace tq::content {

// The words are the ones read_map accepts for a box's `kind`. The line after the switch is reached
// only by a value outside the four listed kinds.
const char* box_kind_name(BoxKind kind) {
  switch (kind) {
    case BoxKind::kWall:
      return "wall";
    case BoxKind::kObstacle:
      return "obstacle";
    case BoxKind::kRamp:
      return "ramp";
    case BoxKind::kDeco:
      return "deco";
  }
  return "?";
}

// A linear search in file order, so when two waypoints share an id the first one answers for both.
// The result indexes `waypoints` and, because walk_graph keeps the same order, the walk graph too.
// Callers must test for the negative result before using it as an index.
int MapData::find_waypoint(std::string_view id) const {
  for (std::size_t i = 0; i < waypoints.size(); ++i) {
    if (waypoints[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// For example, tiempo 3 on a route of 5 nodes at level_index 2 gives 15 / 2.5 + 2 = 8 minutes, and
// tiempo 1 with 4 nodes at index 0 gives 1.6, cut to 1. The index counts from zero: check_levels
// passes the level's position in the list, not its number.
int time_limit_minutes(int tiempo, int route_nodes, int level_index) {
  // The product is a whole number (taken in reals, where any two ints multiply exactly
  // enough and never overflow); the division and the index are added as reals and the sum
  // is truncated toward zero (a negative factor can take the limit below zero). The result
  // is held within the ints.
  const double minutes =
      static_cast<double>(tiempo) * static_cast<double>(route_nodes) / 2.5 + level_index;
  // The clamp has to come before the conversion, since turning a double outside the int range into
  // an int is undefined. Both limits are exact as doubles, so the clamped value still fits.
  constexpr double kMost = std::numeric_limits<int>::max(), kLeast = std::numeric_limits<int>::min();
  return static_cast<int>(std::trunc(std::clamp(minutes, kLeast, kMost)));
}

// ========================================================================================
// Loading
// ========================================================================================

namespace {

// An empty directory yields the bare file name, which is then relative to the working directory. A
// directory that already ends in a slash does not get a second one. Passing an empty file name
// gives the directory with its slash, which load_game_data uses in its own message.
std::string join_path(const std::string& dir, const char* file) {
  if (dir.empty()) return file;
  return dir.back() == '/' ? dir + file : dir + "/" + file;
}

// Builds the dotted names that messages show and that the settings' line table is keyed by. Keys
// of the root have an empty parent and get no leading dot; `garage` under `tank[2]` becomes
// `tank[2].garage`.
std::string field_path(const std::string& parent, std::string_view key) {
  return parent.empty() ? std::string(key) : parent + "." + std::string(key);
}

std::string indexed(std::string_view name, std::size_t i) {
  return std::string(name) + "[" + std::to_string(i) + "]";
}

// The parser counts lines from 1 and leaves 0 on a node with no known position. Raising that to 1
// keeps a real line number in the message and in the records' `line` members.
int line_of(const toml::node& node) {
  return std::max<int>(1, static_cast<int>(node.source().begin.line));
}

// The phrases bring their own article because fail() places them directly after "found".
const char* type_phrase(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a number with a fraction";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::table:
      return "a table";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
      return "a date or time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

// The carriage return is among the trimmed characters because parse() opens the file in binary, so
// a line ending of two characters leaves one behind after getline. Text made only of blanks gives
// an empty string.
std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return std::string(s.substr(first, last - first + 1));
}

// The key a syntax error's line is about, as far as the raw text tells: "size" for
// `size = [1, 2`, "box" for `[[box]`; empty when the line gives nothing.
std::string key_on_line(const std::string& text, int line) {
  // Rows are counted from 1 to match the parser's positions. If the error sits past the last row,
  // the loop runs out and the result is empty, which makes fail() leave the field part out of the
  // message.
  std::istringstream in(text);
  std::string row;
  for (int i = 1; std::getline(in, row); ++i) {
    if (i != line) continue;
    std::string t = trim(row);
    const auto eq = t.find('=');
    if (eq != std::string::npos) return trim(t.substr(0, eq));
    if (!t.empty() && t.front() == '[') {
      // A row of nothing but brackets is erased entirely, because the search then finds no other
      // character. A missing closing bracket is fine too: substr then takes the rest of the row,
      // so `[[box` still names `box`.
      t.erase(0, t.find_first_not_of('['));
      return trim(t.substr(0, t.find(']')));
    }
    return {};
  }
  return {};
}

// Reads one file, collecting every shape error it meets; the loader reports the earliest.
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  bool failed() const { return !errors_.empty(); }

  // The earliest error by line; the first found on that line.
  std::string first_error() const {
    // Errors arrive in the order the readers ask for fields, which need not be the order of the
    // file, so the smallest line has to be searched for. The line compared is the ranking one
    // given to fail_sorted; the printed line is already part of the text. The strict comparison
    // keeps the earlier entry on a tie.
    const Error* best = nullptr;
    for (const Error& e : errors_) {
      if (!best || e.line < best->line) best = &e;
    }
    return best ? best->text : std::string();
  }

  // Records an error whose rank is the line it prints. The finished text reads like "map.toml:12:
  // field `box[3].size`: expected an array of 3 numbers, found a string". An empty field or an
  // empty `found` drops its part of the sentence. Recording does not stop the reading, so callers
  // go on and collect more.
  void fail(int line, std::string_view field, std::string_view expected,
            std::string_view found = {}) {
    fail_sorted(line, line, field, expected, found);
  }

  // As fail, but ranked as if it were met at `sort_line`: a missing key is reported at its
  // table's header yet ranks after the table's own lines, so a misspelt key names itself.
  void fail_sorted(int line, int sort_line, std::string_view field, std::string_view expected,
                   std::string_view found) {
    std::string text = path_ + ":" + std::to_string(line) + ": ";
    if (!field.empty()) text += "field `" + std::string(field) + "`: ";
    text += "expected " + std::string(expected);
    if (!found.empty()) text += ", found " + std::string(found);
    errors_.push_back({sort_line, std::move(text)});
  }

  // Reads the file and parses it; false (with the error recorded) when either fails.
  bool parse(toml::table& out) {
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
      errors_.push_back({0, path_ + ": expected a readable TOML file, found none"});
      return false;
    }
    // The whole text is held in memory because key_on_line needs to go back to the failing row
    // after the parser has thrown.
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    try {
      out = toml::parse(text, path_);
    } catch (const toml::parse_error& e) {
      const int line = std::max<int>(1, static_cast<int>(e.source().begin.line));
      fail(line, key_on_line(text, line), "valid TOML (" + std::string(e.description()) + ")");
      return false;
    } catch (const std::exception& e) {
      fail(1, {}, "valid TOML (" + std::string(e.what()) + ")");
      return false;
    }
    return true;
  }

  // Every key of `table` must be one of `known`.
  void only_keys(const toml::table& table, const std::string& path,
                 std::initializer_list<std::string_view> known) {
    // Checks one level of keys; a nested table needs a call of its own with its own path. The
    // readers make this call before they read the table's values, and first_error relies on that
    // order: when a misspelt key and the missing-key error it causes rank on the same line, the
    // one recorded first is reported.
    for (const auto& [key, node] : table) {
      if (std::find(known.begin(), known.end(), key.str()) != known.end()) continue;
      std::string list;
      for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
      // The key's own position is preferred to its value's, and the value's line stands in when
      // the key has none.
      const int line =
          key.source().begin.line ? static_cast<int>(key.source().begin.line) : line_of(node);
      fail(line, field_path(path, key.str()), "one of the keys " + list, "an unknown key");
    }
  }

  // The node under `key`, or null; a missing required key is an error at the table's line.
  const toml::node* get(const toml::table& table, std::string_view key, const std::string& path,
                        std::string_view expected, bool required) {
    const toml::node* node = table.get(key);
    if (!node && required) {
      int last = line_of(table);
      for (const auto& [k, v] : table) last = std::max<int>(last, v.source().end.line);
      fail_sorted(line_of(table), last, field_path(path, key), expected, "nothing");
    }
    return node;
  }

  // Takes integers as well as fractions, so `yaw = 90` and `yaw = 90.0` mean the same. TOML can
  // spell infinities and nan, and a double can exceed what a float holds; both are refused before
  // the conversion, which keeps the stored value finite. On failure `out` is left as it was.
  bool number(const toml::node& node, const std::string& field, float& out) {
    double v = 0.0;
    if (auto i = node.as_integer()) {
      v = static_cast<double>(i->get());
    } else if (auto f = node.as_floating_point()) {
      v = f->get();
    } else {
      fail(line_of(node), field, "a number", type_phrase(node));
      return false;
    }
    if (!std::isfinite(v) || std::abs(v) > std::numeric_limits<float>::max()) {
      fail(line_of(node), field, "a finite number", "an infinity or nan");
      return false;
    }
    out = static_cast<float>(v);
    return true;
  }

  // The number, flag, text and vector reads share one contract. They write `out` only on success,
  // so the value a record was constructed with serves as the default of an optional key. False
  // means that nothing was stored. An absent optional key gives false without an error, while a
  // wrong type or a missing required key also records one.
  bool read(const toml::table& t, std::string_view key, const std::string& path, float& out,
            bool required = true) {
    const toml::node* node = get(t, key, path, "a number", required);
    return node && number(*node, field_path(path, key), out);
  }

  // Only TOML integers pass; `3.0` is refused even though it is whole. The parser stores 64 bits,
  // so the range is checked before narrowing: 3000000000 is reported rather than wrapped into a
  // negative number.
  bool read(const toml::table& t, std::string_view key, const std::string& path, int& out,
            bool required = true) {
    const toml::node* node = get(t, key, path, "an integer", required);
    if (!node) return false;
    const std::string field = field_path(path, key);
    auto i = node->as_integer();
    if (!i) {
      fail(line_of(*node), field, "an integer", type_phrase(*node));
      return false;
    }
    const int64_t v = i->get();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      fail(line_of(*node), field, "an integer that fits in 32 bits", std::to_string(v));
      return false;
    }
    out = static_cast<int>(v);
    return true;
  }

  bool read(const toml::table& t, std::string_view key, const std::string& path, bool& out,
            bool required = true) {
    const toml::node* node = get(t, key, path, "true or false", required);
    if (!node) return false;
    auto b = node->as_boolean();
    if (!b) {
      fail(line_of(*node), field_path(path, key), "true or false", type_phrase(*node));
      return false;
    }
    out = b->get();
    return true;
  }

  bool read(const toml::table& t, std::string_view key, const std::string& path, std::string& out,
            bool required = true) {
    const toml::node* node = get(t, key, path, "a string", required);
    if (!node) return false;
    auto s = node->as_string();
    if (!s) {
      fail(line_of(*node), field_path(path, key), "a string", type_phrase(*node));
      return false;
    }
    out = s->get();
    return true;
  }

  template <int N>
  bool vector(const toml::node& node, const std::string& field, glm::vec<N, float>& out) {
    // The text is built up front because the wrong length, the wrong element type and the
    // message's "expected" part all use it.
    const std::string expected = "an array of " + std::to_string(N) + " numbers";
    auto a = node.as_array();
    if (!a || a->size() != static_cast<std::size_t>(N)) {
      fail(line_of(node), field, expected,
           a ? "an array of " + std::to_string(a->size()) : type_phrase(node));
      return false;
    }
    // The elements are gathered in a local vector and copied to `out` after the last one passes. A
    // bad third number therefore cannot leave a half-changed position behind.
    glm::vec<N, float> v(0.0f);
    for (int k = 0; k < N; ++k) {
      const toml::node& e = *a->get(static_cast<std::size_t>(k));
      if (!e.is_number()) {
        fail(line_of(e), field, expected, "an array holding " + std::string(type_phrase(e)));
        return false;
      }
      if (!number(e, field, v[k])) return false;
    }
    out = v;
    return true;
  }

  template <int N>
  bool read(const toml::table& t, std::string_view key, const std::string& path,
            glm::vec<N, float>& out, bool required = true) {
    const toml::node* node =
        get(t, key, path, "an array of " + std::to_string(N) + " numbers", required);
    return node && vector<N>(*node, field_path(path, key), out);
  }

  bool read(const toml::table& t, std::string_view key, const std::string& path,
            std::vector<std::string>& out, bool required = true) {
    const toml::node* node = get(t, key, path, "an array of strings", required);
    if (!node) return false;
    const std::string field = field_path(path, key);
    auto a = node->as_array();
    if (!a) {
      fail(line_of(*node), field, "an array of strings", type_phrase(*node));
      return false;
    }
    // Clearing first makes the file's list replace what the record held instead of extending it.
    // Unlike the single-value reads, a bad element leaves the entries before it in `out`; the
    // recorded error makes load_game_data drop the whole result.
    out.clear();
    for (const toml::node& e : *a) {
      auto s = e.as_string();
      if (!s) {
        fail(line_of(e), field, "an array of strings",
             "an array holding " + std::string(type_phrase(e)));
        return false;
      }
      out.push_back(s->get());
    }
    return true;
  }

  // Returns null both when the table is absent and when the key holds something else, and the
  // second case has been recorded here. Callers need just the pointer test, and a wrong type
  // produces one error rather than a list of missing keys.
  const toml::table* table(const toml::table& t, std::string_view key, const std::string& path,
                           bool required = true) {
    const toml::node* node = get(t, key, path, "a table", required);
    if (!node) return nullptr;
    auto sub = node->as_table();
    if (!sub) fail(line_of(*node), field_path(path, key), "a table", type_phrase(*node));
    return sub;
  }

  // `[[key]]` entries, in file order; null (and no error) when absent and not required.
  const toml::array* tables(const toml::table& t, std::string_view key, bool required) {
    const std::string expected = "an array of tables ([[" + std::string(key) + "]])";
    const toml::node* node = get(t, key, "", expected, required);
    if (!node) return nullptr;
    auto a = node->as_array();
    if (!a) {
      fail(line_of(*node), key, expected, type_phrase(*node));
      return nullptr;
    }
    // Testing the elements here is what lets the readers dereference as_table() on an entry
    // without a check of their own. Dropping this loop would turn `box = [1]` into a null
    // dereference in read_map.
    for (const toml::node& e : *a) {
      if (!e.is_table()) {
        fail(line_of(e), key, expected, "an array holding " + std::string(type_phrase(e)));
        return nullptr;
      }
    }
    return a;
  }

 private:
  // `line` is the rank used by first_error, which can differ from the line number written inside
  // `text`.
  struct Error {
    int line;
    std::string text;
  };
  std::string path_;
  std::vector<Error> errors_;
};

// ---- map.toml ---------------------------------------------------------------------------

void read_view(Reader& r, const toml::table& views, std::string_view key, Viewpoint& out) {
  const std::string path = field_path("views", key);
  if (const toml::table* t = r.table(views, key, "views")) {
    // Records keep the line they came from because the validator works on plain data after the
    // parsed tree is gone, and its messages still have to point into the file.
    out.line = line_of(*t);
    r.only_keys(*t, path, {"position", "rotation"});
    r.read(*t, "position", path, out.position);
    r.read(*t, "rotation", path, out.rotation);
  }
}

// Sections are read independently, so a mistake in one does not hide mistakes in the next. Ground,
// views, garage and waypoints must be present, while holes, boxes and coins may be missing as far
// as the shape goes; the demand for at least one hole belongs to check_map. After an error the map
// may be partly filled, which is why load_game_data discards it.
void read_map(Reader& r, const toml::table& root, MapData& map) {
  r.only_keys(root, "", {"ground", "views", "garage", "hole", "box", "coins", "waypoint"});

  if (const toml::table* g = r.table(root, "ground", "")) {
    r.only_keys(*g, "ground", {"size", "colour"});
    r.read(*g, "size", "ground", map.ground.size);
    // The range check on the ground is mostly about its size, so the line of that key is kept. If
    // the key is missing, the table's own line stands in.
    const toml::node* size = g->get("size");
    map.ground.line = size ? line_of(*size) : line_of(*g);
    r.read(*g, "colour", "ground", map.ground.colour, false);
  }
  if (const toml::table* v = r.table(root, "views", "")) {
    r.only_keys(*v, "views", {"home", "garage", "levels"});
    read_view(r, *v, "home", map.home_view);
    read_view(r, *v, "garage", map.garage_view);
    read_view(r, *v, "levels", map.levels_view);
  }
  if (const toml::table* g = r.table(root, "garage", "")) {
    map.garage.line = line_of(*g);
    r.only_keys(*g, "garage", {"position", "yaw"});
    r.read(*g, "position", "garage", map.garage.position);
    r.read(*g, "yaw", "garage", map.garage.yaw, false);
  }
  if (const toml::array* holes = r.tables(root, "hole", false)) {
    for (std::size_t i = 0; i < holes->size(); ++i) {
      const toml::table& t = *holes->get(i)->as_table();
      const std::string path = indexed("hole", i);
      Hole h;
      h.line = line_of(t);
      r.only_keys(t, path, {"centre", "size"});
      r.read(t, "centre", path, h.centre);
      r.read(t, "size", path, h.size);
      map.holes.push_back(h);
    }
  }
  if (const toml::array* boxes = r.tables(root, "box", false)) {
    for (std::size_t i = 0; i < boxes->size(); ++i) {
      const toml::table& t = *boxes->get(i)->as_table();
      const std::string path = indexed("box", i);
      Box b;
      b.line = line_of(t);
      r.only_keys(t, path, {"name", "kind", "centre", "size", "yaw", "pitch", "colour"});
      r.read(t, "name", path, b.name, false);
      std::string kind;
      // The comparison runs only on a string that was read, so a missing or non-string kind gives
      // one error instead of two. A word outside the four is a shape error and leaves the box with
      // its initial kind.
      if (r.read(t, "kind", path, kind)) {
        if (kind == "wall") {
          b.kind = BoxKind::kWall;
        } else if (kind == "obstacle") {
          b.kind = BoxKind::kObstacle;
        } else if (kind == "ramp") {
          b.kind = BoxKind::kRamp;
        } else if (kind == "deco") {
          b.kind = BoxKind::kDeco;
        } else {
          r.fail(line_of(*t.get("kind")), field_path(path, "kind"),
                 "one of \"wall\", \"obstacle\", \"ramp\", \"deco\"", "\"" + kind + "\"");
        }
      }
      r.read(t, "centre", path, b.centre);
      r.read(t, "size", path, b.size);
      r.read(t, "yaw", path, b.yaw, false);
      r.read(t, "pitch", path, b.pitch, false);
      // Read into a local first because the box's colour is optional: without the key it stays
      // empty, which check_map_ranges and others can tell apart from black.
      glm::vec3 colour;
      if (r.read(t, "colour", path, colour, false)) b.colour = colour;
      map.boxes.push_back(b);
    }
  }
  if (const toml::table* c = r.table(root, "coins", "", false)) {
    r.only_keys(*c, "coins", {"positions"});
    // The list is walked by hand instead of through a read overload so that a bad position is
    // named by its index, such as `coins.positions[4]`, and so that its line can be kept.
    if (const toml::node* list = r.get(*c, "positions", "coins", "an array of positions", true)) {
      if (auto a = list->as_array()) {
        for (std::size_t i = 0; i < a->size(); ++i) {
          glm::vec3 p;
          // The position and its line are pushed together, and both are skipped for a bad entry.
          // That keeps the two lists the same length with matching indices, as coin_line()
          // expects.
          if (r.vector<3>(*a->get(i), indexed("coins.positions", i), p)) {
            map.coins.push_back(p);
            map.coin_lines.push_back(line_of(*a->get(i)));
          }
        }
      } else {
        r.fail(line_of(*list), "coins.positions", "an array of positions", type_phrase(*list));
      }
    }
  }
  if (const toml::array* points = r.tables(root, "waypoint", true)) {
    for (std::size_t i = 0; i < points->size(); ++i) {
      const toml::table& t = *points->get(i)->as_table();
      const std::string path = indexed("waypoint", i);
      Waypoint w;
      w.line = line_of(t);
      r.only_keys(t, path, {"id", "position", "yaw", "targets"});
      r.read(t, "id", path, w.id);
      r.read(t, "position", path, w.position);
      r.read(t, "yaw", path, w.yaw, false);
      r.read(t, "targets", path, w.targets);
      map.waypoints.push_back(std::move(w));
    }
  }
}

// ---- levels.toml ------------------------------------------------------------------------

void read_levels(Reader& r, const toml::table& root, std::vector<LevelData>& levels) {
  // Judges types and key names only. The level number is stored as written and compared with the
  // level's place in the list by check_levels. Lives, kills, coins and the untimed flag are
  // optional and keep the record's initial values when left out.
  r.only_keys(root, "", {"level"});
  const toml::array* list = r.tables(root, "level", true);
  if (!list) return;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const toml::table& t = *list->get(i)->as_table();
    const std::string path = indexed("level", i);
    LevelData l;
    l.line = line_of(t);
    r.only_keys(t, path,
                {"number", "B_Azul", "B_Roja", "vidas", "capturas", "enemigo", "num_enemigos",
                 "kills", "tiempo", "coins", "untimed"});
    r.read(t, "number", path, l.number);
    r.read(t, "B_Azul", path, l.B_Azul);
    r.read(t, "B_Roja", path, l.B_Roja);
    r.read(t, "vidas", path, l.vidas, false);
    r.read(t, "capturas", path, l.capturas);
    r.read(t, "enemigo", path, l.enemigo);
    r.read(t, "num_enemigos", path, l.num_enemigos);
    r.read(t, "kills", path, l.kills, false);
    r.read(t, "tiempo", path, l.tiempo);
    r.read(t, "coins", path, l.coins, false);
    r.read(t, "untimed", path, l.untimed, false);
    levels.push_back(std::move(l));
  }
}

// ---- tanks.toml -------------------------------------------------------------------------

void read_tanks(Reader& r, const toml::table& root, std::vector<TankType>& tanks) {
  // The order in the file matters: a level's `enemigo` is an index into this list, so moving a
  // [[tank]] entry changes which type the levels refer to. The garage and robot tables are
  // required, while the colours table and the four colours in it may be left out one by one.
  r.only_keys(root, "", {"tank"});
  const toml::array* list = r.tables(root, "tank", true);
  if (!list) return;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const toml::table& t = *list->get(i)->as_table();
    const std::string path = indexed("tank", i);
    TankType k;
    k.line = line_of(t);
    r.only_keys(t, path,
                {"name", "template", "acceleration", "maxSpeed", "rotationSpeed", "escudo", "salud",
                 "twin_guns", "garage", "robot", "colours"});
    r.read(t, "name", path, k.name);
    r.read(t, "template", path, k.template_name);
    r.read(t, "acceleration", path, k.acceleration);
    r.read(t, "maxSpeed", path, k.maxSpeed);
    r.read(t, "rotationSpeed", path, k.rotationSpeed);
    r.read(t, "escudo", path, k.escudo);
    r.read(t, "salud", path, k.salud);
    r.read(t, "twin_guns", path, k.twin_guns, false);
    const std::string garage = field_path(path, "garage");
    if (const toml::table* g = r.table(t, "garage", path)) {
      r.only_keys(*g, garage, {"speed", "destruccion", "shield"});
      r.read(*g, "speed", garage, k.speed);
      r.read(*g, "destruccion", garage, k.destruccion);
      r.read(*g, "shield", garage, k.shield);
    }
    const std::string robot = field_path(path, "robot");
    if (const toml::table* b = r.table(t, "robot", path)) {
      r.only_keys(*b, robot, {"pos_hor", "Es_captura", "Es_carrera", "nvueltas"});
      r.read(*b, "pos_hor", robot, k.pos_hor);
      r.read(*b, "Es_captura", robot, k.Es_captura);
      r.read(*b, "Es_carrera", robot, k.Es_carrera);
      r.read(*b, "nvueltas", robot, k.nvueltas);
    }
    const std::string colours = field_path(path, "colours");
    if (const toml::table* c = r.table(t, "colours", path, false)) {
      r.only_keys(*c, colours, {"blue_body", "red_body", "blue_trim", "red_trim"});
      r.read(*c, "blue_body", colours, k.blue_body, false);
      r.read(*c, "red_body", colours, k.red_body, false);
      r.read(*c, "blue_trim", colours, k.blue_trim, false);
      r.read(*c, "red_trim", colours, k.red_trim, false);
    }
    tanks.push_back(std::move(k));
  }
}

// ---- game.toml --------------------------------------------------------------------------

std::string number_text(double v) {
  // to_chars gives the shortest text that reads back as the same double, whatever the locale: 0.1
  // becomes "0.1" and 1.0 becomes "1". That form fits the buffer with room to spare, so the result
  // code is not looked at.
  char buffer[64];
  const auto res = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, res.ptr);
}

// The [ads] table flattened to dotted keys ([ads.fill] banner = 1 gives "fill.banner"),
// every value as text. The advertising network's own option parser judges each key and
// value, so the file and the command line accept exactly the same settings.
void read_ads(Reader& r, const toml::table& t, const std::string& prefix,
              std::map<std::string, std::string>& out, std::map<std::string, int>& lines) {
  // Descends into sub-tables with the dotted name so far as the prefix. Two spellings of the name
  // are in use: `out` is keyed by the bare name, because that is what the option parser takes, and
  // messages and `lines` use it with "ads." in front, which is how check_settings looks a line up.
  for (const auto& [key, node] : t) {
    const std::string name =
        prefix.empty() ? std::string(key.str()) : prefix + "." + std::string(key.str());
    const std::string field = "ads." + name;
    std::string text;
    if (auto sub = node.as_table()) {
      read_ads(r, *sub, name, out, lines);
      continue;
    } else if (auto s = node.as_string()) {
      text = s->get();
    } else if (auto i = node.as_integer()) {
      text = std::to_string(i->get());
    } else if (auto f = node.as_floating_point()) {
      text = number_text(f->get());
    } else if (auto b = node.as_boolean()) {
      text = b->get() ? "true" : "false";
    } else {
      r.fail(line_of(node), field, "a string, a number or a boolean", type_phrase(node));
      continue;
    }
    // The scratch configuration is thrown away and made afresh for each value, since just the
    // parser's verdict is wanted here. Values are thus judged one at a time, and what is stored is
    // the text itself.
    ads::Config scratch;
    std::string error;
    if (!ads::apply_ads_option(name, text, scratch, error)) {
      r.fail(line_of(node), field, "a setting the advertising network accepts", error);
      continue;
    }
    out[name] = text;
    lines[field] = line_of(node);
  }
}

// The line of every key of `t` (and of its tables', as dotted names) into `lines`.
void note_lines(const toml::table& t, const std::string& prefix, std::map<std::string, int>& lines) {
  for (const auto& [key, node] : t) {
    const std::string name = field_path(prefix, key.str());
    lines[name] = line_of(node);
    // The ads table is noted but not entered, because read_ads has already recorded its entries
    // under the flattened names. Other tables are entered, so `ad_units.banner` gets a line of its
    // own.
    if (auto sub = node.as_table(); sub && name != "ads") note_lines(*sub, name, lines);
  }
}

// Settings are single values rather than records with a `line` member, so their positions go into
// one map from dotted name to line. Contents such as the form of an ad unit or an address are left
// to check_settings; here a string just has to be a string.
void read_settings(Reader& r, const toml::table& root, GameSettings& s) {
  r.only_keys(root, "",
              {"privacy_policy_url", "device_id", "test_device_ids", "hashed_test_device_id",
               "ad_units", "ads"});
  r.read(root, "privacy_policy_url", "", s.privacy_policy_url);
  r.read(root, "device_id", "", s.device_id);
  r.read(root, "test_device_ids", "", s.test_device_ids);
  r.read(root, "hashed_test_device_id", "", s.hashed_test_device_id);
  if (const toml::table* u = r.table(root, "ad_units", "")) {
    r.only_keys(*u, "ad_units", {"interstitial", "rewarded", "rewarded_interstitial", "banner"});
    r.read(*u, "interstitial", "ad_units", s.interstitial_unit);
    r.read(*u, "rewarded", "ad_units", s.rewarded_unit);
    r.read(*u, "rewarded_interstitial", "ad_units", s.rewarded_interstitial_unit);
    r.read(*u, "banner", "ad_units", s.banner_unit);
  }
  if (const toml::table* a = r.table(root, "ads", "", false)) read_ads(r, *a, "", s.ads, s.lines);
  note_lines(root, "", s.lines);
}

// Runs the reading step only on a file that parsed, then looks at the reader's error list, which
// covers both steps. `error` receives the single earliest problem, so a file with several mistakes
// has to be corrected and loaded again to see the next.
template <class Fill>
bool load_file(const std::string& dir, const char* name, std::string& error, Fill fill) {
  Reader r(join_path(dir, name));
  toml::table root;
  if (r.parse(root)) fill(r, root);
  if (!r.failed()) return true;
  error = r.first_error();
  return false;
}

}  // namespace

// Reads map, levels, tanks and settings in that order and stops at the first file that fails, so
// the error is about one file. The result of the last call can be ignored because its message has
// already been put into result.error.
LoadResult load_game_data(const std::string& dir) {
  LoadResult result;
  GameData& d = result.data;
  d.dir = dir;
  try {
    if (load_file(dir, "map.toml", result.error,
                  [&](Reader& r, const toml::table& t) { read_map(r, t, d.map); }) &&
        load_file(dir, "levels.toml", result.error,
                  [&](Reader& r, const toml::table& t) { read_levels(r, t, d.levels); }) &&
        load_file(dir, "tanks.toml", result.error,
                  [&](Reader& r, const toml::table& t) { read_tanks(r, t, d.tanks); })) {
      load_file(dir, "game.toml", result.error,
                [&](Reader& r, const toml::table& t) { read_settings(r, t, d.settings); });
    }
  } catch (const std::exception& e) {
    // Reached by exceptions that did not come from parsing, since parse() handles those itself. No
    // file is known at this point, so the message names the directory.
    result.error = join_path(dir, "") + ": expected readable game data (" + e.what() + ")";
  }
  // A failed load hands back an empty GameData, not the part that was read before the error. That
  // covers the readers that leave records half filled.
  if (!result.ok()) result.data = GameData{};
  return result;
}

// ========================================================================================
// Geometry shared by the validator and the helpers
// ========================================================================================

namespace {

constexpr float kTankHalfWidth = 1.0f;   // boxes grow by this much when a tank must pass
constexpr float kTankBodyHeight = 1.0f;  // a tank's middle above what it drives on
constexpr float kOpenAheadOfWaypoint = 10.0f;  // open ground a tank put back on a waypoint faces
constexpr float kArrivalReach = 3.1623f;  // a robot has reached its aim point this close (flat)
// Most a robot starting at a base may have to turn right at its first route point: a right
// angle and a few degrees. The network's corners are right angles, the heading there is
// worked out from a straight drive, and within a few degrees of the right angle the
// robot's own drift decides which way it goes round.
constexpr float kMostTurnAtFirstPoint = 95.0f;
constexpr float kCoinFloatMax = 2.5f;    // highest a coin may float above its surface
constexpr float kCoinReach = 25.0f;      // farthest a coin may lie from the network (x, z)

// R = Ry(yaw) * Rx(pitch): the box's own axes as columns.
glm::mat3 box_rotation(const Box& b) {
  // The pitch turns the box about its own x axis first, and the yaw then turns the result about
  // the vertical. glm takes matrices column by column, so the rows in the source are columns. With
  // yaw 90 the box's z axis points along world x, in agreement with yaw_forward; with pitch 30 and
  // yaw 0 it becomes (0, -0.5, 0.87), so a positive pitch lowers the +z end.
  const float y = glm::radians(b.yaw), p = glm::radians(b.pitch);
  const glm::mat3 ry(glm::vec3(std::cos(y), 0, -std::sin(y)), glm::vec3(0, 1, 0),
                     glm::vec3(std::sin(y), 0, std::cos(y)));
  const glm::mat3 rx(glm::vec3(1, 0, 0), glm::vec3(0, std::cos(p), std::sin(p)),
                     glm::vec3(0, -std::sin(p), std::cos(p)));
  return ry * rx;
}

// A box in a form that is quick to test against: centre, half extents and axes. local() expresses
// a world point in the box's own axes, after which a turned box can be treated as an upright one.
// The transpose serves as the inverse because the matrix is a pure rotation.
struct Solid {
  glm::vec3 centre;
  glm::vec3 half;
  glm::mat3 rotation;
  glm::vec3 local(const glm::vec3& p) const { return glm::transpose(rotation) * (p - centre); }
};

// Growing the box lets a tank be treated as a point. A box of size (4, 2, 6) grown by 1 gets half
// extents (3, 1, 4). The height is left alone, so a box does not reach up to something that passes
// above it.
Solid solid_of(const Box& b, float grow_xz) {
  return {b.centre, b.size * 0.5f + glm::vec3(grow_xz, 0.0f, grow_xz), box_rotation(b)};
}

// Decorations take no part in these checks. Ramps are in between: they count as solid for points
// and coins but do not block a drive, so blocks_tanks leaves them out.
bool is_solid(const Box& b) {
  return b.kind != BoxKind::kDeco;
}
bool blocks_tanks(const Box& b) {
  return b.kind == BoxKind::kWall || b.kind == BoxKind::kObstacle;
}

// The comparisons are strict, so a point exactly on a face is outside. Something resting on a
// box's top is therefore not counted as stuck in it.
bool inside(const Solid& s, const glm::vec3& p) {
  const glm::vec3 l = s.local(p);
  return std::abs(l.x) < s.half.x && std::abs(l.y) < s.half.y && std::abs(l.z) < s.half.z;
}

// The segment a..b against the box: the entry parameter in 0..1, or -1 when it misses.
float segment_entry(const Solid& s, const glm::vec3& a, const glm::vec3& b) {
  // Works in the box's axes and finds, axis by axis, the stretch of the segment that lies between
  // the two faces; the overlap of the three stretches is the part inside. Going along x from -4 to
  // 6 past a box of half extent 1 gives 0.3 to 0.5, so the entry is 0.3. A segment that starts
  // inside returns 0, which is why callers that care about the start tell 0 from larger values.
  const glm::vec3 la = s.local(a), d = s.local(b) - la;
  float t0 = 0.0f, t1 = 1.0f;
  for (int k = 0; k < 3; ++k) {
    // Along this axis the segment hardly moves, so dividing by the movement would be useless. It
    // either stays between the two faces and puts no limit on the result, or it misses the box
    // altogether. Running exactly along a face counts as a miss.
    if (std::abs(d[k]) < 1e-6f) {
      if (std::abs(la[k]) >= s.half[k]) return -1.0f;
      continue;
    }
    float ta = (-s.half[k] - la[k]) / d[k], tb = (s.half[k] - la[k]) / d[k];
    // When the segment runs toward the negative side it meets the far face first, so the pair is
    // put in order before the overlap is narrowed.
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return -1.0f;
  }
  return t0;
}

float horizontal_distance(const glm::vec3& a, const glm::vec3& b) {
  return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// Yaw 0 faces +z and yaw 90 faces +x. Together with yaw_right, which gives +x at yaw 0 and -z at
// yaw 90, this fixes what left, right, ahead and behind mean in the checks below.
glm::vec3 yaw_forward(float yaw) {
  const float a = glm::radians(yaw);
  return {std::sin(a), 0.0f, std::cos(a)};
}

glm::vec3 yaw_right(float yaw) {
  const float a = glm::radians(yaw);
  return {std::cos(a), 0.0f, -std::sin(a)};
}

// The size is the full extent and the edges do not belong to the rectangle. With map points, the
// vector's y carries the world's z.
bool in_rect(glm::vec2 p, glm::vec2 centre, glm::vec2 size) {
  return std::abs(p.x - centre.x) < size.x * 0.5f && std::abs(p.y - centre.y) < size.y * 0.5f;
}

}  // namespace

// The ground is centred on the origin, and `xz.y` is the world's z. Its outer edge still counts as
// ground, as does the rim of a hole: on ground 100 wide, x = 50 is on it and 50.1 is not.
bool over_ground(const MapData& map, glm::vec2 xz) {
  if (std::abs(xz.x) > map.ground.size.x * 0.5f || std::abs(xz.y) > map.ground.size.y * 0.5f) {
    return false;
  }
  for (const Hole& h : map.holes) {
    if (in_rect(xz, h.centre, h.size)) return false;
  }
  return true;
}

// Looks straight down from the coin for the highest surface, then asks whether a tank drives on
// that surface, whether the coin floats low enough above it and whether some waypoint is near
// enough. Distances along the drop are kept as fractions of kDrop: a coin at height 1.5 over bare
// ground gives 0.025, which is turned back into 1.5 units for the height test. A coin inside a
// solid box fails at once.
bool coin_in_reach(const MapData& map, const glm::vec3& coin) {
  constexpr float kDrop = 60.0f;
  const glm::vec3 below = coin - glm::vec3(0.0f, kDrop, 0.0f);
  // The highest surface straight below the coin: the ground, or the first box hit.
  float best_t = 2.0f;
  // The starting value of 2 lies beyond the end of the drop, so it doubles as "nothing found". The
  // ground is the plane at height 0, and a coin more than 60 above it gets a fraction above 1 and
  // fails the same test.
  const Box* best_box = nullptr;
  if (coin.y >= 0.0f && over_ground(map, {coin.x, coin.z})) best_t = coin.y / kDrop;
  for (const Box& b : map.boxes) {
    if (!is_solid(b)) continue;
    const Solid s = solid_of(b, 0.0f);
    if (inside(s, coin)) return false;
    const float t = segment_entry(s, coin, below);
    if (t >= 0.0f && t < best_t) {
      best_t = t;
      best_box = &b;
    }
  }
  if (best_t > 1.0f) return false;  // nothing below: over a hole or off the map
  if (best_box && best_box->kind != BoxKind::kRamp) {
    // A box top counts only where the network drives on it (the plateau, not a crate).
    const Solid s = solid_of(*best_box, 0.0f);
    // Looks for a waypoint within the box's footprint and no more than 0.6 from its top, measured
    // in the box's own axes. Ramps skip this question, since being driven on is their purpose
    // here. A coin on a crate that no waypoint stands on is refused even when it floats low.
    bool driven = false;
    for (const Waypoint& w : map.waypoints) {
      const glm::vec3 l = s.local(w.position);
      driven = driven || (std::abs(l.x) <= s.half.x && std::abs(l.z) <= s.half.z &&
                          std::abs(l.y - s.half.y) <= 0.6f);
    }
    if (!driven) return false;
  }
  if (best_t * kDrop > kCoinFloatMax) return false;
  for (const Waypoint& w : map.waypoints) {
    if (horizontal_distance(w.position, coin) <= kCoinReach) return true;
  }
  return false;
}

// Node i stands for waypoint i, so indices can be carried between the graph and the map. A target
// that names no waypoint is dropped instead of stored as -1, which keeps later lookups within the
// list; check_map reports such names separately. The remaining targets stay in the order of the
// file.
std::vector<WalkNode> walk_graph(const MapData& map) {
  std::vector<WalkNode> nodes(map.waypoints.size());
  for (std::size_t i = 0; i < map.waypoints.size(); ++i) {
    nodes[i].position = map.waypoints[i].position;
    for (const std::string& id : map.waypoints[i].targets) {
      const int t = map.find_waypoint(id);
      if (t >= 0) nodes[i].targets.push_back(t);
    }
  }
  return nodes;
}

// Empty when either base is not a waypoint. A non-empty route is no promise of arrival, because
// the walk can end somewhere else; route_reaches answers that question.
std::vector<int> level_route(const MapData& map, const LevelData& level) {
  const int start = map.find_waypoint(level.B_Azul), goal = map.find_waypoint(level.B_Roja);
  if (start < 0 || goal < 0) return {};
  return route_walk(walk_graph(map), start, goal);
}

// Cuts the ground along the edges of the holes into a grid, drops the cells that are holes and
// joins the rest into larger rectangles. Ground of 100 by 100 with a 20 by 20 hole in the middle
// is cut at -50, -10, 10 and 50 both ways. The result is four pieces: a full strip of 100 by 40 on
// either side and two of 40 by 20 beside the hole.
std::vector<GroundPiece> ground_pieces(const MapData& map) {
  const glm::vec2 half = map.ground.size * 0.5f;
  std::vector<float> xs{-half.x, half.x}, zs{-half.y, half.y};
  for (const Hole& h : map.holes) {
    for (float s : {-0.5f, 0.5f}) {
      // A hole may stick out over the edge of the ground. Clamping its cuts stops the grid from
      // adding floor beyond the ground.
      xs.push_back(std::clamp(h.centre.x + s * h.size.x, -half.x, half.x));
      zs.push_back(std::clamp(h.centre.y + s * h.size.y, -half.y, half.y));
    }
  }
  for (auto* cuts : {&xs, &zs}) {
    // unique removes equal neighbours only, so the sort must come first. Repeated cuts, from holes
    // that share an edge or were clamped to the same border, would otherwise make cells of no
    // width.
    std::sort(cuts->begin(), cuts->end());
    cuts->erase(std::unique(cuts->begin(), cuts->end()), cuts->end());
  }
  // Runs of floor along x in each z band; a band whose runs match the band before it
  // extends that band's pieces instead of adding new ones.
  struct Run {
    float x0, x1, z0, z1;
  };
  std::vector<Run> done, open;
  for (std::size_t zi = 0; zi + 1 < zs.size(); ++zi) {
    const float z0 = zs[zi], z1 = zs[zi + 1];
    std::vector<Run> runs;
    for (std::size_t xi = 0; xi + 1 < xs.size(); ++xi) {
      const float x0 = xs[xi], x1 = xs[xi + 1];
      // Since the edges of the holes are all cuts, a cell lies either wholly inside a hole or
      // wholly outside it. Testing its middle decides for the whole cell and stays clear of the
      // edges, where rounding could tip the answer.
      const glm::vec2 mid((x0 + x1) * 0.5f, (z0 + z1) * 0.5f);
      bool hole = false;
      for (const Hole& h : map.holes) hole = hole || in_rect(mid, h.centre, h.size);
      if (hole) continue;
      // The exact comparison of floats works because both numbers are copies of the same entry of
      // `xs`. They differ only when a hole was skipped in between, and then a new run has to
      // begin.
      if (!runs.empty() && runs.back().x1 == x0) {
        runs.back().x1 = x1;
      } else {
        runs.push_back({x0, x1, z0, z1});
      }
    }
    // Only the x limits are compared, as the z limits differ from band to band. `open` holds the
    // runs still growing in z. When the pattern changes they are finished and moved to `done`, and
    // the new band's runs take their place.
    const bool same = runs.size() == open.size() &&
                      std::equal(runs.begin(), runs.end(), open.begin(),
                                 [](auto& a, auto& b) { return a.x0 == b.x0 && a.x1 == b.x1; });
    if (same) {
      for (Run& o : open) o.z1 = z1;
    } else {
      done.insert(done.end(), open.begin(), open.end());
      open = runs;
    }
  }
  // The runs of the last bands are still open when the loop ends, and without this line the far
  // strip of the ground would be missing.
  done.insert(done.end(), open.begin(), open.end());
  std::vector<GroundPiece> pieces;
  for (const Run& r : done) {
    pieces.push_back({{(r.x0 + r.x1) * 0.5f, (r.z0 + r.z1) * 0.5f}, {r.x1 - r.x0, r.z1 - r.z0}});
  }
  return pieces;
}

// ========================================================================================
// Validation
// ========================================================================================

namespace {

// Collects problems as "FILE:LINE: what" lines.
class Problems {
 public:
  // Gathers the validator's findings in the order the checks make them. A line of 0 means that the
  // position is unknown, and the message then names the file alone. take() moves the list out and
  // so belongs at the very end, while size() lets check_map_ranges see whether it added something.
  explicit Problems(const std::string& dir) : dir_(dir) {}
  void add(const char* file, int line, const std::string& what) {
    std::string text = join_path(dir_, file);
    if (line > 0) text += ":" + std::to_string(line);
    lines_.push_back(text + ": " + what);
  }
  std::vector<std::string> take() { return std::move(lines_); }
  std::size_t size() const { return lines_.size(); }

 private:
  std::string dir_;
  std::vector<std::string> lines_;
};

// The ranges the game can play, as each data file's header comment states them. A value
// outside its range is refused before the game uses it, so no arithmetic on a data value
// can overflow.
constexpr float kCoordinateLimit = 1000.0f;  // |x|, |y| and |z| of every position, metres
constexpr float kExtentLimit = 1000.0f;      // each full extent of a box or a hole, metres
constexpr float kAngleLimit = 360.0f;        // |degrees| of every yaw, pitch and view rotation
constexpr float kGroundMin = 10.0f;          // each side of the ground, metres
constexpr float kGroundMax = 1000.0f;
constexpr std::size_t kNameLimit = 64;      // characters of a waypoint id, box name or template
constexpr std::size_t kTankNameLimit = 24;  // characters of a tank's name in the garage
constexpr std::size_t kTextLimit = 256;     // characters of a device id or the privacy page
constexpr int kVidasMax = 99;
constexpr int kCapturasMax = 99;
constexpr int kKillsMax = 999;
constexpr int kTiempoLimit = 20;       // |tiempo|
constexpr int kClockMinutesMax = 99;   // the longest match clock
constexpr float kAccelerationMax = 50.0f;
constexpr float kMaxSpeedMax = 100.0f;
constexpr float kRotationSpeedMax = 500.0f;
constexpr float kEscudoMax = 10.0f;
constexpr int kPosHorLimit = 10;  // |pos_hor|
constexpr int kVueltasMax = 99;

// False for a nan as for a value out of range.
bool within(float v, float limit) {
  return std::abs(v) <= limit;
}
template <int N>
bool within(const glm::vec<N, float>& v, float limit) {
  for (int k = 0; k < N; ++k)
    if (!within(v[k], limit)) return false;
  return true;
}
template <int N>
bool extents_ok(const glm::vec<N, float>& v) {
  // The test is written as a negated "in range" so that a nan, for which every comparison is
  // false, is refused together with zero, negative and oversized values.
  for (int k = 0; k < N; ++k)
    if (!(v[k] > 0 && v[k] <= kExtentLimit)) return false;
  return true;
}

// A name in a message, cut to a readable length (one oversized value makes one short line).
std::string quoted(const std::string& s) {
  constexpr std::size_t kShown = 64;
  if (s.size() <= kShown) return "`" + s + "`";
  // Steps back until the cut falls on the start of a character. If a three-byte character begins
  // at byte 63, bytes 64 and 65 are its continuation, so the cut moves from 64 to 63 and the
  // character is left out whole.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8
  return "`" + s.substr(0, cut) + "...` (" + std::to_string(s.size()) + " characters)";
}

// The stream prints six significant digits by default, so a float read from 0.1 shows as 0.1 and
// not with the long tail of its binary value.
std::string num(float v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

std::string point(const glm::vec3& p) {
  return "(" + num(p.x) + ", " + num(p.y) + ", " + num(p.z) + ")";
}

std::string point(const glm::vec2& p) {
  return "(" + num(p.x) + ", " + num(p.y) + ")";
}

std::string limit_text(float limit) {
  return "each from " + num(-limit) + " to " + num(limit);
}

// An unnamed box is identified by its place in the file, counted from 0 as in the loader's
// `box[3]` names.
std::string box_label(const Box& b, std::size_t i) {
  return b.name.empty() ? "box " + std::to_string(i) : "box " + quoted(b.name);
}

// Coins are plain positions without a line of their own, so the line comes from the parallel list.
// If that list is shorter, as in a map that was not read from a file, the answer is 0 and the
// message goes without a line.
int coin_line(const MapData& map, std::size_t i) {
  return i < map.coin_lines.size() ? map.coin_lines[i] : 0;
}

bool colour_ok(const glm::vec3& c) {
  return c.x >= 0 && c.x <= 1 && c.y >= 0 && c.y <= 1 && c.z >= 0 && c.z <= 1;
}

// The first solid box (walls and obstacles grown by a tank's half width) that `p` is in.
const Box* blocked_at(const MapData& map, const glm::vec3& p) {
  // Returns the first match in file order, not the closest box. Ramps are tested at their true
  // size, because a tank may stand right beside or on one, whereas it needs its half width of room
  // next to a wall.
  for (const Box& b : map.boxes) {
    if (!is_solid(b)) continue;
    if (inside(solid_of(b, blocks_tanks(b) ? kTankHalfWidth : 0.0f), p)) return &b;
  }
  return nullptr;
}

// Every number of the map in its range; false when any is not, and the checks that measure
// the map (over the ground, inside a box, routes, reach) would only repeat the mistake.
bool check_map_ranges(const MapData& map, Problems& out) {
  const char* f = "map.toml";
  // The number of problems before and after tells whether this function added one, so a new check
  // placed in here counts toward the result without further work. Names that are too long and bad
  // colours count as well and also switch the measuring checks off.
  const std::size_t before = out.size();
  const glm::vec2 g = map.ground.size;
  if (!(g.x >= kGroundMin && g.x <= kGroundMax && g.y >= kGroundMin && g.y <= kGroundMax)) {
    out.add(f, map.ground.line,
            "ground: size " + num(g.x) + " x " + num(g.y) + ", expected each from " +
                num(kGroundMin) + " to " + num(kGroundMax));
  }
  if (!colour_ok(map.ground.colour)) {
    out.add(f, map.ground.line, "ground: colour components must be 0..1");
  }

  const std::pair<const char*, const Viewpoint*> views[] = {
      {"views.home", &map.home_view}, {"views.garage", &map.garage_view},
      {"views.levels", &map.levels_view}};
  for (const auto& [name, v] : views) {
    if (!within(v->position, kCoordinateLimit)) {
      out.add(f, v->line,
              std::string(name) + ": position " + point(v->position) + ", expected " +
                  limit_text(kCoordinateLimit));
    }
    if (!within(v->rotation, kAngleLimit)) {
      out.add(f, v->line,
              std::string(name) + ": rotation " + point(v->rotation) + ", expected " +
                  limit_text(kAngleLimit) + " degrees");
    }
  }
  if (!within(map.garage.position, kCoordinateLimit)) {
    out.add(f, map.garage.line,
            "garage: position " + point(map.garage.position) + ", expected " +
                limit_text(kCoordinateLimit));
  }
  if (!within(map.garage.yaw, kAngleLimit)) {
    out.add(f, map.garage.line,
            "garage: yaw " + num(map.garage.yaw) + ", expected " + limit_text(kAngleLimit));
  }

  for (std::size_t i = 0; i < map.boxes.size(); ++i) {
    const Box& b = map.boxes[i];
    if (b.name.size() > kNameLimit) {
      out.add(f, b.line,
              box_label(b, i) + ": name expected at most " + std::to_string(kNameLimit) +
                  " characters");
    }
    if (!extents_ok(b.size)) {
      out.add(f, b.line,
              box_label(b, i) + ": size " + point(b.size) + ", expected all above 0 and at most " +
                  num(kExtentLimit));
    }
    if (!within(b.centre, kCoordinateLimit)) {
      out.add(f, b.line,
              box_label(b, i) + ": centre " + point(b.centre) + ", expected " +
                  limit_text(kCoordinateLimit));
    }
    if (!within(b.yaw, kAngleLimit) || !within(b.pitch, kAngleLimit)) {
      out.add(f, b.line,
              box_label(b, i) + ": yaw " + num(b.yaw) + " and pitch " + num(b.pitch) +
                  ", expected " + limit_text(kAngleLimit));
    }
    if (b.colour && !colour_ok(*b.colour)) {
      out.add(f, b.line, box_label(b, i) + ": colour components must be 0..1");
    }
  }

  for (const Hole& h : map.holes) {
    if (!extents_ok(h.size)) {
      out.add(f, h.line,
              "hole: size " + point(h.size) + ", expected both above 0 and at most " +
                  num(kExtentLimit));
    }
    if (!within(h.centre, kCoordinateLimit)) {
      out.add(f, h.line,
              "hole: centre " + point(h.centre) + ", expected " + limit_text(kCoordinateLimit));
    }
  }

  for (const Waypoint& w : map.waypoints) {
    if (w.id.size() > kNameLimit) {
      out.add(f, w.line,
              "waypoint " + quoted(w.id) + ": id expected at most " + std::to_string(kNameLimit) +
                  " characters");
    }
    if (!within(w.position, kCoordinateLimit)) {
      out.add(f, w.line,
              "waypoint " + quoted(w.id) + ": position " + point(w.position) + ", expected " +
                  limit_text(kCoordinateLimit));
    }
    if (!within(w.yaw, kAngleLimit)) {
      out.add(f, w.line,
              "waypoint " + quoted(w.id) + ": yaw " + num(w.yaw) + ", expected " +
                  limit_text(kAngleLimit));
    }
  }

  for (std::size_t i = 0; i < map.coins.size(); ++i) {
    if (!within(map.coins[i], kCoordinateLimit)) {
      out.add(f, coin_line(map, i),
              "coins.positions[" + std::to_string(i) + "]: " + point(map.coins[i]) +
                  ", expected " + limit_text(kCoordinateLimit));
    }
  }
  return out.size() == before;
}

// `measurable` is the verdict of check_map_ranges. When it is false, the checks that depend on
// geometry are skipped, and the ones on ids, targets and connections still run because they use no
// coordinates.
void check_map(const MapData& map, bool measurable, Problems& out) {
  const char* f = "map.toml";
  if (map.holes.empty()) {
    out.add(f, 1, "no [[hole]]: the map needs at least one place where a tank can fall off");
  }
  const glm::vec2 half = map.ground.size * 0.5f;
  for (const Hole& h : map.holes) {
    // A hole is reported when even its inner edge is at or past the edge of the ground. With
    // ground reaching to 50, a hole centred at 55 and 10 wide begins at 50 and is reported, while
    // one 12 wide begins at 49 and is accepted.
    if (measurable && (std::abs(h.centre.x) - h.size.x * 0.5f >= half.x ||
                       std::abs(h.centre.y) - h.size.y * 0.5f >= half.y)) {
      out.add(f, h.line, "hole: it lies off the ground, so nothing can fall through it");
    }
  }

  // Waypoint ids and edges.
  const auto& wps = map.waypoints;
  if (wps.size() < 2) {
    out.add(f, wps.empty() ? 1 : wps[0].line, "the waypoint network needs at least 2 waypoints");
  }
  std::map<std::string, std::size_t> first_of;
  for (std::size_t i = 0; i < wps.size(); ++i) {
    const Waypoint& w = wps[i];
    if (w.id.empty()) {
      // An empty id is reported as such and kept out of the duplicate search, so several empty ids
      // do not also accuse each other. emplace leaves an existing entry alone and returns it,
      // which gives the message the line of the first use.
      out.add(f, w.line, "waypoint " + std::to_string(i) + ": empty id");
    } else if (auto [it, fresh] = first_of.emplace(w.id, i); !fresh) {
      out.add(f, w.line,
              "waypoint " + quoted(w.id) + ": duplicate id (first at line " +
                  std::to_string(wps[it->second].line) + ")");
    }
    if (w.targets.empty()) {
      out.add(f, w.line,
              "waypoint " + quoted(w.id) + ": no targets (a route that reaches it stops there)");
    }
    // One line for each kind of mistake, however often the list repeats it.
    std::vector<std::string> unknown;  // in list order, each once
    std::set<std::string> unknown_seen;
    std::map<std::string, int> times;  // targets given more than once, in name order
    bool itself = false;
    // A target falls into exactly one of three groups: unknown, the waypoint itself, or a proper
    // neighbour that is counted. The set remembers which unknown names were met, and the vector
    // keeps them in the order of the list.
    for (const std::string& t : w.targets) {
      if (map.find_waypoint(t) < 0) {
        if (unknown_seen.insert(t).second) unknown.push_back(t);
      } else if (t == w.id) {
        itself = true;
      } else {
        ++times[t];
      }
    }
    if (!unknown.empty()) {
      std::string list;
      constexpr std::size_t kListed = 3;
      for (std::size_t k = 0; k < unknown.size() && k < kListed; ++k) {
        const std::string& name = unknown[k];  // const: std::quoted's reading form is no match
        list += (k ? ", " : "") + quoted(name);
      }
      // Five unknown names are shown as the first three "and 2 more", so a badly broken list still
      // makes one readable line.
      if (unknown.size() > kListed) {
        list += " and " + std::to_string(unknown.size() - kListed) + " more";
      }
      out.add(f, w.line,
              "waypoint " + quoted(w.id) + ": target" + (unknown.size() > 1 ? "s " : " ") + list +
                  (unknown.size() > 1 ? " are not waypoint ids" : " is not a waypoint id"));
    }
    if (itself) out.add(f, w.line, "waypoint " + quoted(w.id) + ": targets itself");
    for (const auto& [t, n] : times) {
      if (n < 2) continue;
      out.add(f, w.line,
              "waypoint " + quoted(w.id) + ": target " + quoted(t) + " " +
                  (n == 2 ? std::string("twice") : std::to_string(n) + " times"));
    }
  }

  // Where the waypoints stand and where their edges run.
  std::set<std::pair<int, int>> reported;
  for (std::size_t i = 0; measurable && i < wps.size(); ++i) {
    const Waypoint& w = wps[i];
    if (!over_ground(map, {w.position.x, w.position.z})) {
      out.add(f, w.line,
              "waypoint " + quoted(w.id) + " at " + point(w.position) +
                  " is not over the ground (off the map or over a hole)");
    }
    // The point is tested half a unit up, so that a waypoint lying on a surface is not taken to be
    // inside the box it stands on.
    if (const Box* b = blocked_at(map, w.position + glm::vec3(0, 0.5f, 0))) {
      out.add(f, w.line,
              "waypoint " + quoted(w.id) + " at " + point(w.position) +
                  " is inside or against box " + quoted(b->name));
    }
    // A stuck robot is put back here facing the waypoint's yaw. With a wall or obstacle
    // close ahead it turns away from it without end, and an arrival is never counted
    // while it turns.
    const glm::vec3 lift(0.0f, kTankBodyHeight, 0.0f);
    const glm::vec3 ahead = w.position + kOpenAheadOfWaypoint * yaw_forward(w.yaw);
    for (const Box& b : map.boxes) {
      if (!blocks_tanks(b)) continue;
      // The result is a share of the ten units looked ahead: 0.43 means a box 4.3 units away,
      // which the message rounds to one decimal.
      const float at = segment_entry(solid_of(b, kTankHalfWidth), w.position + lift, ahead + lift);
      // An entry of 0 means the tank's middle already lies in the grown box, which is no longer a
      // matter of what is ahead. The loop stops at the first box in file order, so another box may
      // be closer than the one named.
      if (at > 0.0f) {
        out.add(f, w.line,
                "waypoint " + quoted(w.id) + ": a tank put back here faces box " + quoted(b.name) +
                    " " + num(std::round(at * kOpenAheadOfWaypoint * 10.0f) / 10.0f) +
                    " units ahead (turn its yaw to open ground)");
        break;
      }
    }
    for (const std::string& id : w.targets) {
      const int t = map.find_waypoint(id);
      if (t < 0 || t == static_cast<int>(i)) continue;
      // Putting the two indices in order makes A to B and B to A the same key, so a blocked edge
      // that runs both ways is reported once. The type is spelled out because minmax returns
      // references, one of them to a temporary; the pair of ints copies them in time, which `auto`
      // would not.
      const std::pair<int, int> pair = std::minmax(static_cast<int>(i), t);
      if (reported.count(pair)) continue;
      for (const Box& b : map.boxes) {
        if (!blocks_tanks(b)) continue;
        // Here an entry of 0 counts too, so an edge that begins inside a grown box is blocked.
        // Both ends are raised to the height of a tank's middle, and the line between them slopes
        // with the waypoints.
        if (segment_entry(solid_of(b, kTankHalfWidth), w.position + lift, wps[t].position + lift) >=
            0.0f) {
          out.add(f, w.line,
                  "edge " + quoted(w.id) + " -> " + quoted(id) + " passes through box " +
                      quoted(b.name));
          reported.insert(pair);
          break;
        }
      }
    }
  }

  // Every waypoint reachable from the first one, and the first one from every waypoint:
  // a robot put back on the nearest waypoint must find its way anywhere.
  if (!wps.empty()) {
    // Two searches from waypoint 0 answer the question for every pair: if A leads back to 0 and 0
    // leads to B, then A leads to B. The second search follows the edges backward and so finds the
    // waypoints that can get to 0. This shows that a path exists, not that route_walk takes it;
    // check_levels tests the walk itself for the bases of each level.
    const std::vector<WalkNode> graph = walk_graph(map);
    std::vector<std::vector<int>> reverse(graph.size());
    for (std::size_t i = 0; i < graph.size(); ++i) {
      for (int t : graph[i].targets) reverse[t].push_back(static_cast<int>(i));
    }
    // A search with its own stack. A node is marked when it is pushed, so it enters the stack once
    // even if many edges lead to it, and loops in the network come to an end. It starts at index
    // 0, which is why the whole block is skipped for an empty network.
    auto reach = [&](auto next) {
      std::vector<bool> seen(graph.size(), false);
      std::vector<int> stack{0};
      seen[0] = true;
      while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        for (int t : next(n)) {
          if (!seen[t]) {
            seen[t] = true;
            stack.push_back(t);
          }
        }
      }
      return seen;
    };
    const auto forward = reach([&](int n) { return graph[n].targets; });
    const auto backward = reach([&](int n) { return reverse[n]; });
    for (std::size_t i = 0; i < wps.size(); ++i) {
      if (!forward[i]) {
        out.add(f, wps[i].line,
                "waypoint " + quoted(wps[i].id) + " cannot be reached from waypoint " +
                    quoted(wps[0].id));
      }
      if (!backward[i]) {
        out.add(
            f, wps[i].line,
            "waypoint " + quoted(wps[i].id) + " has no way back to waypoint " + quoted(wps[0].id));
      }
    }
  }

  for (std::size_t i = 0; measurable && i < map.coins.size(); ++i) {
    if (!coin_in_reach(map, map.coins[i])) {
      out.add(f, coin_line(map, i),
              "coin " + std::to_string(i) + " at " + point(map.coins[i]) +
                  " is out of reach (inside a box, too high, over a hole or far from "
                  "every waypoint)");
    }
  }
}

// No wall or obstacle (grown by a tank's half width) on the straight drive from a to b,
// at a tank's middle height above b.
bool clear_drive(const MapData& map, const glm::vec3& a, const glm::vec3& b) {
  // The start is moved to the height of the goal, so the line tested is level and the two
  // arguments are not interchangeable: driving up to a plateau is tested at the plateau's height,
  // driving down from it at the lower one. An entry of 0 blocks as well, so a start inside a grown
  // box has no clear drive.
  const glm::vec3 lift(0.0f, kTankBodyHeight, 0.0f);
  const glm::vec3 to = b + lift;
  const glm::vec3 from(a.x, to.y, a.z);
  for (const Box& box : map.boxes) {
    if (blocks_tanks(box) && segment_entry(solid_of(box, kTankHalfWidth), from, to) >= 0.0f)
      return false;
  }
  return true;
}

// The waypoint a robot starting at `p` heads for first, as the robots' planner picks it:
// the nearest waypoint (flat distance, the best kept in whole units) or the runner-up it
// displaced, whichever is nearer to the target, the runner-up only when the way to it is
// clear. -1 when no waypoint is within reach.
int first_route_point(const MapData& map, const glm::vec3& p, const glm::vec3& target) {
  int nearest = -1, runner_up = -1;
  // The bound is a whole number, and storing a distance cuts off its fraction. After a waypoint at
  // 7.9 the bound is 7, so a later one at 7.4 does not replace it although it is nearer. The order
  // of the waypoints in the file can therefore decide the result.
  int bound = 5000;
  for (std::size_t k = 0; k < map.waypoints.size(); ++k) {
    const float d = horizontal_distance(map.waypoints[k].position, p);
    if (d < static_cast<float>(bound)) {
      nearest = static_cast<int>(k);
      bound = static_cast<int>(d);
    }
  }
  if (nearest < 0) return -1;
  // Starting the runner-up at the nearest waypoint covers the case in which nothing was displaced:
  // the two distances below are then equal and the nearest is returned.
  runner_up = nearest;
  bound = 5000;
  // Repeats the first scan step for step, so the last improvement is again the nearest waypoint
  // and the runner-up is the improvement before it. For distances 20, 5 and 8 the runner-up is the
  // one at 20. The one at 8 comes after the best and never improves on it, so it is not
  // considered.
  for (std::size_t k = 0; k < map.waypoints.size(); ++k) {
    const float d = horizontal_distance(map.waypoints[k].position, p);
    if (d < static_cast<float>(bound)) {
      bound = static_cast<int>(d);
      if (static_cast<int>(k) != nearest) runner_up = static_cast<int>(k);
    }
  }
  const float a = glm::distance(map.waypoints[nearest].position, target);
  const float b = glm::distance(map.waypoints[runner_up].position, target);
  return a > b && clear_drive(map, p, map.waypoints[runner_up].position) ? runner_up : nearest;
}

// How far a robot starting at `start` turns, in degrees, when it reaches its first route
// point `first` (aimed at shifted sideways by `pos_hor`) and heads for the next one: between
// the way it drove there and the way to the next point, positive when that lies to its
// right. A robot counts as arrived about 3.16 units from its aim point; one that starts
// that close arrives at once, facing the base's way `start_yaw`. 0 when the route ends at
// `first`.
float turn_after_first_point(const MapData& map, const std::vector<WalkNode>& graph,
                             const glm::vec3& start, float start_yaw, int first, int goal,
                             int pos_hor) {
  // The route has one node when the walk begins at the goal, or cannot leave `first`. There is no
  // next point to turn toward in that case.
  const std::vector<int> route = route_walk(graph, first, goal);
  if (route.size() < 2) return 0.0f;
  const Waypoint& w = map.waypoints[first];
  const glm::vec3 aim = w.position + static_cast<float>(pos_hor) * yaw_right(w.yaw);
  glm::vec2 heading(aim.x - start.x, aim.z - start.z);
  glm::vec2 arrival(start.x, start.z);
  // The robot is assumed to drive straight at the shifted aim point and to stop counting about
  // 3.16 units short of it, so the turn is measured from that spot and not from the waypoint. With
  // a start closer than that there is no drive: the arrival is the start itself, and the heading
  // is the way the base faces.
  if (glm::length(heading) > kArrivalReach) {
    heading = glm::normalize(heading);
    arrival = glm::vec2(aim.x, aim.z) - kArrivalReach * heading;
  } else {
    const glm::vec3 f = yaw_forward(start_yaw);
    heading = glm::vec2(f.x, f.z);
  }
  const glm::vec3 next = map.waypoints[route[1]].position;
  const glm::vec2 to_next = glm::vec2(next.x, next.z) - arrival;
  // A next point on the very spot of arrival has no direction, and normalizing the zero vector
  // would give nan.
  if (glm::length(to_next) < 1e-4f) return 0.0f;
  const glm::vec2 n = glm::normalize(to_next);
  // Rounding can push the dot product of two unit vectors a little past 1, where acos returns nan.
  // The clamp prevents that.
  const float angle = glm::degrees(std::acos(std::clamp(glm::dot(heading, n), -1.0f, 1.0f)));
  // x is right of z (forward), as on the map.
  const bool to_the_right = heading.y * n.x - heading.x * n.y > 0.0f;
  // The sign comes from the cross product above. Heading (0, 1), which is along +z, with the next
  // point toward (1, 0) gives 1, so it lies to the right and the angle is +90.
  return to_the_right ? angle : -angle;
}

// Tests both starting places of one base for one level. A base id that is no waypoint returns
// quietly, since check_levels reports it. For a base at the origin with yaw 0 the places are (-3,
// 1, -3) and (3, 1, -3). The tests run from basic to subtle and stop at the first trouble, so a
// start over a hole is not also blamed for its route. Without a known enemy base the route tests
// are left out.
void check_base_spawns(const MapData& map, const std::vector<WalkNode>& graph,
                       const LevelData& l, int pos_hor, const std::string& who,
                       const std::string& id, const std::string& enemy_id, Problems& out) {
  const int i = map.find_waypoint(id);
  if (i < 0) return;
  const Waypoint& w = map.waypoints[i];
  const int enemy = map.find_waypoint(enemy_id);
  // Tanks start behind the base, 3 to its left and 3 to its right, 1 above it.
  const glm::vec3 f = yaw_forward(w.yaw), r = yaw_right(w.yaw);
  for (float side : {-1.0f, 1.0f}) {
    const glm::vec3 p = w.position - 3.0f * f + side * 3.0f * r + glm::vec3(0, 1, 0);
    std::string trouble;
    if (!over_ground(map, {p.x, p.z})) {
      trouble = "is not over the ground";
    } else if (const Box* b = blocked_at(map, p)) {
      trouble = "is inside or against box " + quoted(b->name);
    } else if (enemy >= 0) {
      // A robot starting here must be able to drive straight to its first route point.
      const int first = first_route_point(map, p, map.waypoints[enemy].position);
      // A blocked first drive can happen even though the planner tests the way, because it does so
      // for the runner-up only. The nearest waypoint is returned without a look at what stands in
      // between.
      if (first >= 0 && !clear_drive(map, p, map.waypoints[first].position)) {
        trouble = "heads first for waypoint " + quoted(map.waypoints[first].id) +
                  ", but a wall or obstacle stands in the way";
      } else if (first >= 0) {
        // A robot's steering turns it hard left whenever its next point lies behind it
        // (more than a right angle off), whichever side the point is on: one behind on its
        // right takes it the long way round, a loop beside the base that ends against
        // whatever stands there.
        const float turn = turn_after_first_point(map, graph, p, w.yaw, first, enemy, pos_hor);
        // Left turns are negative and pass whatever their size; just a large turn to the right is
        // a problem. A positive turn also proves that the route has a second node, since shorter
        // routes give 0, so route[1] exists below.
        if (turn > kMostTurnAtFirstPoint) {
          const std::vector<int> route = route_walk(graph, first, enemy);
          trouble = "reaches its first route point " + quoted(map.waypoints[first].id) +
                    " with the next, " + quoted(map.waypoints[route[1]].id) + ", " +
                    num(std::round(turn)) +
                    " degrees off to its right, so it turns a loop to the left (turn the base "
                    "towards the route)";
        }
      }
    }
    if (!trouble.empty()) {
      out.add("levels.toml", l.line,
              "level " + std::to_string(l.number) + ": a tank start of the " + who + " base " +
                  quoted(id) + " at " + point(p) + " " + trouble);
    }
  }
}

// The line a count of records is reported at: the first record too many, else the last.
template <class Record>
int count_line(const std::vector<Record>& records, std::size_t expected) {
  if (records.empty()) return 1;
  return records[std::min(expected, records.size() - 1)].line;
}

// Levels are checked one by one against the map and the tank list, and a wrong number of levels
// does not stop that. Messages name a level by its place in the file and not by its `number`,
// which may itself be wrong.
void check_levels(const GameData& d, bool measurable, Problems& out) {
  const char* f = "levels.toml";
  const MapData& map = d.map;
  if (d.levels.size() != static_cast<std::size_t>(kLevelCount)) {
    out.add(f, count_line(d.levels, kLevelCount),
            std::to_string(d.levels.size()) + " levels, expected " + std::to_string(kLevelCount));
  }
  int coins_in_reach = 0;
  // Counted once before the loop, since the coins belong to the map and the same total applies to
  // every level's goal.
  for (std::size_t i = 0; measurable && i < map.coins.size(); ++i) {
    coins_in_reach += coin_in_reach(map, map.coins[i]) ? 1 : 0;
  }
  const std::vector<WalkNode> graph = walk_graph(map);

  for (std::size_t i = 0; i < d.levels.size(); ++i) {
    const LevelData& l = d.levels[i];
    const std::string name = "level " + std::to_string(i + 1);
    auto problem = [&](const std::string& what) { out.add(f, l.line, name + ": " + what); };
    // "FIELD is V, expected LO to HI" when v is outside; true when it is inside.
    auto in_range = [&](const char* field, int v, int lo, int hi) {
      if (v >= lo && v <= hi) return true;
      problem(std::string(field) + " is " + std::to_string(v) + ", expected " +
              std::to_string(lo) + " to " + std::to_string(hi));
      return false;
    };
    if (l.number != static_cast<int>(i) + 1) {
      problem("number is " + std::to_string(l.number) + ", expected " + std::to_string(i + 1) +
              " (levels are numbered in file order)");
    }
    const int blue = map.find_waypoint(l.B_Azul), red = map.find_waypoint(l.B_Roja);
    if (blue < 0) problem("B_Azul " + quoted(l.B_Azul) + " is not a waypoint id");
    if (red < 0) problem("B_Roja " + quoted(l.B_Roja) + " is not a waypoint id");
    if (blue >= 0 && blue == red) problem("B_Azul and B_Roja are the same waypoint");
    // Checked ahead of the route so that the result can silence the clock messages further down. A
    // tiempo out of range would produce an odd number of minutes, and reporting both would repeat
    // one mistake.
    const bool tiempo_ok = in_range("tiempo", l.tiempo, -kTiempoLimit, kTiempoLimit);
    if (measurable && blue >= 0 && red >= 0 && blue != red) {
      const std::vector<int> route = route_walk(graph, blue, red);
      if (!route_reaches(route, red)) {
        problem("the route walk from B_Azul " + quoted(l.B_Azul) + " does not reach B_Roja " +
                quoted(l.B_Roja) + " (it ends at " + quoted(map.waypoints[route.back()].id) +
                " after " + std::to_string(route.size()) + " nodes)");
      }
      // The walk is tested both ways because arriving in one direction says nothing about the
      // other: targets are one-way links, and the walk chooses its steps with the goal in mind.
      const std::vector<int> back = route_walk(graph, red, blue);
      if (!route_reaches(back, blue)) {
        problem("the route walk from B_Roja " + quoted(l.B_Roja) + " back to B_Azul " +
                quoted(l.B_Azul) + " does not arrive (red robots plan that way)");
      }
      // The limit uses the level's position counted from 0 and the number of nodes on the blue
      // robots' route. Because the position is added, the same tiempo means different things along
      // the list: 0 gives no minutes at level 1 but 2 minutes at level 3, where `untimed` would be
      // refused.
      const int minutes =
          time_limit_minutes(l.tiempo, static_cast<int>(route.size()), static_cast<int>(i));
      // The branches make the `untimed` flag agree with the calculated limit. Below 1 minute the
      // level has no clock and must say so, at 1 or more it must not claim to be untimed, and a
      // timed level may not exceed the longest clock.
      if (!tiempo_ok) {
        // Said once above.
      } else if (minutes < 1 && !l.untimed) {
        problem("the time limit comes out at " + std::to_string(minutes) + " minutes (tiempo " +
                std::to_string(l.tiempo) + ", " + std::to_string(route.size()) +
                " route nodes), so the level would have no clock; raise tiempo or say "
                "untimed = true");
      } else if (minutes >= 1 && l.untimed) {
        problem("untimed = true, but the time limit comes out at " + std::to_string(minutes) +
                " minutes; set tiempo so that it is below 1");
      } else if (minutes > kClockMinutesMax) {
        problem("the time limit comes out at " + std::to_string(minutes) + " minutes (tiempo " +
                std::to_string(l.tiempo) + ", " + std::to_string(route.size()) +
                " route nodes), expected at most " + std::to_string(kClockMinutesMax));
      }
    }
    if (measurable) {
      // The robots of both teams are of the level's robot type.
      const int pos_hor = l.enemigo >= 0 && l.enemigo < static_cast<int>(d.tanks.size())
                              ? d.tanks[static_cast<std::size_t>(l.enemigo)].pos_hor
                              : 0;
      // Both bases are tested with the same sideways shift, each with the other as its enemy. A
      // robot type outside the list uses a shift of 0 here and is reported by the `enemigo` check
      // below.
      check_base_spawns(map, graph, l, pos_hor, "blue", l.B_Azul, l.B_Roja, out);
      check_base_spawns(map, graph, l, pos_hor, "red", l.B_Roja, l.B_Azul, out);
    }

    // Handled apart from the range check so that a goal of 0 gets a message saying what would
    // happen. The range call then only ever complains about the upper limit.
    if (l.capturas < 1) {
      problem("capturas is " + std::to_string(l.capturas) +
              ", expected 1 or more (with 0 the match would end at once)");
    } else {
      in_range("capturas", l.capturas, 1, kCapturasMax);
    }
    if (l.num_enemigos < 0 || l.num_enemigos > kMaxTanksPerTeam) {
      problem("num_enemigos is " + std::to_string(l.num_enemigos) + ", expected 0 to " +
              std::to_string(kMaxTanksPerTeam) + " tanks per team");
    }
    if (l.enemigo < 0 || l.enemigo >= static_cast<int>(d.tanks.size())) {
      problem("enemigo is " + std::to_string(l.enemigo) + ", expected a tank type 0 to " +
              std::to_string(static_cast<int>(d.tanks.size()) - 1));
    }
    in_range("vidas", l.vidas, 0, kVidasMax);
    const bool kills_ok = in_range("kills", l.kills, 0, kKillsMax);
    // Tested only when kills is in range, so one wrong value does not produce two messages.
    if (kills_ok && l.kills > 0 && l.num_enemigos == 0) {
      problem("kills goal " + std::to_string(l.kills) + " with no enemy tanks (num_enemigos 0)");
    }
    if (l.coins < 0) {
      problem("coins is " + std::to_string(l.coins) + ", expected 0 or more");
    } else if (measurable) {
      // Whole coins, rounded up; written so that no coins value can overflow.
      const int coins_needed = l.coins / kCoinValue + (l.coins % kCoinValue != 0 ? 1 : 0);
      // The rounding up matters for goals that are no multiple of a coin's worth: if a coin were
      // worth 10, a goal of 25 would need 3. The comparison is with map coins within a tank's
      // reach, so a coin moved out of reach can make a level fail here as well.
      if (coins_needed > coins_in_reach) {
        problem("coins goal " + std::to_string(l.coins) + " needs " +
                std::to_string(coins_needed) + " coins, but only " +
                std::to_string(coins_in_reach) +
                " map coins are in reach (robots' dropped coins do not count)");
      }
    }
  }
}

// Checks the number of types and then each type by itself, naming a tank by its index because
// `enemigo` refers to it that way. The two sets are shared by the whole loop and find repeated
// names.
void check_tanks(const GameData& d, Problems& out) {
  const char* f = "tanks.toml";
  if (d.tanks.size() != static_cast<std::size_t>(kTankTypeCount)) {
    out.add(f, count_line(d.tanks, kTankTypeCount),
            std::to_string(d.tanks.size()) + " tank types, expected " +
                std::to_string(kTankTypeCount) + " (the garage shows 5)");
  }
  std::set<std::string> names, templates;
  for (std::size_t i = 0; i < d.tanks.size(); ++i) {
    const TankType& t = d.tanks[i];
    const std::string name = "tank " + std::to_string(i) + " " + quoted(t.name);
    auto problem = [&](const std::string& what) { out.add(f, t.line, name + ": " + what); };
    if (t.name.empty()) problem("empty name");
    if (t.name.size() > kTankNameLimit) {
      problem("name expected at most " + std::to_string(kTankNameLimit) + " characters");
    }
    if (t.template_name.size() > kNameLimit) {
      problem("template expected at most " + std::to_string(kNameLimit) + " characters");
    }
    // insert reports failure when the name is already in the set, so the message goes to the later
    // tank and not to the first one that used the name. Names and template names are kept in
    // separate sets and may equal each other.
    if (!names.insert(t.name).second) problem("the name is used twice");
    if (t.template_name.find("Tank") == std::string::npos) {
      problem("template " + quoted(t.template_name) +
              " must contain \"Tank\" (missiles damage only objects named so)");
    }
    if (!templates.insert(t.template_name).second) problem("the template name is used twice");
    // The negated form refuses a nan along with zero, negative and too large values; the bar check
    // below is built the same way but lets 0 pass.
    auto positive = [&](const char* field, float v, float most) {
      if (!(v > 0 && v <= most)) {
        problem(std::string(field) + " is " + num(v) + ", expected above 0 and at most " +
                num(most));
      }
    };
    positive("acceleration", t.acceleration, kAccelerationMax);
    positive("maxSpeed", t.maxSpeed, kMaxSpeedMax);
    positive("rotationSpeed", t.rotationSpeed, kRotationSpeedMax);
    positive("escudo", t.escudo, kEscudoMax);
    if (t.salud < 1 || t.salud > 100) {
      problem("salud is " + std::to_string(t.salud) +
              ", expected 1 to 100 (every reset brings it back to 100)");
    }
    auto bar = [&](const char* field, float v) {
      if (!(v >= 0 && v <= 1))
        problem(std::string("garage ") + field + " is " + num(v) + ", expected 0 to 1");
    };
    bar("speed", t.speed);
    bar("destruccion", t.destruccion);
    bar("shield", t.shield);
    if (t.pos_hor < -kPosHorLimit || t.pos_hor > kPosHorLimit) {
      problem("robot pos_hor is " + std::to_string(t.pos_hor) + ", expected " +
              std::to_string(-kPosHorLimit) + " to " + std::to_string(kPosHorLimit));
    }
    if (t.nvueltas < 0 || t.nvueltas > kVueltasMax) {
      problem("robot nvueltas is " + std::to_string(t.nvueltas) + ", expected 0 to " +
              std::to_string(kVueltasMax));
    }
    // Stops at the first bad colour, so a tank gives one line however many of its four colours are
    // wrong.
    for (const glm::vec3* c : {&t.blue_body, &t.red_body, &t.blue_trim, &t.red_trim}) {
      if (!colour_ok(*c)) {
        problem("colour components must be 0..1");
        break;
      }
    }
  }
}

// An empty text passes, because there is no character to object to. The callers therefore check
// the length as well.
bool all_of_chars(std::string_view s, bool (*ok)(char)) {
  return std::all_of(s.begin(), s.end(), ok);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_lower_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f');
}

// "ca-app-pub-" + 16 digits + "/" + 10 digits.
bool ad_unit_ok(const std::string& id) {
  constexpr std::string_view prefix = "ca-app-pub-";
  // Searching backward from position 0 can only match at the very start, so this is a "begins
  // with" test that does not scan the rest of the text.
  if (id.rfind(prefix, 0) != 0) return false;
  const std::string_view rest = std::string_view(id).substr(prefix.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  // Splits at the first slash. A second slash ends up in the unit part and is refused there by the
  // digit test.
  const auto publisher = rest.substr(0, slash), unit = rest.substr(slash + 1);
  return publisher.size() == 16 && unit.size() == 10 && all_of_chars(publisher, is_digit) &&
         all_of_chars(unit, is_digit);
}

void check_settings(const GameSettings& s, Problems& out) {
  const char* f = "game.toml";
  // Looks up where a dotted key stood in the file. A key without a recorded line gives 0, and
  // Problems then prints the file name alone.
  auto line = [&s](const std::string& key) {
    const auto it = s.lines.find(key);
    return it == s.lines.end() ? 0 : it->second;
  };
  const std::pair<const char*, const std::string*> units[] = {
      {"interstitial", &s.interstitial_unit},
      {"rewarded", &s.rewarded_unit},
      {"rewarded_interstitial", &s.rewarded_interstitial_unit},
      {"banner", &s.banner_unit}};
  for (const auto& [name, id] : units) {
    if (!ad_unit_ok(*id)) {
      out.add(f, line(std::string("ad_units.") + name),
              std::string("ad_units.") + name + " " + quoted(*id) +
                  ", expected ca-app-pub-<16 digits>/<10 digits>");
    }
  }
  const std::string& url = s.privacy_policy_url;
  constexpr std::string_view https = "https://";
  // The prefix alone is not enough: something other than a slash has to follow it, and the length
  // is compared before that character is read. White space is refused anywhere in the address, so
  // a stray blank or line break at the end is caught too.
  if (url.rfind(https, 0) != 0 || url.size() == https.size() || url[https.size()] == '/' ||
      url.find_first_of(" \t\r\n") != std::string::npos || url.size() > kTextLimit) {
    out.add(f, line("privacy_policy_url"),
            "privacy_policy_url " + quoted(url) + ", expected an https:// address of at most " +
                std::to_string(kTextLimit) + " characters");
  }
  if (s.test_device_ids.empty()) out.add(f, line("test_device_ids"), "test_device_ids is empty");
  // One message is enough for the list, so the loop ends at the first id that is empty or too
  // long. An empty list is reported by the line above and passes through here without effect.
  for (const std::string& id : s.test_device_ids) {
    if (id.empty() || id.size() > kTextLimit) {
      out.add(f, line("test_device_ids"),
              "test_device_ids holds " + (id.empty() ? std::string("an empty id") : quoted(id)) +
                  ", expected ids of 1 to " + std::to_string(kTextLimit) + " characters");
      break;
    }
  }
  // The length is tested first and the digits afterwards; capital letters do not pass.
  if (s.hashed_test_device_id.size() != 32 ||
      !all_of_chars(s.hashed_test_device_id, is_lower_hex)) {
    out.add(f, line("hashed_test_device_id"),
            "hashed_test_device_id " + quoted(s.hashed_test_device_id) +
                ", expected 32 lower-case hex digits (an MD5 digest)");
  }
  if (s.device_id.empty()) out.add(f, line("device_id"), "device_id is empty");
  if (s.device_id.size() > kTextLimit) {
    out.add(f, line("device_id"),
            "device_id expected at most " + std::to_string(kTextLimit) + " characters");
  }

  // The reader has judged these values once while loading. Doing it again covers a GameData that
  // was filled in some other way, and the option parser's own text becomes the message.
  for (const auto& [key, value] : s.ads) {
    ads::Config scratch;
    std::string error;
    if (!ads::apply_ads_option(key, value, scratch, error)) out.add(f, line("ads." + key), error);
  }
}

}  // namespace

// Runs all five checks whatever the earlier ones found, so one call lists the problems of the four
// files together. check_map_ranges must come first, because its answer decides whether the map and
// level checks may measure distances. An empty list means that no check objected.
std::vector<std::string> validate_game_data(const GameData& data) {
  Problems out(data.dir);
  const bool measurable = check_map_ranges(data.map, out);
  check_map(data.map, measurable, out);
  check_levels(data, measurable, out);
  check_tanks(data, out);
  check_settings(data.settings, out);
  return out.take();
}

}  // namespace tq::content
