// What the menu screens of principal share: the fade wait, moving the main
// camera to a menu viewpoint, its field of view and the follow camera switch.
#pragma once

#include <vector>

#include "engine/object.h"
#include "engine/routine.h"

namespace tq {

class principal;
class CamSmoothFollow;

namespace pantallas {

// Panel and fade transitions wait this long, in game time.
constexpr double kFade = 0.33;
// The menus look through a 60 degree lens; the match sets its own.
constexpr float kMenuFieldOfView = 60.0f;

// Viewpoints of cam_posi.
constexpr int kVistaHome = 0;
constexpr int kVistaGaraje = 1;
constexpr int kVistaNiveles = 2;

// Puts the controller's object (the main camera) at the viewpoint's world
// position and rotation. A missing viewpoint leaves the camera where it is.
void mueve_camara(principal& p, const std::vector<Ref<GameObject>>& vistas, int i);
// The camera on the controller's object, else the main camera.
void campo_de_vision(const principal& p, float degrees);
// The follow camera beside the controller, or null.
CamSmoothFollow* camara(const principal& p);
// Child i of the object, or null.
GameObject* hijo(GameObject* obj, int i);
// Holds taps for one panel transition: started by a screen change that has no
// wait of its own, so a tap cannot land on a panel still sliding.
Routine sin_toques(double seconds = kFade);

}  // namespace pantallas
}  // namespace tq
