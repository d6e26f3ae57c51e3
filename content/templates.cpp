// The game's object templates: the five tanks, the missile and its explosion,
// the bases and flags of both teams, the coin, the wrecks, the base effects,
// the level button and the ads host. Templates outlive scene loads, so they are
// made once per engine session and reused by every load of the game scene.
#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "ads/ads_host.h"
#include "content/autodestruye.h"
#include "content/content_internal.h"
#include "content/meshes.h"
#include "content/sound_bank.h"
#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "tanks/bandera.h"
#include "tanks/hit_flash.h"
#include "tanks/missile.h"
#include "tanks/move_tank.h"
#include "tanks/rotate.h"

namespace tq::content {

namespace {

namespace m = meshes;

MaterialPtr material(std::string name, const glm::vec3& colour,
                     ShaderKind shader = ShaderKind::kLit, float alpha = 1.0f) {
  auto mat = std::make_shared<Material>();
  mat->name = std::move(name);
  mat->color = glm::vec4(colour, alpha);
  mat->shader = shader;
  return mat;
}

GameObject& part(GameObject& parent, std::string name, std::shared_ptr<Mesh> mesh, MaterialPtr mat,
                 const glm::vec3& position = glm::vec3(0.0f),
                 const glm::vec3& euler = glm::vec3(0.0f)) {
  GameObject& o = create_object(std::move(name), &parent);
  o.transform().set_local_position(position);
  o.transform().set_local_euler_angles(euler);
  auto& r = o.add_component<MeshRenderer>();
  r.mesh = std::move(mesh);
  r.set_shared_material(std::move(mat));
  return o;
}

GameObject& child(GameObject& parent, std::string name,
                  const glm::vec3& position = glm::vec3(0.0f)) {
  GameObject& o = create_object(std::move(name), &parent);
  o.transform().set_local_position(position);
  return o;
}

ParticleSystem& particles(GameObject& o) {
  return o.add_component<ParticleSystem>();
}

const glm::vec3 kBlue(0.16f, 0.36f, 0.9f);
const glm::vec3 kRed(0.88f, 0.16f, 0.12f);

// --- tanks ------------------------------------------------------------------

// The paint of every tank's parts for the moment a missile strikes it: a hot
// glow, lit from inside so it reads in shadow too.
MaterialPtr hit_blink_material() {
  static const MaterialPtr m = [] {
    MaterialPtr mat = material("hit_blink", glm::vec3(1.0f, 0.82f, 0.6f));
    mat->emission = glm::vec4(0.9f, 0.45f, 0.15f, 1.0f);
    return mat;
  }();
  return m;
}

// The look of one tank type: every size in units.
struct TankShape {
  glm::vec3 hull;     // width, height, length
  float front_slope;  // how far the top of the hull pulls in at the front
  float turret_radius;
  float turret_height;
  int turret_sides;
  float barrel_radius;
  float barrel_length;
  glm::vec3 track;  // width, height, length
  float mass;
};

TankShape shape_of(int type) {
  switch (type) {
    case 1:  // light and long-gunned
      return {{1.8f, 0.42f, 3.1f}, 0.9f, 0.5f, 0.34f, 5, 0.06f, 1.9f, {0.42f, 0.55f, 3.2f}, 80.0f};
    case 2:  // twin guns on a boxy hull
      return {{2.2f, 0.55f, 3.0f}, 0.6f,  0.66f, 0.42f, 8, 0.075f, 1.45f,
              {0.5f, 0.62f, 3.1f}, 110.0f};
    case 3:  // heavy armour
      return {{2.4f, 0.68f, 3.3f}, 0.7f, 0.74f, 0.48f, 6, 0.1f, 1.6f, {0.55f, 0.7f, 3.4f}, 130.0f};
    case 4:  // the biggest, twin guns
      return {{2.6f, 0.7f, 3.6f},   0.8f,  0.85f, 0.5f, 8, 0.095f, 1.95f,
              {0.58f, 0.74f, 3.7f}, 150.0f};
    default:  // the first tank: small and plain
      return {{2.0f, 0.5f, 2.9f}, 0.7f, 0.56f, 0.38f, 6, 0.07f, 1.5f, {0.46f, 0.6f, 3.05f}, 100.0f};
  }
}

// A low rumble that loops without a click: whole cycles of every partial over
// the clip's length.
AudioClipPtr engine_sound() {
  static const AudioClipPtr clip = [] {
    auto c = std::make_shared<AudioClip>();
    c->name = "engine_loop";
    c->sample_rate = kSoundBankSampleRate;
    const int n = kSoundBankSampleRate;  // one second
    c->samples.resize(n);
    const float partials[][2] = {{30, 0.5f}, {60, 0.3f}, {90, 0.18f}, {150, 0.08f}, {240, 0.04f}};
    for (int i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(n);
      float v = 0.0f;
      for (const auto& p : partials) v += p[1] * std::sin(6.2831853f * p[0] * t);
      // The firing of the cylinders: a throb 15 times a second.
      v *= 0.75f + 0.25f * std::sin(6.2831853f * 15.0f * t);
      c->samples[i] = 0.45f * v;
    }
    return AudioClipPtr(c);
  }();
  return clip;
}

std::shared_ptr<AnimationClip> recoil_clip(const glm::vec3& rest) {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = "recoil";
  clip->length = 0.35f;
  AnimationKey a, b, c;
  a.time = 0.0f;
  a.position = rest;
  b.time = 0.06f;
  b.position = rest - glm::vec3(0.0f, 0.0f, 0.28f);
  c.time = 0.35f;
  c.position = rest;
  clip->keys = {a, b, c};
  return clip;
}

GameObject& make_tank(const TankType& type, int index, const Templates& t) {
  const TankShape s = shape_of(index);
  const bool twin = type.twin_guns;

  GameObject& root = create_template(type.template_name);

  // The collider spans the tracks and the hull up to the turret roof, centred
  // on the object, so the ground ray (half the height plus 1) reaches the floor.
  const float height = 0.14f + s.hull.y + s.turret_height;
  const float width = s.hull.x + 2.0f * s.track.x - 0.3f;
  const float length = std::max(s.hull.z, s.track.z);
  const float bottom = -height * 0.5f;

  auto& rb = root.add_component<Rigidbody>();
  rb.set_mass(s.mass);
  rb.angular_drag = 2.0f;
  // A missile's burst or a bump rocks a tank; it settles back instead of rolling over.
  rb.tilt_drag = 8.0f;
  Collider& col = Collider::add_box(root, glm::vec3(width, height, length));
  col.friction = 0.3f;
  auto& engine = root.add_component<AudioSource>();
  engine.clip = engine_sound();
  engine.loop = true;
  // The effects slider starts at 0 and sets this (the tanks are the
  // controller's `prefabs`) whenever the stored volume differs.
  engine.volume = 0.0f;
  engine.spatial_blend = 1.0f;
  engine.min_distance = 6.0f;
  engine.max_distance = 80.0f;
  auto& tank = root.add_component<MoveTank>();

  // Materials: the team colours of this type, and the parts that stay as they are.
  tank.mate = {material(type.template_name + "_blue", type.blue_body),
               material(type.template_name + "_red", type.red_body),
               material(type.template_name + "_blue_trim", type.blue_trim),
               material(type.template_name + "_red_trim", type.red_trim)};
  const MaterialPtr metal = material("gunmetal", glm::vec3(0.22f, 0.23f, 0.25f));
  auto tread = material("tread", glm::vec3(0.85f));
  tread->set_texture("_MainTex", m::tread_texture());

  // First child: the body, which the follow camera watches and the win hides.
  GameObject& body = child(root, "cuerpo");
  const float hull_y = bottom + 0.14f + s.hull.y * 0.5f;
  const float deck = hull_y + s.hull.y * 0.5f;
  const MaterialPtr& paint = tank.mate[0];
  GameObject& hull = part(body, "casco", m::hull(s.hull, s.front_slope, 0.25f, 0.18f), paint,
                          {0.0f, hull_y, 0.0f});
  GameObject& glacis =
      part(body, "frontal", m::block({s.hull.x * 0.8f, 0.08f, s.front_slope * 0.9f}), paint,
           {0.0f, deck - 0.09f, s.hull.z * 0.5f - s.front_slope * 0.5f}, {-18.0f, 0.0f, 0.0f});
  GameObject& rear = part(body, "motor", m::block({s.hull.x * 0.7f, 0.16f, s.hull.z * 0.22f}),
                          paint, {0.0f, deck + 0.06f, -s.hull.z * 0.34f});
  const float fender_x = width * 0.5f - s.track.x * 0.5f;
  GameObject& fender_l =
      part(body, "guardabarros_izq", m::block({s.track.x + 0.06f, 0.06f, s.track.z * 0.96f}), paint,
           {-fender_x, bottom + s.track.y + 0.03f, 0.0f});
  GameObject& fender_r =
      part(body, "guardabarros_der", m::block({s.track.x + 0.06f, 0.06f, s.track.z * 0.96f}), paint,
           {fender_x, bottom + s.track.y + 0.03f, 0.0f});

  // The turret sits a little behind the middle; the gun points along +z.
  const float turret_y = deck + s.turret_height * 0.5f;
  const float turret_z = -s.hull.z * 0.06f;
  GameObject& turret = part(
      body, "torreta", m::prism(s.turret_radius, s.turret_height, s.turret_sides, 0.78f, "turret"),
      paint, {0.0f, turret_y, turret_z});
  GameObject& bustle =
      part(turret, "cesta",
           m::block({s.turret_radius * 1.1f, s.turret_height * 0.6f, s.turret_radius * 0.6f}),
           paint, {0.0f, -s.turret_height * 0.1f, -s.turret_radius * 1.0f});
  GameObject& mantlet =
      part(turret, "mantelete",
           m::block({s.turret_radius * (twin ? 1.0f : 0.6f), s.turret_height * 0.62f, 0.22f}),
           paint, {0.0f, -s.turret_height * 0.05f, s.turret_radius * 0.82f});
  part(turret, "escotilla", m::prism(s.turret_radius * 0.32f, 0.08f, 8, 0.9f, "hatch"), metal,
       {-s.turret_radius * 0.25f, s.turret_height * 0.5f + 0.04f, -s.turret_radius * 0.15f});

  // The gun: one or two barrels in one mesh, on an object the recoil moves.
  const float gun_spread = twin ? s.turret_radius * 0.3f : 0.0f;
  auto gun_mesh = std::make_shared<Mesh>();
  {
    auto one = m::barrel(s.barrel_radius, s.barrel_length);
    if (twin) {
      tq::meshes::append(*gun_mesh, *one, glm::translate(glm::mat4(1.0f), {-gun_spread, 0, 0}));
      tq::meshes::append(*gun_mesh, *one, glm::translate(glm::mat4(1.0f), {gun_spread, 0, 0}));
    } else {
      tq::meshes::append(*gun_mesh, *one, glm::mat4(1.0f));
    }
    gun_mesh->name = "gun";
    gun_mesh->version = 1;
  }
  const glm::vec3 gun_rest(0.0f, -s.turret_height * 0.05f, s.turret_radius * 0.85f);
  GameObject& gun = part(turret, "canon", gun_mesh, tank.mate[2], gun_rest);
  auto& recoil = gun.add_component<Animation>();
  recoil.clip = recoil_clip(gun_rest);

  // The muzzle must clear the tank's own collider, or a missile would burst
  // on its own tank.
  const float collider_front = length * 0.5f;
  const float gun_base_z = turret_z + gun_rest.z;
  const float muzzle_z = std::max(s.barrel_length, collider_front - gun_base_z + 0.45f);
  GameObject& muzzle = child(gun, "disparo", {-gun_spread, 0.0f, muzzle_z});
  if (twin) child(muzzle, "disparo2", {2.0f * gun_spread, 0.0f, 0.0f});

  // Tracks: their first material scrolls.
  const float track_y = bottom + s.track.y * 0.5f;
  GameObject& track_l =
      part(body, "oruga_izq", m::track(s.track, 1.0f), tread, {-fender_x, track_y, 0.0f});
  GameObject& track_r =
      part(body, "oruga_der", m::track(s.track, 1.0f), tread, {fender_x, track_y, 0.0f});
  // Road wheels on the outside of each track.
  for (int side = -1; side <= 1; side += 2) {
    for (int w = 0; w < 4; ++w) {
      const float z = -s.track.z * 0.33f + static_cast<float>(w) * s.track.z * 0.22f;
      part(body, "rueda", m::prism(s.track.y * 0.28f, 0.05f, 8, 1.0f, "wheel"), metal,
           {static_cast<float>(side) * (fender_x + s.track.x * 0.5f + 0.01f),
            track_y - s.track.y * 0.08f, z},
           {0.0f, 0.0f, 90.0f});
    }
  }

  // Second child: where a carried flag rides, behind the turret.
  GameObject& mount = child(root, "pos_bandera", {0.0f, deck + 0.15f, -s.hull.z * 0.36f});
  mount.set_active(false);

  // Exhaust smoke.
  GameObject& smoke = child(root, "humo", {s.hull.x * 0.3f, deck + 0.1f, -s.hull.z * 0.5f});
  smoke.transform().set_local_euler_angles({-60.0f, 180.0f, 0.0f});
  auto& ps = particles(smoke);
  ps.emission_rate = 10.0f;
  ps.lifetime = 1.2f;
  ps.start_speed = 0.8f;
  ps.spread = 0.25f;
  ps.start_size = 0.18f;
  ps.end_size = 0.7f;
  ps.start_color = glm::vec4(0.35f, 0.35f, 0.35f, 0.5f);
  ps.end_color = glm::vec4(0.5f, 0.5f, 0.5f, 0.0f);

  // What a missile hit shows: sparks off the point struck and the paint
  // blinking hot; both made once with the tank and reused by every hit.
  GameObject& sparks_obj = child(root, "chispas");
  auto& sparks = particles(sparks_obj);
  sparks.play_on_awake = false;
  sparks.burst_count = 34;
  sparks.lifetime = 0.45f;
  sparks.start_speed = 11.0f;
  sparks.spread = 0.85f;
  sparks.start_size = 0.32f;
  sparks.end_size = 0.06f;
  sparks.start_color = glm::vec4(1.0f, 0.95f, 0.7f, 1.0f);
  sparks.end_color = glm::vec4(1.0f, 0.45f, 0.1f, 0.0f);
  sparks.gravity = 14.0f;
  sparks.max_particles = 96;
  sparks.additive = true;
  auto& hit = root.add_component<HitFlash>();
  hit.sparks = Ref<ParticleSystem>(sparks);
  hit.blink = hit_blink_material();
  hit.hit_sound = sound_slot::kArmourHit;

  tank.tanque = body;
  tank.pos_bandera = mount;
  tank.humo = smoke;
  tank.anima_canon = Ref<Animation>(recoil);
  tank.disparo = muzzle;
  tank.partes = {hull, turret, glacis, rear, fender_l, fender_r, bustle, mantlet, gun};
  tank.leftTrack = track_l;
  tank.rightTrack = track_r;
  tank.myLayerMask = {kObstacleMask};
  tank.misil = t.missile;
  tank.moneda = t.coin;
  tank.tank_explotado = {t.wreck_azul, t.wreck_roja};
  tank.fx_base = {t.fx_base_azul, t.fx_base_roja};

  tank.acceleration = type.acceleration;
  tank.maxSpeed = type.maxSpeed;
  tank.rotationSpeed = type.rotationSpeed;
  tank.escudo = type.escudo;
  tank.salud = type.salud;
  tank.pos_hor = type.pos_hor;
  tank.Es_captura = type.Es_captura;
  tank.Es_carrera = type.Es_carrera;
  tank.nvueltas = type.nvueltas;
  return root;
}

// --- missile and effects ----------------------------------------------------

GameObject& make_explosion() {
  // Made with the missile's rotation: its forward is the way the missile flew,
  // into whatever it struck. The fire and smoke blow back out of it and up, so
  // they show in front of a tank or a wall rather than inside it.
  GameObject& root = create_template("explosion");
  GameObject& core = child(root, "destello");
  core.transform().set_local_euler_angles({-30.0f, 180.0f, 0.0f});
  auto& flash = particles(core);
  flash.burst_count = 6;
  flash.lifetime = 0.16f;
  flash.start_speed = 1.0f;
  flash.spread = 1.0f;
  flash.start_size = 3.2f;
  flash.end_size = 1.2f;
  flash.start_color = glm::vec4(1.0f, 0.95f, 0.8f, 1.0f);
  flash.end_color = glm::vec4(1.0f, 0.6f, 0.2f, 0.0f);
  flash.additive = true;
  GameObject& fire_obj = child(root, "fuego");
  fire_obj.transform().set_local_euler_angles({-30.0f, 180.0f, 0.0f});
  auto& fire = particles(fire_obj);
  fire.burst_count = 40;
  fire.lifetime = 0.6f;
  fire.start_speed = 6.0f;
  fire.spread = 1.0f;
  fire.start_size = 0.5f;
  fire.end_size = 1.4f;
  fire.start_color = glm::vec4(1.0f, 0.75f, 0.25f, 1.0f);
  fire.end_color = glm::vec4(0.9f, 0.2f, 0.05f, 0.0f);
  fire.gravity = 2.0f;
  fire.additive = true;
  GameObject& smoke = child(root, "humo");
  smoke.transform().set_local_euler_angles({-60.0f, 180.0f, 0.0f});
  auto& s = particles(smoke);
  s.burst_count = 18;
  s.lifetime = 1.6f;
  s.start_speed = 2.0f;
  s.start_size = 0.8f;
  s.end_size = 2.4f;
  // Thin at first, so the flash shows through it.
  s.start_color = glm::vec4(0.3f, 0.29f, 0.27f, 0.35f);
  s.end_color = glm::vec4(0.45f, 0.45f, 0.45f, 0.0f);
  s.gravity = -0.6f;  // rises
  root.add_component<autodestruye>().segundos = 2.0f;
  return root;
}

GameObject& make_missile(const Ref<GameObject>& explosion) {
  GameObject& root = create_template("misil");
  auto& rb = root.add_component<Rigidbody>();
  rb.set_mass(1.0f);
  rb.set_use_gravity(false);
  rb.set_continuous(true);
  Collider::add_sphere(root, 0.18f);
  auto& burst = root.add_component<MGE_rocketExplosionOnContact>();
  burst.createThis = explosion;
  burst.burst_sound = sound_slot::kBurst;
  auto& flight = root.add_component<MissileFlight>();
  flight.speed = 60.0f;
  flight.lifetime = 3.0f;  // about 180 units: beyond the map's width from any wall
  flight.launch_sound = sound_slot::kShot;
  auto& r = root.add_component<MeshRenderer>();
  r.mesh = m::missile();
  auto mat = material("missile", glm::vec3(0.85f, 0.85f, 0.8f));
  mat->emission = glm::vec4(0.6f, 0.3f, 0.05f, 1.0f);
  r.set_shared_material(mat);
  // The muzzle flash: one bright burst where the missile is born, at the
  // muzzle. Its particles stay where they were thrown while the missile flies on.
  GameObject& muzzle_flash = child(root, "fogonazo");
  auto& flash = particles(muzzle_flash);
  flash.burst_count = 16;
  flash.lifetime = 0.15f;
  flash.start_speed = 8.0f;
  flash.spread = 0.7f;
  flash.start_size = 0.6f;
  flash.end_size = 0.15f;
  flash.start_color = glm::vec4(1.0f, 0.65f, 0.25f, 0.6f);
  flash.end_color = glm::vec4(1.0f, 0.3f, 0.05f, 0.0f);
  flash.max_particles = 16;
  flash.additive = true;
  // The trail: close enough at 60 units a second to read as one streak.
  GameObject& trail = child(root, "estela", {0.0f, 0.0f, -0.4f});
  trail.transform().set_local_euler_angles({0.0f, 180.0f, 0.0f});
  auto& ps = particles(trail);
  ps.emission_rate = 200.0f;
  ps.lifetime = 0.3f;
  ps.start_speed = 0.5f;
  ps.spread = 0.1f;
  ps.start_size = 0.34f;
  ps.end_size = 0.6f;
  ps.start_color = glm::vec4(1.0f, 0.8f, 0.4f, 0.9f);
  ps.end_color = glm::vec4(0.6f, 0.6f, 0.6f, 0.0f);
  ps.max_particles = 80;
  ps.additive = true;
  return root;
}

GameObject& make_base(const std::string& name, const glm::vec3& colour, bool three_sided) {
  GameObject& root = create_template(name);
  const MaterialPtr team = material(name, colour);
  const MaterialPtr stone = material("base_stone", glm::vec3(0.55f, 0.55f, 0.52f));
  part(root, "plataforma", m::prism(3.2f, 0.1f, 8, 0.96f, "pad"), stone, {0.0f, 0.05f, 0.0f});
  part(root, "anillo", m::ring(2.2f, 2.7f, 8), team, {0.0f, 0.11f, 0.0f});
  for (int i = 0; i < 4; ++i) {
    const float a = glm::radians(45.0f + 90.0f * static_cast<float>(i));
    part(root, "poste",
         three_sided ? m::prism(0.24f, 0.9f, 3, 1.0f, "post3") : m::block({0.3f, 0.9f, 0.3f}), team,
         {3.0f * std::sin(a), 0.45f, 3.0f * std::cos(a)});
  }
  return root;
}

// The red team's flags are pennants and its base posts three-sided, so the teams
// are told apart by shape as well as by colour.
GameObject& make_flag(const std::string& name, const glm::vec3& colour, bool pennant) {
  GameObject& root = create_template(name);
  root.tag = name;
  root.layer = kLayerTriggers;
  root.transform().set_local_scale(glm::vec3(0.66f));  // a flag at home stands at 0.66
  root.add_component<bandera>();
  // About three units tall as it stands, wide enough to touch in passing.
  Collider& trigger = Collider::add_box(root, {3.0f, 4.6f, 3.0f}, {0.0f, 2.3f, 0.0f});
  trigger.is_trigger = true;
  const MaterialPtr pole = material("flag_pole", glm::vec3(0.82f, 0.82f, 0.78f));
  const MaterialPtr cloth = material(name + "_cloth", colour);
  cloth->emission = glm::vec4(colour * 0.25f, 1.0f);
  part(root, "pie", m::prism(0.6f, 0.16f, 8, 0.8f, "foot"), pole, {0.0f, 0.08f, 0.0f});
  part(root, "mastil", m::prism(0.09f, 4.6f, 6, 1.0f, "pole"), pole, {0.0f, 2.3f, 0.0f});
  part(root, "tela", m::cloth(2.2f, 1.4f, pennant), cloth, {0.08f, 3.85f, 0.0f});
  part(root, "remate", tq::meshes::sphere(0.17f, 4, 6), pole, {0.0f, 4.67f, 0.0f});
  return root;
}

GameObject& make_coin() {
  GameObject& root = create_template("moneda");
  root.tag = "coin";
  root.layer = kLayerTriggers;
  Collider& trigger = Collider::add_sphere(root, 0.9f);
  trigger.is_trigger = true;
  auto& r = root.add_component<MeshRenderer>();
  r.mesh = m::coin(0.5f, 0.1f);
  auto gold = material("gold", glm::vec3(1.0f, 0.78f, 0.15f));
  gold->emission = glm::vec4(0.35f, 0.25f, 0.02f, 1.0f);
  r.set_shared_material(gold);
  auto& spin = root.add_component<rotate>();
  spin.speed = 120.0f;
  spin.rota = true;
  // The burst, shown (and released) when a tank takes the coin.
  GameObject& burst = child(root, "brillo");
  auto& ps = particles(burst);
  ps.burst_count = 24;
  ps.lifetime = 0.7f;
  ps.start_speed = 3.0f;
  ps.start_size = 0.25f;
  ps.end_size = 0.05f;
  ps.start_color = glm::vec4(1.0f, 0.9f, 0.3f, 1.0f);
  ps.end_color = glm::vec4(1.0f, 0.7f, 0.1f, 0.0f);
  ps.additive = true;
  burst.add_component<autodestruye>().segundos = 1.0f;
  burst.set_active(false);
  spin.exp = burst;
  return root;
}

GameObject& make_wreck(const std::string& name, const glm::vec3& tint) {
  GameObject& root = create_template(name);
  const MaterialPtr burnt = material(name, glm::mix(glm::vec3(0.12f, 0.11f, 0.1f), tint, 0.18f));
  const MaterialPtr dark = material("charred", glm::vec3(0.08f, 0.08f, 0.08f));
  part(root, "casco", m::hull({2.1f, 0.5f, 3.0f}, 0.7f, 0.25f, 0.18f), burnt, {0.0f, -0.3f, 0.0f},
       {0.0f, 0.0f, 4.0f});
  part(root, "torreta", m::prism(0.56f, 0.38f, 6, 0.78f, "turret"), burnt, {0.3f, 0.12f, -0.4f},
       {8.0f, 35.0f, -14.0f});
  part(root, "canon", m::barrel(0.07f, 1.3f), dark, {0.5f, 0.05f, 0.1f}, {12.0f, 60.0f, 0.0f});
  part(root, "oruga", m::track({0.46f, 0.6f, 3.0f}, 1.0f), dark, {-1.0f, -0.35f, 0.0f});
  auto& fire = particles(child(root, "fuego", {0.0f, 0.2f, 0.0f}));
  fire.emission_rate = 30.0f;
  fire.lifetime = 0.6f;
  fire.start_speed = 1.5f;
  fire.spread = 0.3f;
  fire.start_size = 0.5f;
  fire.end_size = 0.1f;
  fire.start_color = glm::vec4(1.0f, 0.6f, 0.15f, 1.0f);
  fire.end_color = glm::vec4(0.8f, 0.15f, 0.05f, 0.0f);
  fire.additive = true;
  GameObject& smoke_obj = child(root, "humo", {0.0f, 0.5f, 0.0f});
  smoke_obj.transform().set_local_euler_angles({-90.0f, 0.0f, 0.0f});
  auto& smoke = particles(smoke_obj);
  smoke.emission_rate = 14.0f;
  smoke.lifetime = 2.5f;
  smoke.start_speed = 2.0f;
  smoke.spread = 0.2f;
  smoke.start_size = 0.6f;
  smoke.end_size = 2.5f;
  smoke.start_color = glm::vec4(0.15f, 0.15f, 0.15f, 0.8f);
  smoke.end_color = glm::vec4(0.3f, 0.3f, 0.3f, 0.0f);
  return root;
}

GameObject& make_fx_base(const std::string& name, const glm::vec3& colour) {
  GameObject& root = create_template(name);
  const MaterialPtr glow = material(name, colour, ShaderKind::kAdditive);
  glow->emission = glm::vec4(colour, 1.0f);
  part(root, "onda", m::ring(2.6f, 3.2f, 16), glow, {0.0f, 0.05f, 0.0f});
  GameObject& up = child(root, "chispas");
  up.transform().set_local_euler_angles({-90.0f, 0.0f, 0.0f});
  auto& ps = particles(up);
  ps.burst_count = 60;
  ps.lifetime = 1.4f;
  ps.start_speed = 7.0f;
  ps.spread = 0.35f;
  ps.start_size = 0.35f;
  ps.end_size = 0.1f;
  ps.start_color = glm::vec4(colour, 1.0f);
  ps.end_color = glm::vec4(1.0f, 1.0f, 1.0f, 0.0f);
  ps.gravity = 5.0f;
  ps.additive = true;
  return root;
}

Templates g_templates;

}  // namespace

const Templates& templates() {
  // Templates made in an earlier engine session are gone with it.
  if (g_templates.missile.get()) return g_templates;
  Templates t;
  t.explosion = make_explosion();
  t.missile = make_missile(t.explosion);
  t.base_azul = make_base("base_azul", kBlue, false);
  t.base_roja = make_base("base_roja", kRed, true);
  t.bandera_azul = make_flag("bandera_azul", kBlue, false);
  t.bandera_roja = make_flag("bandera_roja", kRed, true);
  t.coin = make_coin();
  t.wreck_azul = make_wreck("tank_explotado_azul", kBlue);
  t.wreck_roja = make_wreck("tank_explotado_rojo", kRed);
  t.fx_base_azul = make_fx_base("fx_base_azul", kBlue);
  t.fx_base_roja = make_fx_base("fx_base_roja", kRed);
  const GameData& data = game_data();
  for (size_t i = 0; i < data.tanks.size(); ++i)
    t.tanks.push_back(make_tank(data.tanks[i], static_cast<int>(i), t));
  t.level_button = make_level_button_template();
  // The ads host carries the advertising units and the test device of game.toml.
  AdsHostSettings ads;
  const GameSettings& set = data.settings;
  if (!set.interstitial_unit.empty()) ads.interstitial_unit = set.interstitial_unit;
  if (!set.rewarded_unit.empty()) ads.rewarded_unit = set.rewarded_unit;
  if (!set.rewarded_interstitial_unit.empty())
    ads.rewarded_interstitial_unit = set.rewarded_interstitial_unit;
  if (!set.banner_unit.empty()) ads.banner_unit = set.banner_unit;
  if (!set.test_device_ids.empty()) ads.test_device_id = set.test_device_ids.front();
  t.gdpr = make_gdpr_template(ads);
  g_templates = std::move(t);
  return g_templates;
}

}  // namespace tq::content
