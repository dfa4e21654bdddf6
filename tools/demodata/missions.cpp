// The career's five mission scripts, "Missions\m01.lc" to "m05.lc" (plain
// Lua source under the ".lc" name), all free-mode races on the demo
// scenario with the player's coupe and one computer car that waits idle
// (at the scenario's depot, route 9, unless the mission puts it elsewhere).
// Each goal is one a person driving the coupe reaches with room to spare:
// - m01, the free-roam career's mission: the patrol (the scenario's route 7,
//   nine waypoints round two corners of the road loop, some 830 m, the last
//   one a stop) within 90 s; the scripted driver that keeps to the road at
//   up to 72 km/h takes 47 s. Stopping at a place of the free roam that
//   starts a case (the harbour gate; once the harbour heist is solved, the
//   market square) starts that case.
// - m02, the first mission of the case "Harbour Heist": three stops of two
//   seconds along the harbour's side (route 8) within a race time of 70 s
//   (the scripted driver: 35 s);
// - m03, its second: wreck the computer car that waits on the road ahead
//   while taking at most 50 damage (the scripted driver rams its rear four
//   times at up to 72 km/h and takes 23); the mission has no "OnFailure",
//   so a broken limit ends the race at once.
// - m04, the one mission of the case "Dock Call": a radio call in the
//   dialog text box, then the race finishes by itself after two seconds
//   with no goal to miss, so the case completes without a driver.
// - m05, the special case's briefing: how the career goes, in the dialog
//   text box; the race finishes by itself after eight seconds.
// Each shows its objective in the dialog text box and logs it, its state
// changes and its failures. The free roam's mission takes the bottom right
// box, whose plate hangs below the middle of the screen, with a few words:
// the map screen, which a player opens in the free roam to find the places,
// shows the player's car in the middle, and the car, its label and the
// course round it stay in sight while the box shows. A case's mission ends
// its race once its objective is settled, so the results follow.
#include "demodata.h"

namespace {

constexpr const char* kMission1 = R"lua(-- Mission 1: the patrol.
StartParams = {
  Scenario = "Demo", Track = 1, RaceMode = "FreeMode", Laps = 1, Traffic = 0,
  Cars = { [0] = { Car = 1, StartPos = 1 }, [1] = { Car = 2, StartPos = 2, Mode = "idle", Waypoint = 9 } },
  Goals = { ObjectiveWayPoint = 1 },
}

-- The case each place of the free roam starts.
CaseAt = { [1] = 2, [2] = 3 }

function OnLoadingDone()
  print("Mission 1: the patrol round the ring's road within 90 s")
  MissionData:DialogText("Patrol the waypoints in 90 s. Marked places start cases.", 2, 10)
  RaceInfos:SetObjective("Waypoint", 7, 90, 0)
end

function OnStateChanged(state, condition)
  print(string.format("Mission 1: objective state %d (condition %d)", state, condition))
  if state == 2 then
    MissionData:DialogText("Patrol done. Stop at a marked place to start its case.", 2, 8)
  end
end

function OnWaypointDone(car, index)
  print("Mission 1: waypoint " .. tostring(index) .. " passed")
end

function OnLocation(car, location)
  local case = CaseAt[location]
  if case and MissionData:IsCaseOpen(case) then
    print("Mission 1: location " .. location .. " starts case " .. case)
    MissionData:StartCase(case, 2, false)
  else
    print("Mission 1: location " .. location .. " starts no case")
  end
end

function OnFailure(name)
  print("Mission 1: failed, " .. name)
end
)lua";

constexpr const char* kMission2 = R"lua(-- Mission 2: the docks, against the clock.
StartParams = {
  Scenario = "Demo", Track = 1, RaceMode = "FreeMode", Laps = 1, Traffic = 0,
  Cars = { [0] = { Car = 1 }, [1] = { Car = 2, Mode = "idle", Waypoint = 9 } },
  Goals = { RaceTimeTotal = 700, ObjectiveWayPoint = 1 },
}

function OnLoadingDone()
  print("Mission 2: the docks' three stops within 70 s")
  MissionData:DialogText("The docks: stop for 2 s at each of three waypoints, all in 70 s.", 1, 8)
  RaceInfos:SetObjective("Waypoint", 8, 0, 2)
end

function OnStateChanged(state, condition)
  print(string.format("Mission 2: objective state %d (condition %d)", state, condition))
  if state == 2 or state == 3 then RaceInfos:FinishRace() end
end

function OnWaypointDone(car, index)
  print("Mission 2: waypoint " .. tostring(index) .. " passed")
end

function OnFailure(name)
  print("Mission 2: failed, " .. name)
end
)lua";

constexpr const char* kMission3 = R"lua(-- Mission 3: the night run.
StartParams = {
  Scenario = "Demo", Track = 1, RaceMode = "FreeMode", Laps = 1, Traffic = 0,
  Cars = { [0] = { Car = 1 }, [1] = { Car = 1, Mode = "idle", Waypoint = 7 } },
  Goals = { MaxCarDamage = 50, ObjectiveDestroy = 1 },
}

function OnLoadingDone()
  print("Mission 3: wreck the waiting car, taking at most 50 damage")
  MissionData:DialogText("Night run: ram the car ahead until it is wrecked. At most 50 damage.", 1, 8)
  RaceInfos:SetObjective("Destroy", 1, 300, 30)
end

function OnStateChanged(state, condition)
  print(string.format("Mission 3: objective state %d (condition %d)", state, condition))
  if state == 2 or state == 3 then RaceInfos:FinishRace() end
end
)lua";

constexpr const char* kMission4 = R"lua(-- Mission 4: the radio call.
StartParams = {
  Scenario = "Demo", Track = 1, RaceMode = "FreeMode", Laps = 1, Traffic = 0,
  Cars = { [0] = { Car = 1 }, [1] = { Car = 2, Mode = "idle", Waypoint = 9 } },
}

function OnLoadingDone()
  print("Mission 4: the radio call, case " .. MissionData.Case .. " at difficulty " .. MissionData.Difficulty)
  MissionData:DialogText("Dispatch: all quiet at the docks. Come back in.", 1, 3)
  Engine.CreateTimer(function()
    print("Mission 4: done")
    RaceInfos:FinishRace()
    return false
  end, 2)
end
)lua";

constexpr const char* kMission5 = R"lua(-- Mission 5: the briefing.
StartParams = {
  Scenario = "Demo", Track = 1, RaceMode = "FreeMode", Laps = 1, Traffic = 0,
  Cars = { [0] = { Car = 1 }, [1] = { Car = 2, Mode = "idle", Waypoint = 9 } },
}

function OnLoadingDone()
  print("Mission 5: the briefing")
  MissionData:DialogText("Briefing: in the free roam, stop at a marked place on the map to start its case.", 1, 8)
  Engine.CreateTimer(function()
    print("Mission 5: done")
    RaceInfos:FinishRace()
    return false
  end, 8)
end
)lua";

void WriteMissions(const demodata::Tree& tree) {
  demodata::WriteFile(tree.game, "Missions/m01.lc", kMission1);
  demodata::WriteFile(tree.game, "Missions/m02.lc", kMission2);
  demodata::WriteFile(tree.game, "Missions/m03.lc", kMission3);
  demodata::WriteFile(tree.game, "Missions/m04.lc", kMission4);
  demodata::WriteFile(tree.game, "Missions/m05.lc", kMission5);
}

demodata::Registrar g_Missions(61, "missions", WriteMissions);

}  // namespace
