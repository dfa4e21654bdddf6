/*
 * Carries a car's state between its record and its rigid body, and works out what each wheel does
 * on the ground. PushCarStateToBody fills the body from the record; PullCarStateFromBody reads the
 * result of a physics step back and sets the wheel grips for the next one. For a wheel on a level
 * triangle it calls GetWheelGroundMaterial, whose material number then selects grip and rolling
 * resistance. The wheel contact flags it leaves in the record are what UpdateRideHeight counts to
 * decide whether the car may be lifted. Positions in the record are ten times those of the body,
 * while linear velocities are the same in both.
 */
#include "cars/car_body_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cars/car_record.h"
#include "cars/car_tuning.h"
#include "cars/trailers.h"
#include "physics/rigid_body.h"
#include "physics/wheel.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "world/draw/terrain_draw.h"
#include "world/ground_colour.h"

namespace {

// These have to be bits 0 to 3 in wheel order: PullCarStateFromBody sets them as 1 << i and
// UpdateRideHeight reads them by shifting.
constexpr uint32_t kWheelContactBits =
    CF_WheelContact0 | CF_WheelContact1 | CF_WheelContact2 | CF_WheelContact3;

Vec3 V(const float* p) {
  return Vec3{p[0], p[1], p[2]};
}

// The ground material of a material number (the scenario's material table).
const SurfaceMaterial* GroundMaterial(int32_t material) {
  // Checked against the loaded count and the table size. The caller takes null as a material
  // factor of 1 and no rolling resistance.
  if (material < 0 || material >= SurfaceMaterialCount || material >= kMaxSurfaceMaterials) return nullptr;
  return &SurfaceMaterials[material];
}

// The byte `shift` of the 32-bit word at byte `offset` of a terrain vertex.
uint32_t VertexByte(const TerrainVertex& v, int offset, int shift) {
  uint32_t word;
  static_assert(sizeof word == sizeof(float));
  // Copied instead of read through a cast pointer, which keeps clear of the aliasing rules for a
  // vertex made of floats.
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(&v) + offset, sizeof word);
  return (word >> shift) & 0xFF;
}

}  // namespace

uint32_t SurfaceLayerFlags(int32_t layer) {
  if (layer < 0 || layer >= kTerrainKindCount) return 0;
  // A surface type blends the textures its terrain drawing binds: texture k
  // on stage 2k.
  const uint8_t stages = TerrainKinds[layer].stageMask;
  uint32_t flags = 0;
  // Texture k has stage bit 2k: bits 2, 4 and 6 become 0x10, 0x100 and 0x1000. A stage mask of
  // 0x15 has bits 0, 2 and 4 set and gives 0x110.
  for (int k = 1; k <= 3; ++k)
    if (stages & (1u << (2 * k))) flags |= 0x10u << (4 * (k - 1));
  return flags;
}

void UpdateRideHeight(AutoStruct* car) {
  CarBodyState& s = car->State;
  // The step on which LiftAmount falls to 0 still runs to the end and writes the plain mount
  // heights; only later calls stop here.
  if (!s.LiftRequest && s.LiftAmount == 0.0f) return;

  // 1. The suspension values from the parameters.
  const CarParams& p = *car->Params;
  CarHandling& h = car->Handling;
  h.CarMass = p.Masse;
  h.TravelMin = p.FederMin;
  h.TravelMax = p.FederMax;
  h.SpringRate = p.FederCof * 1.2232416f;
  h.DamperRate = h.SpringRate * 0.05f;
  h.AntiRoll = p.Stabi;
  // The front (wheels 0, 1) and rear mount heights.
  const float d = (p.ReifRadV - p.ReifRadH) * 0.5f;
  float front = p.ReifYpos + d, rear = p.ReifYpos - d;

  // 2. Only a car on at least three wheels is lifted.
  int onGround = 0;
  for (int i = 0; i < 4; ++i) onGround += (car->Flags >> i) & 1;
  if (onGround < 3) s.LiftRequest = 0;

  // 3. and 4.
  if (s.LiftRequest)
    s.LiftAmount = std::min(s.LiftAmount + FrameTime, 1.0f);
  else
    s.LiftAmount = std::max(s.LiftAmount - FrameTime, 0.0f);
  // At full lift the mounts sit 1.5 lower in the car, which is 0.15 in body units, so the body
  // stands that much higher above its wheels.
  front -= s.LiftAmount * 1.5f;
  rear -= s.LiftAmount * 1.5f;
  s.LiftRequest = 0;

  // 5.
  for (int i = 0; i < 4; ++i) car->Wheels[i].mountPoint.y = (i < 2 ? front : rear) * 0.1f;
}

void PushCarStateToBody(CarPhysic* body) {
  AutoStruct* car = body->Car;
  if (!car) return;
  // 1.
  body->position = V(car->Pos) * 0.1f;
  body->linearVelocity = V(car->Vel);
  // The record keeps the car's axes in columns and the body keeps them in rows, hence the
  // transpose. The quaternion below is taken from the same matrix so that the two agree.
  TransposeMatrix3(car->Rot, body->rotation.m);
  Mat3 rot;
  std::copy(car->Rot, car->Rot + 9, rot.m);
  body->angularVelocity = MulCol(rot, V(car->AngVel));
  body->localCom = V(car->Handling.CentreOfMass) * 0.1f;
  QuatFromMatrix3(&body->orientation.x, body->rotation.m);

  // 2.
  const int32_t wheels = std::clamp(car->Models.WheelCount, 0, kCarWheelSlots);
  for (int i = 0; i < wheels; ++i) {
    car->Wheels[i].spinRate = car->State.WheelSpinRate[i];
    car->Wheels[i].spinAngle = car->State.WheelSpinAngle[i];
  }

  // 3.
  body->Integrate(0.0f);
}

void PullCarStateFromBody(CarPhysic* body) {
  AutoStruct* car = body->Car;
  if (!car) return;
  CarBodyState& s = car->State;
  Mat3 rot;

  // 1. Pose.
  std::copy(car->Pos, car->Pos + 3, s.PrevPos);
  std::copy(car->Rot, car->Rot + 9, s.PrevRot);
  const Vec3 pos = body->position * 10.0f;
  car->Pos[0] = pos.x, car->Pos[1] = pos.y, car->Pos[2] = pos.z;
  TransposeMatrix3(body->rotation.m, car->Rot);
  std::copy(car->Rot, car->Rot + 9, rot.m);
  AddCarTrailSample(&car->Trail, car->Pos);

  // 2. Velocity and acceleration.
  const Vec3 oldVel = V(car->Vel), vel = body->linearVelocity;
  car->Vel[0] = vel.x, car->Vel[1] = vel.y, car->Vel[2] = vel.z;
  Vec3 accel = vel - oldVel;
  if (FrameTime > 0.0f) accel = accel * (1.0f / FrameTime);
  const Vec3 local = MulRow(accel, rot);  // Rot^T a: the car's frame
  s.Accel[0] = accel.x, s.Accel[1] = accel.y, s.Accel[2] = accel.z;
  s.LocalAccel[0] = local.x, s.LocalAccel[1] = local.y, s.LocalAccel[2] = local.z;

  // 3. Spin.
  std::copy(car->AngVel, car->AngVel + 3, s.PrevAngVel);
  const Vec3 c = MulCol(body->rotation, body->angularVelocity);
  car->AngVel[0] = -c.x, car->AngVel[1] = -c.y, car->AngVel[2] = c.z;
  s.PrevSpeed = s.Speed;
  s.Speed = Length(vel);

  // 4. and 5. The wheels.
  car->Flags &= ~kWheelContactBits;
  const bool computer = (car->Flags & CF_Computer) != 0;
  const float blend = car->Race.ContactGripBlend;
  float landing = 0.0f;
  Vec3 contactSum{0, 0, 0};
  int contacts = 0;
  const int32_t wheels = std::clamp(car->Models.WheelCount, 0, kCarWheelSlots);
  for (int i = 0; i < wheels; ++i) {
    PhysWheel& w = car->Wheels[i];
    // Keeps the hardest bump-stop hit among the wheels, corrected by one step of gravity. It stays
    // 0 when no wheel bottomed out, and step 6 is then skipped.
    if (w.bottomedOut) landing = std::max(landing, -w.bumpStopImpulse - Gravity * FrameTime);
    s.WheelPrevTravel[i] = s.WheelTravel[i];
    s.WheelTravel[i] = w.suspensionLength * 10.0f;
    s.WheelSpinRate[i] = w.spinRate;
    s.WheelSpinAngle[i] = w.spinAngle;
    const Vec3 pointVel = -w.contactVelocity;
    s.WheelContactVel[i][0] = pointVel.x, s.WheelContactVel[i][1] = pointVel.y,
    s.WheelContactVel[i][2] = pointVel.z;
    std::copy(s.WheelPos[i], s.WheelPos[i] + 3, s.WheelPrevPos[i]);
    const Vec3 centre =
        body->position + MulRow(w.mountPoint + w.suspensionAxis * w.suspensionLength, body->rotation);
    s.WheelPos[i][0] = centre.x * 10.0f, s.WheelPos[i][1] = centre.y * 10.0f,
    s.WheelPos[i][2] = centre.z * 10.0f;
    WheelGround& g = s.Ground[i];
    // A wheel in the air counts as spinning (state 1) over neutral grey ground. The loop goes on
    // before the grip part, so grip and rolling resistance keep their last values.
    if (!w.onGround) {
      g.onGround = 0;
      g.colour = 0x808080;
      s.WheelSkid[i] = 0.0f;
      s.WheelState[i] = 1;
      s.WheelForwardVel[i] = s.WheelSideVel[i] = 0.0f;
      continue;
    }
    // Only the first four wheels have a contact flag, but those of a middle axle still count in
    // the mean speed below.
    if (i < 4) car->Flags |= 1u << i;
    contactSum += pointVel;
    ++contacts;
    const float along = Dot(pointVel, w.forwardAxis);
    s.WheelForwardVel[i] = along;
    s.WheelSideVel[i] = Dot(pointVel, w.lateralAxis);

    // Rolling, spinning or sliding.
    const float surface = w.radius * w.spinRate;
    const float slip = w.longitudinalSkid;
    // State 1 is a tyre turning faster than the road passes, 2 one turning slower: road speed 10,
    // tyre speed 4 and slip 1.5 give 2. At road speeds up to 1 the ratio says little, so the tyre
    // speed alone decides.
    if (std::fabs(along) > 1.0f) {
      const float ratio = std::fabs(surface / along);
      s.WheelState[i] = slip > 1.2f ? (ratio > 1.0f ? 1 : 2) : 0;
    } else {
      s.WheelState[i] = std::fabs(surface) > 2.0f ? 1 : 0;
    }
    // The slip speed: the body wheel's contact velocity (the ground against
    // the wheel) plus the tyre's surface speed; 0 for a tyre rolling with
    // the road (a positive spin rolls the car forward).
    const float slide = Length(w.contactVelocity + w.forwardAxis * surface);
    const float larger = std::max(std::fabs(w.lateralSkid), std::fabs(w.longitudinalSkid));
    // Slip speed up to 0.25 leaves no skid and 15.25 gives the full first factor. A slide of 7.75
    // gives 0.5, and a larger skid value of 1 makes that 0.375.
    s.WheelSkid[i] = std::clamp((slide - 0.25f) * 0.06666667f, 0.0f, 1.0f) * std::min(0.75f * larger, 1.0f);

    // The ground under it.
    const SurfaceMaterial* material = nullptr;
    // A contact without a level triangle leaves the ground record as it was and keeps the material
    // null.
    if (w.surfaceId >= 0) {
      g.prim = w.surfaceId;
      g.u = w.hitU;
      g.v = w.hitV;
      g.normal[0] = w.contactNormal.x, g.normal[1] = w.contactNormal.y, g.normal[2] = w.contactNormal.z;
      g.onGround = 1;
      GetWheelGroundMaterial(&g);
      material = GroundMaterial(g.material);
      g.materialFactor = material ? float(material->grip) * 0.01f : 0.0f;
    }
    const float resistance = material ? float(material->value70) : 0.0f;
    // With RealisticGrip a resistance below 80 is not written, so the wheel keeps the one it had.
    if (!(RealisticGrip && resistance < 80.0f)) w.rollingResistance = resistance * 0.01f;

    // The grip the wheel has on it.
    float m = 1.0f;
    // Percent values, one for the front wheels and one for the others. Without RealisticGrip the
    // factor is squared, which makes poor ground worse: 80 gives 0.64 instead of 0.8.
    if (material) {
      m = float(i < 2 ? material->value66 : material->value68) * 0.01f;
      if (!RealisticGrip) m *= m;
    }
    float grip = car->Handling.WheelGrip[i] * m;
    if (computer) grip *= car->Ai.AiGripFactor;
    // A blend of 1 gives grip 1 whatever the ground; 0 leaves the wheel's own. Blend 0.25 with
    // grip 0.6 gives 0.7.
    grip = blend + (1.0f - blend) * grip;
    // Every car a player drives (split screen too), as the brake torque.
    if (!computer && car->Controls.BrakeAssistOn)
      grip *= car->Controls.BrakeAssistHeld ? 1.0f + (FakedBrakeGrip - 1.0f) * car->Controls.BrakeAssistRamp
                                            : FakedBrakeGrip;
    w.grip = grip;
  }

  // 6. The landing shock, weighed by the car's and its trailer's mass.
  if (landing > 0.0f) {
    // The heavier the car and trailer, the smaller the shock. A landing of 9 at mass 300 gives 3 /
    // 6.6 - 0.2, about 0.25; one step adds at most 0.3.
    float mass = body->mass;
    const int32_t t = car->Identity.TrailerIndex;
    if (t >= 0 && t < kTrailerSlots) mass += TrailerArray[t].Body.mass;
    if (mass > 0.0f) s.LandShock += std::clamp(std::sqrt(landing) / (mass * 0.022f) - 0.2f, 0.0f, 0.3f);
  }

  // 7. The speed.
  const float speed = contacts > 0 ? Length(contactSum) / float(contacts) : Length(vel);
  if (!(car->Flags & (CF_Finished | CF_StartHold))) s.Distance += speed * FrameTime;
  s.SpeedShown = speed * (GameSwitches.SpeedUnitMph ? 2.2371364f : 3.6f);
  s.SpeedShownInt = int32_t(std::lround(s.SpeedShown));
}

void GetWheelGroundMaterial(WheelGround* ground) {
  WheelGround& g = *ground;
  // The upper 16 bits name the chunk and the lower 16 the triangle in it: 0x00030005 is triangle 5
  // of chunk 3.
  g.mesh = g.prim >> 16;
  const int32_t local = g.prim & 0xFFFF;
  g.texture = 0;
  g.layer = 0;
  g.material = 0;
  // Defaults come first, because the early returns below leave them as the result.
  g.colour = g.shadedColour = 0x808080;
  if (!QuadChunks || g.mesh < 0 || g.mesh >= QuadChunkCount) return;
  const QuadChunk& chunk = QuadChunks[g.mesh];
  g.triangle = chunk.firstTriangle + local;
  if (!TexChunks || chunk.texChunk >= TexChunkCount) return;
  const TexChunk& tex = TexChunks[chunk.texChunk];

  // 1. The material's surface layer and its base texture.
  g.layer = int16_t((tex.shading >> 4) & 31);
  int32_t dominant = tex.textures[0];
  uint32_t colour = ScenarioTextureColour(dominant);

  // 2. The blend layers the surface type uses (flags 0x10, 0x100, 0x1000:
  // the second, third and fourth texture), each by its blend weight of the
  // triangle's vertices (the first, second and third).
  const TerrainChunk& slot = TerrainChunks[chunk.terrainChunk < kTerrainSlotCount ? chunk.terrainChunk : 0];
  // Widened to 64 bits before the multiplication, so a large triangle number cannot overflow ahead
  // of the range check.
  const int64_t firstIndex = int64_t(g.triangle) * 3;
  const TerrainVertex* corner[3] = {nullptr, nullptr, nullptr};
  if (TerrainIndices && slot.vertices && firstIndex >= 0 && firstIndex + 2 < TerrainIndexCount) {
    for (int k = 0; k < 3; ++k) {
      const uint16_t index = TerrainIndices[firstIndex + k];
      // One corner out of range leaves its pointer null, which turns off the layer blending and
      // gives the base texture's colour.
      if (index < slot.vertexCount) corner[k] = &slot.vertices[index];
    }
  }
  const bool haveCorners = corner[0] && corner[1] && corner[2];
  // u weighs the second corner and v the third. Bytes 100, 200, 100 at u 0.5, v 0 give 150.
  const auto interpolate = [&](int offset, int shift) {
    const float a = float(VertexByte(*corner[0], offset, shift));
    const float b = float(VertexByte(*corner[1], offset, shift));
    const float c = float(VertexByte(*corner[2], offset, shift));
    return a + g.u * (b - a) + g.v * (c - a);
  };
  const uint32_t layers = SurfaceLayerFlags(g.layer);
  if (haveCorners) {
    for (int layer = 1; layer <= 3; ++layer) {
      if (!(layers & (0x10u << (4 * (layer - 1))))) continue;
      const float w = interpolate(32, 24 - 8 * layer);
      // Weight bytes up to 112 add nothing and from 144 on the layer covers fully; 128 gives h
      // 128, about half.
      const int h = std::clamp(int(w * 8.0f - 896.0f), 0, 255);
      if (h == 0) continue;
      const uint32_t layerColour = ScenarioTextureColour(tex.textures[layer]);
      uint32_t mixed = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int from = int((colour >> shift) & 0xFF), to = int((layerColour >> shift) & 0xFF);
        mixed |= uint32_t(from + (to - from) * h / 255) << shift;
      }
      colour = mixed;
      // Above half cover the layer's texture also decides the ground material. Layers run upward,
      // so the last one above half wins.
      if (h > 128) dominant = tex.textures[layer];
    }
  }

  // 3.
  g.texture = int16_t(dominant);
  g.material = dominant >= 0 && dominant < kTextureMaterialMapSize ? TextureMaterialMap[dominant] : 0;
  g.colour = colour;
  const float light = haveCorners ? interpolate(36, 16) : 143.0f;
  // The lower the light byte, the brighter the result: 143 or more gives factor 128 (half), 127
  // gives 192 (three quarters), and the most is 255. Without corners 143 is used, which gives
  // half.
  const int o = std::clamp(int((143.0f - light) * 8.0f), 0, 255) / 2 + 128;
  uint32_t shaded = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    shaded |= (((colour >> shift) & 0xFF) * uint32_t(o) / 256) << shift;
  g.shadedColour = shaded;
}
