/*
 * Draws the inside of the watched car for the in-car view. DrawInCarCockpit decides whether the
 * current view shows it and adds the time spent to the level counters. DrawCockpit then draws the
 * front wheels for one model folder, the cockpit and the arms, all between BeginModelDrawing and
 * EndModelDrawing and with the same lamp light.
 */
#include "cars/cockpit_view.h"

#include <strings.h>
#include <cstring>

#include "cars/car_draw.h"
#include "cars/car_record.h"
#include "cars/player_controls.h"
#include "frame/math3d.h"
#include "platform/clock.h"
#include "render/models/model_draw.h"
#include "render/models/mox_model.h"
#include "state/views.h"
#include "world/draw/level_draw.h"

const char* const kCockpitWheelsModel = "Formula";

namespace {

// out = a x b for 3x3 matrices stored by rows.
void Mul3(float* out, const float* a, const float* b) {
  // Built in a local array so that `out` may be one of the inputs, as in DrawFrontWheel.
  float r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  std::memcpy(out, r, sizeof r);
}

// Pos + Rot x local.
void ToWorld(const AutoStruct& car, const float* local, float* out) {
  for (int k = 0; k < 3; ++k)
    out[k] = car.Pos[k] + car.Rot[k * 3] * local[0] + car.Rot[k * 3 + 1] * local[1] +
             car.Rot[k * 3 + 2] * local[2];
}

void DrawPart(int32_t model, const float* rot, const float* at, float morph, const TunnelLight* lamp) {
  DrawModel(model, rot, at[0], at[1], at[2], 1.0f, morph, lamp, nullptr, -1, 2, false, 1.0f, false, false);
}

void DrawFrontWheel(const AutoStruct& car, int wheel, const TunnelLight* lamp) {
  const int32_t model = car.Models.WheelModels[wheel];
  if (!ModelAt(model)) return;
  const float* mount = car.Handling.WheelMountV;
  // Half the tyre width is taken off the mount and 1 added: a mount at 8 with a width of 3 gives
  // 7.5. Wheel 0 uses the negative side.
  const float side = mount[0] - car.Params->RfBreitV * 0.5f + 1.0f;
  const float local[3] = {wheel == 0 ? -side : side, car.State.WheelTravel[wheel] + mount[1], mount[2]};
  float tilt[9], spin[9], rot[9];
  MatrixFromEuler3(tilt, 0.0f, 0.0f, wheel == 0 ? car.Draw.AxleTilt[0] : -car.Draw.AxleTilt[1]);
  MatrixFromEuler3(spin, car.State.WheelSpinAngle[wheel],
                   wheel == 0 ? car.Controls.SteerAngleL : car.Controls.SteerAngleR, 0.0f);
  Mul3(rot, car.Rot, tilt);
  // Spin and steering are applied in the wheel's own frame, inside the axle tilt and the car's
  // rotation; another order would turn the wheel about the wrong axes.
  Mul3(rot, rot, spin);
  float at[3];
  ToWorld(car, local, at);
  DrawPart(model, rot, at, 0.0f, lamp);
}

}  // namespace

void DrawCockpit(AutoStruct* car) {
  if (!car || car->Models.CockpitModel == -1) return;
  TunnelLight light{};
  const TunnelLight* lamp = CarLampLight(*car, &light);
  BeginModelDrawing();
  if (strcasecmp(car->Params->ModelFolder, kCockpitWheelsModel) == 0) {
    DrawFrontWheel(*car, 0, lamp);
    DrawFrontWheel(*car, 1, lamp);
  }
  DrawPart(car->Models.CockpitModel, car->Rot, car->Pos, 0.0f, lamp);
  if (car->Models.ArmsModel != -1) {
    float tilt[9], rot[9], at[3];
    MatrixFromEuler3(tilt, car->Handling.SteeringWheelTilt, 0.0f, 0.0f);
    Mul3(rot, car->Rot, tilt);
    ToWorld(*car, car->Handling.SteeringWheelPivot, at);
    // The steering reaches the arms as the morph value, not through the rotation.
    DrawPart(car->Models.ArmsModel, rot, at, car->Controls.SteerAngle * -2.0f, lamp);
  }
  EndModelDrawing();
}

void DrawInCarCockpit() {
  const uint32_t start = platform::TimeGetTime();
  const ViewRecord* view = CurrentView;
  const int32_t w = view ? view->WatchedCar : -1;
  // A missing view gives -1 and stops here, so `view` is valid inside. The player index is
  // likewise checked before it selects a camera mode.
  if (w >= 0 && w < kCarSlots) {
    AutoStruct& car = CarArray[w];
    const int32_t player = CarInputRecord(&car);
    if (!(car.Flags & CF_Finished) && !view->Mirror && !DemoCamera && !ReplayOrbitCamera && player >= 0 &&
        player < kPlayerSlots && CameraViewMode[player] == 3 && !car.Controls.LookBack)
      DrawCockpit(&car);
  }
  // Counted even if nothing was drawn; the unsigned difference stays right when the clock wraps.
  LevelDrawCounters.CockpitMs += platform::TimeGetTime() - start;
}
