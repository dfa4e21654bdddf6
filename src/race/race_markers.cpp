/*
 * Loads, chooses, recolours and frees the marker and start-gantry models, keeping their handles in
 * the shared tables RaceMarkerModels and StartGantryModels. The loader fills the first table in
 * two parts and calls SelectGateModels between them, which copies handles into GateModels and into
 * the waypoints of ActiveRoute. FlameModel and GateModels hold copies, so the release goes through
 * the two tables alone. The colour and lamp functions look a model up by its handle and edit it in
 * place, so they have an effect only while it is loaded.
 */
#include "race/race_markers.h"

#include <cmath>

#include "ai/race_line.h"
#include "ai/waypoints.h"
#include "render/models/flame_banner.h"
#include "render/models/model_registry.h"
#include "render/models/mox_model.h"
#include "state/race_info.h"

namespace {

constexpr const char* kStdTextures = "stdstuff\\Textures";
constexpr const char* kLightTextures = "stdstuff\\Startampel\\Textures";

// The slot indexes RaceMarkerModels, or StartGantryModels for the rows of kStartLights.
struct MarkerFile {
  int slot;
  const char* path;
};

// Holds every slot SelectGateModels reads, because the choice runs before the second table is
// loaded. waypoint1.mox appears twice so that the gate and the marker each have a handle of their
// own.
constexpr MarkerFile kBeforeChoice[] = {
    {kMarkerCheckpointStart, "stdstuff\\checkpoint_start.mox"},
    {kMarkerCheckpointFinish, "stdstuff\\checkpoint_finish.mox"},
    {kMarkerCheckpoint, "stdstuff\\checkpoint1.mox"},
    {kMarkerCheckpointBox, "stdstuff\\checkpoint_box.mox"},
    {kMarkerWaypointGate, "stdstuff\\waypoint1.mox"},
    {kMarkerBoxObject, "stdstuff\\boxobject.mox"},
    {kMarkerBombOff, "stdstuff\\bomkoff.mox"},
    {kMarkerWaypoint, "stdstuff\\waypoint1.mox"},
    {kMarkerWaypointArrow, "stdstuff\\waypoint1_pf.mox"},
    {kMarkerStop, "stdstuff\\waypoint2.mox"},
    {kMarkerCollectable, "stdstuff\\WP_Collectable.mox"},
    {kMarkerLocation, "stdstuff\\WP_Location.mox"},
    {kMarkerRepair, "stdstuff\\WP_Repair.mox"},
    {kMarkerExchange, "stdstuff\\WP_Wexel.mox"},
};

constexpr MarkerFile kAfterChoice[] = {
    {kMarkerArrow1, "stdstuff\\Pfeil1.mox"},
    {kMarkerArrow2, "stdstuff\\Pfeil2.mox"},
    {kMarkerGlowArrow, "stdstuff\\Leuchtpfeil.mox"},
    {kMarkerIdealLine, "stdstuff\\idealobp.mox"},
    {kMarkerFlame, "stdstuff\\flame.mox"},
    {kMarkerIdent0, "stdstuff\\ident_pf.mox"},
    {kMarkerIdent1, "stdstuff\\ident_pf_02.mox"},
    {kMarkerIdent2, "stdstuff\\ident_pf_03.mox"},
    {kMarkerDebris, "stdstuff\\truemmer.mox"},
    {kMarkerKey, "stdstuff\\schlussel.mox"},
    {kMarkerTap, "stdstuff\\hahn.mox"},
    {kMarkerNitro, "stdstuff\\nitro.mox"},
    {kMarkerDiamond, "stdstuff\\diamant.mox"},
};

// Slots of StartGantryModels.
constexpr MarkerFile kStartLights[] = {
    {kGantryLeft, "stdstuff\\Startampel\\traeger_l.mox"},
    {kGantryRight, "stdstuff\\Startampel\\traeger_r.mox"},
    {kGantryBeam, "stdstuff\\Startampel\\traeger_m.mox"},
    {kGantryLight, "stdstuff\\Startampel\\Ampel.mox"},
};

int32_t Model(RaceMarkerModel slot) {
  return RaceMarkerModels[slot];
}

}  // namespace

void LoadRaceMarkerModels(int32_t waypointObjectSet) {
  for (const MarkerFile& f : kBeforeChoice) RaceMarkerModels[f.slot] = LoadModel(f.path, kStdTextures, false);
  // Must follow the first loop: the choice copies handles by value, so one loaded later would not
  // reach GateModels or the route.
  SelectGateModels(waypointObjectSet);
  for (const MarkerFile& f : kAfterChoice) RaceMarkerModels[f.slot] = LoadModel(f.path, kStdTextures, false);
  // The exhaust and nitro flames are drawn with this one.
  FlameModel = RaceMarkerModels[kMarkerFlame];
  for (const MarkerFile& f : kStartLights)
    StartGantryModels[f.slot] = LoadModel(f.path, kLightTextures, false);
  // Comes after the gantry loop because it finds the lamps through
  // StartGantryModels[kGantryLight].
  SwitchStartLightsOff();
}

void FreeRaceMarkerModels() {
  // A copy of the flame slot's handle, so it is only cleared; the loop below frees the model
  // itself.
  FlameModel = -1;
  for (int32_t& slot : RaceMarkerModels) {
    FreeModel(slot, true);
    slot = -1;
  }
  GateModels = GateModelChoice{};
  for (int32_t& slot : StartGantryModels) {
    FreeModel(slot, true);
    slot = -1;
  }
}

void SelectGateModels(int32_t set) {
  GateModelChoice& g = GateModels;
  switch (set) {
    case 0:
      // Here -1 for both ends makes the last two lines of the function leave the end waypoints'
      // gate models as they were.
      if (RaceType == 5) {
        g.Gate = Model(kMarkerCheckpointBox);
        g.StartGate = g.FinishGate = -1;
      } else {
        g.Gate = Model(kMarkerCheckpoint);
        g.StartGate = Model(kMarkerCheckpointStart);
        g.FinishGate = Model(kMarkerCheckpointFinish);
      }
      break;
    case 1:
      g.Gate = g.FinishGate = Model(kMarkerBoxObject);
      g.StartGate = Model(kMarkerCheckpointStart);
      break;
    case 2:
      g.Gate = g.FinishGate = Model(kMarkerBombOff);
      g.StartGate = Model(kMarkerCheckpointStart);
      break;
    case 4:
    case 5:
      g.Gate = g.FinishGate = Model(kMarkerWaypointGate);
      g.StartGate = Model(kMarkerCheckpointStart);
      break;
    default:
      break;
  }
  // Set after the switch, so a set that keeps the gates still refreshes this handle and the route
  // below.
  g.BoxObject = Model(kMarkerBoxObject);

  // The checkpoints of the route: the markers and gates between the first
  // and the last, the stop marker at the last, the start and finish gates.
  if (!ActiveRoute || ActiveRouteCount <= 0) return;
  // With four waypoints last is 3 and the loop covers 1 and 2. With a single one the loop is empty
  // and both end gates go to index 0, where the finish gate, written later, wins.
  const int32_t last = ActiveRouteCount - 1;
  const int32_t between = RaceInfo.StopTime > 0.0f ? Model(kMarkerStop) : Model(kMarkerWaypoint);
  for (int32_t i = 1; i < last; ++i) {
    RouteWaypoint& w = ActiveRoute[i];
    w.Marker = int16_t(between);
    // A negative value means the checkpoint shows no gate, and it stays that way.
    if (w.WaypointModel >= 0) w.WaypointModel = int16_t(g.Gate);
  }
  ActiveRoute[last].Marker = int16_t(Model(kMarkerStop));
  if (g.StartGate >= 0) ActiveRoute[0].WaypointModel = int16_t(g.StartGate);
  if (g.FinishGate >= 0) ActiveRoute[last].WaypointModel = int16_t(g.FinishGate);
}

void SetZoneMarkerColour(uint32_t argb) {
  MoxModel* model = ModelAt(ZoneMarkerModel());
  if (!model || !model->Materials) return;
  const uint32_t alpha = argb >> 24;
  for (int32_t i = 0; i < model->MaterialCount; ++i) {
    MoxMaterial& m = model->Materials[i];
    m.Diffuse = argb & 0x00FFFFFFu;
    // Unsigned whole-number arithmetic, rounded down: alpha 255 gives 0, alpha 0 gives 100, and
    // alpha 128 gives 127 * 100 / 255 = 49.
    m.Alpha = int16_t((255u - alpha) * 100u / 255u);  // percent of transparency
  }
}

void SwitchStartLightsOff() {
  MoxModel* light = ModelAt(StartGantryModels[kGantryLight]);
  if (!light || light->NodeCount < 6) return;
  for (int i = 0; i < 6; ++i) light->Nodes[i].Flags |= 0x8000u;
}

void CycleStartLights(float time) {
  MoxModel* light = ModelAt(StartGantryModels[kGantryLight]);
  if (!light || light->NodeCount < 6) return;
  // Time 1.5 gives floor(4.5) = 4, then 4 mod 3 = 1, so parts 2 and 3 are the dark pair.
  int32_t k = int32_t(std::fmod(std::floor(double(time) * 3.0), 3.0));
  // fmod keeps the sign of its first argument, so a negative time gives -2 to 0; adding 3 brings
  // the negative ones back into 0 to 2.
  if (k < 0) k += 3;
  for (int i = 0; i < 6; ++i) {
    if (i / 2 == k)
      light->Nodes[i].Flags |= 0x8000u;
    else
      light->Nodes[i].Flags &= ~0x8000u;
  }
}
