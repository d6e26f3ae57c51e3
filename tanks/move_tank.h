// MoveTank: the one component of every tank (the player's, each robot's and the
// garage's display tank): set-up and driving, firing and damage, flags and
// coins, robot navigation over the waypoint network, and recovery when stuck.
// The operations are split by subject over move_tank.cpp (set-up, driving),
// move_tank_fire.cpp, move_tank_flags.cpp, move_tank_nav.cpp and
// move_tank_recovery.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/behaviour.h"
#include "engine/physics.h"
#include "engine/render.h"

namespace tq {

class principal;

// Final: no tank derives from it, so looking it up on an object compares its
// type description instead of walking the class tree.
class MoveTank final : public Behaviour {
  TQ_COMPONENT(MoveTank)
 public:
  MoveTank() = default;
  MoveTank(const MoveTank&) = default;

  // --- set in the scene (tank templates; read, never written) ---------------
  bool bol_activa = false;  // the garage's display tank
  Ref<GameObject> humo;     // smoke, hidden in display mode
  Ref<Animation> anima_canon;
  Ref<GameObject> misil;    // missile template
  Ref<GameObject> disparo;  // muzzle; its first child, if any, is a second muzzle
  std::vector<Ref<GameObject>> tank_explotado;  // wreck: 0 blue, 1 red
  Ref<GameObject> moneda;                       // coin left by a destroyed robot
  std::vector<Ref<GameObject>> fx_base;         // base effect: 0 blue base, 1 red base
  Ref<GameObject> tanque;                       // the visible body
  Ref<GameObject> pos_bandera;                  // mount of a carried flag
  std::vector<std::shared_ptr<Material>> mate;  // 0 blue body, 1 red body, 2 blue trim, 3 red trim
  std::vector<Ref<GameObject>> partes;          // 0..7 body material, 8 trim material
  Ref<GameObject> leftTrack, rightTrack;
  std::vector<uint32_t> myLayerMask;  // entry 0: obstacles a robot turns away from
  bool Es_captura = false;
  bool Es_carrera = false;
  int nvueltas = 0;
  int pos_hor = 0;
  std::vector<Ref<GameObject>> puntos;  // the route

  // --- tuning ---------------------------------------------------------------
  float acceleration = 5.0f;
  float maxSpeed = 25.0f;
  float rotationSpeed = 30.0f;
  float escudo = 1.0f;
  int salud = 100;
  float period = 0.01f;  // seconds per robot steering tick
  float period2 = 1.5f;  // seconds per robot objective check
  float nextActionTime = 1.0f;
  float nextActionTime2 = 1.0f;
  bool track_x = true;
  float skip = 0.1f;  // wrap length of the track texture offset
  float vel_track = 0.001f;
  std::string textureName = "_MainTex";

  // --- written by the match set-up before start-up --------------------------
  bool Soy_azul = false;
  bool Soy_rojo = false;
  bool Es_Robot = false;
  Ref<GameObject> waypointContainer;
  Ref<GameObject> base_azul, base_roja;
  Ref<GameObject> bandera_azul, bandera_roja;

  // --- run-time state -------------------------------------------------------
  bool fin = false;
  bool escaneo = false;
  bool muerto = false;
  bool bol_selec = false;
  glm::vec3 salida_pos{0.0f};
  glm::vec3 salida_euler{0.0f};  // degrees
  float distToGround = 0.0f;
  bool enelpiso = true;
  float currentVelocity = 0.0f;  // signed forward speed, units per second
  glm::vec3 moveDirection{0.0f};
  float jhorizontal = 0.0f, jvertical = 0.0f;
  glm::vec2 uvOffsetR{0.0f}, uvOffsetL{0.0f};
  bool puedo_saltar = true;
  glm::vec3 lastpos{0.0f};
  double lastInterval = 0.0;
  bool bol_reset = false;
  int num_retro = 0;
  bool retrocede = false;
  bool bol_girando = false;
  float inputSteer = 0.0f, inputTorque = 0.0f;
  bool pausa_fuego = false;
  RaycastHit rchit;  // the robot's last sight ray (not reflected)
  std::string enemigo;
  int coins = 0;
  bool tengo_bandera = false;
  bool pausa_trigger = false;
  bool recupera = false;
  bool veo_que_persigo = false;
  Ref<GameObject> que_persigo;
  glm::vec3 punto{0.0f};
  Ref<GameObject> inicio, inicio2, objetivo;
  std::vector<Ref<GameObject>> carrera;
  int currentWaypoint = 0;

  // What the tank touches, and what it left a moment ago: a tank resting on
  // the ground or pressed against a wall hops a centimetre or two off it and
  // back many times a second, and each hop ends the contact and begins it
  // again. A contact that begins again within kRejoinSeconds of its end goes
  // on from the one before; it is no new blow. (Not reflected.)
  struct Touch {
    Ref<Collider> other;
    int pairs = 0;       // pairs touching now (several parts of the tank may touch it)
    double ended = 0.0;  // game time the last pair came apart
  };
  std::vector<Touch> touching;
  static constexpr double kRejoinSeconds = 0.25;

  // The greedy walk's passes: a route holds at most one node more than this.
  static constexpr int kWalkPasses = 100;

  // --- set-up and driving (move_tank.cpp) -----------------------------------
  // Start-up, before the first frame: record the start, colour, freeze.
  void start() override;
  virtual void activa_selec();
  virtual void joyx(float h);
  virtual void joyy(float v);
  // Unfreezes and (re)starts the tank; the physics step runs one frame later.
  virtual Routine empieza();

  // --- recovery (move_tank_recovery.cpp) ------------------------------------
  // Ends a back-up after waitTime seconds.
  virtual Routine blocked(float waitTime);
  // Turns away from an obstacle for 0.9 s.
  virtual Routine gira2();

  // Physics step: falls, ground contact, stuck checks, the objective check.
  void fixed_update() override;
  // Every frame: display mode, engine pitch, tracks, driving.
  void update() override;

  // Fires one missile from each muzzle; 0.5 s later clears pausa_fuego
  // (move_tank_fire.cpp).
  virtual Routine fuego();
  // Jumps with an impulse of 600, at most once per second, only on the ground
  // (move_tank.cpp).
  virtual Routine salta();

  // --- recovery (move_tank_recovery.cpp) ------------------------------------
  // Puts the tank on the nearest waypoint, raised by 1.
  virtual void reposiciona();
  // Back at the start, whole, after a destruction.
  virtual void reseteo();

  // --- firing and damage (move_tank_fire.cpp) -------------------------------
  virtual void dano(int i);
  virtual Routine explota3();  // destruction after 0.3 s (fallen tank)

  // --- flags and coins (move_tank_flags.cpp) --------------------------------
  // Settles a coin left by a destroyed robot above the ground.
  virtual Routine repo_coin(Ref<GameObject> m);

  // --- firing and damage (move_tank_fire.cpp) -------------------------------
  // Destruction, wreck, and the reset 5.01 s later unless the match ended.
  virtual Routine explota2();

  // --- flags and coins (move_tank_flags.cpp) --------------------------------
  virtual Routine suelto_bandera_azul();
  virtual Routine suelto_bandera_roja();
  virtual Routine devuelvo_bandera_azul();
  virtual Routine devuelvo_bandera_roja();
  void on_trigger_exit(Collider& other) override;

  // --- firing and damage (move_tank_fire.cpp) -------------------------------
  // Impact sound above 8, damage 3 above 12 (relative speed), for a contact
  // that is not the one just left going on (see touching).
  void on_collision_enter(const Collision& collision) override;
  void on_collision_exit(const Collision& collision) override;
  // Hides the tank's first child (the win routine, on the player's tank).
  virtual void fuck();

  // --- flags and coins (move_tank_flags.cpp) --------------------------------
  virtual Routine quita_pausa_trigger();
  void on_trigger_enter(Collider& other) override;

  // --- navigation (move_tank_nav.cpp) ---------------------------------------
  // Plans from the waypoint nearest to the tank (over two frames).
  virtual Routine busca_camino();
  // The greedy walk from nodo towards objetivo, appended to carrera.
  virtual void busca_opt(GameObject& nodo);
  // Re-plans at once from the current inicio.
  virtual void busca_camino2();
  // Takes the route and sets the first aim point.
  virtual void busca2();
  // The steering tick: inputSteer and inputTorque, and advancing on arrival.
  virtual void NavigateTowardsWaypoint();

  // --- parts of the per-frame and physics-step work -------------------------
  // Robot: the sight ray along the forward axis and a shot at an enemy.
  virtual void sight_check();  // move_tank_fire.cpp
  // Robot: keeps the target and the plan up to date (every period2).
  virtual void objective_check();  // move_tank_nav.cpp
  // A flag marked at base that hangs on some object is sent home.
  virtual void flag_repair();           // move_tank_flags.cpp
  virtual void player_stuck_check();    // move_tank_recovery.cpp
  virtual void robot_obstacle_check();  // move_tank_recovery.cpp
  virtual void robot_stuck_check();     // move_tank_recovery.cpp
  virtual void drive_robot(float dt);   // move_tank.cpp
  virtual void drive_player(float dt);  // move_tank.cpp
  // Velocity along the tank's forward axis at currentVelocity, vertical kept.
  virtual void move_along_ground();  // move_tank.cpp

  // The controller on "Camera", or null (tests without one).
  static principal* controller();
  // The nearest-waypoint scan: every active object under `container`
  // (itself excluded) in hierarchy order, distance = the point (W.x, height,
  // W.z) in `from`'s frame; the bound starts at 5000 and keeps only the
  // whole-unit part of the best distance. Null when nothing is nearer.
  static GameObject* nearest_waypoint(const GameObject& container, const Transform& from,
                                      float height);

 protected:
  // Whether a turn away from an obstacle was under way when this physics step began,
  // before the obstacle ray could start the next one: the robot stuck check skips only
  // the steps of a turn already running.
  bool girando_antes_del_rayo = false;
  // jhorizontal and jvertical hold the keys' reading (not the stick's): when the key
  // axes fall back to 0, so do they.
  bool teclas_al_mando = false;

  // The flag routines of both colours: drop where it is, send home to its base.
  Routine drop_flag(Ref<GameObject> flag, int slot);
  Routine return_flag(Ref<GameObject> flag, Ref<GameObject> base);
};

}  // namespace tq
