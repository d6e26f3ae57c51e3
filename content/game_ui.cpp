// The game scene's user interface on a 1920×1080 canvas: the head-up display,
// the touch stick and fire button, every menu panel with its labels, sliders
// and buttons bound to the controller's handlers, the covers, and the level
// button template. Labels whose text a Spanish device replaces are listed in
// the controller's `espanol`, in the order of its translation table.
#include <string>
#include <vector>

#include "camera_input/joystick.h"
#include "content/content_internal.h"
#include "content/meshes.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "frontend/click.h"
#include "match/hit_direction.h"
#include "match/principal.h"

namespace tq::content {

namespace {

namespace m = meshes;

// Colours of the interface.
const glm::vec4 kPanel(0.07f, 0.09f, 0.15f, 0.9f);
const glm::vec4 kBlue(0.18f, 0.42f, 0.86f, 1.0f);
const glm::vec4 kGreen(0.18f, 0.66f, 0.32f, 1.0f);
const glm::vec4 kRed(0.82f, 0.24f, 0.18f, 1.0f);
const glm::vec4 kGold(1.0f, 0.78f, 0.18f, 1.0f);
const glm::vec4 kGrey(0.3f, 0.32f, 0.38f, 1.0f);
const glm::vec4 kWhite(1.0f);
const glm::vec4 kBlack(0.0f, 0.0f, 0.0f, 1.0f);
const glm::vec4 kInk(0.1f, 0.1f, 0.13f, 1.0f);

// Edges a screen's parts follow, as anchors on their parent's rectangle.
const glm::vec2 kTopLeft(0.0f, 1.0f);
const glm::vec2 kTop(0.5f, 1.0f);
const glm::vec2 kTopRight(1.0f, 1.0f);
const glm::vec2 kLeft(0.0f, 0.5f);
const glm::vec2 kRight(1.0f, 0.5f);
const glm::vec2 kBottomLeft(0.0f, 0.0f);
const glm::vec2 kBottom(0.5f, 0.0f);
const glm::vec2 kBottomRight(1.0f, 0.0f);

// Entries of the controller's `espanol`: these labels are made with their
// entry and collected in that order.
constexpr int kEspanolCount = 36;

struct Builder {
  GameObject& camera;
  std::vector<Ref<GameObject>> espanol = std::vector<Ref<GameObject>>(kEspanolCount);

  GameObject& rect(GameObject& parent, std::string name, glm::vec2 pos, glm::vec2 size,
                   glm::vec2 anchor = glm::vec2(0.5f)) {
    GameObject& o = create_object(std::move(name), &parent);
    o.transform().set_local_position({pos, 0.0f});
    auto& rt = o.add_component<RectTransform>();
    rt.size = size;
    rt.anchor = anchor;
    return o;
  }

  Image& image(GameObject& o, glm::vec4 colour, TexturePtr texture = nullptr, float corner = 0.0f,
               bool raycast = false) {
    auto& img = o.add_component<Image>();
    img.color = colour;
    img.texture = std::move(texture);
    img.corner_radius = corner;
    img.raycast_target = raycast;
    return img;
  }

  GameObject& label(GameObject& parent, std::string name, std::string text, glm::vec2 pos,
                    glm::vec2 size, float font, int es = -1, TextAlign align = TextAlign::kCenter,
                    glm::vec2 anchor = glm::vec2(0.5f), glm::vec4 colour = kWhite) {
    GameObject& o = rect(parent, std::move(name), pos, size, anchor);
    auto& l = o.add_component<Label>();
    l.text = std::move(text);
    l.font_size = font;
    l.align = align;
    l.color = colour;
    l.bold = font >= 60.0f;
    if (es >= 0) {
      if (espanol[es]) log_error("content: espanol entry " + std::to_string(es) + " made twice");
      espanol[es] = o;
    }
    return o;
  }

  // A button with its caption; the click sends `message` to the controller.
  GameObject& button(GameObject& parent, std::string name, std::string caption, glm::vec2 pos,
                     glm::vec2 size, glm::vec4 colour, const std::string& message, int es = -1,
                     float font = 0.0f, glm::vec2 anchor = glm::vec2(0.5f)) {
    GameObject& o = rect(parent, std::move(name), pos, size, anchor);
    image(o, colour, nullptr, std::min(size.x, size.y) * 0.22f, true);
    auto& b = o.add_component<Button>();
    b.bind(camera, message);
    if (font <= 0.0f) font = std::min(56.0f, size.y * 0.45f);
    label(o, "texto", std::move(caption), glm::vec2(0.0f), size - glm::vec2(16.0f), font, es);
    return o;
  }

  // A bar or a control slider; `message` (if any) is its change handler on
  // the controller.
  GameObject& slider(GameObject& parent, std::string name, glm::vec2 pos, glm::vec2 size, float min,
                     float max, glm::vec4 fill, bool interactable, const std::string& message = "",
                     bool whole = false) {
    GameObject& o = rect(parent, std::move(name), pos, size);
    auto& s = o.add_component<Slider>();
    s.min_value = min;
    s.max_value = max;
    s.fill_color = fill;
    s.interactable = interactable;
    s.show_handle = interactable;
    s.whole_numbers = whole;
    s.set_value_without_notify(min);
    if (!message.empty()) s.bind(camera, message);
    return o;
  }

  // A panel that slides; it starts slid out (or in) without an animation, so
  // the first frames show nothing moving.
  GameObject& panel(GameObject& parent, std::string name, glm::vec2 pos, glm::vec2 size,
                    Panel::From from, bool background, bool starts_in = false) {
    GameObject& o = rect(parent, std::move(name), pos, size);
    if (background) image(o, kPanel, nullptr, 36.0f, true);
    auto& p = o.add_component<Panel>();
    p.from = from;
    p.slide_seconds = 0.25f;
    if (!starts_in) {
      const float seconds = p.slide_seconds;
      p.slide_seconds = 0.0f;
      p.slide_out();
      p.slide_seconds = seconds;
    }
    return o;
  }

  // Keeps a part of a full-screen rectangle where the 1920×1080 reference
  // layout puts it, measured from the given edge instead of the centre, so
  // that it follows that edge on a screen of any shape and beside a banner.
  static GameObject& pin(GameObject& o, glm::vec2 edge) {
    auto& rt = *o.get_component<RectTransform>();
    const glm::vec2 from_centre(o.transform().local_position());
    rt.anchor = edge;
    o.transform().set_local_position(
        {from_centre - (edge - 0.5f) * glm::vec2(kCanvasReferenceWidth, kCanvasReferenceHeight),
         0.0f});
    return o;
  }
  // A screen as big as its parent (the canvas inside the safe area).
  static GameObject& fill(GameObject& o) {
    auto& rt = *o.get_component<RectTransform>();
    rt.stretch = true;
    rt.size = glm::vec2(0.0f);
    o.transform().set_local_position(glm::vec3(0.0f));
    return o;
  }
  // Fills its parent but for margins at the top and the bottom (and `side` at
  // either side), whatever the parent's height.
  static GameObject& between(GameObject& o, float top, float bottom, float side) {
    auto& rt = *o.get_component<RectTransform>();
    rt.stretch = true;
    rt.size = {-2.0f * side, -(top + bottom)};
    o.transform().set_local_position({0.0f, 0.5f * (bottom - top), 0.0f});
    return o;
  }

  // Makes a label a button that sets the slider to `value` (its change handler runs).
  void sets_slider(GameObject& label, Ref<GameObject> slider, float value) {
    image(label, glm::vec4(0.0f), nullptr, 0.0f, true);
    label.add_component<Button>().on_click_code = [slider, value] {
      if (GameObject* s = slider.get())
        if (Slider* sl = s->get_component<Slider>()) sl->set_value(value);
    };
  }

  // A read-only bar: a lighter track than a control's.
  static GameObject& bar(GameObject& o) {
    o.get_component<Slider>()->background_color = glm::vec4(0.28f, 0.31f, 0.4f, 1.0f);
    return o;
  }
  // The colour of a button's caption.
  static void ink(GameObject& button, glm::vec4 colour) {
    for (int i = 0; GameObject* c = button.transform().child(i); ++i)
      if (Label* l = c->get_component<Label>()) l->color = colour;
  }

  // What Return presses on the panel while nothing is chosen.
  static void main_button(GameObject& panel, GameObject& button) {
    panel.get_component<Panel>()->main_button = button;
  }

  GameObject& icon(GameObject& parent, std::string name, TexturePtr tex, glm::vec2 pos,
                   glm::vec2 size, glm::vec4 colour = kWhite) {
    GameObject& o = rect(parent, std::move(name), pos, size);
    image(o, colour, std::move(tex));
    return o;
  }
};

GameObject& canvas(std::string name, int order) {
  GameObject& c = create_object(std::move(name));
  auto& cv = c.add_component<Canvas>();
  cv.sort_order = order;
  cv.safe_area = true;
  c.add_component<RectTransform>().set_size(kCanvasReferenceWidth, kCanvasReferenceHeight);
  return c;
}

const glm::vec2 kFull(kCanvasReferenceWidth, kCanvasReferenceHeight);

}  // namespace

void build_game_ui(GameObject& camera) {
  auto& p = *camera.get_component<principal>();
  Builder b{camera};
  GameObject& ui = canvas("Canvas", 0);

  // --- head-up display -----------------------------------------------------------
  GameObject& hud = b.fill(b.rect(ui, "UI_Juego", glm::vec2(0.0f), kFull));
  p.UI_Juego = hud;
  b.pin(b.label(hud, "icono_salud", "+", {-910, 470}, {70, 70}, 54, -1, TextAlign::kCenter,
                glm::vec2(0.5f), glm::vec4(0.4f, 1.0f, 0.5f, 1.0f)),
        kTopLeft);
  p.UI_salud_text =
      b.pin(b.label(hud, "UI_salud_text", "100%", {-760, 470}, {220, 64}, 48, -1, TextAlign::kLeft),
            kTopLeft);
  p.UI_salud = b.pin(b.slider(hud, "UI_salud", {-740, 425}, {320, 26}, 0, 1,
                              glm::vec4(0.3f, 0.9f, 0.4f, 1), false),
                     kTopLeft);
  b.pin(b.icon(hud, "icono_monedas", m::coin_icon_texture(), {-910, 370}, {60, 60}), kTopLeft);
  p.UI_coins_text =
      b.pin(b.label(hud, "UI_coins_text", "0", {-760, 370}, {220, 60}, 44, -1, TextAlign::kLeft),
            kTopLeft);
  p.UI_coins =
      b.pin(b.slider(hud, "UI_coins", {-740, 330}, {320, 20}, 0, 1, kGold, false), kTopLeft);

  // Captures of each team and the goal, top centre.
  b.pin(b.icon(hud, "bandera_azul_icono", m::flag_icon_texture(), {-130, 475}, {64, 64}, kBlue),
        kTop);
  p.UI_bazules_text = b.pin(b.label(hud, "UI_bazules_text", "0", {-60, 475}, {90, 70}, 56), kTop);
  b.pin(b.icon(hud, "bandera_roja_icono", m::flag_icon_texture(true), {60, 475}, {64, 64}, kRed),
        kTop);
  p.UI_brojas_text = b.pin(b.label(hud, "UI_brojas_text", "0", {130, 475}, {90, 70}, 56), kTop);
  b.pin(b.icon(hud, "meta_icono", m::flag_icon_texture(), {-25, 410}, {44, 44}), kTop);
  p.UI_capturas_text = b.pin(b.label(hud, "UI_capturas_text", "1", {25, 410}, {60, 50}, 40), kTop);

  // The three optional groups: clock, kills, lives.
  GameObject& clock = b.pin(b.rect(hud, "reloj", {640, 460}, {380, 110}), kTopRight);
  p.UI_tiempo_text = b.label(clock, "UI_tiempo_text", "00:00", {0, 15}, {240, 70}, 56);
  // The clock's bar runs from 60 (the first tick of a match) down to 0.
  p.UI_tiempo = b.slider(clock, "UI_tiempo", {0, -30}, {320, 20}, 0, 60,
                         glm::vec4(0.9f, 0.9f, 1.0f, 1.0f), false);
  GameObject& kills = b.pin(b.rect(hud, "bajas", {640, 350}, {380, 100}), kTopRight);
  b.label(kills, "icono", "\u2716", {-150, 12}, {60, 60}, 44, -1, TextAlign::kCenter,
          glm::vec2(0.5f), glm::vec4(1.0f, 0.5f, 0.4f, 1.0f));
  p.UI_muertes_text = b.label(kills, "UI_muertes_text", "0/0", {20, 12}, {240, 60}, 48);
  p.UI_muertes = b.slider(kills, "UI_muertes", {0, -30}, {320, 20}, 0, 1, kRed, false);
  GameObject& lives = b.pin(b.rect(hud, "vidas", {640, 245}, {380, 100}), kTopRight);
  b.label(lives, "icono", "\u2665", {-150, 12}, {60, 60}, 48, -1, TextAlign::kCenter,
          glm::vec2(0.5f), glm::vec4(1.0f, 0.35f, 0.45f, 1.0f));
  p.UI_vidas_text = b.label(lives, "UI_vidas_text", "0/0", {20, 12}, {240, 60}, 48);
  p.UI_vidas = b.slider(lives, "UI_vidas", {0, -30}, {320, 20}, 0, 1,
                        glm::vec4(1.0f, 0.35f, 0.45f, 1.0f), false);
  p.juego_elem = {clock, kills, lives};
  b.pin(b.button(hud, "pausa", "II", {880, 470}, {110, 110}, kGrey, "go_pausa2", 31), kTopRight);
  p.htext = b.pin(b.label(hud, "htext", "", {0, 330}, {1200, 60}, 40), kTop);

  // Where a hit came from: chevrons on a ring around the player's tank, which
  // the follow camera keeps a little below the middle of the screen; the ring
  // stays clear of the stick, the fire button and a banner at the bottom.
  GameObject& hits = b.rect(hud, "UI_impacto", {0, -90}, {0, 0});
  p.UI_impacto = hits;
  // The ring is about the tank in the 3D view, which a banner does not move.
  hits.get_component<RectTransform>()->whole_canvas = true;
  auto& cue = hits.add_component<HitDirection>();
  cue.arrows = m::hit_arrow_textures();
  for (int i = 0; i < 4; ++i) {
    GameObject& chevron = b.rect(hits, "flecha", glm::vec2(0.0f), {170, 170});
    b.image(chevron, glm::vec4(0.0f), cue.arrows.front());
    cue.cues.push_back(chevron);
  }

  // --- touch controls ------------------------------------------------------------
  GameObject& stick_panel = b.pin(b.rect(ui, "UI_control2", {-690, -220}, {380, 380}), kBottomLeft);
  p.UI_control2 = stick_panel;
  GameObject& stick = b.rect(stick_panel, "joystick", glm::vec2(0.0f), {320, 320});
  b.image(stick, glm::vec4(1, 1, 1, 0.22f), m::circle_texture(), 0.0f, true);
  GameObject& knob = b.rect(stick, "knob", glm::vec2(0.0f), {140, 140});
  b.image(knob, glm::vec4(1, 1, 1, 0.6f), m::circle_texture());
  auto& joy = stick.add_component<Joystick>();
  joy.handle = Ref<RectTransform>(knob.get_component<RectTransform>());
  joy.mainc = camera;
  joy.radius = 100.0f;  // a full push reads as 1 on each axis

  GameObject& fire = b.pin(b.rect(ui, "UI_fuego", {700, -230}, {260, 260}), kBottomRight);
  p.UI_fuego = fire;
  b.image(fire, glm::vec4(0.9f, 0.25f, 0.2f, 0.75f), m::circle_texture(), 0.0f, true);
  fire.add_component<Button>().bind(camera, "fuego");
  b.label(fire, "texto", "\u25CE", glm::vec2(0.0f), {200, 200}, 110);

  // --- home ------------------------------------------------------------------------
  GameObject& home =
      b.fill(b.panel(ui, "UI_Home", glm::vec2(0.0f), kFull, Panel::From::kBottom, false));
  p.UI_Home = home;
  b.pin(b.label(home, "nombre", "TANQUETA", {0, 440}, {1200, 120}, 96, 24, TextAlign::kCenter,
                glm::vec2(0.5f), kGold),
        kTop);
  b.pin(b.label(home, "titulo", "Capture the Flag", {0, 330}, {1400, 110}, 84, 1), kTop);
  b.main_button(home, b.pin(b.button(home, "jugar", "\u25BA", {0, -330}, {380, 170}, kGreen,
                                     "go_sel_tanques", -1, 110),
                            kBottom));
  b.pin(b.button(home, "tienda", "Shop", {-470, -350}, {320, 120}, kBlue, "go_shop", 2), kBottom);
  b.pin(b.button(home, "ajustes", "Settings", {470, -350}, {320, 120}, kBlue, "go_setting", 3),
        kBottom);

  // --- settings ----------------------------------------------------------------------
  GameObject& settings =
      b.panel(ui, "UI_Setting", glm::vec2(0.0f), {1000, 760}, Panel::From::kRight, true);
  p.UI_Setting = settings;
  b.label(settings, "titulo", "Settings", {0, 290}, {900, 100}, 72, 21);
  b.label(settings, "musica", "Music", {-250, 130}, {400, 70}, 48, 22, TextAlign::kLeft);
  p.UI_music =
      b.slider(settings, "UI_music", {200, 130}, {440, 44}, 0, 1, kBlue, true, "actualiza_musica");
  b.label(settings, "sonido", "Sound Effects", {-250, 10}, {400, 70}, 44, 23, TextAlign::kLeft);
  p.UI_sonido =
      b.slider(settings, "UI_sonido", {200, 10}, {440, 44}, 0, 1, kBlue, true, "actualiza_sonido");
  b.label(settings, "graficos_titulo", "Graphics", {-250, -60}, {400, 60}, 44, -1, TextAlign::kLeft);
  b.button(settings, "graficos", "Auto", {200, -60}, {300, 56}, kGrey, "cambia_graficos", -1, 34);
  b.button(settings, "privacidad", "Privacy", {0, -150}, {420, 100}, kGrey, "privacy");
  b.main_button(settings,
                b.button(settings, "volver", "\u25C4", {0, -290}, {200, 100}, kGreen, "go_home2"));

  // --- shop ----------------------------------------------------------------------------
  GameObject& shop = b.panel(ui, "UI_Shop", glm::vec2(0.0f), {1000, 640}, Panel::From::kLeft, true);
  p.UI_Shop = shop;
  b.label(shop, "titulo", "Shop", {0, 230}, {900, 100}, 72, 33);
  b.icon(shop, "icono_monedas", m::coin_icon_texture(), {-230, 40}, {120, 120});
  p.UI_mycoins2 = b.label(shop, "UI_mycoins2", "0", {80, 40}, {460, 120}, 96, -1, TextAlign::kLeft,
                          glm::vec2(0.5f), kGold);
  b.main_button(shop,
                b.button(shop, "volver", "\u25C4", {0, -230}, {200, 100}, kGreen, "go_home2"));

  // --- garage ----------------------------------------------------------------------------
  GameObject& garage =
      b.fill(b.panel(ui, "UI_Tanques", glm::vec2(0.0f), kFull, Panel::From::kLeft, false));
  p.UI_Tanques = garage;
  b.pin(b.label(garage, "titulo", "Select Tank", {0, 470}, {1000, 100}, 72, 4), kTop);
  b.pin(b.button(garage, "inicio", "\u2630", {-860, 470}, {120, 110}, kGrey, "go_home", -1, 64),
        kTopLeft);
  b.pin(b.icon(garage, "icono_monedas", m::coin_icon_texture(), {650, 470}, {70, 70}), kTopRight);
  p.UI_mycoins_text = b.pin(b.label(garage, "UI_mycoins_text", "0", {820, 470}, {260, 80}, 56, -1,
                                    TextAlign::kLeft, glm::vec2(0.5f), kGold),
                            kTopRight);
  GameObject& info = b.pin(b.rect(garage, "ficha", {-660, 80}, {520, 600}), kLeft);
  b.image(info, kPanel, nullptr, 30.0f, true);
  p.UI_tank_text = b.label(info, "UI_tank_text", "", {0, 240}, {480, 90}, 68);
  b.label(info, "rapidez", "Speed", {-130, 140}, {240, 50}, 36, 8, TextAlign::kLeft);
  // Bright bars on a lighter track: the card behind them is dark.
  p.UI_speed = b.bar(b.slider(info, "UI_speed", {110, 140}, {240, 26}, 0, 1,
                              glm::vec4(0.35f, 0.88f, 0.45f, 1.0f), false));
  b.label(info, "destruccion", "Destruction", {-130, 70}, {240, 50}, 36, 9, TextAlign::kLeft);
  p.UI_destruccion = b.bar(b.slider(info, "UI_destruccion", {110, 70}, {240, 26}, 0, 1,
                                    glm::vec4(1.0f, 0.45f, 0.32f, 1.0f), false));
  b.label(info, "escudo", "Shield", {-130, 0}, {240, 50}, 36, 10, TextAlign::kLeft);
  p.UI_shield = b.bar(b.slider(info, "UI_shield", {110, 0}, {240, 26}, 0, 1,
                               glm::vec4(0.4f, 0.7f, 1.0f, 1.0f), false));
  b.label(info, "equipo", "Team", {0, -110}, {400, 60}, 44, 7);
  GameObject& blue =
      b.label(info, "azul", "Blue", {-170, -190}, {140, 50}, 38, 5, TextAlign::kCenter,
              glm::vec2(0.5f), glm::vec4(0.5f, 0.7f, 1.0f, 1.0f));
  p.UI_switch_color = b.slider(info, "UI_switch_color", {0, -190}, {150, 56}, 0, 1,
                               glm::vec4(0.9f, 0.3f, 0.25f, 1.0f), true, "go_cambia_color", true);
  GameObject& red = b.label(info, "rojo", "Red", {170, -190}, {140, 50}, 38, 6, TextAlign::kCenter,
                            glm::vec2(0.5f), glm::vec4(1.0f, 0.5f, 0.45f, 1.0f));
  // A tap on a side's name moves the switch there.
  b.sets_slider(blue, p.UI_switch_color, 0.0f);
  b.sets_slider(red, p.UI_switch_color, 1.0f);
  b.button(garage, "anterior", "\u25C4", {-250, -40}, {130, 170}, kGrey, "go_selt_izquierda", 26);
  b.button(garage, "siguiente", "\u25BA", {450, -40}, {130, 170}, kGrey, "go_selt_derecha", 27);
  p.UI_selec_play = b.pin(b.button(garage, "UI_selec_play", "\u25BA", {620, -380}, {380, 160},
                                   kGreen, "go_levels", -1, 100),
                          kBottomRight);
  b.main_button(garage, *p.UI_selec_play);
  GameObject& buy = b.pin(b.rect(garage, "UI_selec_compra", {620, -360}, {480, 300}), kBottomRight);
  p.UI_selec_compra = buy;
  GameObject& buy_button =
      b.button(buy, "comprar", "BUY", {40, 60}, {380, 130}, kGold, "go_confirma_buy");
  b.ink(buy_button, kInk);  // dark letters on the gold
  b.icon(buy_button, "icono", m::coin_icon_texture(), {-130, 0}, {80, 80});
  // The price, over the button that pays it.
  p.UI_precio_text = b.label(buy, "UI_precio_text", "0", {40, 165}, {380, 64}, 52, -1,
                             TextAlign::kCenter, glm::vec2(0.5f), kGold);
  b.button(buy, "video", "Watch a video to unlock", {0, -90}, {480, 100}, kBlue, "go_video", 35,
           28);
  buy.set_active(false);
  // A tank bought or unlocked: a tick and its name for a moment.
  GameObject& aviso =
      b.pin(b.label(garage, "UI_aviso", "", {620, -250}, {640, 70}, 48, -1, TextAlign::kCenter,
                    glm::vec2(0.5f), glm::vec4(0.55f, 1.0f, 0.6f, 1.0f)),
            kBottomRight);
  aviso.set_active(false);
  p.UI_aviso = aviso;

  // --- level select ------------------------------------------------------------------------
  // The two page arrows are its first two children: the level buttons follow.
  GameObject& levels =
      b.fill(b.panel(ui, "UI_Levels", glm::vec2(0.0f), kFull, Panel::From::kRight, false));
  p.UI_Levels = levels;
  b.pin(b.button(levels, "pagina_siguiente", "\u25BA", {850, 0}, {130, 220}, kGrey,
                 "go_levels_derecha", 28),
        kRight);
  b.pin(b.button(levels, "pagina_anterior", "\u25C4", {-850, 0}, {130, 220}, kGrey,
                 "go_levels_izquierda", 29),
        kLeft);
  b.pin(b.label(levels, "titulo", "Select Level", {0, 480}, {1000, 100}, 72, 16), kTop);
  b.pin(b.button(levels, "volver", "\u25C4", {-860, 470}, {120, 110}, kGrey, "go_sel_tanques", -1,
                 64),
        kTopLeft);

  // --- briefing ----------------------------------------------------------------------------
  // The controller sizes it (700 wide, 500 high plus 60 per optional goal), so
  // its parts hang from its top and bottom edges.
  GameObject& mission =
      b.panel(ui, "UI_mission", glm::vec2(0.0f), {700, 500}, Panel::From::kTop, true);
  p.UI_mission = mission;
  b.label(mission, "titulo", "Mission", {0, -55}, {640, 80}, 64, 17, TextAlign::kCenter,
          {0.5f, 1.0f});
  b.label(mission, "suerte", "Good luck, commander!", {0, -115}, {640, 44}, 30, 18,
          TextAlign::kCenter, {0.5f, 1.0f}, glm::vec4(0.75f, 0.8f, 0.9f, 1.0f));
  // The text fills the room between the good-luck line and the buttons, however
  // many goals make the panel grow.
  p.UI_mission_text = b.between(b.label(mission, "UI_mission_text", "", glm::vec2(0.0f), {620, 300},
                                        32, -1, TextAlign::kLeft),
                                140.0f, 135.0f, 40.0f);
  b.main_button(mission, b.button(mission, "empezar", "\u25BA", {130, 75}, {220, 100}, kGreen,
                                  "empieza", 32, 0, {0.5f, 0.0f}));
  b.button(mission, "inicio", "\u2630", {-130, 75}, {160, 100}, kGrey, "go_home", -1, 56,
           {0.5f, 0.0f});

  // --- result panels -----------------------------------------------------------------------
  GameObject& won = b.panel(ui, "UI_vencio", glm::vec2(0.0f), {960, 760}, Panel::From::kTop, true);
  p.UI_vencio = won;
  b.label(won, "titulo", "Mission Complete", {0, 300}, {900, 100}, 72, 19, TextAlign::kCenter,
          glm::vec2(0.5f), kGold);
  b.label(won, "clasificacion", "Rating", {0, 205}, {600, 60}, 40, 34);
  // Children 0 to 2 are the empty places, 3 to 5 the stars 1 to 3.
  GameObject& stars = b.rect(won, "estrellas", {0, 90}, {600, 160});
  for (int i = 0; i < 3; ++i)
    b.icon(stars, "hueco", m::star_texture(),
           {static_cast<float>(i - 1) * 180.0f, i == 1 ? 10.0f : 0.0f}, {140, 140},
           glm::vec4(0.25f, 0.25f, 0.3f, 1.0f));
  for (int i = 0; i < 3; ++i)
    b.icon(stars, "estrella_" + std::to_string(i + 1), m::star_texture(),
           {static_cast<float>(i - 1) * 180.0f, i == 1 ? 10.0f : 0.0f}, {140, 140}, kGold);
  p.estrellas = stars;
  b.label(won, "total", "Total coins:", {-150, -60}, {420, 70}, 44, 20, TextAlign::kRight);
  p.UI_total2_text = b.label(won, "UI_total2_text", "0", {235, -60}, {300, 70}, 52, -1,
                             TextAlign::kLeft, glm::vec2(0.5f), kGold);
  b.button(won, "inicio", "\u2630", {-260, -250}, {170, 120}, kGrey, "go_home", 30, 64);
  b.button(won, "repetir", "\u21BB", {0, -250}, {170, 120}, kBlue, "go_volver_a_jugar", -1, 64);
  b.main_button(won, b.button(won, "siguiente", "\u25BA", {260, -250}, {220, 120}, kGreen,
                              "go_next", -1, 64));

  GameObject& lost = b.panel(ui, "UI_perdio", glm::vec2(0.0f), {860, 520}, Panel::From::kTop, true);
  p.UI_perdio = lost;
  b.label(lost, "titulo", "Game Over", {0, 150}, {800, 110}, 84, 0, TextAlign::kCenter,
          glm::vec2(0.5f), glm::vec4(1.0f, 0.45f, 0.4f, 1.0f));
  b.button(lost, "inicio", "\u2630", {-150, -120}, {190, 130}, kGrey, "go_home", -1, 64);
  b.main_button(lost, b.button(lost, "repetir", "\u21BB", {150, -120}, {190, 130}, kBlue,
                               "go_volver_a_jugar", -1, 64));

  // --- pause ---------------------------------------------------------------------------------
  GameObject& pause = b.panel(ui, "UI_Pausa", glm::vec2(0.0f), {760, 560}, Panel::From::kTop, true);
  p.UI_Pausa = pause;
  b.label(pause, "titulo", "Pause", {0, 180}, {700, 100}, 80, 15);
  b.main_button(pause, b.button(pause, "seguir", "\u25BA", {0, 20}, {300, 130}, kGreen,
                                "go_sale_pausa2", -1, 80));
  b.button(pause, "repetir", "\u21BB", {-150, -160}, {190, 120}, kBlue, "go_volver_a_jugar", -1,
           64);
  b.button(pause, "inicio", "\u2630", {150, -160}, {190, 120}, kGrey, "go_home", -1, 64);

  // --- garage pop-ups, above the garage --------------------------------------------------------
  GameObject& popups = canvas("CanvasPopups", 5);
  GameObject& confirm =
      b.panel(popups, "UI_confirma", glm::vec2(0.0f), {940, 480}, Panel::From::kTop, true);
  p.UI_confirma = confirm;
  b.label(confirm, "titulo", "Are you sure?", {0, 160}, {860, 90}, 64, 11);
  p.UI_confirma_text = b.label(confirm, "UI_confirma_text", "", {0, 30}, {860, 110}, 40);
  b.main_button(confirm, b.button(confirm, "si", "YES", {-180, -150}, {260, 110}, kGreen,
                                  "compra_tankes", 12));
  b.button(confirm, "no", "NO", {180, -150}, {260, 110}, kRed, "sale_confirma_buy", 13);
  confirm.set_active(false);
  GameObject& message =
      b.panel(popups, "UI_mensaje", glm::vec2(0.0f), {940, 420}, Panel::From::kTop, true);
  p.UI_mensaje = message;
  b.label(message, "texto", "Not enough coins to buy this tank", {0, 60}, {860, 160}, 48, 14);
  b.main_button(message,
                b.button(message, "ok", "OK", {0, -120}, {240, 110}, kGreen, "sale_mensaje", 25));
  message.set_active(false);

  // --- covers: the fade for camera moves, then the start-up covers on top ---------------------
  GameObject& covers = canvas("CanvasCovers", 10);
  GameObject& fade = b.panel(covers, "UI_Fade", glm::vec2(0.0f), kFull + glm::vec2(400.0f),
                             Panel::From::kTop, false, true);
  b.image(fade, kBlack, nullptr, 0.0f, true);
  p.UI_Fade = fade;
  GameObject& tapon = b.rect(covers, "UI_tapon", glm::vec2(0.0f), kFull + glm::vec2(400.0f));
  b.image(tapon, glm::vec4(0.06f, 0.09f, 0.14f, 1.0f), nullptr, 0.0f, true);
  b.icon(tapon, "logo", m::logo_texture(), glm::vec2(0.0f, 60.0f), {420, 420});
  p.UI_tapon = tapon;
  GameObject& negro = b.rect(covers, "negro", glm::vec2(0.0f), kFull + glm::vec2(400.0f));
  b.image(negro, kBlack, nullptr, 0.0f, true);
  p.negro = negro;

  for (int i = 0; i < kEspanolCount; ++i)
    if (!b.espanol[i]) log_error("content: espanol entry " + std::to_string(i) + " has no label");
  p.espanol = b.espanol;
}

// One level button: three faces by child position (0 lock, 1 next, 2 won).
// The button on the root sends "peo" to its own click, which reads the level
// from the object's name. Every face hands its taps to the root's button,
// which the level select makes pressable only for an unlocked level (a locked
// button may still carry a level's name from the other page).
GameObject& make_level_button_template() {
  GameObject& root = create_template("UI_base_nivel");
  auto& rt = root.add_component<RectTransform>();
  rt.size = {250, 250};
  root.add_component<Image>().color = glm::vec4(0.0f);
  root.add_component<Button>().bind(root, "peo");
  root.add_component<click>();

  auto face = [&](const char* name, glm::vec4 colour) -> GameObject& {
    GameObject& f = create_object(name, &root);
    f.add_component<RectTransform>().size = {240, 240};
    auto& img = f.add_component<Image>();
    img.color = colour;
    img.corner_radius = 40.0f;
    return f;
  };
  auto sub = [&](GameObject& parent, const char* name, glm::vec2 pos,
                 glm::vec2 size) -> GameObject& {
    GameObject& o = create_object(name, &parent);
    o.transform().set_local_position({pos, 0.0f});
    o.add_component<RectTransform>().size = size;
    return o;
  };
  auto number = [&](GameObject& parent, glm::vec2 pos, float font) {
    GameObject& o = sub(parent, "numero", pos, {220, 140});
    auto& l = o.add_component<Label>();
    l.text = "1";
    l.font_size = font;
    l.bold = true;
  };

  GameObject& locked = face("candado", glm::vec4(0.22f, 0.24f, 0.3f, 0.92f));
  GameObject& lock_icon = sub(locked, "icono", glm::vec2(0.0f), {120, 120});
  auto& li = lock_icon.add_component<Image>();
  li.texture = meshes::lock_texture();
  li.color = glm::vec4(0.7f, 0.72f, 0.78f, 1.0f);
  li.raycast_target = false;

  GameObject& next = face("siguiente", glm::vec4(0.0f));
  next.get_component<Image>()->raycast_target = false;
  GameObject& glow = sub(next, "fondo", glm::vec2(0.0f), {240, 240});
  auto& gi = glow.add_component<Image>();
  gi.color = glm::vec4(0.98f, 0.55f, 0.12f, 1.0f);
  gi.corner_radius = 40.0f;
  gi.raycast_target = false;
  number(next, {0, 0}, 110);
  next.set_active(false);

  GameObject& won = face("ganado", glm::vec4(0.12f, 0.45f, 0.62f, 0.95f));
  won.get_component<Image>()->raycast_target = false;
  number(won, {0, 35}, 96);
  const glm::vec2 star_pos[3] = {{-70, -70}, {0, -80}, {70, -70}};
  for (int i = 0; i < 3; ++i) {
    GameObject& s = sub(won, "hueco", star_pos[i], {64, 64});
    auto& img = s.add_component<Image>();
    img.texture = meshes::star_texture();
    img.color = glm::vec4(0.1f, 0.15f, 0.22f, 1.0f);
    img.raycast_target = false;
  }
  for (int i = 0; i < 3; ++i) {
    GameObject& s = sub(won, "estrella", star_pos[i], {64, 64});
    auto& img = s.add_component<Image>();
    img.texture = meshes::star_texture();
    img.color = kGold;
    img.raycast_target = false;
  }
  won.set_active(false);
  return root;
}

}  // namespace tq::content
