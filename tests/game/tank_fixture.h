// A small match for the tank tests: the controller on "Camera" (its own
// start-up off; the tanks call it directly), a ground, both bases and flags,
// and tanks as the templates make them, with their muzzle, mount, body, coin,
// wreck, base-effect and missile templates. Sounds are told apart by their
// clip's name, "slot<N>".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/audio.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "match/principal.h"
#include "tanks/bandera.h"
#include "tanks/missile.h"
#include "tanks/move_tank.h"
#include "tanks/rotate.h"

namespace tq::tank_test {

// The controller on "Camera" with silent clips in its 30 slots, each
// `clip_seconds` long (a sound's object lives as long as its clip).
inline principal& make_controller(float clip_seconds = 1.0f) {
  GameObject& cam = create_object("Camera");
  principal& p = cam.add_component<principal>();
  p.set_enabled(false);
  for (int i = 0; i < 30; ++i) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "slot" + std::to_string(i);
    clip->samples.assign(static_cast<size_t>(clip_seconds * 44100.0f), 0.0f);
    p.audio_fx.push_back(clip);
  }
  p.sonido = 1.0f;
  p.capturas = 99;  // no result in these tests
  return p;
}

// The flat effects the controller is playing, in the order they started.
inline std::vector<int> flat_slots() {
  std::vector<int> out;
  GameObject* cam = find("Camera");
  if (!cam) return out;
  for (AudioSource* s : cam->get_components<AudioSource>())
    if (s->clip && s->clip->name.rfind("slot", 0) == 0)
      out.push_back(std::stoi(s->clip->name.substr(4)));
  return out;
}

// Positional one-shots: slot and where it plays.
struct PointSound {
  int slot;
  glm::vec3 at;
};
inline std::vector<PointSound> point_sounds() {
  std::vector<PointSound> out;
  for (GameObject* o : scene_objects()) {
    if (o->name == "Camera") continue;
    if (auto* s = o->get_component<AudioSource>();
        s && s->clip && s->clip->name.rfind("slot", 0) == 0 && s->spatial_blend > 0.5f)
      out.push_back({std::stoi(s->clip->name.substr(4)), o->transform().position()});
  }
  return out;
}

inline int count_named(const std::string& name) {
  return static_cast<int>(find_all(name, true).size());
}

inline GameObject& ground(float top = 0.0f, float half = 60.0f) {
  GameObject& g = create_object("ground");
  g.transform().set_position(glm::vec3(0.0f, top - 0.5f, 0.0f));
  Collider::add_box(g, glm::vec3(2.0f * half, 1.0f, 2.0f * half));
  return g;
}

inline GameObject& base(const std::string& name, const glm::vec3& at) {
  GameObject& b = create_object(name + "(Clone)");
  b.transform().set_position(at);
  return b;
}

// A flag at a base, as the match set-up creates it: tag, trigger, state, 0.66.
inline GameObject& flag(const std::string& name, const glm::vec3& at) {
  GameObject& f = create_object(name + "(Clone)");
  f.tag = name;
  f.transform().set_position(at);
  f.transform().set_local_scale(glm::vec3(0.66f));
  Collider::add_box(f, glm::vec3(1.5f, 3.0f, 1.5f), glm::vec3(0.0f, 1.5f, 0.0f)).is_trigger = true;
  f.add_component<bandera>();
  return f;
}

inline bandera& state(const Ref<GameObject>& f) {
  return *f->get_component<bandera>();
}

// The templates every tank of a test shares.
struct Templates {
  Ref<GameObject> misil, moneda, explosion, wreck_azul, wreck_roja, fx_azul, fx_roja;

  void make() {
    GameObject& m = create_template("misil");
    Collider::add_sphere(m, 0.2f);
    Rigidbody& mb = m.add_component<Rigidbody>();
    mb.set_use_gravity(false);
    mb.set_continuous(true);
    mb.set_mass(5.0f);
    m.add_component<MissileFlight>().speed = 60.0f;
    explosion = &create_template("explosion");
    m.add_component<MGE_rocketExplosionOnContact>().createThis = explosion;
    misil = &m;

    GameObject& c = create_template("moneda");
    c.tag = "coin";
    c.transform().set_euler_angles(glm::vec3(90.0f, 0.0f, 0.0f));
    Collider::add_sphere(c, 0.8f).is_trigger = true;
    c.add_component<MeshRenderer>();
    GameObject& burst = create_object("burst", &c);
    burst.set_active(false);
    c.add_component<rotate>().exp = &burst;
    moneda = &c;

    wreck_azul = &create_template("wreck_azul");
    wreck_roja = &create_template("wreck_roja");
    fx_azul = &create_template("fx_azul");
    fx_roja = &create_template("fx_roja");
  }
};

struct TankSpec {
  std::string name = "BlueTank";
  bool azul = true;
  bool robot = false;
  glm::vec3 at{0.0f, 0.6f, 0.0f};
  float yaw = 0.0f;
  bool gravity = true;
};

// A tank with a 2 × 1.2 × 3 hull; its first child is the body `tanque`, the
// muzzle sits in front of the hull, the flag mount on top.
inline MoveTank& make_tank(const Templates& tpl, const TankSpec& s,
                           const std::vector<Ref<GameObject>>& flags_and_bases = {}) {
  GameObject& o = create_object(s.name);
  o.transform().set_position(s.at);
  o.transform().set_euler_angles(glm::vec3(0.0f, s.yaw, 0.0f));
  Rigidbody& rb = o.add_component<Rigidbody>();
  rb.set_mass(1000.0f);
  rb.set_use_gravity(s.gravity);
  Collider::add_box(o, glm::vec3(2.0f, 1.2f, 3.0f));
  o.add_component<AudioSource>();
  MoveTank& t = o.add_component<MoveTank>();
  GameObject& body = create_object("cuerpo", &o);
  t.tanque = &body;
  GameObject& mount = create_object("pos_bandera", &o);
  mount.transform().set_local_position(glm::vec3(0.0f, 1.5f, -1.0f));
  mount.set_active(false);
  t.pos_bandera = &mount;
  GameObject& muzzle = create_object("disparo", &o);
  muzzle.transform().set_local_position(glm::vec3(0.0f, 0.3f, 2.2f));
  t.disparo = &muzzle;
  t.misil = tpl.misil;
  t.moneda = tpl.moneda;
  t.tank_explotado = {tpl.wreck_azul, tpl.wreck_roja};
  t.fx_base = {tpl.fx_azul, tpl.fx_roja};
  t.myLayerMask = {kDefaultRaycastLayers};
  t.Soy_azul = s.azul;
  t.Soy_rojo = !s.azul;
  t.Es_Robot = s.robot;
  if (flags_and_bases.size() == 4) {
    t.bandera_azul = flags_and_bases[0];
    t.bandera_roja = flags_and_bases[1];
    t.base_azul = flags_and_bases[2];
    t.base_roja = flags_and_bases[3];
  }
  return t;
}

// Both bases with their flags 80 apart along z (blue at -40, red at +40).
struct Field {
  Ref<GameObject> base_azul, base_roja, bandera_azul, bandera_roja;
  void make() {
    base_azul = &base("base_azul", glm::vec3(0.0f, 0.0f, -40.0f));
    base_roja = &base("base_roja", glm::vec3(0.0f, 0.0f, 40.0f));
    bandera_azul = &flag("bandera_azul", glm::vec3(0.0f, 0.0f, -40.0f));
    bandera_roja = &flag("bandera_roja", glm::vec3(0.0f, 0.0f, 40.0f));
  }
  std::vector<Ref<GameObject>> refs() const {
    return {bandera_azul, bandera_roja, base_azul, base_roja};
  }
};

// Runs the tank as the match does: start-up, then its start routine.
inline void start_tank(MoveTank& t) {
  t.start_routine(t.empieza());
}

}  // namespace tq::tank_test
