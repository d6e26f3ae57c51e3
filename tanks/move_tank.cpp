// MoveTank: the tank's record, its start-up, and how it drives (the player by
// the stick or the keyboard axes, a robot by its steering values), with the
// scrolling tracks, the engine pitch and the jump.
#include "tanks/move_tank.h"

#include <cmath>

#include "engine/audio.h"
#include "engine/input.h"
#include "engine/time.h"
#include "match/principal.h"

namespace tq {

TQ_TYPE(MoveTank) {
  return TypeBuilder<MoveTank>("MoveTank")
      // set in the scene
      .field("bol_activa", &MoveTank::bol_activa)
      .field("humo", &MoveTank::humo)
      .field("anima_canon", &MoveTank::anima_canon)
      .field("misil", &MoveTank::misil)
      .field("disparo", &MoveTank::disparo)
      .field("tank_explotado", &MoveTank::tank_explotado)
      .field("moneda", &MoveTank::moneda)
      .field("fx_base", &MoveTank::fx_base)
      .field("tanque", &MoveTank::tanque)
      .field("pos_bandera", &MoveTank::pos_bandera)
      .field("mate", &MoveTank::mate)
      .field("partes", &MoveTank::partes)
      .field("leftTrack", &MoveTank::leftTrack)
      .field("rightTrack", &MoveTank::rightTrack)
      .field("myLayerMask", &MoveTank::myLayerMask)
      .field("Es_captura", &MoveTank::Es_captura)
      .field("Es_carrera", &MoveTank::Es_carrera)
      .field("nvueltas", &MoveTank::nvueltas)
      .field("pos_hor", &MoveTank::pos_hor)
      .field("puntos", &MoveTank::puntos)
      // tuning
      .field("acceleration", &MoveTank::acceleration)
      .field("maxSpeed", &MoveTank::maxSpeed)
      .field("rotationSpeed", &MoveTank::rotationSpeed)
      .field("escudo", &MoveTank::escudo)
      .field("salud", &MoveTank::salud)
      .field("period", &MoveTank::period)
      .field("period2", &MoveTank::period2)
      .field("nextActionTime", &MoveTank::nextActionTime)
      .field("nextActionTime2", &MoveTank::nextActionTime2)
      .field("track_x", &MoveTank::track_x)
      .field("skip", &MoveTank::skip)
      .field("vel_track", &MoveTank::vel_track)
      .field("textureName", &MoveTank::textureName)
      // written by the match set-up
      .field("Soy_azul", &MoveTank::Soy_azul)
      .field("Soy_rojo", &MoveTank::Soy_rojo)
      .field("Es_Robot", &MoveTank::Es_Robot)
      .field("waypointContainer", &MoveTank::waypointContainer)
      .field("base_azul", &MoveTank::base_azul)
      .field("base_roja", &MoveTank::base_roja)
      .field("bandera_azul", &MoveTank::bandera_azul)
      .field("bandera_roja", &MoveTank::bandera_roja)
      // run-time state
      .field("fin", &MoveTank::fin)
      .field("escaneo", &MoveTank::escaneo)
      .field("muerto", &MoveTank::muerto)
      .field("bol_selec", &MoveTank::bol_selec)
      .field("salida_pos", &MoveTank::salida_pos)
      .field("salida_euler", &MoveTank::salida_euler)
      .field("distToGround", &MoveTank::distToGround)
      .field("enelpiso", &MoveTank::enelpiso)
      .field("currentVelocity", &MoveTank::currentVelocity)
      .field("moveDirection", &MoveTank::moveDirection)
      .field("jhorizontal", &MoveTank::jhorizontal)
      .field("jvertical", &MoveTank::jvertical)
      .field("uvOffsetR", &MoveTank::uvOffsetR)
      .field("uvOffsetL", &MoveTank::uvOffsetL)
      .field("puedo_saltar", &MoveTank::puedo_saltar)
      .field("lastpos", &MoveTank::lastpos)
      .field("lastInterval", &MoveTank::lastInterval)
      .field("bol_reset", &MoveTank::bol_reset)
      .field("num_retro", &MoveTank::num_retro)
      .field("retrocede", &MoveTank::retrocede)
      .field("bol_girando", &MoveTank::bol_girando)
      .field("inputSteer", &MoveTank::inputSteer)
      .field("inputTorque", &MoveTank::inputTorque)
      .field("pausa_fuego", &MoveTank::pausa_fuego)
      .field("enemigo", &MoveTank::enemigo)
      .field("coins", &MoveTank::coins)
      .field("tengo_bandera", &MoveTank::tengo_bandera)
      .field("pausa_trigger", &MoveTank::pausa_trigger)
      .field("recupera", &MoveTank::recupera)
      .field("veo_que_persigo", &MoveTank::veo_que_persigo)
      .field("que_persigo", &MoveTank::que_persigo)
      .field("punto", &MoveTank::punto)
      .field("inicio", &MoveTank::inicio)
      .field("inicio2", &MoveTank::inicio2)
      .field("objetivo", &MoveTank::objetivo)
      .field("carrera", &MoveTank::carrera)
      .field("currentWaypoint", &MoveTank::currentWaypoint)
      // operations a message can reach
      .message("activa_selec", &MoveTank::activa_selec)
      .message("joyx", &MoveTank::joyx)
      .message("joyy", &MoveTank::joyy)
      .message("empieza", &MoveTank::empieza)
      .message("blocked", &MoveTank::blocked)
      .message("gira2", &MoveTank::gira2)
      .message("fuego", &MoveTank::fuego)
      .message("salta", &MoveTank::salta)
      .message("reposiciona", &MoveTank::reposiciona)
      .message("reseteo", &MoveTank::reseteo)
      .message("dano", &MoveTank::dano)
      .message("explota3", &MoveTank::explota3)
      .message("explota2", &MoveTank::explota2)
      .message("suelto_bandera_azul", &MoveTank::suelto_bandera_azul)
      .message("suelto_bandera_roja", &MoveTank::suelto_bandera_roja)
      .message("devuelvo_bandera_azul", &MoveTank::devuelvo_bandera_azul)
      .message("devuelvo_bandera_roja", &MoveTank::devuelvo_bandera_roja)
      .message("fuck", &MoveTank::fuck)
      .message("quita_pausa_trigger", &MoveTank::quita_pausa_trigger)
      .message("busca_camino", &MoveTank::busca_camino)
      .message("busca_camino2", &MoveTank::busca_camino2)
      .message("busca2", &MoveTank::busca2)
      .message("NavigateTowardsWaypoint", &MoveTank::NavigateTowardsWaypoint)
      .message("sight_check", &MoveTank::sight_check)
      .message("objective_check", &MoveTank::objective_check)
      .message("flag_repair", &MoveTank::flag_repair)
      .message("player_stuck_check", &MoveTank::player_stuck_check)
      .message("robot_obstacle_check", &MoveTank::robot_obstacle_check)
      .message("robot_stuck_check", &MoveTank::robot_stuck_check)
      .message("drive_robot", &MoveTank::drive_robot)
      .message("drive_player", &MoveTank::drive_player)
      .message("move_along_ground", &MoveTank::move_along_ground);
}

principal* MoveTank::controller() {
  GameObject* cam = find("Camera");
  return cam ? cam->get_component<principal>() : nullptr;
}

namespace {

MeshRenderer* renderer_of(const Ref<GameObject>& obj) {
  GameObject* o = obj.get();
  return o ? o->get_component<MeshRenderer>() : nullptr;
}

// A track's scrolling material must be its own: copies of a template share
// their materials, and the tracks of two tanks must not scroll as one.
void own_first_material(const Ref<GameObject>& track) {
  MeshRenderer* r = renderer_of(track);
  if (!r || r->materials.empty() || !r->materials[0]) return;
  r->materials[0] = std::make_shared<Material>(*r->materials[0]);
}

// The track offset component that scrolls.
float& scroll_component(glm::vec2& uv, bool track_x) {
  return track_x ? uv.x : uv.y;
}

// Wraps the changed offset component into 0..skip and puts the offset on the
// first material of the track's renderer.
void wrap_and_apply(glm::vec2& uv, bool track_x, float skip, const Ref<GameObject>& track,
                    const std::string& texture_name) {
  float& c = scroll_component(uv, track_x);
  if (c > skip)
    c = 0.0f;
  else if (c < 0.0f)
    c = skip;
  MeshRenderer* r = renderer_of(track);
  if (r && !r->materials.empty() && r->materials[0])
    r->materials[0]->set_texture_offset(texture_name, uv);
}

}  // namespace

void MoveTank::start() {
  coins = 0;
  num_retro = 0;
  // Room for the longest route a walk can make, so that planning in the
  // match never grows the lists (a copy of the tank starts with them empty).
  carrera.reserve(kWalkPasses + 1);
  puntos.reserve(kWalkPasses + 1);
  // And on the flag mount, room for the flag the tank may carry.
  if (GameObject* mount = pos_bandera.get())
    mount->transform().reserve_children(mount->transform().child_count() + 1);

  if (auto* rb = game_object().get_component<Rigidbody>()) {
    glm::vec3 com = rb->center_of_mass();
    rb->set_center_of_mass(glm::vec3(com.x, -0.5f, com.z));
  }
  Collider* col = game_object().get_component<Collider>();
  if (!col) col = game_object().get_component_in_children<Collider>();
  if (col) distToGround = col->bounds().extents.y;

  // Blue, or red for a red tank and for a tank of neither team.
  const auto& body =
      Soy_azul ? (mate.size() > 0 ? mate[0] : nullptr) : (mate.size() > 1 ? mate[1] : nullptr);
  const auto& trim =
      Soy_azul ? (mate.size() > 2 ? mate[2] : nullptr) : (mate.size() > 3 ? mate[3] : nullptr);
  for (size_t i = 0; i < partes.size() && i < 9; ++i) {
    if (MeshRenderer* r = renderer_of(partes[i])) r->set_shared_material(i < 8 ? body : trim);
  }
  own_first_material(rightTrack);
  own_first_material(leftTrack);

  salida_pos = transform().position();
  salida_euler = transform().euler_angles();
  fin = true;
  if (bol_activa) activa_selec();
}

void MoveTank::activa_selec() {
  if (GameObject* h = humo.get()) h->set_active(false);
  bol_selec = true;
}

void MoveTank::joyx(float h) {
  jhorizontal = h;
  teclas_al_mando = false;
}
void MoveTank::joyy(float v) {
  jvertical = v;
  teclas_al_mando = false;
}

Routine MoveTank::empieza() {
  fin = false;
  if (GameObject* m = pos_bandera.get()) m->set_active(false);
  escaneo = false;
  lastInterval = Time::time();
  lastpos = transform().position();
  currentWaypoint = 0;
  if (Soy_azul) {
    que_persigo = bandera_roja;
    game_object().tag = "azul";
    enemigo = "rojo";
  } else {
    game_object().tag = "rojo";
    enemigo = "azul";
    que_persigo = bandera_azul;
  }
  carrera.clear();
  if (Es_captura && Es_Robot) start_routine(busca_camino());
  co_await next_frame();
  escaneo = true;
}

void MoveTank::update() {
  const float dt = Time::delta_time();
  if (bol_selec) {
    // The display tank turns on the spot: the tracks run in opposite directions.
    transform().set_position(salida_pos);
    scroll_component(uvOffsetR, track_x) += dt * -1.4f * 0.05f - 0.001f;
    wrap_and_apply(uvOffsetR, track_x, skip, rightTrack, textureName);
    scroll_component(uvOffsetL, track_x) += dt * 1.4f * 0.05f + 0.001f;
    wrap_and_apply(uvOffsetL, track_x, skip, leftTrack, textureName);
  }
  if (muerto || fin || Time::time_scale() == 0.0f) return;

  if (auto* engine_sound = game_object().get_component<AudioSource>())
    engine_sound->pitch = std::fabs(currentVelocity / maxSpeed) * 0.5f + 0.8f;

  if (enelpiso) {
    float a = 0.0f;
    if (auto* rb = game_object().get_component<Rigidbody>())
      a = rb->angular_velocity().y * vel_track;
    scroll_component(uvOffsetR, track_x) += currentVelocity * dt * 0.05f - a;
    wrap_and_apply(uvOffsetR, track_x, skip, rightTrack, textureName);
    scroll_component(uvOffsetL, track_x) += currentVelocity * dt * 0.05f + a;
    wrap_and_apply(uvOffsetL, track_x, skip, leftTrack, textureName);
  }

  if (Es_Robot)
    drive_robot(dt);
  else
    drive_player(dt);
}

void MoveTank::drive_robot(float /*dt*/) {
  // Below 100 frames per second the tick time falls behind the clock and the
  // tick then runs every frame.
  if (Time::time() > nextActionTime) {
    nextActionTime += period;
    NavigateTowardsWaypoint();
    sight_check();
  }
  if (!enelpiso) return;
  // Speed and turning rate are products with the physics step length, here too.
  const float step = Time::fixed_delta_time();
  currentVelocity = inputTorque * step * acceleration;
  const float w = inputSteer * rotationSpeed * step;  // radians per second about world y
  auto* rb = game_object().get_component<Rigidbody>();
  if (rb && !std::isnan(w)) {
    glm::vec3 av = rb->angular_velocity();
    rb->set_angular_velocity(glm::vec3(av.x, w, av.z));
  }
  move_along_ground();
}

void MoveTank::drive_player(float dt) {
  // The keys override the stick while a key axis reads non-zero. When both fall
  // back to 0 the keys let go of the tank (it coasts to rest, a tap on Left turns
  // it only while the key's reading lasts); what the stick gave stays in force.
  const float h = Input::get_axis("Horizontal");
  const float v = Input::get_axis("Vertical");
  if (h != 0.0f || v != 0.0f) {
    jhorizontal = h;
    jvertical = v;
    teclas_al_mando = true;
  } else if (teclas_al_mando) {
    jhorizontal = 0.0f;
    jvertical = 0.0f;
    teclas_al_mando = false;
  }

  // The limits are tested before the change: the speed may pass them by one
  // frame's step. Braking and reversing are twice as strong.
  const float t = jvertical;
  if (t > 0.0f) {
    if (currentVelocity <= maxSpeed) currentVelocity += acceleration * dt * t;
  } else if (t < 0.0f) {
    if (currentVelocity >= -0.5f * maxSpeed) currentVelocity += 2.0f * acceleration * dt * t;
  } else if (currentVelocity > 0.0f) {
    currentVelocity -= acceleration * dt;
  } else if (currentVelocity < 0.0f) {
    currentVelocity += acceleration * dt;
  }

  if (enelpiso) {
    move_along_ground();
    if (auto* rb = game_object().get_component<Rigidbody>()) {
      glm::vec3 av = rb->angular_velocity();
      rb->set_angular_velocity(
          glm::vec3(av.x, rotationSpeed * Time::fixed_delta_time() * jhorizontal, av.z));
    }
  }

  // The "Jump" button fires; it does not jump.
  if (Input::get_button_down("Jump")) start_routine(fuego());
}

void MoveTank::move_along_ground() {
  moveDirection = transform().transform_direction(glm::vec3(0.0f, 0.0f, currentVelocity));
  if (auto* rb = game_object().get_component<Rigidbody>()) {
    const glm::vec3 old = rb->velocity();
    rb->set_velocity(glm::vec3(moveDirection.x, old.y, moveDirection.z));
  }
}

void MoveTank::fixed_update() {
  if (muerto || !escaneo || fin) return;

  // A flag that fell out of the level goes home.
  if (GameObject* f = bandera_roja.get(); f && f->transform().position().y < -1.0f)
    start_routine(devuelvo_bandera_roja());
  if (GameObject* f = bandera_azul.get(); f && f->transform().position().y < -1.0f)
    start_routine(devuelvo_bandera_azul());
  // So does a tank, through its destruction (started again every step until
  // the destruction moves it away).
  if (transform().position().y < -1.0f) start_routine(explota3());

  enelpiso = raycast_any(transform().position(), -transform().up(), distToGround + 1.0f,
                         kDefaultRaycastLayers);

  if (!Es_Robot) {
    player_stuck_check();
    return;
  }
  // The stuck check asks whether a turn was under way before this step's obstacle
  // ray: against a wall the ray starts a new turn in the very step the last one ended,
  // and a robot pinned there would otherwise never be checked at all.
  girando_antes_del_rayo = bol_girando;
  robot_obstacle_check();
  robot_stuck_check();
  if (Time::time() > nextActionTime2) {
    nextActionTime2 += period2;
    objective_check();
  }
}

Routine MoveTank::salta() {
  if (!enelpiso || !puedo_saltar) co_return;
  if (auto* rb = game_object().get_component<Rigidbody>())
    rb->add_force(glm::vec3(0.0f, 600.0f, 0.0f), ForceMode::kImpulse);
  puedo_saltar = false;
  co_await wait_seconds(1.0);
  puedo_saltar = true;
}

}  // namespace tq
