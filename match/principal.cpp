// principal: the controller's field and message tables, what it does when it
// is created, its start routine (saved progress, level buttons, Spanish
// labels, then the home screen or the match set-up) and the per-frame step
// (quit, match clock, back and pause requests, screenshot, route arrow).
#include "match/principal.h"

#include <array>
#include <string>
#include <utility>

#include "camera_input/cam_smooth_follow.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/render.h"
#include "engine/time.h"
#include "match/nivel.h"
#include "match/ui_util.h"
#include "tanks/move_tank.h"

namespace tq {

// One value for the whole program instead of one per controller, so a scene reload does not reset
// it by itself; comienzo clears it each time a controller starts.
bool principal::muestro_video = false;

// Built in two steps: the chain binds members and operations by name, then muestro_video is added
// by hand, because the address of a static is a plain pointer and not the member pointer the other
// entries pass. A new field or operation that must be reached by name needs its own line in the
// chain.
TQ_TYPE(principal) {
  TypeInfo t = TypeBuilder<principal>("principal")
                   // set in the scene
                   .field("audio_fx", &principal::audio_fx)
                   .field("prefabs", &principal::prefabs)
                   .field("espanol", &principal::espanol)
                   .field("estrellas", &principal::estrellas)
                   .field("juego_elem", &principal::juego_elem)
                   .field("names", &principal::names)
                   .field("speed", &principal::speed)
                   .field("destruccion", &principal::destruccion)
                   .field("shield", &principal::shield)
                   .field("Selec_Tank", &principal::Selec_Tank)
                   .field("sel_tankes", &principal::sel_tankes)
                   .field("negro", &principal::negro)
                   .field("cam_posi", &principal::cam_posi)
                   .field("base_azul", &principal::base_azul)
                   .field("base_roja", &principal::base_roja)
                   .field("bandera_azul", &principal::bandera_azul)
                   .field("bandera_roja", &principal::bandera_roja)
                   .field("tanques", &principal::tanques)
                   .field("niveles", &principal::niveles)
                   .field("waypointContainer", &principal::waypointContainer)
                   .field("lineRenderer", &principal::lineRenderer)
                   .field("empezo", &principal::empezo)
                   .field("htext", &principal::htext)
                   .field("ntank", &principal::ntank)
                   .field("ntank2", &principal::ntank2)
                   .field("UI_base_nivel", &principal::UI_base_nivel)
                   .field("UI_tapon", &principal::UI_tapon)
                   .field("privacy_url", &principal::privacy_url)
                   // panels
                   .field("UI_control2", &principal::UI_control2)
                   .field("UI_fuego", &principal::UI_fuego)
                   .field("UI_Shop", &principal::UI_Shop)
                   .field("UI_Setting", &principal::UI_Setting)
                   .field("UI_perdio", &principal::UI_perdio)
                   .field("UI_vencio", &principal::UI_vencio)
                   .field("UI_mission", &principal::UI_mission)
                   .field("UI_mensaje", &principal::UI_mensaje)
                   .field("UI_confirma", &principal::UI_confirma)
                   .field("UI_Pausa", &principal::UI_Pausa)
                   .field("UI_Fade", &principal::UI_Fade)
                   .field("UI_Home", &principal::UI_Home)
                   .field("UI_Tanques", &principal::UI_Tanques)
                   .field("UI_Levels", &principal::UI_Levels)
                   .field("UI_Juego", &principal::UI_Juego)
                   .field("UI_impacto", &principal::UI_impacto)
                   // labels and sliders
                   .field("UI_capturas_text", &principal::UI_capturas_text)
                   .field("UI_salud", &principal::UI_salud)
                   .field("UI_salud_text", &principal::UI_salud_text)
                   .field("UI_vidas", &principal::UI_vidas)
                   .field("UI_vidas_text", &principal::UI_vidas_text)
                   .field("UI_muertes", &principal::UI_muertes)
                   .field("UI_muertes_text", &principal::UI_muertes_text)
                   .field("UI_coins", &principal::UI_coins)
                   .field("UI_coins_text", &principal::UI_coins_text)
                   .field("UI_tiempo", &principal::UI_tiempo)
                   .field("UI_tiempo_text", &principal::UI_tiempo_text)
                   .field("UI_bazules_text", &principal::UI_bazules_text)
                   .field("UI_brojas_text", &principal::UI_brojas_text)
                   .field("UI_mission_text", &principal::UI_mission_text)
                   .field("UI_total2_text", &principal::UI_total2_text)
                   .field("UI_music", &principal::UI_music)
                   .field("UI_sonido", &principal::UI_sonido)
                   .field("UI_mycoins2", &principal::UI_mycoins2)
                   .field("UI_confirma_text", &principal::UI_confirma_text)
                   .field("UI_mycoins_text", &principal::UI_mycoins_text)
                   .field("UI_selec_play", &principal::UI_selec_play)
                   .field("UI_selec_compra", &principal::UI_selec_compra)
                   .field("UI_tank_text", &principal::UI_tank_text)
                   .field("UI_precio_text", &principal::UI_precio_text)
                   .field("UI_aviso", &principal::UI_aviso)
                   .field("UI_speed", &principal::UI_speed)
                   .field("UI_destruccion", &principal::UI_destruccion)
                   .field("UI_shield", &principal::UI_shield)
                   .field("UI_switch_color", &principal::UI_switch_color)
                   // state written by the code
                   .field("pref_color", &principal::pref_color)
                   .field("salud", &principal::salud)
                   .field("vidas", &principal::vidas)
                   .field("maxvidas", &principal::maxvidas)
                   .field("maxcoins", &principal::maxcoins)
                   .field("muertes", &principal::muertes)
                   .field("bazules", &principal::bazules)
                   .field("brojas", &principal::brojas)
                   .field("coins", &principal::coins)
                   .field("capturas", &principal::capturas)
                   .field("kills", &principal::kills)
                   .field("Soy_azul", &principal::Soy_azul)
                   .field("current_selt", &principal::current_selt)
                   .field("current_price", &principal::current_price)
                   .field("estoy_menu", &principal::estoy_menu)
                   .field("carrera", &principal::carrera)
                   .field("arranca", &principal::arranca)
                   .field("objetivo", &principal::objetivo)
                   .field("inicio", &principal::inicio)
                   .field("ftank", &principal::ftank)
                   .field("current_nivel", &principal::current_nivel)
                   .field("current_tank", &principal::current_tank)
                   .field("direccion_flecha", &principal::direccion_flecha)
                   .field("empezo_clone", &principal::empezo_clone)
                   .field("juego_iniciado", &principal::juego_iniciado)
                   .field("mycoins", &principal::mycoins)
                   .field("musica", &principal::musica)
                   .field("sonido", &principal::sonido)
                   .field("ni", &principal::ni)
                   .field("btiempo", &principal::btiempo)
                   .field("minu", &principal::minu)
                   .field("segu", &principal::segu)
                   .field("nextActionTime", &principal::nextActionTime)
                   .field("reloj", &principal::reloj)
                   .field("num_enemigos", &principal::num_enemigos)
                   .field("maxniveles", &principal::maxniveles)
                   .field("pagniveles", &principal::pagniveles)
                   .field("lengua", &principal::lengua)
                   .field("block_pausa", &principal::block_pausa)
                   .field("trapo_color", &principal::trapo_color)
                   .field("resultado", &principal::resultado)
                   // operations a message can reach: start-up
                   .message("comienzo", &principal::comienzo)
                   // music and effects
                   .message("sonido2d", &principal::sonido2d)
                   .message("lamusica", &principal::lamusica)
                   .message("actualiza_musica", &principal::actualiza_musica)
                   .message("actualiza_sonido", &principal::actualiza_sonido)
                   .message("pon_graficos", &principal::pon_graficos)
                   .message("cambia_graficos", &principal::cambia_graficos)
                   // match set-up
                   .message("jugar", &principal::jugar)
                   .message("carga_nivel", &principal::carga_nivel)
                   .message("jugar2", &principal::jugar2)
                   .message("go_mission", &principal::go_mission)
                   .message("empieza", &principal::empieza)
                   .message("inicia", &principal::inicia)
                   // match loop and display
                   .message("actualiza_ui", &principal::actualiza_ui)
                   .message("line_render", &principal::line_render)
                   .message("hlog", &principal::hlog)
                   .message("peo", &principal::peo)
                   .message("vacio", &principal::vacio)
                   // scoring and end
                   .message("captura_roja", &principal::captura_roja)
                   .message("captura_azul", &principal::captura_azul)
                   .message("prueba_resultado", &principal::prueba_resultado)
                   .message("go_vencio", &principal::go_vencio)
                   .message("go_perdio", &principal::go_perdio)
                   .message("go_next", &principal::go_next)
                   .message("go_volver_a_jugar", &principal::go_volver_a_jugar)
                   // screens and pause
                   .message("go_home", &principal::go_home)
                   .message("home", &principal::home)
                   .message("go_home2", &principal::go_home2)
                   .message("home2", &principal::home2)
                   .message("go_setting", &principal::go_setting)
                   .message("go_shop", &principal::go_shop)
                   .message("go_pausa2", &principal::go_pausa2)
                   .message("go_pausa", &principal::go_pausa)
                   .message("go_sale_pausa", &principal::go_sale_pausa)
                   .message("sale_pausa", &principal::sale_pausa)
                   .message("go_sale_pausa2", &principal::go_sale_pausa2)
                   .message("sale_pausa2", &principal::sale_pausa2)
                   .message("privacy", &principal::privacy)
                   .message("sale_mensaje", &principal::sale_mensaje)
                   // level select
                   .message("go_levels", &principal::go_levels)
                   .message("go_levels_derecha", &principal::go_levels_derecha)
                   .message("go_levels_izquierda", &principal::go_levels_izquierda)
                   .message("levels", &principal::levels)
                   // garage
                   .message("go_sel_tanques", &principal::go_sel_tanques)
                   .message("sel_tanques", &principal::sel_tanques)
                   .message("go_selt_derecha", &principal::go_selt_derecha)
                   .message("go_selt_izquierda", &principal::go_selt_izquierda)
                   .message("go_cambia_color", &principal::go_cambia_color)
                   .message("cheka_sel_buy", &principal::cheka_sel_buy)
                   .message("go_confirma_buy", &principal::go_confirma_buy)
                   .message("compra_tankes", &principal::compra_tankes)
                   .message("sale_confirma_buy", &principal::sale_confirma_buy)
                   .message("go_video", &principal::go_video)
                   .message("premio", &principal::premio)
                   .message("aviso", &principal::aviso)
                   // touch controls
                   .message("joyx", &principal::joyx)
                   .message("joyy", &principal::joyy)
                   .message("fuego", &principal::fuego);

  // The class-wide flag is no member of an instance; it reads and writes the
  // one value every controller shares.
  FieldInfo video;
  video.name = "muestro_video";
  video.type_name = "bool";
  video.get = [](const Component&) { return Value(principal::muestro_video); };
  // The component argument is ignored, so a write through one controller is seen by all of them. A
  // value that cannot be converted is reported through err and the returned result.
  video.set = [](Component&, const Value& v, std::string& err) {
    return reflect_detail::from_value(v, principal::muestro_video, err);
  };
  // A bool refers to no object, so there is no handle to visit.
  video.visit_handles = [](Component&, const HandleVisitor&) {};
  // The index is stored before the push, while size() still equals the position the new entry will
  // take: with 100 fields present it stores 100. It also has to come before the move on the next
  // line, which may leave video.name empty.
  t.field_index[video.name] = t.fields.size();
  t.fields.push_back(std::move(video));
  return t;
}

namespace {

// Labels of `espanol` that a Spanish device gets in Spanish; the others keep
// the scene's text.
constexpr std::array<std::pair<int, const char*>, 27> kEtiquetasEs{{
    {0, "Fin del Juego"},
    {1, "Captura la Bandera"},
    {2, "Tienda"},
    {3, "Ajustes"},
    {4, "Seleccion Tanque"},
    {5, "Azul"},
    {6, "Rojo"},
    {7, "Equipo"},
    {8, "Rapidez"},
    {9, "Destruccion"},
    {10, "Escudo"},
    {11, "Esta Ud. Seguro?"},
    {12, "SI"},
    {13, "NO"},
    {14, "No hay suficientes monedas para comprar este tanque"},
    {15, "Pausa"},
    {16, "Selecciona Nivel"},
    {17, "Mision"},
    {18, " "},
    {19, "Mision Complida"},
    {20, "Total de monedas:"},
    {21, "Ajustes"},
    {22, "Musica"},
    {23, "Efectos de Sonido"},
    {33, "Tienda"},
    {34, "Clasificacion"},
    {35, "Mira un video para desbloquear"},
}};

// Tied to the grid in comienzo: 15 buttons at five to a row give rows 0 to 2. Another count
// changes the number of rows and so needs new spacing there.
constexpr int kLevelButtons = 15;
// Covers more than the 30 levels that comienzo puts in maxniveles; a level index of 100 or more
// would have no key written on a fresh store.
constexpr int kLevelKeys = 100;  // "nivel0" .. "nivel99"
constexpr int kTankKeys = 5;     // "mytanks0" .. "mytanks4"

// The defaults of a fresh installation. They land together or not at all: a
// store that kept "recien" without "nivel0" would never write them again and
// leave the first level locked.
void escribe_primera_vez() {
  Prefs::transaction([] {
    Prefs::set_int("recien", 1);
    Prefs::set_int("mycoins", 0);
    Prefs::set_int("pref_color", 0);
    Prefs::set_int("current_selt", 0);
    Prefs::set_int("rate", 0);
    Prefs::set_float("musica", 0.5f);
    Prefs::set_float("sonido", 0.5f);
    // This loop also writes 0 to "nivel0", so the line that sets that key to 1 has to stay after
    // it; the other way round, the first level would end at 0.
    for (int n = 0; n < kLevelKeys; ++n) Prefs::set_int("nivel" + std::to_string(n), 0);
    Prefs::set_int("mytanks0", 1);
    // Starts at 1 so that the 1 just written to "mytanks0" is kept.
    for (int t = 1; t < kTankKeys; ++t) Prefs::set_int("mytanks" + std::to_string(t), 0);
    Prefs::set_int("nivel0", 1);
  });
}

}  // namespace

// Brings the panels to their starting places and settles whether this is the first load of the
// run. The answer goes into arranca, which comienzo reads at its very end to choose between the
// home screen and the match, so it must be set before that routine gets there.
void principal::awake() {
  // Every panel moved by the two steps below is also in this list, so each has been shown before
  // it slides. The list holds pointers, which avoids copying the references. negro and UI_tapon
  // stay up until comienzo hides them.
  for (const Ref<GameObject>* o : {&UI_tapon, &UI_fuego, &UI_control2, &UI_Fade, &UI_Shop, &UI_Home,
                                   &UI_Pausa, &UI_Tanques, &UI_Juego, &UI_Levels, &UI_mission,
                                   &UI_vencio, &UI_perdio, &negro, &Selec_Tank, &UI_Setting})
    ui::show(*o);
  for (const Ref<GameObject>* p : {&UI_Shop, &UI_Home, &UI_Pausa, &UI_Tanques, &UI_Levels,
                                   &UI_mission, &UI_vencio, &UI_perdio, &UI_Setting})
    ui::slide_out(*p);
  ui::slide_in(UI_Fade);

  // The ads host lives across scene loads: made on the first load of a run,
  // found again on every reload.
  if (GameObject* host = find("GDPR(Clone)")) {
    // The host was found, so this is a reload and comienzo will go on to jugar2 instead of the
    // home screen. The search goes by name: if the kept copy had another one, each reload would
    // count as a first load and make one more host.
    arranca = false;
    empezo_clone = host;
  } else {
    // Set before the template is checked, so a scene without one still opens on the home screen,
    // with only the error in the log.
    arranca = true;
    if (GameObject* tpl = empezo.get()) {
      // glm::quat takes w first, so 1, 0, 0, 0 is the identity: the copy stands unrotated at the
      // origin.
      GameObject& copy = instantiate(*tpl, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
      keep_alive(copy);
      empezo_clone = copy;
    } else {
      log_error("principal: no ads host template (empezo)");
    }
  }
}

// comienzo waits partway through, so it has to run as a routine; a plain call could not hold the
// screen setup back without blocking the frame.
void principal::start() {
  start_routine(comienzo());
}

// The order matters here. First-run defaults go into the store before anything is read from it,
// the members are filled before the sliders that run handlers, and labels are translated while the
// covers are still up. Only after the short wait are the covers taken off and the first screen
// chosen.
Routine principal::comienzo() {
  muestro_video = false;

  // Only a store that has never been written: a marker the store cannot read
  // (1.0 or a text left by another program) still means the player's progress
  // is there, and the defaults must not go over it. Nor may they when the file
  // could not be read at all: the progress may be there too.
  switch (Prefs::key_state("recien")) {
    case Prefs::KeyState::kAbsent:
      escribe_primera_vez();
      break;
    case Prefs::KeyState::kPresent:
      break;
    case Prefs::KeyState::kUnreadable:
      log_error(
          "principal: the saved progress could not be read; no first-run defaults are "
          "written over it");
      break;
  }

  // With kLevelButtons at 15, thirty levels fill exactly two pages. pagniveles goes back to 0 on
  // every load, so the page last looked at is not remembered.
  maxniveles = 30;
  pagniveles = 0;

  // Three rows of five level buttons, from the top left, clear of the title
  // above and of a banner below.
  ni.assign(kLevelButtons, Ref<GameObject>());
  // ni already holds 15 empty references at this point, so without a template the indexes 0 to 14
  // stay valid and simply lead to no object.
  if (GameObject* tpl = UI_base_nivel.get()) {
    GameObject* parent = UI_Levels.get();
    for (int i = 0; i < kLevelButtons; ++i) {
      GameObject& b = instantiate(*tpl, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), parent);
      // Scale and position are set in the parent's space once the copy is attached, so they
      // replace whatever the instantiation at the origin gave it.
      b.transform().set_local_scale(glm::vec3(1.0f));
      // The remainder gives the column and the quotient the row. Button 7 is column 2, row 1: x =
      // 2 * 300 - 600 = 0 and y = 215 - 265 = -50. The corners are button 0 at (-600, 215) and
      // button 14 at (600, -315).
      b.transform().set_local_position(glm::vec3(static_cast<float>((i % 5) * 300 - 600),
                                                 static_cast<float>(215 - (i / 5) * 265), 0.0f));
      // Stored by position so that a button can be reached later by its place on the page. No name
      // is given here, and click::peo turns down a tap on a button whose name is not a whole
      // number.
      ni[i] = b;
    }
  }

  // The reads from here on depend on the switch above having run: on a fresh store they pick up
  // the defaults it has just written.
  mycoins = Prefs::get_int("mycoins");
  ui::set_text(UI_mycoins2, ui::format_n0(mycoins));

  pref_color = Prefs::get_int("pref_color");
  current_selt = Prefs::get_int("current_selt");
  // This key, without a number, is not among the first-run defaults, so until something stores it
  // the value is whatever get_int gives for an absent key.
  current_nivel = Prefs::get_int("nivel");
  // Two neighbouring values of current_selt share one tank, as the division drops the remainder: 6
  // and 7 both give tank 3.
  current_tank = current_selt / 2;
  // Both volumes are in their members before either slider is touched, because setting a slider
  // can run a handler that may read them.
  musica = Prefs::get_float("musica");
  sonido = Prefs::get_float("sonido");
  // A slider whose value changes runs its handler: that is how the stored
  // volumes reach the music source and the effect templates.
  ui::set_slider(UI_music, musica);
  ui::set_slider(UI_sonido, sonido);

  // Only a stored 0 gives true; every other value counts as the other team.
  Soy_azul = pref_color == 0;

  // Read once per load and kept in the member. On a device in another language the loop is skipped
  // and no label is touched.
  lengua = device_language_is_spanish();
  if (lengua) {
    // Entries beyond the end of espanol are skipped, so a shorter list in the scene is no error:
    // with 24 labels, 0 to 23 are translated and 33 to 35 are passed over.
    for (const auto& [entry, text] : kEtiquetasEs)
      if (entry < static_cast<int>(espanol.size())) ui::set_text(espanol[entry], text);
  }
  pon_graficos();

  // This is the routine's first wait, so all the set-up above runs in one piece. negro and
  // UI_tapon, shown in awake, cover the screen for this tenth of a second and hide the panels
  // being put in place.
  co_await wait_seconds(0.1);

  ui::hide(negro);
  ui::hide(UI_tapon);
  // First load of the run: home screen. Reload: straight into the match set-up. jugar2 is a
  // routine and needs start_routine to run, while go_home is an ordinary call.
  if (arranca) {
    go_home();
  } else {
    start_routine(jugar2());
  }
}

void principal::update() {
  if (Input::get_key_down(Key::kEscape)) Engine::quit();

  // The match clock: one tick a second of game time, so a pause holds it.
  if (juego_iniciado && btiempo && Time::time() > nextActionTime) {
    // Moved on by exactly one second, not set from the current time, so late frames do not slow
    // the clock. With the deadline at 10 and a frame at 12.5, it becomes 11, and the next two
    // frames take it to 12 and 13: one tick a frame until it has caught up. A deadline left far in
    // the past would therefore run the clock down in a burst.
    nextActionTime += 1.0f;
    // Shown before the countdown step below, so the label has the value this tick began with: at
    // 1:00 it reads 1:00, and 0:59 is stored for the next tick.
    ui::set_text(UI_tiempo_text, ui::format_clock(minu, segu));
    // The bar gets the share of time left, in seconds: 1:30 with reloj at 120 gives 90 / 120 =
    // 0.75. Without the casts the integer division would give 0 for anything under the full time.
    // reloj must not be 0 while the clock runs.
    ui::set_slider(UI_tiempo, static_cast<float>(minu * 60 + segu) / static_cast<float>(reloj));
    // At zero seconds a minute is borrowed: 2:00 becomes 1:59. From 0:00 this makes minu -1, which
    // is the sign that time is up.
    if (segu == 0) {
      segu = 59;
      --minu;
    } else {
      --segu;
    }
    // Reached on the tick that displays 0:00, so the player sees the zero before losing. minu
    // stays at -1 on the following ticks, so the clock has to be stopped within a second or
    // go_perdio would be started again.
    if (minu == -1) start_routine(go_perdio());
  }

  // Tied to juego_iniciado, so the button plays this sound only while no match is running.
  if (!juego_iniciado && Input::get_button_down("Jump")) sonido2d(12);

  // Back request.
  if (Input::get_gamepad_button_down(0, 0) || Input::get_key_down(Key::kEscape)) {
    // estoy_menu holds the number of the screen that is up, and that decides where back leads: 1
    // quits, 3 pauses the match, and the rest return to another screen. A new screen needs a case
    // here, otherwise it falls to the default, which logs a line and goes home.
    switch (estoy_menu) {
      case 1:
        Engine::quit();
        break;
      case 2:
      // 4 is the paused state, as the pause request below shows by resuming from it. Back
      // therefore leaves a paused match for the home screen and does not resume it.
      case 4:
      case 6:
        go_home();
        break;
      case 3:
        start_routine(go_pausa());
        break;
      case 5:
        go_sel_tanques();
        break;
      case 7:
      case 8:
        go_home2();
        break;
      default:
        log_info("boo?");
        go_home();
        break;
    }
  }

  // Pause request.
  if (Input::get_gamepad_button_down(1, 15) || Input::get_key_down(Key::kX) ||
      Input::get_gamepad_button_down(2, 15)) {
    log_info("pausa activada");
    // One button both pauses and resumes: 4 resumes, 3 pauses, and any other screen only logs. The
    // else keeps a single press from doing both, even if sale_pausa sets estoy_menu back to 3 at
    // once.
    if (estoy_menu == 4) {
      start_routine(sale_pausa());
    } else if (estoy_menu == 3) {
      start_routine(go_pausa());
    } else {
      log_info("boo?");
    }
  }

  // The path is fixed, so every shot goes to the same file name in the data directory.
  if (Input::get_key_down(Key::kP)) Engine::screenshot(data_directory() + "/Screenshot.png");

  // The arrows crawl along the route at 0.3 texture repeats a second.
  if (LineRenderer* line = lineRenderer.get())
    if (line->material)
      line->material->set_texture_offset("_MainTex",
                                         glm::vec2(static_cast<float>(Time::time() * 0.3), 1.0f));
}

// The player's tank is entry 0 of ftank, so whatever fills the list has to put it first. The empty
// test guards the index, since reading element 0 of an empty vector is undefined. The result can
// be null both before the list is filled and when the entry refers to no object, so callers need
// to check it.
MoveTank* principal::player_tank() const {
  return ftank.empty() ? nullptr : ftank[0].get();
}

}  // namespace tq
