// The demo race's scripts: the scenario's trigger file
// "Scenarios\Demo\V1\Demo.trg" with a gate across the road loop's first
// straight and a chunk that writes log lines when a car enters and leaves it
// and every 10 s of race time from a timer, with the crates of the
// added-object file "Kisten" added at load and gathered into object group 1
// by a volume around them; an event text when the start is over; and the
// dialog helpers every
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
  // Around the crates beside the barrel (Dyn\Kisten.dyn): no object sets it
  // off; its table puts the crates in object group 1.
  testsupport::TrgVolume crates;
  crates.name = "Crates";
  crates.centre[0] = 317;
  crates.centre[2] = kStraightZ - 135;
  const float crateAxes[9] = {70, 0, 0, 0, 200, 0, 0, 0, 40};
  std::copy(crateAxes, crateAxes + 9, crates.halfAxes);
  crates.flags = testsupport::kTrgActive;
  trg.volumes = {gate, crates};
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

-- The crates around the barrel come from an added-object file; the volume
-- around them makes them object group 1.
print("Objects: crates added " .. tostring(Engine.AddObjects("Kisten")))
Crates = { Group = 1 }

-- Once the start is over, a word on the screen.
Engine.CreateTimer(function()
  Engine.TextOut("Drive the loop!")
end, 4)

-- The race time, every 10 s.
RaceSeconds = 0
Engine.CreateTimer(function()
  RaceSeconds = RaceSeconds + 10
  print(string.format("Timer: %d s of race time", RaceSeconds))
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
