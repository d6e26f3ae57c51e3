// The game's content as plain data: the map with its waypoint network, the levels, the tank
// types and the settings, read from data/*.toml at start-up. The scene builders turn these
// records into objects; nothing here knows about scene objects.
//
// Axes as the engine has them: x right (east), y up, z forward (north); a yaw of a degrees
// faces (sin a, 0, cos a). Rotations given as Euler degrees are (x pitch, y yaw, z roll),
// applied z, then x, then y; a positive pitch tips the facing end down.
#pragma once

#include <glm/glm.hpp>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/route_walk.h"

namespace tq::content {

inline constexpr int kLevelCount = 30;    // level select pages hold 15 + 15
inline constexpr int kTankTypeCount = 5;  // garage: 5 tanks x 2 colours
inline constexpr int kMaxTanksPerTeam = 5;
inline constexpr int kCoinValue = 100;  // what one coin adds to the touching tank's coins

// ---- map.toml ---------------------------------------------------------------------------

struct Ground {
  glm::vec2 size{200.0f, 200.0f};  // x and z extent, centred on the origin; top face at y = 0
  glm::vec3 colour{0.42f, 0.5f, 0.3f};
  int line = 0;  // line of its size in map.toml (0: not from a file)
};

enum class BoxKind {
  kWall,      // solid, bounds the lanes
  kObstacle,  // solid cover; a waypoint may stand on its top (the plateau)
  kRamp,      // solid and driven on
  kDeco,      // drawn only, no collider (ground markings)
};
const char* box_kind_name(BoxKind kind);

struct Box {
  std::string name;  // for messages and object names; may be empty
  BoxKind kind = BoxKind::kWall;
  glm::vec3 centre{0.0f};
  glm::vec3 size{1.0f};             // full extents along the box's own axes
  float yaw = 0.0f;                 // degrees about y
  float pitch = 0.0f;               // degrees about the box's own x axis, applied before the yaw
  std::optional<glm::vec3> colour;  // rgb 0..1; when unset the scene picks one by kind
  int line = 0;                     // line of its table in map.toml (0: not from a file)

  // The rotation as the engine's Euler angles.
  glm::vec3 euler() const { return {pitch, yaw, 0.0f}; }
};

// A rectangle of the ground plane (x, z) that has no floor: a tank driving in falls.
struct Hole {
  glm::vec2 centre{0.0f};
  glm::vec2 size{1.0f};
  int line = 0;
};

struct Waypoint {
  std::string id;
  glm::vec3 position{0.0f};          // y is the height of the ground or ramp it stands on
  float yaw = 0.0f;                  // a base standing here faces this way
  std::vector<std::string> targets;  // ids of the waypoints reachable from here (directed)
  int line = 0;
};

// A camera viewpoint of the menus: position and rotation as Euler degrees.
struct Viewpoint {
  glm::vec3 position{0.0f};
  glm::vec3 rotation{0.0f};
  int line = 0;
};

// Where the garage shows the selected tank.
struct GarageStand {
  glm::vec3 position{0.0f};
  float yaw = 0.0f;
  int line = 0;
};

struct MapData {
  Ground ground;
  std::vector<Box> boxes;
  std::vector<Hole> holes;
  std::vector<glm::vec3> coins;     // coins lying in the level at the start of a match
  std::vector<int> coin_lines;      // line of each coin in map.toml (empty: not from a file)
  std::vector<Waypoint> waypoints;  // in file order: the order of the waypoint container
  Viewpoint home_view;              // the controller's viewpoint 0
  Viewpoint garage_view;            // viewpoint 1
  Viewpoint levels_view;            // viewpoint 2, the level select
  GarageStand garage;

  // Index into `waypoints`, or -1.
  int find_waypoint(std::string_view id) const;
};

// ---- levels.toml ------------------------------------------------------------------------

struct LevelData {
  int number = 0;        // 1-based, as the level select shows it
  std::string B_Azul;    // waypoint id of the blue base: the route's first node
  std::string B_Roja;    // waypoint id of the red base: the route's last node
  int vidas = 0;         // lives; 0: no lives limit
  int capturas = 1;      // captures that win (or lose, made first by the other team)
  int enemigo = 0;       // tank type of every robot, both teams
  int num_enemigos = 1;  // tanks per team, the player's tank included
  int kills = 0;         // enemies to destroy; 0: no such goal
  int tiempo = 1;        // time factor, see time_limit_minutes
  int coins = 0;         // coin value to collect (kCoinValue per coin); 0: no such goal
  bool untimed = false;  // the level is meant to have no clock
  int line = 0;
};

// The match clock of a level: (tiempo x route nodes) / 2.5 + the level's 0-based index,
// truncated toward zero. Below 1 the level has no clock.
int time_limit_minutes(int tiempo, int route_nodes, int level_index);

// ---- tanks.toml -------------------------------------------------------------------------

struct TankType {
  std::string name;           // shown in the garage
  std::string template_name;  // the template object's name; contains "Tank"
  float acceleration = 5.0f;  // player: speed gained per second; robot: torque to speed
  float maxSpeed = 25.0f;
  float rotationSpeed = 30.0f;  // steering to turning rate, times the physics step
  float escudo = 1.0f;          // damage factor
  int salud = 100;
  bool twin_guns = false;  // the muzzle has a second muzzle as its child
  // Garage bars, 0..1.
  float speed = 0.5f;
  float destruccion = 0.5f;
  float shield = 0.5f;
  // Robot settings.
  int pos_hor = 0;
  bool Es_captura = true;
  bool Es_carrera = false;
  int nvueltas = 0;
  // Body colours by team (the template's four materials: blue body, red body, blue trim,
  // red trim).
  glm::vec3 blue_body{0.16f, 0.36f, 0.86f};
  glm::vec3 red_body{0.82f, 0.16f, 0.13f};
  glm::vec3 blue_trim{0.1f, 0.16f, 0.36f};
  glm::vec3 red_trim{0.36f, 0.08f, 0.06f};
  int line = 0;
};

// ---- game.toml --------------------------------------------------------------------------

struct GameSettings {
  // Advertising unit ids, one per format.
  std::string interstitial_unit;
  std::string rewarded_unit;
  std::string rewarded_interstitial_unit;
  std::string banner_unit;
  // Devices that receive test advertisements (the ads side adds "SIMULATOR" itself).
  std::vector<std::string> test_device_ids;
  // The consent platform's test device: MD5 of the device id, 32 lower-case hex digits.
  std::string hashed_test_device_id;
  std::string privacy_policy_url;
  // The device id to digest where the platform has none (desktop without a machine id).
  std::string device_id;
  // The [ads] table for the simulated advertising network, as text for its own option
  // parser (tq::ads::apply_ads_option): region, consent, init, update, form, fill.banner,
  // delay, watch and the rest of its keys; nested tables give dotted keys. Keys the file
  // leaves out keep the network's defaults.
  std::map<std::string, std::string> ads;
  // Line of each key in game.toml by its dotted name ("device_id", "ad_units.banner",
  // "ads.fill.banner"); empty when not from a file.
  std::map<std::string, int> lines;
};

// ---- all of it --------------------------------------------------------------------------

struct GameData {
  MapData map;
  std::vector<LevelData> levels;  // in play order
  std::vector<TankType> tanks;    // index = tank number
  GameSettings settings;
  std::string dir;  // where the files were read from ("" when built in code)
};

struct LoadResult {
  GameData data;
  std::string error;  // "FILE:LINE: field `name`: expected ..." when loading failed
  bool ok() const { return error.empty(); }
};

// Reads map.toml, levels.toml, tanks.toml and game.toml from `dir`. The first problem met
// (the earliest line of the first bad file) comes back as one message; nothing throws.
// Unknown keys are errors. Values are only checked for their type here; validate_game_data
// judges them.
LoadResult load_game_data(const std::string& dir);

// Every problem of the data, one line each (empty when the data is sound): unknown or
// duplicate waypoint ids, edges through walls, a network that is not connected both ways,
// level routes that do not reach the other base, clocks that come out below one minute
// unless the level is untimed, coins goals above the coins in reach, goals and tank types
// out of range, tank tuning and settings out of range (advertising settings as the
// advertising network's own parser judges them).
std::vector<std::string> validate_game_data(const GameData& data);

// ---- helpers for the scene builders and tools -------------------------------------------

// The waypoint network as walk nodes, index for index; unknown target ids are left out.
std::vector<WalkNode> walk_graph(const MapData& map);

// The route arrow's walk from the level's blue base to its red base, as waypoint indices
// (empty when either id is unknown).
std::vector<int> level_route(const MapData& map, const LevelData& level);

// The ground split into rectangles (x, z) that leave the holes out, for building the floor.
struct GroundPiece {
  glm::vec2 centre{0.0f};
  glm::vec2 size{0.0f};
};
std::vector<GroundPiece> ground_pieces(const MapData& map);

// A point (x, z) on the ground slab and not over a hole.
bool over_ground(const MapData& map, glm::vec2 xz);

// A coin a tank can pick up: not inside a solid box, floating at most 2.5 above ground, a
// ramp or a box top that a waypoint stands on, and within 25 (x, z) of some waypoint.
// Coins that robots drop are not map coins and do not count.
bool coin_in_reach(const MapData& map, const glm::vec3& coin);

}  // namespace tq::content
