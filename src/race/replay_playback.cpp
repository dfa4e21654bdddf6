/*
 * Puts the race world back as it stood at ReplayTime by setting poses, with no physics steps.
 * UpdateReplayPlayback turns the clock into a 25 Hz frame number and a fraction, brings the two
 * frames around it into PlayA and PlayB, blends them into Interp and gives the blended entries to
 * the Pose functions of the movers. Gate highlights, smoke, props and effects then follow from the
 * same clock. The decoded slots and the cloud cursor survive between calls, so a small step of the
 * clock reuses most of the earlier work.
 */
#include "race/replay_playback.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ai/race_line.h"
#include "ai/waypoints.h"
#include "cars/car_body_state.h"
#include "cars/deform.h"
#include "cars/steering.h"
#include "cars/trailers.h"
#include "frame/math3d.h"
#include "race/replay_events.h"
#include "race/replay_frame.h"
#include "race/replay_vehicles.h"
#include "race/rewind.h"
#include "render/models/mox_model.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "traffic/race_traffic.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"
#include "world/effects/sparks.h"
#include "world/named_objects.h"
#include "world/props.h"

ReplayCountsRecord ReplayCounts;

namespace {

constexpr float kTwoPi = 6.2831853f;
// How many records below the cloud limit a rebuild may look back over.
constexpr int32_t kCloudWindow = 8192;
constexpr float kCloudKeep = 15.0f;  // seconds a finished cloud may still lie behind

Vec3 V(const float* p) {
  return {p[0], p[1], p[2]};
}

// p = pos + rot x local (rot's columns are the axes).
Vec3 Transform(const float* pos, const float* rot, const Vec3& local) {
  Mat3 m;
  std::copy(rot, rot + 9, m.m);
  return V(pos) + MulCol(m, local);
}

void SetDirt(int32_t model, float dirt) {
  if (MoxModel* m = ModelAt(model)) m->DirtAmount = dirt;
}

// A body posed at a world position with the axes (columns) of `rot`.
void PoseBody(RigidBody& b, const float* pos, const float* rot) {
  // World positions are ten times the body's own units: a world x of 125 becomes 12.5 here.
  b.position = Vec3{pos[0], pos[1], pos[2]} * 0.1f;
  std::copy(rot, rot + 9, b.rotationT.m);
  // rotationT holds the axes as columns, just as the entry gives them; rotation is its transpose,
  // and the quaternion is taken from that. The three must change together, or the body would hold
  // two attitudes at once.
  TransposeMatrix3(b.rotationT.m, b.rotation.m);
  QuatFromMatrix3(&b.orientation.x, b.rotation.m);
}

// The listed breakable parts as the entry has them: offset angles, hidden
// once they came off.
void PoseDamageParts(PartStateBlock& block, const DamagePartList& list, const ReplayDamageParts& d) {
  // Offsets[i] belongs to list.Parts[i], so the list must have the same order as when the frame
  // was recorded. The smallest of the three counts bounds the loop.
  const int32_t n = std::min<int32_t>({list.Count, int32_t(d.Count), kReplayDamageParts});
  for (int32_t i = 0; i < n; ++i) {
    if (list.Parts[i] >= kPartStateSlots) continue;
    PartNodeState& node = block.NodeStates[list.Parts[i]];
    std::copy(d.Offsets[i], d.Offsets[i] + 3, node.Angles);
    // Bit 0 hides the part. It is cleared as well as set, so a part shows again once the clock
    // goes back to before it came off.
    node.Flags = uint8_t((node.Flags & ~1u) | (d.States[i] < 0 ? 1u : 0u));
  }
}

// The caller passes the length because the scales differ: cars and traffic give a tenth of the
// recorded travel, trailers the travel as it stands.
void PoseWheel(PhysWheel& w, const ReplayWheel& e, float length) {
  w.suspensionLength = length;
  w.spinAngle = e.SpinAngle;
  w.worldOrientation = Quat{e.Quat[0], e.Quat[1], e.Quat[2], e.Quat[3]};
  w.onGround = e.Contact;
}

// The two front wheels' angles of a steering value (turning circle of the
// wheelbase; straight within 0.0001).
void FrontWheelAngles(float s, float wheelbase, float halfTrack, float* left, float* right) {
  // The wheel on the inside of the turn needs the sharper angle. With s = 0.3, a wheelbase of 28
  // and a half track of 7.5, r is about 90.5, so left becomes atan(28 / 98.0) = 0.278 and right
  // atan(28 / 83.0) = 0.325. Near zero the tangent would make r huge or infinite, hence the
  // straight case.
  if (std::fabs(s) > 0.0001f && std::fabs(wheelbase) > 0.0f) {
    const float r = wheelbase / std::tan(s);
    *left = std::atan(wheelbase / (r + halfTrack));
    *right = std::atan(wheelbase / (r - halfTrack));
  } else {
    *left = *right = s;
  }
}

void PoseCar(AutoStruct& car, const ReplayCarEntry& e, const DamagePartList& parts) {
  car.Flags = e.Flags & 0xFu;
  const bool siren = (e.Flags & kReplaySirenOn) != 0;
  car.Controls.SirenOn = siren ? 1 : 0;
  // 0 is off; with the siren on, the tone bit chooses mode 1 and its absence mode 2.
  car.Controls.SirenMode = !siren ? 0 : ((e.Flags & kReplaySirenTone) ? 1 : 2);
  car.State.LiftRequest = (e.Flags & kReplayLift) ? 1 : 0;
  // The detour through int16_t brings back the sign of a 16-bit value: 0xFFFF becomes -1, not
  // 65535.
  car.Track.Point = int32_t(int16_t(e.TrackPoint));
  // The levels are packed ten bits each with surface 0 in the highest field; 1023 stands for 1.0.
  for (int i = 0; i < kSoundSurfaces; ++i)
    car.Sounds.SurfaceLevels[i] = float((e.SoundLevels >> (10 * (kSoundSurfaces - 1 - i))) & 1023u) / 1023.0f;
  car.Drive.EffThrottle = e.EngineLoad;
  car.Throttle = e.Throttle;
  car.Drive.EngineRpm = e.Rpm;
  car.Lamps.LampState = e.Signal;
  std::copy(e.Pos, e.Pos + 3, car.Pos);
  std::copy(e.Rot, e.Rot + 9, car.Rot);
  std::copy(e.HeadSway, e.HeadSway + 3, car.Draw.HeadSway);
  SetDirt(car.Models.BodyModel, e.Dirt);
  UpdateRideHeight(&car);

  // Wheels: travel, spin, orientation and contact; their centres from the
  // mount points along the suspension.
  const int32_t wheels = std::clamp(car.Models.WheelCount, 0, kReplayCarWheels);
  for (int32_t w = 0; w < wheels; ++w) {
    const ReplayWheel& rw = e.Wheels[w];
    PhysWheel& pw = car.Wheels[w];
    PoseWheel(pw, rw, rw.Travel * 0.1f);
    car.State.WheelTravel[w] = rw.Travel;
    car.State.WheelSpinAngle[w] = rw.SpinAngle;
    // Needs the car.Pos and car.Rot set above. The mount point is in body units and is scaled by
    // ten, while the travel is already in world units.
    const Vec3 c = Transform(car.Pos, car.Rot, pw.mountPoint * 10.0f + pw.suspensionAxis * rw.Travel);
    car.State.WheelPos[w][0] = c.x, car.State.WheelPos[w][1] = c.y, car.State.WheelPos[w][2] = c.z;
  }

  // Steering: the front wheels' (and a steered middle axle's) angles.
  car.Controls.SteerAngle = car.Controls.SteerTarget = e.Steering;
  UpdateSteering(&car.Body, true);

  // The race-line position at the front axle.
  const float ahead = car.Handling.WheelMountV[2];
  // Rot[2], Rot[5] and Rot[8] form the third column, the car's z axis in the world, so the point
  // lies `ahead` units along it from the car's position.
  UpdateTrackPos(car.Track, car.Pos[0] + car.Rot[2] * ahead, car.Pos[1] + car.Rot[5] * ahead,
                 car.Pos[2] + car.Rot[8] * ahead);
  PoseDamageParts(car.Parts, parts, e.Damage);
  // Dents are not part of the frame entry: they come from the car's own deform history, picked by
  // the clock.
  RestoreDeformForTime(&car.Deform, ReplayTime);
}

void PoseTraffic(TrafficCar& t, const ReplayCarEntry& e, const DamagePartList& parts) {
  t.Throttle = e.Throttle;
  t.EngineRpm = e.Rpm;
  t.LampFlags = e.Signal;
  t.BlinkPhase = e.Blink;
  PoseBody(t, e.Pos, e.Rot);
  t.Pos = V(e.Pos);
  std::copy(e.Rot, e.Rot + 9, t.Rot.m);
  float lo = 0.0f, hi = 0.0f;
  int32_t model = -1;
  if (TrafficTypeReplayFacts(t.TypeIndex, &lo, &hi, &model)) SetDirt(model, e.Dirt);
  // A car without a wheel array counts as having none, which also skips the steering angles below.
  const int32_t wheels = t.wheels ? std::clamp(t.wheelCount, 0, kReplayCarWheels) : 0;
  for (int32_t w = 0; w < wheels; ++w) {
    PoseWheel(t.wheels[w], e.Wheels[w], e.Wheels[w].Travel * 0.1f);
    t.WheelTravel[w] = e.Wheels[w].Travel;
    t.WheelSpinAngle[w] = e.Wheels[w].SpinAngle;
    t.WheelOnGround[w] = (e.Flags >> w) & 1u;
  }
  t.SteeringInput = t.Steering = e.Steering;
  if (wheels >= 2) {
    // Wheel 0 stands for the front axle and the last wheel for the rear one; the factor of ten
    // brings their mount points to world units.
    const Vec3 front = t.wheels[0].mountPoint, rear = t.wheels[wheels - 1].mountPoint;
    FrontWheelAngles(e.Steering, (front.z - rear.z) * 10.0f, std::fabs(front.x) * 10.0f,
                     &t.WheelSteerAngle[0], &t.WheelSteerAngle[1]);
  }
  PoseDamageParts(t.Parts, parts, e.Damage);
  RestoreDeformForTime(&t.Deform, ReplayTime);
}

void PoseTrailer(Haenger& t, const ReplayTrailerEntry& e, const DamagePartList& parts) {
  PoseBody(t.Body, e.Pos, e.Rot);
  if (MoxModel* m = TrailerModel(t)) m->DirtAmount = e.Dirt;
  const int32_t wheels = std::clamp(t.WheelCount, 0, std::min(kTrailerWheelSlots, kReplayTrailerWheels));
  for (int32_t w = 0; w < wheels; ++w) {
    t.Wheels[w].lost = 0;
    PoseWheel(t.Wheels[w], e.Wheels[w], e.Wheels[w].Travel);
  }
  t.Body.Integrate(0.0f);
  PoseDamageParts(t.Parts, parts, e.Damage);
  RestoreDeformForTime(&t.Deform, ReplayTime);
}

// One cloud record as the particle it is at `time`.
void CloudParticle(const SmokeCloud& c, float time, Particle* p) {
  // Everything below is worked out from the age alone, with nothing carried over from the last
  // rebuild, so the clock may jump either way and still give the same particle.
  const float a = time - c.StartTime;
  *p = Particle{};
  p->kind = c.Kind;
  p->colour = c.Colour & 0xFFFFFFu;
  p->age = a;
  p->life = c.Life;
  p->size = c.Size;
  p->growth = c.Growth;
  p->speed = c.Speed;
  p->spin = c.Spin;
  p->baseAngle = c.StartAngle;
  p->stamp = c.StartTime;
  std::copy(c.StartPos, c.StartPos + 3, p->start);
  std::copy(c.Direction, c.Direction + 3, p->direction);
  // fmod keeps the sign of its input, so a negative spin can leave a negative angle; one added
  // turn brings it into range.
  float angle = std::fmod(a * c.Spin + c.StartAngle, kTwoPi);
  if (angle < 0.0f) angle += kTwoPi;
  p->angle = angle;
  const float* s = c.StartPos;
  const float* v = c.Direction;
  switch (c.Kind) {
    case 1:
    case 5:
    case 7: {
      // Sets off at c.Speed and slows down as it ages: at speed 10 the cloud has drifted ln(11) *
      // 10 * 0.2 = 4.8 units after two seconds.
      const float d = std::log(5.0f * a + 1.0f) * c.Speed * 0.2f;
      for (int k = 0; k < 3; ++k) p->position[k] = s[k] + v[k] * d;
      if (c.Kind == 7) {
        // The extra drift grows with the square of the age up to two seconds, then evenly. Both
        // forms give 1 at a = 2 with the same slope, so there is no jump. A size above 5 scales it
        // up: at age 4 and size 10, h is 3 * 10 * 0.2 = 6, which adds 60 to x and 120 to y.
        float h = a >= 2.0f ? a - 1.0f : a * a * 0.25f;
        if (c.Size > 5.0f) h = c.Size * h * 0.2f;
        p->position[0] += 10.0f * h;
        p->position[1] += 20.0f * h;
      }
      break;
    }
    case 3: {
      // The same starting speed as above, but the drift dies down sooner: 1.9 units after two
      // seconds at speed 10.
      const float d = std::log(20.0f * a + 1.0f) * c.Speed * 0.05f;
      for (int k = 0; k < 3; ++k) p->position[k] = s[k] + v[k] * d;
      break;
    }
    case 2:
    case 4:
    case 6: {
      p->position[0] = s[0] + v[0] * a * c.Speed;
      p->position[2] = s[2] + v[2] * a * c.Speed;
      // Multiplied by the age once more below, so the gravity part grows with its square. Kind 4
      // takes half the strength with the opposite sign.
      const float fall = c.Kind == 4 ? 2.5f * Gravity * a : -5.0f * Gravity * a;
      p->position[1] = s[1] + (c.Speed * v[1] + fall) * a;
      break;
    }
    default:
      break;
  }
}

// Reads just the start time, the first float of the packed record, so that moving the cursor need
// not unpack whole clouds.
float CloudStart(int32_t i) {
  const uint8_t* r = SmokeCloudRecord(i);
  return r ? GetLEFloat(r) : 0.0f;
}

// With frames 10 and 11 held, a step to n = 11 swaps once and leaves 12 to decode; a step back to
// n = 9 moves 10 into b and leaves 9 to decode.
template <class Slot>
void KeepDecoded(Slot** a, Slot** b, int32_t n) {
  if ((*a)->FrameNumber != n && (*b)->FrameNumber == n) std::swap(*a, *b);
  if ((*b)->FrameNumber != n + 1 && (*a)->FrameNumber == n + 1) std::swap(*a, *b);
}

// Decodes frame n into the slot unless it holds it; counted.
void Decode(int32_t n, ReplaySnapshot* slot) {
  if (slot->FrameNumber == n) return;
  // A decode that does not return n is not counted, and the caller checks FrameNumber to see what
  // the slot holds.
  if (DecodeReplayFrame(n, slot) == n) ++ReplayCounts.Decoded;
}

}  // namespace

void KeepDecodedFrames(ReplaySnapshot** a, ReplaySnapshot** b, int32_t n) {
  KeepDecoded(a, b, n);
}

void KeepDecodedProps(PropSnapshot** a, PropSnapshot** b, int32_t n) {
  KeepDecoded(a, b, n);
}

// Walks the route in order and relies on the pass times rising along it. A gate passed at 20.0 has
// 0.75 left at 20.25, while the next one stands at 0.25.
void SetGateHighlightsForTime(float time) {
  if (!ActiveRoute) return;
  int32_t g = 0;
  // Gates passed more than a second ago (or never: -1 counts as long ago).
  for (; g < ActiveRouteCount && ActiveRoute[g].PassTime < time - 1.0f; ++g) ActiveRoute[g].Anim = 0.0f;
  if (g < ActiveRouteCount) {
    RouteWaypoint& gate = ActiveRoute[g];
    if (time <= gate.PassTime) {
      gate.Anim = 1.0f;
    } else {
      gate.Anim = 1.0f - (time - gate.PassTime);
      // Moves g on to the next gate, so that the step below leaves both out of the clearing loop.
      if (g + 1 < ActiveRouteCount) ActiveRoute[++g].Anim = 1.0f - gate.Anim;
    }
    ++g;
  }
  for (; g < ActiveRouteCount; ++g) ActiveRoute[g].Anim = 0.0f;
}

int32_t RebuildSmokeClouds(float time) {
  // Records from limit upwards are not looked at, and neither are those the ring has already
  // overwritten, which `lowest` keeps out.
  const int32_t limit = std::min(ReplayPlayback.CloudLimit, ReplayCloudRing.Count);
  if (limit <= 0) return 0;
  const int32_t lowest = std::max({0, limit - kCloudWindow, ReplayCloudRing.Count - kReplayCloudRecords});
  // Kept between calls: the newest cloud started by `time`. It walks from its last place in either
  // direction, which relies on the records being in order of start time.
  int32_t& cursor = ReplayPlayback.CloudCursor;
  if (cursor < lowest) cursor = lowest;
  if (cursor > limit - 1) cursor = limit - 1;
  while (cursor + 1 < limit && !(CloudStart(cursor + 1) > time)) ++cursor;
  while (cursor > lowest && CloudStart(cursor) > time) --cursor;

  int32_t built = 0;
  // Goes from newest to oldest, so when the table fills up it is the oldest clouds that are left
  // out.
  for (int32_t i = cursor; i >= lowest && built < kParticleSlots; --i) {
    const uint8_t* r = SmokeCloudRecord(i);
    if (!r) break;
    const SmokeCloud c = UnpackSmokeCloud(r);
    // Lives differ, so one finished cloud does not prove that the older ones are finished. The
    // margin still finds an older cloud that lives up to 15 seconds longer. At time 100, a cloud
    // that ended at 84 stops the search; one that ended at 86 is merely skipped.
    if (c.StartTime + c.Life < time - kCloudKeep) break;
    if (!(c.StartTime <= time && time < c.StartTime + c.Life)) continue;
    CloudParticle(c, time, &ParticleTable.slots[built++]);
  }
  // Frees the remaining slots, or particles from the previous time would stay on show.
  for (int32_t i = built; i < kParticleSlots; ++i) ParticleTable.slots[i].kind = kParticleFree;
  ParticleTable.liveCount = built;
  return built;
}

void UpdateReplayPlayback() {
  // 1. and 2.
  if (ReplayTime >= ReplayEndTime) ReplayTime = ReplayEndTime;
  // At 2.03 s this gives 50, and the fraction f below becomes 0.75.
  const int32_t n = int32_t(std::floor(ReplayTime * 25.0f));
  ReplayFrameNumber = n;
  ReplaySnapshotsRecord& s = ReplaySnapshots;
  if (!ReplayFromRing || !s.PlayA || !s.PlayB || !s.Interp) return;
  ++ReplayCounts.Shown;

  // 3. to 5. Frames n and n + 1, reusing what is decoded.
  KeepDecodedFrames(&s.PlayA, &s.PlayB, n);
  if (s.PlayPropsA && s.PlayPropsB) KeepDecodedProps(&s.PlayPropsA, &s.PlayPropsB, n);
  // Must follow the swaps above, which put frames already decoded into the slot where Decode looks
  // for them.
  Decode(n, s.PlayA);
  Decode(n + 1, s.PlayB);

  // 6. and 7. A slot that lost its frame stands for the other one.
  float f = (ReplayTime - float(n) * kReplayFrameStep) * 25.0f;
  f = std::clamp(f, 0.0f, 1.0f);
  const ReplaySnapshot* a = s.PlayA;
  const ReplaySnapshot* b = s.PlayB;
  if (a->FrameNumber != n && b->FrameNumber == n + 1) a = b;
  // Without frame n + 1, both ends are the same snapshot and the world holds still at it.
  if (b->FrameNumber != n + 1 && a->FrameNumber >= 0) b = a;
  if (a->FrameNumber < 0) return;  // nothing decoded: the movers keep their state
  // `true` makes the car wheels read SpinValue as whole turns, which is how recorded frames store
  // it.
  InterpolateReplaySnapshot(*a, *b, s.Interp, f, true);
  const ReplaySnapshot& in = *s.Interp;

  // 8. The movers.
  const ReplayLayoutRecord& L = ReplayLayout;
  for (int32_t i = 0; i < L.Cars && i < CarCount && i < kCarSlots; ++i)
    PoseCar(CarArray[i], in.Cars[i], L.CarParts[i]);
  if (TrafficCarArray)
    for (int32_t i = 0; i < L.Traffic && i < TrafficCarCount; ++i) {
      TrafficCar& t = TrafficCarArray[i];
      if (t.TypeIndex >= 0) PoseTraffic(t, in.Traffic[i], L.TrafficParts[i]);
    }
  for (int32_t i = 0; i < L.Trailers && i < kTrailerSlots; ++i)
    if (!TrailerArray[i].Free) PoseTrailer(TrailerArray[i], in.Trailers[i], L.TrailerParts[i]);
  for (int32_t i = 0; i < L.Wagons; ++i) PoseReplayWagon(i, in.Wagons[i]);
  for (int32_t i = 0; i < L.Helis; ++i) PoseReplayHeli(i, in.Helis[i]);

  // 9. and 10.
  SetGateHighlightsForTime(ReplayTime);
  if (ReplayCloudRing.Count > 0) RebuildSmokeClouds(ReplayTime);

  // 11. The props of the two frames, blended.
  if (s.PlayPropsA && s.PlayPropsB && s.InterpProps) {
    LoadPropRecordsForFrame(s.PlayPropsA, n);
    LoadPropRecordsForFrame(s.PlayPropsB, n + 1);
    if (s.PlayPropsA->FrameNumber == n) {
      // The blend may write rest poses into this slot; it then sets its FrameNumber to -1, so the
      // slot is not taken for an untouched frame n later. Without frame n + 1, the slot is blended
      // with itself.
      PropSnapshot* older = s.PlayPropsA;
      const PropSnapshot& newer = s.PlayPropsB->FrameNumber == n + 1 ? *s.PlayPropsB : *s.PlayPropsA;
      InterpolatePropSnapshot(s.InterpProps, newer, older, f);
      // Comes before the loop, so the reset cannot undo the poses set there.
      ResetTouchedProps();
      for (int32_t i = 0; i < kReplayPropItems && i < kPropPoolSize; ++i) {
        const PropSnapshotItem& it = s.InterpProps->Items[i];
        PoseReplayProp(i, it.State == 0 ? -1 : int32_t(it.SourceKind), it.SourceObject, it.SourceNode, it.Pos,
                       it.Spin, it.Rot);
      }
    }
  }

  // 12.
  ReplayMovedObjects(ReplayTime);
  ReplayPoolParticles();
  RebuildEffectsFromHistory();
}
