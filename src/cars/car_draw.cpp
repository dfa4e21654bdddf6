/*
 * Places the race cars, their wheels, drivers and trailers in the model queue for the current
 * view, and lays flat shadow quads on the ground beneath cars and trailers. UpdateCarShading moves
 * the shade and dirt values on with frame time. For a view, PrepareCarModelsForView clears the
 * trailers' DrawFlag, poses the cars, which set DrawMark and the trailer's DrawFlag and DrawRange,
 * and then poses the trailers that read them. DrawCars and DrawTrailers consult those marks, so
 * they belong after the preparation of the same view. Physics positions are multiplied by 10 on
 * their way to drawing, and 3x3 matrices here are row-major with the local axes in their columns.
 */
#include "cars/car_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cars/car_hooks.h"
#include "cars/car_lamps.h"
#include "cars/car_record.h"
#include "cars/player_controls.h"
#include "cars/trailers.h"
#include "frame/math3d.h"
#include "frame/settings.h"
#include "platform/gfx/device.h"
#include "render/camera.h"
#include "render/models/instance_queue.h"
#include "render/models/model_draw.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/scenario_light.h"
#include "state/views.h"
#include "world/props.h"
#include "world/shadow_queries.h"

namespace gfx = platform::gfx;

// With 1, 2 or 3 the pose uses a travel of 0, TravelMax or TravelMin in place of the car's own;
// other values leave the real travel.
int32_t SuspensionDisplayMode = 0;

namespace {

// The ground shadow is drawn with the rows of the skid marks: 40-byte
// vertices with position, colour and texture co-ordinates, the texture's
// alpha times the vertex colour.
constexpr int kShadowVertexShader = 33, kShadowPixelShader = 42, kShadowDeclaration = 22;

// The field order and size have to match the vertex declaration chosen by kShadowDeclaration, and
// sizeof is passed as the stride of the draw call.
struct ShadowVertex {
  float Position[3];
  uint32_t Diffuse;
  uint32_t Mask;
  float U, V;
  float Normal[3];
};
// 12 bytes of position, 4 and 4 of colours, 8 of texture co-ordinates and 12 of normal make the
// 40.
static_assert(sizeof(ShadowVertex) == 40);

// The negated comparison sends a NaN to `lo`, where a plain v < lo would let it through.
float Clamp(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

Vec3 Load(const float* p) {
  return {p[0], p[1], p[2]};
}
// Column c of a row-major matrix is local axis c in world space; column 1 of a car's rotation is
// its up axis.
Vec3 Column(const float* m, int c) {
  return {m[c], m[3 + c], m[6 + c]};
}
// Row-major matrix times column vector: turns a local offset into a world one, without
// translation.
Vec3 Transform(const float* m, const Vec3& p) {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
          m[6] * p.x + m[7] * p.y + m[8] * p.z};
}
// out = a x b (b acts first).
void Mul3(const float* a, const float* b, float* out) {
  // `out` is written while a and b are still being read, so it must be a different array from
  // both.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
}
// The spin about the wheel's axle.
void SpinRotation(float s, float* out) {
  // A rotation about the local x axis: a quarter turn carries +y to +z.
  const float c = std::cos(s), n = std::sin(s);
  const float m[9] = {1, 0, 0, 0, c, -n, 0, n, c};
  std::memcpy(out, m, sizeof m);
}

float DistanceToCamera(const ViewRecord& view, const float* p) {
  const float dx = p[0] - view.CamPos[0], dy = p[1] - view.CamPos[1], dz = p[2] - view.CamPos[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The car's centre lies outside the view's frustum by more than its radius.
bool CulledByView(const ViewRecord& view, const AutoStruct& car) {
  // A car is dropped once its centre lies more than the radius behind a plane: with radius 25, a
  // centre 30 behind is culled and one 20 behind is kept.
  const float radius = car.Handling.ModelRadius;
  if (!view.ShadowPass) {
    // In a perspective view the side planes pass through the camera, so one camera-relative vector
    // serves them all. There is no far test here; PoseCarForDraw checks the distance first.
    const Vec3 rel = Load(car.Pos) - Load(view.CamPos);
    if (Dot(rel, Load(view.ViewForward)) < -radius) return true;
    for (const auto& plane : view.SidePlanes)
      if (Dot(rel, Load(plane)) < -radius) return true;
    return false;
  }
  // A shadow view: its side planes stand at the edges of its box.
  const Vec3 rel = Load(car.Pos) - Load(view.CamAltPos);
  if (Dot(rel, Load(view.ViewForward)) < -radius) return true;
  for (int k = 0; k < 4; ++k) {
    // The box is parallel-sided, so planes 0 and 1 are moved out by half the width and 2 and 3 by
    // half the height. With width 100 and radius 25, a dot product of -60 gives -10 and stays, -80
    // gives -30 and is culled.
    const float shift = (k < 2 ? view.OrthoWidth : view.OrthoHeight) * 0.5f;
    if (Dot(rel, Load(view.SidePlanes[k])) + shift < -radius) return true;
  }
  return false;
}

// The car is shown in the current view (the watched car is left out of the
// views whose camera sits in or on it).
bool CarShownInView(const ViewRecord& view, const AutoStruct& car) {
  // `value` starts at 1, which means shown. For the watched car it becomes the camera mode, and
  // then 1, 2 and 4 show the car; other modes hide it unless ChaseState or the final test lets it
  // in.
  const int32_t watched = view.WatchedCar;
  const bool isWatched = car.SlotIndex == watched;
  const int32_t player = CarInputRecord(&car);
  int32_t value = 1;
  bool lastTestOnly = false;
  if (view.Mirror || view.EnvPass) {
    // In a mirror or environment pass the watched car skips the mode tests and depends on the
    // final return alone.
    if (isWatched) lastTestOnly = true;
  } else if (isWatched && !(car.Flags & CF_Finished) && !DemoCamera) {
    // A watched car with an input record follows that player's camera mode; one without is shown
    // here just when the replay orbit camera is on.
    if (player >= 0) {
      value = CameraViewMode[player];
      // Looking back in mode 4 counts as 0, so the car loses the pass that mode 4 gives it below.
      if (value == 4 && car.Controls.LookBack) value = 0;
    } else {
      value = ReplayOrbitCamera ? 1 : 0;
    }
  }
  if (!lastTestOnly) {
    // This applies to a car with an input record even when the view watches another car.
    if (player >= 0 && CameraViewMode[player] == 5) value = 0;
    if (value == 1) return true;
    const CarCamera& cam = car.Camera;
    // Submersion, a running wreck timer or ShowFromOutside force 2, which the next test accepts
    // whatever the camera mode was.
    if (cam.SubmergedTimer > 0.0f || car.Wear.WreckTimer > 0.0f || cam.ShowFromOutside) value = 2;
    if (cam.ChaseState != 0 || value == 2 || value == 4) return true;
  }
  // The last chance for a hidden car: the stunt and orbit cameras look from outside, and a shadow
  // pass still needs the car as a caster.
  return StuntCamActive || ReplayOrbitCamera || view.ShadowPass;
}

void QueueWheel(const AutoStruct& car, int corner, const float* pos, const float* rot,
                const TunnelLight* lamp) {
  QueueModelInstance(pos[0], pos[1], pos[2], 1.0f, car.ShadeLevel, 0.0f, car.Models.WheelModels[corner], rot,
                     lamp, nullptr, -1, -1, false);
}

// The wheels of a body model with axle parts: at their axle nodes.
void QueueAxleWheels(const AutoStruct& car, const TunnelLight* lamp) {
  const int32_t bodySlot = car.Models.BodyModel;
  MoxModel* body = ModelAt(bodySlot);
  if (!body) return;
  const auto* controls = reinterpret_cast<const NodeControl*>(car.Parts.NodeStates);
  // The loop below reads World and WorldPosition out of the model's nodes, so the nodes must first
  // be set to this car's pose.
  SetNodeTransform(bodySlot, car.Rot, 1.0f, car.Pos, controls, false);
  for (int w = 0; w < 4; ++w) {
    if (car.Wheels[w].lost) continue;
    const AxlePart& axle = car.Models.AxleParts[w];
    // NodeD is preferred and NodeA stands in when it is negative; the range check then drops a
    // wheel that has neither.
    const int node = axle.NodeD >= 0 ? axle.NodeD : axle.NodeA;
    if (node < 0 || node >= body->NodeCount) continue;
    const MoxNode& n = body->Nodes[node];
    // The node keeps the renderer's transposed matrix.
    float N[9] = {n.World[0], n.World[4], n.World[8], n.World[1], n.World[5],
                  n.World[9], n.World[2], n.World[6], n.World[10]};
    // Negating columns 0 and 2 is a half turn about the node's y axis. It turns the wheel to face
    // the other way and, unlike negating one column, keeps the determinant and so the triangle
    // winding.
    const bool even = (w & 1) == 0;
    if ((even && axle.Side >= 0.0f) || (!even && axle.Side < 0.0f)) {
      for (int r = 0; r < 3; ++r) N[r * 3] = -N[r * 3], N[r * 3 + 2] = -N[r * 3 + 2];
    }
    float S[9], Q[9], NS[9], rot[9];
    SpinRotation(car.State.WheelSpinAngle[w], S);
    QuatToColumnRotation3(Q, car.Wheels[w].worldOrientation);
    // The wheel's own orientation acts first, then the spin, then the node's pose: rot = N x S x
    // Q.
    Mul3(N, S, NS);
    Mul3(NS, Q, rot);
    // The offset runs along the finished wheel's local x axis, column 0 of rot, with opposite
    // signs for even and odd wheels.
    const float offset = even ? -axle.AxleOffset : axle.AxleOffset;
    const float pos[3] = {n.WorldPosition[0] + rot[0] * offset, n.WorldPosition[1] + rot[3] * offset,
                          n.WorldPosition[2] + rot[6] * offset};
    QueueWheel(car, w, pos, rot, lamp);
  }
}

// Maps a wheel to one of the four corner models. Wheels 4 and 5 borrow the models of 2 and 3,
// wheels 6 and 7 those of 0 and 1, so wheel 5 is drawn with model 3.
constexpr int kWheelCorner[8] = {0, 1, 2, 3, 2, 3, 0, 1};

// The wheels of the live race: at the body's wheels.
void QueueBodyWheels(const AutoStruct& car, const TunnelLight* lamp) {
  const int count = std::min<int>(car.Models.WheelCount, kCarWheelSlots);
  for (int w = 0; w < count; ++w) {
    const PhysWheel& wheel = car.Wheels[w];
    if (wheel.lost) continue;
    // The physics runs at a tenth of the drawing scale: a centre at 1.5 is drawn at 15.
    const float pos[3] = {wheel.worldCentre.x * 10.0f, wheel.worldCentre.y * 10.0f,
                          wheel.worldCentre.z * 10.0f};
    float rot[9];
    // The physics matrix has the transposed layout of the one handed to the queue; without this
    // the wheels would turn the opposite way.
    TransposeMatrix3(wheel.worldRotation.m, rot);
    QueueWheel(car, kWheelCorner[w], pos, rot, lamp);
  }
}

// The wheels of a replay: from the mounts, travels and restored angles.
void QueueReplayWheels(const AutoStruct& car, const TunnelLight* lamp) {
  const int count = std::min<int>(car.Models.WheelCount, kCarWheelSlots);
  const CarControls& c = car.Controls;
  // Indexed by wheel: 2 and 3 do not steer, 4 and 5 take the second pair of angles.
  const float angles[6] = {c.SteerAngleL, c.SteerAngleR, 0.0f, 0.0f, c.SteerAngleML, c.SteerAngleMR};
  for (int w = 0; w < count; ++w) {
    const PhysWheel& wheel = car.Wheels[w];
    if (wheel.lost) continue;
    // The mount comes from the physics and needs the factor 10; WheelTravel is already in drawing
    // units and is added as it stands.
    const Vec3 local = wheel.mountPoint * 10.0f + wheel.suspensionAxis * car.State.WheelTravel[w];
    const Vec3 at = Load(car.Pos) + Transform(car.Rot, local);
    const float pos[3] = {at.x, at.y, at.z};
    const float t = std::sin(angles[w]);
    const float Y[9] = {std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t)};
    float S[9], Q[9], a[9], b[9], rot[9];
    SpinRotation(car.State.WheelSpinAngle[w], S);
    QuatToColumnRotation3(Q, wheel.worldOrientation);
    // From the first to act to the last: wheel orientation, spin, steering about the car's y axis,
    // car rotation. Spinning before steering keeps the spin on the wheel's own axle.
    Mul3(car.Rot, Y, a);
    Mul3(a, S, b);
    Mul3(b, Q, rot);
    QueueWheel(car, kWheelCorner[w], pos, rot, lamp);
  }
}

}  // namespace

// Sets the direction only. UpdateCarShading moves the dirt a little per frame and clears
// DirtChange when a limit is reached.
void SetCarDirt(AutoStruct* car, bool dirty) {
  car->Draw.DirtChange = dirty ? 1 : -1;
}

// Fades ShadeLevel towards 1 in shadow and 0 in the sun, and carries out the dirt change started
// by SetCarDirt.
void UpdateCarShading() {
  const float dt = FrameTime;
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    AutoStruct& car = CarArray[i];
    if (!car.Present) continue;
    const Vec3 up = Column(car.Rot, 1);
    // The shadow is tested at mid-height of the car's box, along its own up axis, so a tilted or
    // overturned car is still sampled inside its body.
    const float h = (car.Handling.LocalBox[1] + car.Handling.LocalBox[4]) * 0.5f;
    car.InShadow =
        IsPointInShadow(car.Pos[0] + up.x * h, car.Pos[1] + up.y * h, car.Pos[2] + up.z * h) ? 1 : 0;
    // A full fade takes 0.6 of FrameTime's units at a standstill and 0.2 from a speed of 4.4 up.
    // The cap of 0.4 also keeps the divisor below from reaching zero.
    const float s = std::min(car.State.Speed / 11.0f, 0.4f);
    const float step = dt / (0.6f - s);
    if (car.InShadow) {
      car.ShadeLevel = std::min(car.ShadeLevel + step, 1.0f);
    } else {
      car.ShadeLevel = std::max(car.ShadeLevel - step, 0.0f);
    }

    const int32_t dir = car.Draw.DirtChange;
    MoxModel* body = ModelAt(car.Models.BodyModel);
    if (dir == 0 || !body) continue;
    bool ended = false;
    // The dirt is kept on the model rather than on the car. At this rate a change from 0 to 1
    // takes 1 unit of time; the trailer's factor 0.22 makes its own about 4.5 times slower.
    body->DirtAmount = Clamp(body->DirtAmount + float(dir) * dt, 0.0f, 1.0f);
    ended |= dir > 0 ? body->DirtAmount >= 1.0f : body->DirtAmount <= 0.0f;
    if (const Haenger* trailer = CarTrailer(car)) {
      if (MoxModel* model = TrailerModel(*trailer)) {
        model->DirtAmount = Clamp(model->DirtAmount + float(dir) * 0.22f * dt, 0.0f, 1.0f);
        ended |= dir > 0 ? model->DirtAmount >= 1.0f : model->DirtAmount <= 0.0f;
      }
    }
    // Body or trailer reaching its limit ends the change for both.
    if (ended) car.Draw.DirtChange = 0;
  }
}

// Run once for a view before its cars and trailers are drawn; with no current view the cars are
// skipped.
void PrepareCarModelsForView() {
  const ViewRecord* view = CurrentView;
  // Cleared before the cars are posed, because PoseCarForDraw raises the flag again for the
  // trailers to be shown; a flag left from the previous view would show a trailer wrongly.
  for (Haenger& t : TrailerArray) t.DrawFlag = 0;
  if (view) {
    for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
      AutoStruct& car = CarArray[i];
      if (!car.Present) continue;
      const float* w = car.AngVel;
      // The three factors bring the clamped values to -1..1. An AngVel[0] of 2 gives 0.4 and then
      // 0.8; from 2.5 up the result stays at 1.
      car.Draw.HeadSway[0] = Clamp(0.2f * w[0], -0.5f, 0.5f) * 2.0f;
      car.Draw.HeadSway[1] = Clamp(0.3f * w[1], -0.6f, 0.6f) * (5.0f / 3.0f);
      car.Draw.HeadSway[2] = Clamp(0.2f * w[2], -0.4f, 0.4f) * 2.5f;
      if (CarShownInView(*view, car)) {
        PoseCarForDraw(&car);
      } else {
        // A mark of -1 makes DrawCars pass over the car unless its trailer is flagged.
        car.DrawMark = -1;
        car.DrawnInView = 0;
      }
    }
  }
  // The other moving models of the view: props, then traffic, trailers,
  // trains and helicopters.
  QueuePropsForDraw();
  // Must come before the trailer loop, since drawing a traffic car is what marks its trailer.
  if (g_CarHooks.queueTrafficModels) g_CarHooks.queueTrafficModels();
  for (int32_t t = 0; t < kTrailerSlots; ++t) PoseTrailerForDraw(t);
  if (g_CarHooks.queueRailAndAirModels) g_CarHooks.queueRailAndAirModels();
}

// The result is either null, when no lamp reaches the car, or `storage` itself, so it is valid
// just as long as the caller's variable.
const TunnelLight* CarLampLight(const AutoStruct& car, TunnelLight* storage) {
  LampInfluence influence;
  if (!GetNearestLampInfluence(&influence, car.Pos[0], car.Pos[1], car.Pos[2])) return nullptr;
  std::memcpy(storage->Position, influence.direction, sizeof storage->Position);
  storage->Colour = influence.colour;
  return storage;
}

// Queues body, wheels, driver and head of one car. DrawMark ends at -1 when the car is out of
// range or outside the frustum and at 0 otherwise; DrawnInView becomes 1 once there is a body
// model to queue.
void PoseCarForDraw(AutoStruct* car) {
  const ViewRecord* view = CurrentView;
  car->DrawMark = 0;
  car->DrawnInView = 0;
  if (!view) return;
  const float d = DistanceToCamera(*view, car->Pos);

  // Range first.
  const float range = ViewDistanceLevel >= 2 ? kCarDrawRangeNear : kCarDrawRangeFar;
  Haenger* trailer = CarTrailer(*car);
  // The trailer takes over the car's range, and PoseTrailerForDraw compares it with the trailer's
  // own distance.
  if (trailer) trailer->DrawRange = range;
  // Written as a negation so that a NaN distance is rejected too.
  if (!(d <= range)) {
    car->DrawMark = -1;
    return;
  }

  // A blinking car shows 0.3 s of every 0.5 s.
  const float blink = car->Race.ResetBlinkTime;
  // With 1.6 left the remainder is 0.1 and the car is hidden; with 1.3 it is 0.3 and the car
  // shows. DrawMark stays 0 here, so the ground shadow does not blink with the body.
  if (blink > 0.0f && !EngineLink.Paused && !ReplayMode && std::fmod(blink, 0.5f) < 0.2f) return;

  // Raised before the frustum test: the trailer can still be in sight when the car in front of it
  // is not.
  if (trailer) trailer->DrawFlag = 1;
  if (CulledByView(*view, *car)) {
    car->DrawMark = -1;
    return;
  }

  TunnelLight light{};
  const TunnelLight* lamp = CarLampLight(*car, &light);

  // The body.
  int body = -1;
  const CarModels& m = car->Models;
  if (ModelAt(m.BodyModel)) {
    SetBrakeLightGlow(car);
    const NodeControl* parts =
        car->Parts.PartCount > 0 ? reinterpret_cast<const NodeControl*>(car->Parts.NodeStates) : nullptr;
    body = QueueModelInstance(car->Pos[0], car->Pos[1], car->Pos[2], 1.0f, car->ShadeLevel, 0.0f, m.BodyModel,
                              car->Rot, lamp, parts, -1, -1, false);
    car->DrawnInView = 1;
  }
  // Entries from this index on are the wheels, whichever of the three functions below queues them.
  const int32_t afterBody = ModelInstanceQueue.Count;

  // The developer suspension display shows fixed travels for this pose.
  float savedTravel[4];
  // The display mode overwrites the car's real travel, so it is saved here and put back once the
  // wheels are queued.
  std::memcpy(savedTravel, car->State.WheelTravel, sizeof savedTravel);
  if (SuspensionDisplayMode >= 1 && SuspensionDisplayMode <= 3) {
    const float v = SuspensionDisplayMode == 1   ? 0.0f
                    : SuspensionDisplayMode == 2 ? car->Handling.TravelMax
                                                 : car->Handling.TravelMin;
    for (float& t : car->State.WheelTravel) t = v;
  }

  // Rigid axles tilt with the travel.
  for (int w = 0; w < 4; ++w) {
    // The tilt is the angle across the full track, twice the mount's x. With a mount at 8, a
    // travel range of 4 and a travel of 1.2, t is 1.6 and the tilt atan(0.1), about 0.1. A mount
    // at the centre line gives 0 instead of a division by zero.
    const float half = w < 2 ? car->Handling.WheelMountV[0] : car->Handling.WheelMountH[0];
    const float t = (car->Handling.TravelMax - car->Handling.TravelMin) * 0.1f + car->State.WheelTravel[w];
    car->Draw.AxleTilt[w] = std::fabs(half) > 1e-6f ? std::atan(t / (2.0f * half)) : 0.0f;
  }

  bool hasAxleParts = false;
  // A single axle part with a NodeA is enough to place the wheels by the body's nodes; otherwise a
  // replay rebuilds them from mounts and travels, and the live race takes them from the physics.
  for (const AxlePart& a : m.AxleParts) hasAxleParts |= a.NodeA >= 0;
  if (hasAxleParts) {
    QueueAxleWheels(*car, lamp);
  } else if (ReplayMode) {
    QueueReplayWheels(*car, lamp);
  } else {
    QueueBodyWheels(*car, lamp);
  }
  // Restores the travel changed by the display mode, so the simulation never sees it.
  std::memcpy(car->State.WheelTravel, savedTravel, sizeof savedTravel);

  // The wheels sort right in front of the body, keeping their order.
  ModelInstance* entries = ModelInstanceQueue.Entries;
  // With a body at distance D and four wheels, the sorted wheels receive D-4, D-3, D-2 and D-1,
  // nearest first. CameraDistance serves as a sort key from here on, not as a measured distance.
  // More than four wheels keep their own distances.
  const int32_t wheels = ModelInstanceQueue.Count - afterBody;
  if (body >= 0 && wheels >= 1 && wheels <= 4) {
    std::stable_sort(
        entries + afterBody, entries + afterBody + wheels,
        [](const ModelInstance& a, const ModelInstance& b) { return a.CameraDistance < b.CameraDistance; });
    for (int k = 0; k < wheels; ++k)
      entries[afterBody + k].CameraDistance = entries[body].CameraDistance - wheels + k;
  }

  // The driver and the head, just behind the body.
  if (ModelAt(m.DriverModel)) {
    // The driver's morph follows the steering: an angle of 0.3 gives 1.0, and from 0.45 on it
    // stays at 1.5.
    const float morph = Clamp(car->Controls.SteerAngle * (10.0f / 3.0f), -1.5f, 1.5f);
    const int e = QueueModelInstance(car->Pos[0], car->Pos[1], car->Pos[2], 1.0f, car->ShadeLevel, morph,
                                     m.DriverModel, car->Rot, lamp, nullptr, -1, -1, false);
    if (e >= 0 && body >= 0) entries[e].CameraDistance = entries[body].CameraDistance + 1;
  }
  if (ModelAt(m.DriverHeadModel)) {
    const Vec3 at = Load(car->Pos) + Transform(car->Rot, Load(car->Handling.HeadPivot));
    float sway[9], rot[9];
    const float* h = car->Draw.HeadSway;
    // These factors undo the scaling in PrepareCarModelsForView, so the head turns by at most 0.5,
    // 0.6 and 0.4 about its three axes, on top of the car's rotation.
    MatrixFromEuler3(sway, 0.5f * h[0], 0.6f * h[1], 0.4f * h[2]);
    Mul3(car->Rot, sway, rot);
    const int e = QueueModelInstance(at.x, at.y, at.z, 1.0f, car->ShadeLevel, 0.0f, m.DriverHeadModel, rot,
                                     lamp, nullptr, -1, -1, false);
    if (e >= 0 && body >= 0) entries[e].CameraDistance = entries[body].CameraDistance + 1;
  }
}

// Draws the ground shadows of the prepared cars, then resets the model nodes of those that pass
// the 3D shadow tests.
void DrawCars() {
  const ViewRecord* view = CurrentView;
  if (!view) return;
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    AutoStruct& car = CarArray[i];
    if (!car.Present) continue;
    const Haenger* trailer = CarTrailer(car);
    // A car outside the frustum is still handled when its trailer was flagged.
    if (car.DrawMark < 0 && !(trailer && trailer->DrawFlag)) continue;
    DrawCarGroundShadow(&car);

    // No shaded model pass in the mirror, with dimmed sun shadows or in the
    // test centre.
    if (view->Mirror || SunDimmed || RaceStartSwitches.TestCentre) continue;
    // 0 admits no car, 1 the watched car and 2 every car. With several views and more than two
    // cars the setting is held to 1.
    int32_t mode = std::clamp(CarShadow3D, 0, 2);
    if (ViewCount > 1 && CarCount > 2) mode = std::min(mode, 1);
    if (mode == 0 || (mode == 1 && car.SlotIndex != view->WatchedCar)) continue;
    const float dx = car.Pos[0] - view->CamPos[0], dy = car.Pos[1] - view->CamPos[1],
                dz = car.Pos[2] - view->CamPos[2];
    // 640000 is 800 squared, which saves the square root; a replay has no such limit.
    if (!ReplayMode && dx * dx + dy * dy + dz * dz > 640000.0f) continue;
    // A car wholly in shadow has ShadeLevel 1 and goes no further.
    if (1.0f - car.ShadeLevel == 0.0f) continue;
    ResetCarModelNodes(&car);
  }
}

namespace {

// The frame of four ground points in the places of the wheels 0 to 3
// (front left, front right, rear left, rear right) and their mean.
struct GroundFrame {
  // forward, side and up are unit axes at right angles to one another; mean is the average of the
  // four points.
  Vec3 forward, side, up, mean;
};
GroundFrame GroundShadowFrame(const Vec3 (&p)[4]) {
  GroundFrame f;
  // Front middle minus rear middle, then right middle minus left middle: averaging pairs lets four
  // points that are not in one plane still give one frame.
  f.forward = (p[0] + p[1]) * 0.5f - (p[2] + p[3]) * 0.5f;
  f.side = (p[1] + p[3]) * 0.5f - (p[0] + p[2]) * 0.5f;
  // The order of the factors matters: forward +z and side +x give up +y.
  f.up = NormalizeSafe(Cross(f.forward, f.side));
  f.forward = NormalizeSafe(f.forward - f.up * Dot(f.forward, f.up));
  f.side = NormalizeSafe(Cross(f.up, f.forward));
  // Cross(up, forward) points to the right only when the points are where
  // they belong; keep it on the side of p1.
  if (Dot(f.side, p[1] - p[0]) < 0.0f) f.side = f.side * -1.0f;
  f.mean = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
  return f;
}
// The quad x0..x1 across and z0..z1 along around `centre`, then the centre.
void GroundShadowCorners(const GroundFrame& f, const Vec3& centre, float x0, float x1, float z0, float z1,
                         float corners[5][3]) {
  // Corner order is front left, front right, rear left, rear right. DrawGroundShadowQuad's texture
  // co-ordinates and indices rely on it. The fifth point is the origin from which the extents are
  // measured.
  for (int k = 0; k < 4; ++k) {
    const Vec3 q = centre + f.side * ((k & 1) ? x1 : x0) + f.forward * (k < 2 ? z1 : z0);
    corners[k][0] = q.x, corners[k][1] = q.y, corners[k][2] = q.z;
  }
  corners[4][0] = centre.x, corners[4][1] = centre.y, corners[4][2] = centre.z;
}

}  // namespace

// Returns false, with `corners` untouched, when none of the four wheels has contact or there is no
// body model. One contact is enough.
bool CarGroundShadowQuad(const AutoStruct& car, float corners[5][3]) {
  if (!(car.Flags & (CF_WheelContact0 | CF_WheelContact1 | CF_WheelContact2 | CF_WheelContact3)))
    return false;
  const MoxModel* body = ModelAt(car.Models.BodyModel);
  if (!body) return false;
  const CarModels& m = car.Models;
  const CarHandling& hd = car.Handling;

  // Extent across (x0..x1) and along (z0..z1).
  float x0, x1, z0, z1;
  // A car with the default shadow texture gets the plain box of its body; others get a quad that
  // reaches to the outer faces of the wheels.
  const bool boxOnly = m.ShadowIsDefault && !m.IsMinilader;
  if (boxOnly) {
    x0 = body->BoxMin[0], x1 = body->BoxMax[0];
    z0 = body->BoxMin[2], z1 = body->BoxMax[2];
  } else {
    const float hv = hd.WheelMountV[0], hh = hd.WheelMountH[0];
    auto minX = [&](int corner) {
      const MoxModel* w = ModelAt(m.WheelModels[corner]);
      return w ? w->BoxMin[0] : 1.0f;
    };
    auto maxX = [&](int corner) {
      const MoxModel* w = ModelAt(m.WheelModels[corner]);
      return w ? w->BoxMax[0] : 1.0f;
    };
    // The wider axle decides. With mounts at 8 and 8.2 and a wheel box starting at -1, the left
    // edge is -9.2 less the margin, -9.25.
    x0 = std::min(minX(0) - hv, minX(2) - hh) - 0.05f;
    x1 = std::max(hv + maxX(1), hh + maxX(3)) + 0.05f;
    z0 = body->BoxMin[2] - 0.05f;
    z1 = body->BoxMax[2] + 0.05f;
    // Shortens the quad at both ends: an extent of -25 to 25 becomes -18 to 15.
    if (m.IsMinilader) z0 += 7.0f, z1 -= 10.0f;
  }

  // The frame of the four contact points.
  const PhysWheel* w = car.Wheels;
  const Vec3 p[4] = {w[0].contactPoint * 10.0f, w[1].contactPoint * 10.0f, w[2].contactPoint * 10.0f,
                     w[3].contactPoint * 10.0f};
  const GroundFrame f = GroundShadowFrame(p);
  // The box variant shifts the origin so that the box's middle falls on the mean of the contacts:
  // with z from -20 to 24 it moves back by 2. The other variant slides it along forward until
  // level with the car's position, keeping the height of the ground.
  Vec3 centre = f.mean;
  if (boxOnly) {
    centre = centre - f.forward * ((z0 + z1) * 0.5f);
  } else {
    centre = centre + f.forward * Dot(Load(car.Pos) - centre, f.forward);
  }
  // Lifted by 0.1 along the ground's normal so that the quad does not fight with the road surface
  // for depth.
  GroundShadowCorners(f, centre + f.up * 0.1f, x0, x1, z0, z1, corners);
  return true;
}

// Unlike the car's version this needs all four probes on the ground; a single miss returns false
// and leaves `corners` unwritten.
bool TrailerGroundShadowQuad(const Haenger& t, float corners[5][3]) {
  if (t.Type < 0 || t.Type >= kTrailerSlots) return false;
  const TrailerType& tt = TrailerTypeArray[t.Type];
  for (const PhysProbe& probe : t.Probes)
    if (!probe.hit) return false;
  // The probes lie at (min x, max z), (max x, max z), (min x, min z), (max
  // x, min z): in the places of the car's wheels 0 to 3. The box without
  // margins, centred on the box's middle, 0.2 above the ground.
  const Vec3 p[4] = {t.Probes[0].hitPoint * 10.0f, t.Probes[1].hitPoint * 10.0f, t.Probes[2].hitPoint * 10.0f,
                     t.Probes[3].hitPoint * 10.0f};
  const GroundFrame f = GroundShadowFrame(p);
  const float z0 = tt.BoxMin[2], z1 = tt.BoxMax[2];
  const Vec3 centre = f.mean - f.forward * ((z0 + z1) * 0.5f) + f.up * 0.2f;
  GroundShadowCorners(f, centre, tt.BoxMin[0], tt.BoxMax[0], z0, z1, corners);
  return true;
}

void DrawCarGroundShadow(AutoStruct* car) {
  float corners[5][3];
  if (!CarGroundShadowQuad(*car, corners)) return;
  DrawGroundShadowQuad(corners, car->Models.ShadowTexture);
}

void DrawGroundShadowQuad(const float corners[5][3], gfx::Texture* texture) {
  if (!DeviceD3D) return;
  // In corner order, so the texture's top edge lies at the front of the vehicle and the fifth
  // vertex takes its middle.
  static const float kUv[5][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0.5f}};
  ShadowVertex v[5] = {};
  for (int k = 0; k < 5; ++k) {
    std::memcpy(v[k].Position, corners[k], sizeof v[k].Position);
    // Opaque black: the texture's alpha alone decides how dark the ground becomes.
    v[k].Diffuse = 0xFF000000u;
    v[k].Mask = 0xFFFFFFFFu;
    v[k].U = kUv[k][0];
    v[k].V = kUv[k][1];
    v[k].Normal[1] = 1.0f;
  }
  // Four triangles around the centre vertex 4, all wound the same way.
  static const uint16_t kIndices[12] = {0, 1, 4, 1, 3, 4, 3, 2, 4, 0, 4, 2};

  // The view and projection as vertex constants (register k holds column k).
  float view[12], projection[16];
  // Both matrices are transposed into registers. The view needs three registers because the last
  // column of an affine matrix is constant.
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 4; ++r) view[k * 4 + r] = ViewMatrix[r * 4 + k];
  for (int k = 0; k < 4; ++k)
    for (int r = 0; r < 4; ++r) projection[k * 4 + r] = ProjectionMatrix[r * 4 + k];
  DeviceD3D->SetVertexShaderConstantF(6, view, 3);
  DeviceD3D->SetVertexShaderConstantF(12, projection, 4);
  DeviceD3D->SetVertexShader(VertexShaders[kShadowVertexShader]);
  DeviceD3D->SetVertexDeclaration(VertexDecls[kShadowDeclaration]);
  DeviceD3D->SetPixelShader(PairedPixelShader(kShadowPixelShader));
  DeviceD3D->SetTexture(0, texture);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
  // With a black source the ground keeps 1 - alpha of its colour: alpha 0.4 leaves 60 percent.
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
  DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
  DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
  // The quad must not write depth, or it could hide things drawn later close to the ground.
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
  DeviceD3D->DrawIndexedPrimitiveUP(gfx::D3DPT_TRIANGLELIST, 0, 5, 4, kIndices, gfx::D3DFMT_INDEX16, v,
                                    sizeof(ShadowVertex));
  // Depth writing, blending and texture addressing are put back; shaders, constants, texture and
  // blend factors stay as set here.
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
}

// Puts the nodes of body, wheels and trailer at the origin without rotation, keeping the part
// states of body and trailer. Code that needs world positions from the nodes must pose them again,
// as QueueAxleWheels does.
void ResetCarModelNodes(AutoStruct* car) {
  static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  static const float kOrigin[3] = {0, 0, 0};
  static const float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const CarModels& m = car->Models;
  if (ModelAt(m.BodyModel)) {
    SetNodeTransform(m.BodyModel, kIdentity, 1.0f, kOrigin,
                     reinterpret_cast<const NodeControl*>(car->Parts.NodeStates), false);
  }
  // The hierarchy is walked from node 0, so a model without nodes is left out.
  for (int32_t slot : m.WheelModels)
    if (MoxModel* wheel = ModelAt(slot); wheel && wheel->NodeCount > 0)
      TransformNodeHierarchy(wheel, kIdentity4, 0, nullptr);
  if (Haenger* trailer = CarTrailer(*car)) {
    if (trailer->Type >= 0 && trailer->Type < kTrailerSlots && TrailerModel(*trailer))
      SetNodeTransform(TrailerTypeArray[trailer->Type].Model, kIdentity, 1.0f, kOrigin,
                       reinterpret_cast<const NodeControl*>(trailer->Parts.NodeStates), false);
  }
}

// Relies on DrawFlag and DrawRange, so it has to follow the posing of the towing vehicles.
void PoseTrailerForDraw(int32_t slot) {
  if (slot < 0 || slot >= kTrailerSlots) return;
  Haenger& t = TrailerArray[slot];
  if (t.Free || !t.DrawFlag || !TrailerModel(t)) return;
  const TrailerType& tt = TrailerTypeArray[t.Type];
  // 1. and 2.
  const float pos[3] = {t.Body.position.x * 10.0f, t.Body.position.y * 10.0f, t.Body.position.z * 10.0f};
  const float d = CurrentView ? DistanceToCamera(*CurrentView, pos) : 0.0f;
  if (d > t.DrawRange) return;
  // Takes the squared distance and returns the index into `models`: 0 full, 1 medium, 2 low.
  const int32_t level = TrailerDetailLevel(t, d * d);
  const int32_t models[3] = {tt.Model, tt.MediumModel, tt.LowModel};
  // 3.
  LampInfluence influence;
  TunnelLight light{};
  const TunnelLight* lamp = nullptr;
  if (GetNearestLampInfluence(&influence, pos[0], pos[1], pos[2])) {
    std::memcpy(light.Position, influence.direction, sizeof light.Position);
    light.Colour = influence.colour;
    lamp = &light;
  }
  // 4.
  float rot[9];
  TransposeMatrix3(t.Body.rotation.m, rot);
  // The part states go with the full model alone; the coarser ones are queued without them.
  const NodeControl* parts = level == 0 && t.Parts.PartCount > 0
                                 ? reinterpret_cast<const NodeControl*>(t.Parts.NodeStates)
                                 : nullptr;
  QueueModelInstance(pos[0], pos[1], pos[2], 1.0f, t.ShadeLevel, 0.0f, models[level], rot, lamp, parts, -1,
                     -1, false);
  // 5. The wheels; the odd ones face outward on the other side.
  if (level == 2 || !ModelAt(tt.WheelModel)) return;
  for (int32_t w = 0; w < t.WheelCount && w < kTrailerWheelSlots; ++w) {
    const PhysWheel& wheel = t.Wheels[w];
    if (wheel.lost) continue;
    const Vec3 at = wheel.worldCentre * 10.0f;
    float wr[9];
    TransposeMatrix3(wheel.worldRotation.m, wr);
    // As with the axle wheels, negating columns 0 and 2 is a half turn, which faces the wheel
    // outward without reversing its triangles.
    if (w & 1)
      for (int r = 0; r < 3; ++r) wr[r * 3 + 0] = -wr[r * 3 + 0], wr[r * 3 + 2] = -wr[r * 3 + 2];
    QueueModelInstance(at.x, at.y, at.z, 1.0f, t.ShadeLevel, 0.0f, tt.WheelModel, wr, lamp, nullptr, -1, -1,
                       false);
  }
}

// Draws the trailers' ground shadows. DrawFlag is consulted for traffic trailers alone; the others
// depend on their four probes touching the ground.
void DrawTrailers() {
  for (Haenger& t : TrailerArray) {
    if (t.Free) continue;
    // A traffic car's trailer shows with its car: within the traffic's view
    // radius, while the car is drawn (which marks the trailer).
    const bool traffic =
        (t.TowingBody && t.TowingBody->ownerKind == kOwnerTrafficCar) || t.Body.ownerKind == kOwnerTrafficCar;
    if (traffic && !t.DrawFlag) continue;
    float corners[5][3];
    if (!TrailerGroundShadowQuad(t, corners)) continue;
    DrawGroundShadowQuad(corners, TrailerTypeArray[t.Type].ShadowTexture);
  }
}
