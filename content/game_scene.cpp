// The game scene's world: the main camera with the controller, the follow
// camera and the music; the light; the map from map.toml (ground, walls,
// obstacles, ramps, coins); the waypoint network; the 30 levels; the menu
// viewpoints; the garage's display models; the route arrow.
#include <string>
#include <vector>

#include "content/content_internal.h"
#include "content/meshes.h"
#include "content/sound_bank.h"
#include "camera_input/cam_smooth_follow.h"
#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "match/nivel.h"
#include "match/principal.h"
#include "tanks/adonde.h"
#include "tanks/level_constructor.h"
#include "tanks/move_tank.h"

namespace tq::content {

namespace {

MaterialPtr flat_material(std::string name, const glm::vec3& colour) {
  auto m = std::make_shared<Material>();
  m->name = std::move(name);
  m->color = glm::vec4(colour, 1.0f);
  return m;
}

glm::vec3 default_colour(BoxKind kind) {
  switch (kind) {
    case BoxKind::kWall:
      return {0.58f, 0.57f, 0.55f};
    case BoxKind::kObstacle:
      return {0.5f, 0.47f, 0.42f};
    case BoxKind::kRamp:
      return {0.6f, 0.53f, 0.42f};
    case BoxKind::kDeco:
      return {0.4f, 0.4f, 0.38f};
  }
  return glm::vec3(0.5f);
}

// How far below the level the land around it lies.
constexpr float kLowland = 12.0f;

void build_map(const MapData& map) {
  GameObject& root = create_object("mapa");

  // The floor, in pieces around the holes; its top face is y = 0. The pieces
  // are drawn one by one but collide as one floor: a tank that drives over a
  // seam stays in the contact it had, instead of landing anew at full speed.
  constexpr float kGroundThickness = 2.0f;
  auto ground_mat = flat_material("ground", map.ground.colour);
  ground_mat->set_texture("_MainTex", meshes::ground_texture());
  ground_mat->set_texture_scale("_MainTex", glm::vec2(map.ground.size / 8.0f));
  GameObject& floor = create_object("suelo", &root);
  floor.transform().set_position({0.0f, -kGroundThickness * 0.5f, 0.0f});
  std::vector<ColliderBox> floor_boxes;
  int n = 0;
  for (const GroundPiece& piece : ground_pieces(map)) {
    GameObject& g = create_object("suelo_" + std::to_string(n++), &floor);
    g.transform().set_local_position({piece.centre.x, 0.0f, piece.centre.y});
    const glm::vec3 size(piece.size.x, kGroundThickness, piece.size.y);
    floor_boxes.push_back({glm::vec3(piece.centre.x, 0.0f, piece.centre.y), size});
    auto& r = g.add_component<MeshRenderer>();
    r.mesh = tq::meshes::box(size);
    // Tiles keep their size whatever the piece's size.
    auto m = std::make_shared<Material>(*ground_mat);
    m->set_texture_scale("_MainTex", glm::vec2(piece.size / 8.0f));
    r.set_shared_material(m);
    r.cast_shadows = false;
  }
  Collider::add_boxes(floor, std::move(floor_boxes));
  // The lowland around the map: the level is a raised slab, so whatever goes
  // through a hole or over an edge drops out of play. Drawn only.
  GameObject& low = create_object("llanura", &root);
  low.transform().set_position({0.0f, -kLowland, 0.0f});
  auto& lr = low.add_component<MeshRenderer>();
  lr.mesh = tq::meshes::box({1400.0f, 0.2f, 1400.0f});
  auto low_mat = flat_material("lowland", map.ground.colour * 0.78f);
  low_mat->set_texture("_MainTex", meshes::ground_texture());
  low_mat->set_texture_scale("_MainTex", glm::vec2(1400.0f / 24.0f));
  lr.set_shared_material(low_mat);
  lr.cast_shadows = false;
  // The slab's four sides, so the drop reads as a cliff (open beneath, so a
  // hole shows the depth).
  const auto cliff_mat = flat_material("cliff", glm::vec3(0.45f, 0.4f, 0.34f));
  const glm::vec2 half = map.ground.size * 0.5f;
  const float depth = kLowland - 2.0f;
  const struct {
    glm::vec3 centre, size;
  } sides[4] = {{{0, 0, -half.y + 0.3f}, {map.ground.size.x, depth, 0.6f}},
                {{0, 0, half.y - 0.3f}, {map.ground.size.x, depth, 0.6f}},
                {{-half.x + 0.3f, 0, 0}, {0.6f, depth, map.ground.size.y}},
                {{half.x - 0.3f, 0, 0}, {0.6f, depth, map.ground.size.y}}};
  for (const auto& side : sides) {
    GameObject& cliff = create_object("acantilado", &root);
    cliff.transform().set_position(side.centre + glm::vec3(0.0f, -2.0f - depth * 0.5f, 0.0f));
    auto& cr = cliff.add_component<MeshRenderer>();
    cr.mesh = tq::meshes::box(side.size);
    cr.set_shared_material(cliff_mat);
    cr.cast_shadows = false;
  }

  // An unseen fence around the slab's edge, from the lowland to well above the
  // outer wall: two robots that meet head-on can launch one of them, and one
  // that comes down on the wall would drive on over it. Rays pass through it;
  // over the wall's two gaps it stands beyond the holes, so a tank that goes
  // through a gap still drops into the hole.
  constexpr float kFenceTop = 40.0f;
  const float fence_height = kFenceTop + kLowland;
  const float fence_y = kFenceTop - fence_height * 0.5f;
  const struct {
    glm::vec3 centre, size;
  } fences[4] = {{{0, fence_y, -half.y - 1.0f}, {map.ground.size.x + 4.0f, fence_height, 2.0f}},
                 {{0, fence_y, half.y + 1.0f}, {map.ground.size.x + 4.0f, fence_height, 2.0f}},
                 {{-half.x - 1.0f, fence_y, 0}, {2.0f, fence_height, map.ground.size.y + 4.0f}},
                 {{half.x + 1.0f, fence_y, 0}, {2.0f, fence_height, map.ground.size.y + 4.0f}}};
  for (const auto& f : fences) {
    GameObject& fence = create_object("valla", &root);
    fence.transform().set_position(f.centre);
    Collider::add_box(fence, f.size);
    fence.layer = kIgnoreRaycastLayer;
  }

  for (size_t i = 0; i < map.boxes.size(); ++i) {
    const Box& b = map.boxes[i];
    GameObject& o = create_object(b.name.empty() ? "box_" + std::to_string(i) : b.name, &root);
    o.transform().set_position(b.centre);
    o.transform().set_euler_angles(b.euler());
    auto& r = o.add_component<MeshRenderer>();
    r.mesh = tq::meshes::box(b.size);
    r.set_shared_material(flat_material(std::string(box_kind_name(b.kind)),
                                        b.colour.value_or(default_colour(b.kind))));
    if (b.kind == BoxKind::kDeco) {
      r.cast_shadows = false;
      continue;
    }
    Collider::add_box(o, b.size);
    // Walls and cover are obstacles for the robots and the follow camera;
    // ramps are driven on, like the ground.
    o.layer = b.kind == BoxKind::kRamp ? kLayerDefault : kLayerObstacles;
  }
}

// The waypoint container: one child per waypoint, in file order, each with its
// edges. Waypoints carry nothing else, since every object under the container
// counts as a waypoint in the robots' nearest-waypoint scans.
GameObject& build_waypoints(const MapData& map, std::vector<GameObject*>& by_index) {
  GameObject& container = create_object("waypoints");
  by_index.clear();
  for (const Waypoint& w : map.waypoints) {
    GameObject& o = create_object(w.id, &container);
    o.transform().set_position(w.position);
    o.transform().set_euler_angles({0.0f, w.yaw, 0.0f});
    o.add_component<adonde>();
    by_index.push_back(&o);
  }
  for (size_t i = 0; i < map.waypoints.size(); ++i) {
    auto* a = by_index[i]->get_component<adonde>();
    for (const std::string& id : map.waypoints[i].targets) {
      const int j = map.find_waypoint(id);
      if (j >= 0) a->target.push_back(by_index[j]);
    }
  }
  return container;
}

std::vector<Ref<GameObject>> build_levels(const GameData& data,
                                          const std::vector<GameObject*>& waypoints) {
  GameObject& container = create_object("niveles");
  std::vector<Ref<GameObject>> out;
  for (size_t i = 0; i < data.levels.size(); ++i) {
    const LevelData& L = data.levels[i];
    GameObject& o = create_object("nivel_" + std::to_string(L.number), &container);
    auto& n = o.add_component<nivel>();
    const int a = data.map.find_waypoint(L.B_Azul);
    const int b = data.map.find_waypoint(L.B_Roja);
    if (a >= 0) n.B_Azul = waypoints[a];
    if (b >= 0) n.B_Roja = waypoints[b];
    n.vidas = L.vidas;
    n.capturas = L.capturas;
    n.enemigo = L.enemigo;
    n.num_enemigos = L.num_enemigos;
    n.kills = L.kills;
    n.tiempo = L.tiempo;
    n.coins = L.coins;
    out.push_back(o);
  }
  return out;
}

GameObject& viewpoint(const std::string& name, const Viewpoint& v) {
  GameObject& o = create_object(name);
  o.transform().set_position(v.position);
  o.transform().set_euler_angles(v.rotation);
  return o;
}

// The garage: a turntable off the map with the ten display models (tank t in
// colour c at index 2t + c), all hidden until the garage shows one.
GameObject& build_garage(const MapData& map, const Templates& t,
                         std::vector<Ref<GameObject>>& models) {
  GameObject& stand = create_object("Selec_Tank");
  stand.transform().set_position(map.garage.position);
  stand.transform().set_euler_angles({0.0f, map.garage.yaw, 0.0f});
  GameObject& floor = create_object("plataforma", &stand);
  floor.transform().set_local_position({0.0f, -0.1f, 0.0f});
  auto& r = floor.add_component<MeshRenderer>();
  r.mesh = meshes::prism(3.6f, 0.2f, 12, 1.0f, "turntable");
  r.set_shared_material(flat_material("turntable", glm::vec3(0.3f, 0.32f, 0.36f)));
  Collider::add_box(floor, {6.0f, 0.2f, 6.0f});
  // The turntable stands off the map, on a column down to the lowland.
  GameObject& column = create_object("columna", &stand);
  column.transform().set_local_position({0.0f, -0.2f - kLowland * 0.5f, 0.0f});
  auto& cr = column.add_component<MeshRenderer>();
  cr.mesh = meshes::prism(2.2f, kLowland, 12, 1.0f, "column");
  cr.set_shared_material(flat_material("column", glm::vec3(0.42f, 0.42f, 0.45f)));

  models.clear();
  for (size_t type = 0; type < t.tanks.size(); ++type) {
    for (int colour = 0; colour < 2; ++colour) {
      GameObject* tpl = t.tanks[type].get();
      if (!tpl) continue;
      GameObject& m = instantiate(*tpl, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), &stand);
      m.transform().set_local_position({0.0f, 0.75f, 0.0f});
      m.transform().set_local_rotation(glm::quat(1, 0, 0, 0));
      if (auto* rb = m.get_component<Rigidbody>()) rb->set_kinematic(true);
      auto* tank = m.get_component<MoveTank>();
      tank->bol_activa = true;
      tank->Soy_azul = colour == 0;
      tank->Soy_rojo = colour == 1;
      m.set_active(false);
      models.push_back(m);
    }
  }
  return stand;
}

// The route arrow: a ribbon on the ground whose texture the controller scrolls.
LineRenderer& build_route_arrow() {
  GameObject& o = create_object("flecha");
  auto& line = o.add_component<LineRenderer>();
  line.width = 1.4f;
  line.lie_flat = true;
  auto m = std::make_shared<Material>();
  m->name = "route_arrow";
  m->shader = ShaderKind::kTransparent;
  m->set_texture("_MainTex", meshes::arrow_texture());
  line.material = m;
  return line;
}

}  // namespace

void build_game_scene() {
  const GameData& data = game_data();
  const Templates& t = templates();

  GameObject& sun = create_object("Sun");
  auto& light = sun.add_component<Light>();
  light.intensity = 1.05f;
  sun.transform().set_euler_angles({50.0f, 35.0f, 0.0f});

  build_map(data.map);

  std::vector<GameObject*> waypoints;
  GameObject& container = build_waypoints(data.map, waypoints);
  std::vector<Ref<GameObject>> niveles = build_levels(data, waypoints);

  // A random walk over the network, as the chain builder makes it.
  if (!waypoints.empty()) {
    GameObject& z = create_object("zniveles");
    auto& lc = z.add_component<Level_constructor>();
    lc.proximo = waypoints.front()->get_component<adonde>();
    lc.cuantos = 5;
  }

  // Coins lying in the level.
  if (GameObject* coin = t.coin.get()) {
    GameObject& coins = create_object("monedas");
    for (const glm::vec3& p : data.map.coins) {
      instantiate(*coin, p, coin->transform().rotation(), &coins);
    }
  }

  std::vector<Ref<GameObject>> cam_posi = {viewpoint("cam_home", data.map.home_view),
                                           viewpoint("cam_garage", data.map.garage_view),
                                           viewpoint("cam_levels", data.map.levels_view)};
  std::vector<Ref<GameObject>> models;
  GameObject& garage = build_garage(data.map, t, models);
  LineRenderer& arrow = build_route_arrow();

  // The main camera object: the controller, the follow camera, the music.
  GameObject& cam = create_object("Camera");
  cam.transform().set_position(data.map.home_view.position);
  cam.transform().set_euler_angles(data.map.home_view.rotation);
  auto& camera = cam.add_component<Camera>();
  camera.is_main = true;
  camera.field_of_view = 60.0f;
  camera.far_clip = 600.0f;
  // The music source comes first: flat effects add their sources after it.
  auto& music = cam.add_component<AudioSource>();
  const auto& bank = sound_bank();
  music.clip = bank.size() > sound_slot::kMusicMenu ? bank[sound_slot::kMusicMenu] : nullptr;
  music.loop = true;
  music.play_on_awake = true;
  // Silent until the start routine sets the music slider to the stored volume.
  // The slider starts at 0 too: a stored 0 changes nothing, so its handler
  // does not run, and the source must already be where the handler would put it.
  music.volume = 0.0f;
  auto& p = cam.add_component<principal>();
  auto& follow = cam.add_component<CamSmoothFollow>();
  follow.myLayerMask = {kObstacleMask};
  // The ground and the ramps are on the default layer, with the tanks; the
  // follow looks through anything with a body.
  follow.sightMask = kObstacleMask | (1u << kLayerDefault);
  // Far enough behind and above to see the whole tank and the way ahead.
  follow.distance = 5.2f;
  follow.height = 3.0f;

  p.audio_fx = bank;
  for (const Ref<GameObject>& tank : t.tanks) p.prefabs.push_back(tank);
  for (const TankType& type : data.tanks) {
    p.names.push_back(type.name);
    p.speed.push_back(type.speed);
    p.destruccion.push_back(type.destruccion);
    p.shield.push_back(type.shield);
  }
  p.Selec_Tank = garage;
  p.sel_tankes = models;
  p.cam_posi = cam_posi;
  p.base_azul = t.base_azul;
  p.base_roja = t.base_roja;
  p.bandera_azul = t.bandera_azul;
  p.bandera_roja = t.bandera_roja;
  p.tanques = t.tanks;
  p.niveles = niveles;
  p.waypointContainer = container;
  p.lineRenderer = Ref<LineRenderer>(arrow);
  p.empezo = t.gdpr;
  p.UI_base_nivel = t.level_button;
  p.privacy_url = data.settings.privacy_policy_url;

  build_game_ui(cam);
}

}  // namespace tq::content
