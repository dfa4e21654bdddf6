#pragma once

#include <cstdint>

// The models a race shows besides the scenario and the cars: checkpoint and
// waypoint gates and markers, arrows, collectables, the flame and debris.
// Race control loads and frees them; the scene, the HUD's mirror and
// waypoint arrow draw them.
enum RaceMarkerModel : int {
  kMarkerCheckpointStart,
  kMarkerCheckpointFinish,
  kMarkerCheckpoint,
  kMarkerCheckpointBox,
  kMarkerWaypointGate,
  kMarkerBoxObject,
  kMarkerBombOff,
  kMarkerWaypoint,
  kMarkerWaypointArrow,
  kMarkerStop,
  kMarkerCollectable,
  kMarkerLocation,
  kMarkerRepair,
  kMarkerExchange,
  kMarkerArrow1,
  kMarkerArrow2,
  kMarkerGlowArrow,
  kMarkerIdealLine,
  kMarkerFlame,
  kMarkerIdent0,
  kMarkerIdent1,
  kMarkerIdent2,
  kMarkerDebris,
  kMarkerKey,
  kMarkerTap,
  kMarkerNitro,
  kMarkerDiamond,
  kRaceMarkerModelCount
};
extern int32_t RaceMarkerModels[kRaceMarkerModelCount];  // -1 not loaded

// The gate models the checkpoints use (-1 none): gate, start gate, finish
// gate, and the box-object choice.
struct GateModelChoice {
  int32_t Gate = -1;
  int32_t StartGate = -1;
  int32_t FinishGate = -1;
  int32_t BoxObject = -1;
};
extern GateModelChoice GateModels;

// The marker model of the race's zones (the jump race's landing zone, the
// relay's hand-over zones, the hold zones of the checkpoints): the box
// object the race load chose, -1 when not loaded. Its extents size the
// zones' boxes, and the landing zone is drawn with it.
inline int32_t ZoneMarkerModel() {
  return GateModels.BoxObject;
}
