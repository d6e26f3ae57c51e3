// Procedural low-poly meshes and textures of the game: tank parts, flags,
// bases, coins, missiles, wrecks, and the small textures of the route arrow,
// the tracks and the interface icons. Everything is made in code at start-up.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render.h"

namespace tq::content::meshes {

// A flat-shaded mesh built face by face: every face gets its own vertices and
// normal, which is what gives the low-poly look.
class MeshBuilder {
 public:
  // Corners in counter-clockwise order seen from outside (engine axes).
  void quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
            const std::array<glm::vec2, 4>& uv = {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1),
                                                  glm::vec2(0, 1)});
  void triangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);
  // Six faces from eight corners: bottom 0-3 and top 4-7, each ring starting at
  // (-x, -z) and going +x, then +z, then back (seen from above).
  void hexahedron(const std::array<glm::vec3, 8>& corners);
  std::shared_ptr<Mesh> build(std::string name) const;

 private:
  Mesh mesh_;
};

// A box from its centre and full size.
std::shared_ptr<Mesh> block(const glm::vec3& size, const std::string& name = "block");
// A hull: the box `size` whose top face is pulled in at the front by
// `front_slope` and at the back by `back_slope` (both in units along z), and
// whose bottom is narrowed at the sides by `side_taper`.
std::shared_ptr<Mesh> hull(const glm::vec3& size, float front_slope, float back_slope,
                           float side_taper);
// A track: a box with sloped ends whose u runs along its length (z), one
// repeat of the tread texture per `tread_repeats` over the whole length.
std::shared_ptr<Mesh> track(const glm::vec3& size, float tread_repeats);
// A prism with `sides` faces around y (a turret or a hatch), its top ring
// scaled by `top_scale`; radius and height are full sizes.
std::shared_ptr<Mesh> prism(float radius, float height, int sides, float top_scale,
                            const std::string& name = "prism");
// A barrel along +z from the origin.
std::shared_ptr<Mesh> barrel(float radius, float length, int sides = 8);
// A missile along +z: body and nose cone.
std::shared_ptr<Mesh> missile();
// A coin: a disc in the x-y plane (facing z), with a rim.
std::shared_ptr<Mesh> coin(float radius, float thickness);
// A flag's cloth: a waving low-poly sheet in the x-y plane, from x = 0. A pennant
// tapers to a point, so the red team's flags differ from the blue's by shape as well
// as colour.
std::shared_ptr<Mesh> cloth(float width, float height, bool pennant = false);
// A flat ring on the ground (y up).
std::shared_ptr<Mesh> ring(float inner, float outer, int sides);

// Textures.
// White arrows on a clear ground, pointing towards u = 0: a line drawn with a
// negative texture scale shows them pointing towards its last point.
TexturePtr arrow_texture();
// Tread bars across u: the pattern repeats every 1/10 of u, so a track whose
// offset wraps at 0.1 scrolls without a jump.
TexturePtr tread_texture();
TexturePtr star_texture();
TexturePtr lock_texture();
TexturePtr circle_texture();  // a soft disc, for the stick and round buttons
// The display's flag: a square cloth, or the red team's pennant.
TexturePtr flag_icon_texture(bool pennant = false);
TexturePtr coin_icon_texture();
TexturePtr logo_texture();
TexturePtr ground_texture();  // a faint grid of tiles
// The display's cue of where a hit came from: a white chevron pointing away from the
// texture's centre, kHitArrows of them turned clockwise by 360/kHitArrows degrees
// each, the first pointing up. Made once.
inline constexpr int kHitArrows = 16;
const std::vector<TexturePtr>& hit_arrow_textures();

// How many tread bars the tread texture holds.
inline constexpr int kTreadBars = 10;

}  // namespace tq::content::meshes
