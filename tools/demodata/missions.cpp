// The career's four mission scripts, "Missions\m01.lc" to "m04.lc" (plain
// Lua source under the ".lc" name), all free-mode races on the demo
// scenario with the player's coupe and one computer car that waits idle:
// - m01, the free-roam career's mission: the ring's waypoint course within
//   a minute;
// - m02: the waypoint course with a race-time limit of 3 s, which runs out;
// - m03: wreck the computer car without taking more than 5 damage; the
//   mission has no "OnFailure", so a broken limit ends the race at once.
// - m04, the one mission of the case "Dock Call": a radio call in the
//   dialog text box, then the race finishes by itself after two seconds
//   with no goal to miss, so the case completes without a driver.
// Each shows its objective in the dialog text box and logs it, its state
// changes and its failures.
#include "demodata.h"

namespace {

constexpr const char* kMission1 = R"lua(-- Mission 1: the patrol.
StartParams = {
  Scenario = "Demo", Track = 1, RaceMode = "FreeMode", Laps = 1, Traffic = 0,
  Cars = { [0] = { Car = 1, StartPos = 1 }, [1] = { Car = 2, StartPos = 2, Mode = "idle" } },
  Goals = { ObjectiveWayPoint = 1 },
}

function OnLoadingDone()
  print("Mission 1: the ring's waypoints within 60 s")
  MissionData:DialogText("Patrol: drive through the ring's four waypoints within a minute.", 1, 8)
  RaceInfos:SetObjective("Waypoint", 1, 60, 0)
end

function OnStateChanged(state, condition)
  print(string.format("Mission 1: objective state %d (condition %d)", state, condition))
end

function OnWaypointDone(car, index)
  print("Mission 1: waypoint " .. tostring(index) .. " passed")
end

function OnFailure(name)
  print("Mission 1: failed, " .. name)
end
)lua";

constexpr const char* kMission2 = R"lua(-- Mission 2: the docks, against the clock.
StartParams = {
  Scenario = "Demo", Track = 1, RaceMode = "FreeMode", Laps = 1, Traffic = 0,
  Cars = { [0] = { Car = 1 }, [1] = { Car = 2, Mode = "idle" } },
  Goals = { RaceTimeTotal = 30, ObjectiveWayPoint = 1 },
}

function OnLoadingDone()
  print("Mission 2: the ring's waypoints in 3 s")
  MissionData:DialogText("The docks: the ring's waypoints, and the clock runs.", 1, 8)
  RaceInfos:SetObjective("Waypoint", 1, 0, 0)
end

function OnStateChanged(state, condition)
  print(string.format("Mission 2: objective state %d (condition %d)", state, condition))
end

function OnFailure(name)
  print("Mission 2: failed, " .. name)
end
)lua";

constexpr const char* kMission3 = R"lua(-- Mission 3: the night run.
StartParams = {
  Scenario = "Demo", Track = 1, RaceMode = "FreeMode", Laps = 1, Traffic = 0,
  Cars = { [0] = { Car = 1 }, [1] = { Car = 2, Mode = "idle" } },
  Goals = { MaxCarDamage = 5, ObjectiveDestroy = 1 },
}

function OnLoadingDone()
  print("Mission 3: wreck the waiting car, taking at most 5 damage")
  MissionData:DialogText("Night run: wreck the waiting car, and take no more than 5 damage.", 1, 8)
  RaceInfos:SetObjective("Destroy", 1, 300, 30)
end

function OnStateChanged(state, condition)
  print(string.format("Mission 3: objective state %d (condition %d)", state, condition))
end
)lua";

constexpr const char* kMission4 = R"lua(-- Mission 4: the radio call.
StartParams = {
  Scenario = "Demo", Track = 1, RaceMode = "FreeMode", Laps = 1, Traffic = 0,
  Cars = { [0] = { Car = 1 }, [1] = { Car = 2, Mode = "idle" } },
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

void WriteMissions(const demodata::Tree& tree) {
  demodata::WriteFile(tree.game, "Missions/m01.lc", kMission1);
  demodata::WriteFile(tree.game, "Missions/m02.lc", kMission2);
  demodata::WriteFile(tree.game, "Missions/m03.lc", kMission3);
  demodata::WriteFile(tree.game, "Missions/m04.lc", kMission4);
}

demodata::Registrar g_Missions(61, "missions", WriteMissions);

}  // namespace
