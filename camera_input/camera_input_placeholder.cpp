// TEMPORARY: the follow camera's operations so the game library links until
// its own definitions land.
#include "camera_input/cam_smooth_follow.h"

namespace tq {

void CamSmoothFollow::start() {}
void CamSmoothFollow::late_update() {}
void CamSmoothFollow::resetea_player() {}
float CamSmoothFollow::interpolate(float a, float, float) { return a; }
float CamSmoothFollow::angle_interpolate(float a, float, float) { return a; }

}  // namespace tq

namespace tq {
TQ_TYPE(CamSmoothFollow) { return TypeBuilder<CamSmoothFollow>("CamSmoothFollow"); }
}  // namespace tq
