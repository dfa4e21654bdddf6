/*
 * Builds trains from the track list as chains of wagons on a rail path, then moves, shades, draws,
 * sounds and frees them. A train's wagons are linked in the order they were created, and its first
 * wagon holds the speed and start values for the whole chain. UpdateTrains depends on that array
 * order, because a following wagon takes its place from the one before it, moved earlier in the
 * same pass. Loading and restarting both end with an update of zero time, which sets the poses
 * from the start parameter. FreeTrains empties both tables, and LoadTrains calls it first if
 * anything is left in them.
 */
#include "traffic/trains.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/road_net.h"
#include "audio/mixer.h"
#include "audio/volumes.h"
#include "frame/debug_log.h"
#include "physics/world.h"
#include "render/models/model_registry.h"
#include "render/models/mox_model.h"
#include "state/engine_frame.h"
#include "traffic/helis.h"
#include "traffic/rail_vehicles.h"
#include "traffic/traffic_frame.h"
#include "traffic/traffic_hooks.h"

TrainWagonType TrainWagonTypeArray[kTrainWagonTypeSlots];
int32_t TrainWagonTypeCount = 0;
TrainBody TrainWagonArray[kTrainWagonSlots];
int32_t TrainWagonCount = 0;

// A body without a type, as FreeTrains leaves it, reports a box of zeros.
void TrainBody::GetLocalBounds(float* bounds) const {
  for (int k = 0; k < 6; ++k) bounds[k] = WagonType ? WagonType->Box[k] : 0.0f;
}

namespace {

// In path units, ten to one unit of the body positions.
constexpr float kTurnBackDistance = 10.0f;
constexpr int kHeardWagons = 8;
const Vec3 kWorldUp{0, 1, 0};

// Takes a new line and its first token whether or not they match, so the caller cannot test the
// same line for another keyword. On a match the reader stays on the line, and the next token is
// the keyword's value.
bool IsKeyword(TextReader& r, const char* keyword) {
  return r.NextLine() && r.NextToken() && strcasecmp(r.token, keyword) == 0;
}

TrainWagonType* FindWagonType(const char* name) {
  for (int32_t i = 0; i < TrainWagonTypeCount; ++i)
    if (strcasecmp(TrainWagonTypeArray[i].Name, name) == 0) return &TrainWagonTypeArray[i];
  return nullptr;
}

// The train's end wagons test the trigger volumes with their movement.
void TestTrainEnd(TrainBody& w, const Vec3& from, int32_t train) {
  TrainBody* first = w.FirstWagon ? w.FirstWagon : &w;
  // A train of one wagon is both first and last.
  const bool isFirst = first == &w, isLast = !w.NextWagon;
  if (!(isFirst || isLast) || !g_TrafficHooks.testObjectTriggers) return;
  // Body positions are a tenth of the path's units; the trigger test gets them scaled back.
  const float a[3] = {from.x * 10.0f, from.y * 10.0f, from.z * 10.0f};
  const float b[3] = {w.position.x * 10.0f, w.position.y * 10.0f, w.position.z * 10.0f};
  // Following wagons lie further up the path than the first one, so the last wagon leads at
  // positive speed and the first leads in reverse. A standing train counts as going forward.
  const bool forward = first->Speed >= 0;
  // The leading end keeps its states in the first wagon, the trailing end
  // in the second (a one-wagon train has no trailing end of its own).
  if ((forward && isLast) || (!forward && isFirst))
    g_TrafficHooks.testObjectTriggers(a, b, kTriggerTrainFront, first->TriggerStates,
                                      &first->TriggerStateCount, kVehicleTriggerEntries, "Trains", train);
  TrainBody* second = first->NextWagon;
  if (second && ((forward && isFirst) || (!forward && isLast)))
    g_TrafficHooks.testObjectTriggers(a, b, kTriggerTrainRear, second->TriggerStates,
                                      &second->TriggerStateCount, kVehicleTriggerEntries, "Trains", train);
}

void StopWagonVoice(TrainBody& w) {
  if (w.Voice >= 0 && w.WagonType) StopVoice(w.Voice, w.WagonType->Sound);
  w.Voice = -1;
}

// The road segment under a parameter has a sound (subkind not negative).
bool SoundyGround(const RailPath& path, float u) {
  if (path.EdgeCount < 1 || !RoadNetwork.edges || !RoadNetwork.segments) return false;
  // The whole part of the parameter is the edge's place in the list: on a path of three edges 1.7
  // picks edge 1, and the end value 3.0 is held to edge 2.
  const int32_t k = std::clamp(int32_t(std::max(u, 0.0f)), 0, int32_t(path.EdgeCount) - 1);
  const int32_t edge = path.EdgeList[k];
  if (edge < 0 || edge >= RoadNetwork.edgeCount) return false;
  const int32_t seg = RoadNetwork.edges[edge].segment;
  if (seg < 0 || seg >= RoadNetwork.segmentCount) return false;
  return RoadNetwork.segments[seg].subkind >= 0;
}

}  // namespace

bool LoadTrainWagonType(TrainWagonType* type, const char* name) {
  *type = TrainWagonType{};
  std::snprintf(type->Name, sizeof type->Name, "%s", name);
  type->Model = LoadRailModel(name, type->Box, &type->Hull);
  MoxModel* model = ModelAt(type->Model);
  if (!model) {
    *type = TrainWagonType{};
    return false;
  }
  bool frontEnd = false, rearEnd = false, frontAnchor = false, rearAnchor = false;
  for (int32_t k = 0; k < model->MarkerCount; ++k) {
    const MoxMarker& m = model->Markers[k];
    const float z = m.Position[2];
    // The sign of z tells front from rear, zero counting as rear. The comma expression stores the
    // position and yields the matching flag, which the assignment at the end sets. If a marker is
    // repeated, the last one counts.
    if (m.Kind == 24) (z > 0 ? (type->FrontEnd = z, frontEnd) : (type->RearEnd = z, rearEnd)) = true;
    if (m.Kind == 20)
      (z > 0 ? (type->FrontAnchor = z, frontAnchor) : (type->RearAnchor = z, rearAnchor)) = true;
  }
  // UpdateTrains needs all four positions: the anchors for the distance between a wagon's bogies,
  // the ends for the gap between wagons.
  if (!(frontEnd && rearEnd && frontAnchor && rearAnchor)) {
    DebugLog("Trains\\%s: the model lacks a buffer or bogie marker\n", name);
    // Freed before the slot is reset, since the reset loses the model's number.
    FreeModel(type->Model, true);
    *type = TrainWagonType{};
    return false;
  }
  // Loaded last, so a rejected type has no sound to give back. A negative number leaves the wagon
  // silent in UpdateTrainSounds.
  type->Sound = LoadRailSound(name);
  return true;
}

// Returns the new wagon's index, or -1 without using a slot when the type is missing, the array is
// full or the path has no usable edges. The wagon starts as a train of its own; LoadTrains links
// it into a chain afterwards.
int32_t CreateTrainWagon(TrainWagonType* type, const char* pathName) {
  if (!type || TrainWagonCount >= kTrainWagonSlots) return -1;
  RailPath* path = FindRailPath(pathName);
  if (!path || path->EdgeCount < 1 || !path->Segments) return -1;
  const int32_t index = TrainWagonCount;
  TrainBody& w = TrainWagonArray[index];
  InitRailBody(w, type->Hull);
  w.WagonType = type;
  w.Path = path;
  w.PrevWagon = w.NextWagon = nullptr;
  w.FirstWagon = &w;
  w.TriggerStateCount = 0;
  w.Voice = -1;
  // A provisional place just inside the path, until UpdateTrains puts the wagon where it belongs.
  const Vec3 p = RailPoint(*path, 0.01f), d = RailTangent(*path, 0.01f);
  SetRailBodyPose(w, p * 0.1f, d, kWorldUp);
  // Speed gained or lost per second: a train bound for 20 gets there in about two seconds.
  w.Accel = 9.81f;
  w.FrontParam = w.RearParam = 0.01f;
  w.ViewDist = 8000.0f;
  w.Speed = w.TargetSpeed = 0.0f;
  w.StartTargetSpeed = w.StartParam = 0.0f;
  w.StartAccel = w.Accel;
  w.InShadow = RailBodyInShadow(w, type->Box);
  w.ShadeLevel = float(w.InShadow);
  TrainWagonCount = index + 1;
  return index;
}

void LoadTrains(const char* folder) {
  // Whatever an earlier race left goes first: a load never adds to it.
  if (TrainWagonCount > 0 || TrainWagonTypeCount > 0) {
    DebugLog("Trains: %d wagons of an earlier race are freed first\n", int(TrainWagonCount));
    FreeTrains();
  }
  TextReader& r = TrainPathReader;
  r.Rewind();
  char path[260];
  while (r.NextLine()) {
    // 1.
    if (!r.NextToken() || strcasecmp(r.token, "#Track") != 0 || !r.NextToken()) continue;
    const int n = std::snprintf(path, sizeof path, "%s\\Tracks\\%s", folder, r.token);
    if (n < 0 || size_t(n) >= sizeof path) path[0] = 0;  // finds no path
    // 2.
    if (!IsKeyword(r, "#Train")) {
      DebugLog("Trains: %s: a \"#Track\" line without \"#Train\" after it; the rest is skipped\n", r.name);
      break;
    }
    TrainBody* first = nullptr;
    TrainBody* prev = nullptr;
    while (r.NextToken()) {
      if (!AcceptRailModelName(r.name, r.token)) continue;
      TrainWagonType* type = FindWagonType(r.token);
      // The count goes up only when the load succeeds, so a failed type's slot serves the next
      // name.
      if (!type && TrainWagonTypeCount < kTrainWagonTypeSlots) {
        TrainWagonType& slot = TrainWagonTypeArray[TrainWagonTypeCount];
        if (LoadTrainWagonType(&slot, r.token)) type = &TrainWagonTypeArray[TrainWagonTypeCount++];
      }
      if (!type) continue;
      const int32_t w = CreateTrainWagon(type, path);
      // A wagon that could not be made is left out, and the next one is linked to the last that
      // was.
      if (w < 0) continue;
      TrainBody& wagon = TrainWagonArray[w];
      if (!first) first = &wagon;
      wagon.FirstWagon = first;
      wagon.PrevWagon = prev;
      if (prev) prev->NextWagon = &wagon;
      prev = &wagon;
    }
    // 3.
    if (!IsKeyword(r, "#Start")) {
      DebugLog("Trains: %s: a train without \"#Start\"; the rest is skipped\n", r.name);
      break;
    }
    r.NextToken();
    // Only the first wagon needs a start, as the others are placed from it. A train without wagons
    // still has its lines read, which keeps the reader in step for the next track.
    if (first) first->RearParam = std::clamp(r.TokenFloat(), 0.0f, first->Path->ParamRange);
    if (!IsKeyword(r, "#Speed")) {
      DebugLog("Trains: %s: a train without \"#Speed\"; the rest is skipped\n", r.name);
      break;
    }
    r.NextToken();
    if (first) {
      first->TargetSpeed = RailListSpeed(r.name, r.TokenFloat());
      first->Speed = 0.0f;
      // Kept for RestartTrains, because driving changes the live values and a turn at the path's
      // end flips the target's sign.
      first->StartParam = first->RearParam;
      first->StartTargetSpeed = first->TargetSpeed;
      first->StartAccel = first->Accel;
    }
  }
  // With no time passing, this places the wagons without moving the trains or testing triggers.
  UpdateTrains(0.0f);
}

void ComputeTrainWagonTransform(TrainBody* w) {
  if (!w || !w->Path || !w->WagonType) return;
  const TrainWagonType& t = *w->WagonType;
  const Vec3 a = RailPoint(*w->Path, w->FrontParam) * 0.1f;
  const Vec3 b = RailPoint(*w->Path, w->RearParam) * 0.1f;
  const float span = t.RearAnchor - t.FrontAnchor;
  // Weight that puts the model's origin at its proper place between the bogies. With anchors at 6
  // and -4 the span is -10 and s is 0.4, so the origin lies four tenths of the way from the rear
  // point to the front one. Coinciding anchors give the middle.
  const float s = span != 0.0f ? t.RearAnchor / span : 0.5f;
  SetRailBodyPose(*w, a * s + b * (1.0f - s), a - b, kWorldUp);
}

void UpdateTrains(float dt) {
  int32_t train = 0;
  for (int32_t i = 0; i < TrainWagonCount; ++i) {
    TrainBody& w = TrainWagonArray[i];
    if (!w.Path || !w.WagonType) continue;
    const RailPath& path = *w.Path;
    TrainBody* first = w.FirstWagon ? w.FirstWagon : &w;
    // 1.
    if (w.Speed < w.TargetSpeed)
      w.Speed = std::min(w.Speed + w.Accel * dt, w.TargetSpeed);
    else if (w.Speed > w.TargetSpeed)
      w.Speed = std::max(w.Speed - w.Accel * dt, w.TargetSpeed);
    // 2.
    if (!path.Closed) {
      // An open path turns the train back at either end. The far end is tested with the last
      // wagon; the first has already moved in this pass, so the new direction shows in the next
      // update.
      if (!w.NextWagon && path.TotalLength - RailDistanceOf(path, w.FrontParam) < kTurnBackDistance) {
        // The sign is forced rather than flipped: the train stays within the turning distance for
        // several updates, and a plain negation would send it to and fro.
        first->Speed = -std::fabs(first->Speed);
        if (first->TargetSpeed > 0) first->TargetSpeed = -first->TargetSpeed;
      }
      if (first == &w && RailDistanceOf(path, w.RearParam) < kTurnBackDistance) {
        w.Speed = std::fabs(w.Speed);
        // The target must turn as well, or the easing above would pull the speed back towards the
        // end of the path.
        if (w.TargetSpeed < 0) w.TargetSpeed = -w.TargetSpeed;
      }
    }
    // 3.
    const TrainWagonType& t = *w.WagonType;
    if (first == &w || !w.PrevWagon) {
      // Speed is in body units, hence the factor of ten: 20 for 0.05 seconds moves the wagon 10
      // path units.
      w.RearParam = RailParamAtDistance(path, w.RearParam, w.Speed * dt * 10.0f);
    } else {
      const TrainBody& p = *w.PrevWagon;
      // The front overhang of the wagon before plus the rear overhang of this one, so that their
      // ends meet. With anchors at 60 and -60 and ends at 80 and -80 the gap is 20 + 20 = 40.
      const float gap = (p.WagonType->FrontEnd - p.WagonType->FrontAnchor) + (t.RearAnchor - t.RearEnd);
      w.RearParam = RailParamAtDistance(path, p.FrontParam, gap);
    }
    // The front bogie is found along the rail from the rear one, so the wagon turns with the
    // curve; anchors at 60 and -60 lie 120 apart.
    w.FrontParam = RailParamAtDistance(path, w.RearParam, t.FrontAnchor - t.RearAnchor);
    // 4. and 5.
    const Vec3 oldPosition = w.position;
    const Quat oldOrientation = w.orientation;
    ComputeTrainWagonTransform(&w);
    // Skipped for the placing calls with zero time, which have no step to divide by and whose jump
    // to the start must not count as travel through triggers.
    if (dt > 0) {
      SetRailBodyVelocities(w, oldPosition, oldOrientation, dt);
      // 6.
      TestTrainEnd(w, oldPosition, train);
    }
    // A wagon with none after it ends its train, so the trigger tests of one chain share a number.
    if (!w.NextWagon) ++train;
  }
}

void UpdateTrainShading() {
  for (int32_t i = 0; i < TrainWagonCount; ++i) {
    TrainBody& w = TrainWagonArray[i];
    if (!w.WagonType) continue;
    w.InShadow = RailBodyInShadow(w, w.WagonType->Box);
    // Eased by the frame's time, so the shade fades instead of jumping when a wagon enters or
    // leaves shadow.
    w.ShadeLevel = EaseRailShade(w.ShadeLevel, w.InShadow, w, FrameTime);
  }
}

void QueueTrainModel(TrainBody* w) {
  if (w && w->WagonType) QueueRailBodyModel(*w, w->WagonType->Model, w->ShadeLevel, w->ViewDist);
}

void QueueRailAndAirModels() {
  for (int32_t i = 0; i < TrainWagonCount; ++i) QueueTrainModel(&TrainWagonArray[i]);
  for (int32_t i = 0; i < HeliCount; ++i) QueueHeliModel(&HeliArray[i]);
}

void UpdateTrainSounds() {
  const float* listener = g_SoundListeners[0].position;
  const Vec3 ear{listener[0] * 0.1f, listener[1] * 0.1f, listener[2] * 0.1f};
  const float level = EffectsVolume;
  // 1.
  struct Heard {
    // The key is the distance in hundredths as a whole number, capped at 2.0e9 so that it fits 32
    // bits.
    int32_t key, wagon;
  } heard[kTrainWagonSlots];
  int32_t count = 0;
  bool selected[kTrainWagonSlots] = {};
  for (int32_t i = 0; i < TrainWagonCount; ++i) {
    TrainBody& w = TrainWagonArray[i];
    if (!w.WagonType || !w.Path || w.WagonType->Sound < 0) continue;
    if (w.Voice >= 0 && !VoicePlays(w.Voice, w.WagonType->Sound)) w.Voice = -1;
    // A wagon is heard if the ground under either bogie has a sound; with neither it is not
    // selected, and its voice stops below.
    if (!SoundyGround(*w.Path, w.RearParam) && !SoundyGround(*w.Path, w.FrontParam)) continue;
    // Volume grows with speed and is full from about 3 units per second. A standing train comes
    // out at zero, fails the threshold and falls silent.
    const float m = std::min(Length(w.linearVelocity) * 0.3333f, 1.0f);
    const float d = Length(w.position - ear), c = 75.0f / (d + 75.0f);
    const float loudness = level * std::min(c * c, 1.0f) * m * 0.7f;
    // A wagon already playing is kept down to a slightly lower loudness than a silent one needs to
    // start, which prevents flicker at the limit.
    if (loudness > (w.Voice >= 0 ? 0.01f : 0.011f))
      heard[count++] = {int32_t(std::min(std::floor(d * 100.0f), 2.0e9f)), i};
  }
  // 2.
  std::sort(heard, heard + count, [](const Heard& a, const Heard& b) { return a.key < b.key; });
  count = std::min(count, kHeardWagons);
  // 3.
  for (int32_t k = 0; k < count; ++k) {
    TrainBody& w = TrainWagonArray[heard[k].wagon];
    selected[heard[k].wagon] = true;
    if (w.Voice < 0) {
      // Needs two free voices, so the last one is not taken; a wagon refused here asks again in
      // the next update.
      if (FreeVoiceCount() >= 2) w.Voice = PlaySample(w.WagonType->Sound, kPlayLoop, kVoicePositional);
      continue;
    }
    SetVoiceRefDistance(w.Voice, 30.0f);
    SetVoiceVolume(w.Voice, level * std::min(Length(w.linearVelocity) * 0.3333f, 1.0f) * 0.7f);
    SetVoicePosition(w.Voice, w.position.x, w.position.y, w.position.z);
  }
  for (int32_t i = 0; i < TrainWagonCount; ++i)
    if (!selected[i]) StopWagonVoice(TrainWagonArray[i]);
}

void RestartTrains() {
  for (int32_t i = 0; i < TrainWagonCount; ++i) {
    TrainBody& w = TrainWagonArray[i];
    w.Speed = 0.0f;
    w.TargetSpeed = w.StartTargetSpeed;
    w.Accel = w.StartAccel;
    // For following wagons this value does not matter, since the update at the end derives their
    // place from the wagon before.
    w.RearParam = w.StartParam;
    StopWagonVoice(w);
  }
  UpdateTrains(0.0f);
}

void FreeTrains() {
  for (int32_t i = 0; i < TrainWagonCount; ++i) {
    TrainBody& w = TrainWagonArray[i];
    // Must come before the type is cleared, because stopping the voice needs the type's sound.
    StopWagonVoice(w);
    // Neighbours are joined past this wagon, so no link to it remains in the chain.
    if (w.PrevWagon) w.PrevWagon->NextWagon = w.NextWagon;
    if (w.NextWagon) w.NextWagon->PrevWagon = w.PrevWagon;
    w.PrevWagon = w.NextWagon = w.FirstWagon = nullptr;
    w.Path = nullptr;
    w.WagonType = nullptr;
    // Taken out of the physics world before its shapes are released, so the world does not hold a
    // body without them.
    if (CurrentPhysicsWorld) CurrentPhysicsWorld->RemoveBody(&w);
    w.FreeShapeInstances();
    w.shapes = nullptr;
  }
  // The types go after the wagons, which pointed into this table.
  for (int32_t i = 0; i < TrainWagonTypeCount; ++i) {
    TrainWagonType& t = TrainWagonTypeArray[i];
    if (t.Model >= 0) FreeModel(t.Model, true);
    t = TrainWagonType{};
  }
  TrainWagonCount = 0;
  TrainWagonTypeCount = 0;
}

// Counts first wagons in array order. With trains of three and two wagons, train 1 is the wagon at
// index 3. A negative number or one past the last train gives null.
TrainBody* TrainFirstWagon(int32_t train) {
  int32_t n = 0;
  for (int32_t i = 0; i < TrainWagonCount; ++i) {
    TrainBody& w = TrainWagonArray[i];
    if (!w.Path || w.FirstWagon != &w) continue;
    if (n++ == train) return &w;
  }
  return nullptr;
}

// Uses the same test as TrainFirstWagon, so the numbers from 0 to one below this count are those
// it finds.
int32_t TrainCount() {
  int32_t n = 0;
  for (int32_t i = 0; i < TrainWagonCount; ++i)
    if (TrainWagonArray[i].Path && TrainWagonArray[i].FirstWagon == &TrainWagonArray[i]) ++n;
  return n;
}
