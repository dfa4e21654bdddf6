// Where the race control and the cars meet, on the demo race through the
// real load and step: the start grid of a full field, the coupe's axles at
// rest, tyres that roll without skidding, the siren reaching the mission
// script, the points popup that gets its result, the speed-control assist
// and the relay's hand-over.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ai/waypoints.h"
#include "cars/car_place.h"
#include "cars/player_controls.h"
#include "hud/event_text.h"
#include "race/race_markers.h"
#include "race/race_rules.h"
#include "race_load_fixture.h"
#include "render/models/mox_model.h"
#include "script/script_world.h"
#include "state/race_rules.h"
#include "state/views.h"

namespace {

using race_load_fixture::DemoDrivingTest;

class RaceSeamTest : public DemoDrivingTest {
 protected:
  void TearDown() override {
    for (ViewRecord& v : Views) v.ViewHud.DeleteElements();
    FrameTime = 0.0f;
    DemoDrivingTest::TearDown();
  }
  // The demo race with the cars `ids` on track `track`.
  bool Load(std::initializer_list<int32_t> ids, int32_t track) {
    SetRace(ids);
    RaceInfo.TrackNumber = track;
    return LoadRace();
  }
  lua_State* Script(const char* text) {
    if (!g_ScriptWorld.Reserve(0, 0) || !g_ScriptWorld.State) return nullptr;
    return luaL_dostring(g_ScriptWorld.State, text) == 0 ? g_ScriptWorld.State : nullptr;
  }
  std::string Global(const char* name) {
    lua_State* L = g_ScriptWorld.State;
    lua_getglobal(L, name);
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return s;
  }
};

// Six cars on each demo track (the career's races run on track 1, the
// road loop; the demo race on track 2, the circuit): each on a grid place
// of its own, none touching another, all upright and where the grid put
// them when the countdown lets them go; the player's chase camera looks
// down at its car from outside every other car.
TEST_F(RaceSeamTest, AFullGridStandsApartAndUprightThroughTheCountdown) {
  for (int32_t track : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "track " << track);
    ASSERT_TRUE(Load({1, 1, 1, 1, 1, 1}, track)) << log_;
    ASSERT_EQ(CarCount, 6);
    float placed[6][3];
    for (int i = 0; i < 6; ++i) std::copy(CarArray[i].Pos, CarArray[i].Pos + 3, placed[i]);
    const float* box = CarArray[0].Handling.LocalBox;
    const float width = box[3] - box[0], length = box[5] - box[2];
    for (int i = 0; i < 6; ++i)
      for (int j = i + 1; j < 6; ++j) {
        // Car j's place seen from car i: beside it by more than a car's
        // width or ahead or behind by more than its length.
        const AutoStruct &a = CarArray[i], &b = CarArray[j];
        const float d[3] = {b.Pos[0] - a.Pos[0], b.Pos[1] - a.Pos[1], b.Pos[2] - a.Pos[2]};
        const float across = d[0] * a.Rot[0] + d[1] * a.Rot[3] + d[2] * a.Rot[6];
        const float along = d[0] * a.Rot[2] + d[1] * a.Rot[5] + d[2] * a.Rot[8];
        EXPECT_TRUE(std::fabs(across) > width || std::fabs(along) > length)
            << i << " and " << j << " overlap: " << across << " across, " << along << " along";
      }
    // The countdown with nobody touching the pedals.
    for (int s = 0; s < 120 && RaceState == 0; ++s) {
      FrameTime = 0.04f;
      SimulationStep();
    }
    EXPECT_EQ(RaceState, 1);
    for (int i = 0; i < 6; ++i) {
      const AutoStruct& c = CarArray[i];
      EXPECT_GT(c.Rot[4], 0.95f) << "car " << i << " is not upright";
      const float moved = std::hypot(c.Pos[0] - placed[i][0], c.Pos[2] - placed[i][2]);
      EXPECT_LT(moved, 5.0f) << "car " << i << " was pushed off its place";
    }
    // The chase camera's place: behind and above the player's car.
    const AutoStruct& p = CarArray[0];
    float eye[3];
    for (int k = 0; k < 3; ++k)
      eye[k] =
          p.Pos[k] - p.Rot[k * 3 + 2] * p.Handling.ChaseDistance + p.Rot[k * 3 + 1] * p.Handling.ChaseHeight;
    for (int i = 1; i < 6; ++i) {
      const AutoStruct& c = CarArray[i];
      float local[3];
      for (int k = 0; k < 3; ++k)
        local[k] = (eye[0] - c.Pos[0]) * c.Rot[k] + (eye[1] - c.Pos[1]) * c.Rot[3 + k] +
                   (eye[2] - c.Pos[2]) * c.Rot[6 + k];
      const float* b = c.Handling.LocalBox;
      const bool inside = local[0] > b[0] && local[0] < b[3] && local[1] > b[1] && local[1] < b[4] + 5.0f &&
                          local[2] > b[2] && local[2] < b[5];
      EXPECT_FALSE(inside) << "the chase camera sits in car " << i;
    }
    UnloadRace(0);
    testsupport::ResetRaceRecords();
  }
}

// The coupe standing on the grid: its axle arms hang about level (the
// mount height its handling gave it, not a lift's), the struts at their
// length.
TEST_F(RaceSeamTest, TheCoupesAxlesHangLevelAtRest) {
  ASSERT_TRUE(Load({1}, 2)) << log_;
  for (int s = 0; s < 50; ++s) {
    FrameTime = 0.04f;
    SimulationStep();
  }
  const AutoStruct& car = CarArray[0];
  ASSERT_GE(car.Models.AxleParts[0].NodeA, 0) << "the demo coupe has axle chains";
  for (int i = 0; i < 4; ++i) {
    const AxlePart& a = car.Models.AxleParts[i];
    const float angle = car.Parts.NodeStates[a.NodeA].Angles[2];
    EXPECT_LT(std::fabs(angle), 0.1f) << "axle " << i << " swings " << angle * 57.3f << " degrees at rest";
    EXPECT_NEAR(car.Parts.NodeStates[a.NodeD].Angles[1], 1.0f, 0.05f) << "strut " << i;
  }
}

// Cruising on the circuit's straight: the tyres roll with the road, so they
// neither skid nor lay marks nor wear.
TEST_F(RaceSeamTest, TyresRollingWithTheRoadDoNotSkid) {
  ASSERT_TRUE(Load({1}, 2)) << log_;
  ASSERT_TRUE(RunToStart());
  AutoStruct& car = CarArray[0];
  // Up to a steady 12 m/s, then two seconds on.
  ASSERT_TRUE(DriveUntil(
      20.0f, [&] { return car.State.Speed > 11.5f; }, 0.04f, 12.0f));
  DriveUntil(
      1.0f, [] { return false; }, 0.04f, 12.0f);
  float most = 0.0f, smoke = 0.0f;
  bool marking = false;
  DriveUntil(
      2.0f,
      [&] {
        for (int w = 0; w < 4; ++w) {
          most = std::max(most, car.State.WheelSkid[w]);
          smoke = std::max(smoke, car.Effects.WheelFx[w].SmokeTimer);
          marking = marking || car.Effects.SkidRecords[w].State != kSkidNone;
        }
        return false;
      },
      0.04f, 12.0f);
  EXPECT_LT(most, 0.1f) << "a rolling tyre reads as skidding";
  EXPECT_EQ(smoke, 0.0f) << "rolling tyres smoke";
  EXPECT_FALSE(marking) << "rolling tyres lay a skid mark";
}

// The siren key: the mission script hears "OnSirenChanged" with the car,
// the sound and the lamps.
TEST_F(RaceSeamTest, TheSirenKeyReachesTheMissionScript) {
  ASSERT_TRUE(Load({1}, 2)) << log_;
  ASSERT_NE(Script("Heard = ''\n"
                   "function OnSirenChanged(car, sounding, lamps)\n"
                   "  Heard = Heard .. tostring(car ~= nil) .. ' ' .. tostring(sounding) .. ' ' .. "
                   "tostring(lamps) .. ';'\n"
                   "end\n"),
            nullptr);
  FrameTime = 0.04f;
  for (int press = 0; press < 3; ++press) {
    PlayerInput[0].actions = PlayerInput[0].actionsChanged = kActSiren;
    SimulationStep();
    PlayerInput[0].actions = 0;
    PlayerInput[0].actionsChanged = kActSiren;
    SimulationStep();
  }
  // Siren, lamps only, off.
  EXPECT_EQ(Global("Heard"), "true true true;true false true;true false false;");
}

// Points a car earns go to a popup in its view, which gets its result once
// it has held; the damage caused counts toward the mission's goal 15.
TEST_F(RaceSeamTest, APointsPopupGetsItsResult) {
  SetRace({1});
  RaceInfo.TrackNumber = 2;
  RaceInfo.Mission = 1;
  RaceInfo.GoalEnabled[kGoalMaxDamageCaused] = 1;
  RaceInfo.GoalValue[kGoalMaxDamageCaused] = 1000;
  RaceInfo.DamageCausedLimit = 1000;
  ASSERT_TRUE(LoadRace()) << log_;
  AutoStruct& car = CarArray[0];
  AddCarPoints(&car, 30);
  AddCarPoints(&car, 12);
  EXPECT_EQ(RaceInfo.DamageCaused, 42);
  EXPECT_EQ(car.Rules.CarPoints, 42);
  EXPECT_TRUE(car.Race.ValueEventPending);
  HUDElement_Event* popup = nullptr;
  for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next)
    if (e->Kind == kHudKindEvent && static_cast<HUDElement_Event*>(e)->Style == kEventTitleAndValue)
      popup = static_cast<HUDElement_Event*>(e);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Value, 42) << "both awards on one popup";
  EXPECT_TRUE(popup->WaitForResult);
  // The frames go on: the HUD holds the popup, the step resolves it.
  for (int s = 0; s < 200 && car.Race.ValueEventPending; ++s) {
    FrameTime = 0.04f;
    SimulationStep();
    Views[0].ViewHud.Update();
  }
  EXPECT_FALSE(car.Race.ValueEventPending);
  EXPECT_EQ(popup->Result, kEventSuccess) << "42 is within the limit of 1000";
  EXPECT_EQ(popup->Value, 42);
}

// The speed-control assist of the player's options: flat out into the
// circuit's first corner the throttle is taken back before the corner; with
// the assist off it stays down.
TEST_F(RaceSeamTest, TheSpeedAssistTakesTheThrottleBackBeforeACorner) {
  float least[2] = {1.0f, 1.0f};
  for (int assist : {0, 1}) {
    ASSERT_TRUE(Load({1}, 2)) << log_;
    ASSERT_TRUE(RunToStart());
    GameSwitches.SpeedAssist = assist;
    AutoStruct& car = CarArray[0];
    DriveUntil(
        12.0f,
        [&] {
          if (car.Drive.Gear > 0 && car.State.Speed > 5.0f)
            least[assist] = std::min(least[assist], car.Throttle);
          return false;
        },
        0.04f, 100.0f);
    UnloadRace(0);
    testsupport::ResetRaceRecords();
  }
  EXPECT_FLOAT_EQ(least[0], 1.0f) << "without the assist the throttle stays down";
  EXPECT_LT(least[1], 0.5f) << "the assist never took the throttle back";
}

// The relay: the player's car stands in the hand-over zone beside the other
// car for the stop time; two seconds later the player drives that car.
TEST_F(RaceSeamTest, TheRelayHandsThePlayerOverToTheNextCar) {
  SetRace({1, 1});
  RaceInfo.TrackNumber = 2;
  RaceInfo.RaceMode = 16;
  RaceInfo.StopTime = 0.5f;
  RaceInfo.ContactSize = 1.5f;
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_GE(ZoneMarkerModel(), 0) << "the demo tree has the zone marker";
  ASSERT_TRUE(RunToStart());
  // The partner waits; the player pulls up in the zone on its right.
  AutoStruct& player = CarArray[0];
  AutoStruct& partner = CarArray[1];
  const MoxModel* marker = ModelAt(ZoneMarkerModel());
  const float size = RaceInfo.ContactSize;
  const float sx = player.Handling.LocalBox[3] / marker->BoxMax[0] * size;
  const float d = marker->BoxMax[0] * sx + partner.Handling.LocalBox[3] + 3.0f;
  float at[3];
  for (int k = 0; k < 3; ++k) at[k] = partner.Pos[k] + partner.Rot[k * 3] * d;
  PlaceCarAt(&player, at[0], at[1], at[2], partner.Rot, partner.Track.Point);
  for (int s = 0; s < 100 && PlayerCarIndex == 0; ++s) {
    FrameTime = 0.04f;
    PlayerInput[0] = PlayerInputRecord{};
    PlayerInput[0].brake = 1.0f;
    SimulationStep();
  }
  EXPECT_TRUE(HandoverDone);
  EXPECT_EQ(PlayerCarIndex, 1);
  EXPECT_EQ(ViewedCarIndex, 1);
  EXPECT_EQ(RaceInfo.ControlPlayer[1], 0);
  EXPECT_EQ(RaceInfo.ControlPlayer[0], -1);
  EXPECT_TRUE(player.Flags & CF_Computer);
}

// The checkpoint race's gates take the models of its marker set at the
// load: the start gate first, the finish gate last, the gate between; the
// waypoint marker over the gates between (the stop marker with a stop time)
// and the stop marker over the last.
TEST_F(RaceSeamTest, TheCheckpointsTakeTheirGateAndMarkerModels) {
  for (float stopTime : {0.0f, 2.0f}) {
    SetRace({1});
    RaceInfo.TrackNumber = 1;  // the scenario's waypoint route
    RaceInfo.RaceMode = 4;
    RaceInfo.WaypointObj = 0;
    RaceInfo.StopTime = stopTime;
    ASSERT_TRUE(LoadRace()) << log_;
    ASSERT_GE(ActiveRouteCount, 3);
    const int32_t last = ActiveRouteCount - 1;
    EXPECT_GE(RaceMarkerModels[kMarkerCheckpointStart], 0) << "the demo tree has the gates";
    EXPECT_EQ(ActiveRoute[0].WaypointModel, RaceMarkerModels[kMarkerCheckpointStart]);
    EXPECT_EQ(ActiveRoute[last].WaypointModel, RaceMarkerModels[kMarkerCheckpointFinish]);
    EXPECT_EQ(ActiveRoute[last].Marker, RaceMarkerModels[kMarkerStop]);
    const int32_t between =
        stopTime > 0.0f ? RaceMarkerModels[kMarkerStop] : RaceMarkerModels[kMarkerWaypoint];
    for (int32_t g = 1; g < last; ++g) EXPECT_EQ(ActiveRoute[g].Marker, between) << g;
    UnloadRace(0);
    testsupport::ResetRaceRecords();
  }
}

}  // namespace
