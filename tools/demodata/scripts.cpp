// The demo race's scripts: the scenario's trigger file
// "Scenarios\Demo\V1\Demo.trg" with a gate across the road loop's first
// straight and a volume around the crates beside it, and a chunk that uses
// the race globals and their classes: it logs the race (laps, cars, traffic
// cars, trains, helicopters) at load, slows the first train, shows the
// rear-view mirror and the first helicopter, hides the
// crates' group until a car passes the gate, which then shows it, puts a
// speed marker on that car and logs its lap; every 10 s of race time a timer raises or lowers the named
// door, and at 20 s the named barrel blows up among the crates of the
// added-object file "Kisten", and once the race is under way in the
// scripted drive of the command line's demo race (the drive sets the
// global ScriptedDrive; a person's race keeps its view) the camera flies
// around them and back to the player's car (two stunt-camera flights, the
// second started when the first is done); an event text when the start is
// over; and the
// dialog helpers every mission state loads first,
// "Missions\DialogFunctions.lc" (plain Lua source under the ".lc" name).
#include <algorithm>
#include <cstdio>
#include <string>

#include "demodata.h"
#include "writers/trg_writer.h"

namespace {

// The road loop runs 200 units inside the 4 x 4 grid's edge; its first
// straight goes along +x at z = -1848.
constexpr float kStraightZ = -1848.0f;

void WriteScripts(const demodata::Tree& tree) {
  testsupport::TrgFile trg;
  // Third axis along the road: the callbacks' direction is +1 for a car
  // driving the loop's way, -1 against it.
  testsupport::TrgVolume gate;
  gate.name = "Gate";
  gate.centre[2] = kStraightZ;
  const float axes[9] = {0, 0, 80, 0, 200, 0, 6, 0, 0};
  std::copy(axes, axes + 9, gate.halfAxes);
  gate.flags = testsupport::kTrgActive | testsupport::kTrgPlayerCar | testsupport::kTrgOtherCar;
  // The crates around the barrel (x 30 to 74 and z -20 to 2 from it): a
  // volume that no object sets off, only there to group them.
  testsupport::TrgVolume crates = testsupport::MakeBoxVolume("Crates", demodata::kBarrelX + 52, 0,
                                                             demodata::kBarrelZ - 9, 40, 200, 30, 0);
  trg.volumes = {gate, crates};
  trg.linkCount = 8;
  // The middle of the crates, which the camera flies around.
  char centre[96];
  std::snprintf(centre, sizeof centre, "CratesX, CratesZ = %.0f, %.0f\n", double(demodata::kBarrelX + 52),
                double(demodata::kBarrelZ - 9));
  trg.chunk = std::string("-- The demo race's triggers.\n") + centre + R"lua(
local function Count(list)
  local n = 0
  while list[n] do n = n + 1 end
  return n
end

print(string.format("Race: %d laps, %d cars, %d traffic cars, %d trains, %d helicopters",
  RaceInfos.TotalLaps, Count(Cars), Count(TrafficCars), Count(Trains), Count(Helis)))
if TrafficCars[0] then print("Race: the first traffic car is number " .. TrafficCars[0]:Index()) end
if Trains[0] then
  Trains[0]:SetSpeed(40, 5)
  print("Race: the first train, number " .. Trains[0]:Index() .. ", runs at 40 km/h")
end
if Helis[0] then
  Helis[0]:SetVisible(true)
  Helis[0]:SetSpeed(120, 4)
  print("Race: the first helicopter, number " .. Helis[0]:Index() .. ", shows and flies at 120 km/h")
end

-- The rear-view mirror shows for the whole race.
RaceInfos:ShowMirror(true)
print("Race: the rear-view mirror shows")

-- The crates stand in group 1, hidden until a car passes the gate.
Crates = { Group = 1 }
CratesShown = false
Engine.ShowGroup(1, false)

Gate = { Passes = 0 }

function Gate.OnEnter(gate, car, direction)
  gate.Passes = gate.Passes + 1
  print(string.format("Gate: entered (pass %d, direction %.2f)", gate.Passes, direction))
  if not CratesShown then
    CratesShown = true
    Engine.ShowGroup(1, true)
    print("Gate: the crates are shown")
  end
  car:SetSpeedMarker(80)
  print(string.format("Gate: car %d (%s) in lap %d of %d, speed marker at 80 km/h",
    car:Index(), car:Name(), car.Lap, RaceInfos.TotalLaps))
end

function Gate.OnLeave(gate, car, direction)
  print("Gate: left")
end

-- The crates around the barrel come from an added-object file.
print("Objects: crates added " .. tostring(Engine.AddObjects("Kisten")))

-- Once the start is over, a word on the screen.
Engine.CreateTimer(function()
  Engine.TextOut("Drive the loop!")
end, 4)

-- Every 10 s the door beside the road goes up or down; at 20 s the barrel
-- beside it blows up and throws the crates about.
RaceSeconds = 0
DoorUp = false
Engine.CreateTimer(function()
  RaceSeconds = RaceSeconds + 10
  DoorUp = not DoorUp
  Door:MoveToPos(0, DoorUp and 8 or 0, 0, 2, 1)
  print(string.format("Timer: %d s of race time, the door goes %s", RaceSeconds, DoorUp and "up" or "down"))
  if RaceSeconds == 20 then
    Barrel:Explode()
    print("Timer: the barrel blows up")
  end
  -- The camera flies around the crates once the race is under way (not
  -- while the start flight still holds the cars on the grid), in the
  -- scripted drive only: a person driving the race keeps the view.
  if RaceSeconds >= 20 and not CratesFlown and ScriptedDrive and RaceUnderWay() then
    CratesFlown = true
    CrateFlight:Play()
    print("Flight: the camera flies around the crates")
  end
  return true
end, 10)

-- Some car has begun its first lap.
function RaceUnderWay()
  for i = 0, Count(Cars) - 1 do
    if Cars[i].Lap >= 1 then return true end
  end
  return false
end

-- The camera's flights: around the crates (absolute keys, turned toward
-- them about the up axis), then from high behind the player's car down to
-- the chase camera's place, looking at the car.
local function Yaw(a)
  return { x = 0, y = math.sin(a / 2), z = 0, w = math.cos(a / 2) }
end
local around = {}
for i = 0, 4 do
  local a = math.pi * (0.25 + 0.25 * i)
  around[i + 1] = { time = i, orient = Yaw(a),
    pos = { x = CratesX - 160 * math.sin(a), y = 60, z = CratesZ - 160 * math.cos(a) } }
end
around[1].blend_rel = 0
CrateFlight = Engine.StuntCamera.Create(around)
CarFlight = Engine.StuntCamera.Create({
  { time = 0, pos_rel = { x = 0, y = 80, z = -200 }, blend_orient = 1, orient_car = 0 },
  { time = 3, pos_rel = { x = 0, y = 15, z = -50 } },
})

function StuntCamHasSuccessor(camera)
  return camera == CrateFlight
end

function OnStuntCameraDone(camera)
  if camera == CrateFlight then
    print("Flight: around the crates done, back to the car")
    CarFlight:Play()
  end
end
)lua";
  demodata::WriteFile(tree.game, "Scenarios/Demo/V1/Demo.trg", testsupport::BuildTrg(trg));

  demodata::WriteFile(tree.game, "Missions/DialogFunctions.lc", R"lua(-- Dialog helpers of every mission.
DialogLines = {}

function DialogText(text)
  table.insert(DialogLines, text)
  print("Dialog: " .. text)
end

function InitDialogFunctions()
  DialogLines = {}
  print("Dialog functions ready")
end
)lua");
}

demodata::Registrar g_Scripts(60, "scripts", WriteScripts);

}  // namespace
