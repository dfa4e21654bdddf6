// The demo race's scripts: the scenario's trigger file
// "Scenarios\Demo\V1\Demo.trg" with a gate across the road loop's first
// straight and a chunk that writes log lines when a car enters and leaves it
// and every 10 s of race time from a timer, which also raises and lowers the
// named door and blows up the named barrel, with the crates of the
// added-object file "Kisten" added at load; an event text when the start is
// over; and the dialog helpers every
// mission state loads first, "Missions\DialogFunctions.lc" (plain Lua source
// under the ".lc" name).
#include <algorithm>

#include "demodata.h"
#include "support/writers/trg_writer.h"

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
  trg.volumes = {gate};
  trg.linkCount = 4;
  trg.chunk = R"lua(-- The demo race's triggers.
Gate = { Passes = 0 }

function Gate.OnEnter(gate, car, direction)
  gate.Passes = gate.Passes + 1
  print(string.format("Gate: entered (pass %d, direction %.2f)", gate.Passes, direction))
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

-- Every 10 s the door across the road goes up or down; at 20 s the barrel
-- beside it blows up and throws the crates about.
RaceSeconds = 0
DoorUp = false
Engine.CreateTimer(function()
  RaceSeconds = RaceSeconds + 10
  print(string.format("Timer: %d s of race time", RaceSeconds))
  DoorUp = not DoorUp
  Door:MoveToPos(0, DoorUp and 8 or 0, 0, 2, 1)
  if RaceSeconds == 20 then Barrel:Explode() end
  return true
end, 10)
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
