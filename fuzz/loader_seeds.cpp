// loader_fuzz_seeds <folder>: writes the seed inputs of the targets of the
// save files, tables, added objects, the debris model, the scripts, the
// credits, the car rows and the script sounds, made by the fixture writers,
// one sub-folder per target (profile, damage, dyn_objects, debris,
// layout_script, tuning_script, credits, car_params, script_sound,
// mission_script).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "car_tables.h"
#include "support/chunk_writer.h"
#include "writers/car_writer.h"
#include "writers/dataset_writer.h"
#include "writers/dyn_writer.h"
#include "writers/mox_writer.h"
#include "writers/wav_writer.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

fs::path g_Root;

// Opening without append mode replaces an older seed of the same name. Binary mode keeps the \r\n
// and zero bytes of the inputs as they are.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(g_Root / target);
  std::ofstream(g_Root / target / name, std::ios::binary) << bytes;
}

void SaveFileSeeds() {
  Seed("profile", "profile.sav",
       BuildChunkFile({{"PreviewData", {0, 5, 0, 1, 7, 0, 3, 2, 0}},
                       {"GameOptions", {0, 20, 1, 80, 2, 1}},
                       {"RaceOptions", {0, 3, 1, 5}},
                       {"PlayerStats", {0, 12, 3, 4}},
                       {"PlayerStats64", {0, 99, 0}},
                       {"PlayerStatsFloat", {0, 1065353216}},
                       {"Collectables", {0, 1, 5, 1}},
                       {"SplitSels", {0, 1, 1, 2, 2, 3, 3, 9}},
                       {"CaseProgress", {1, 1, 0, 2, 3, 1, 0, 1}}}));
  Seed("profile", "global.opt", BuildChunkFile({{"DataInt", {0, 3}}}));
  Seed("profile", "cut_chunk.sav", BuildChunkFile({{"GameOptions", {0, 11}}, {"RaceOptions", {0, 9}, 1000}}));
}

void DamageSeeds() {
  Seed("damage", "damage",
       BuildDamageFile({{"DAM_TEMP_COOL", 0.04f}, {"DAM_TEMP_MIN", 80}, {"DAM_TEMP_MAX", 130}, {"DAM_TIRE_DIST", 200},
                        {"DAM_CRASH_HULL", 0.3f}, {"DAM_BRAKE_COOL", 0.5f}}));
  // Written by hand, since it needs spellings of its own: exponents in both cases, a quoted name,
  // a negative distance and nan in place of a number.
  Seed("damage", "numbers", "DAM_TEMP_COOL 4e-2\r\n\"DAM_TEMP_HEAT\" 1.5E+1\r\nDAM_TIRE_DIST -3\r\nDAM_CRASH_GEAR nan\r\n");
}

void DynSeeds() {
  DynFile f;
  f.typeNames = {"CRATE", "Nothing", "Fence"};
  // Type indices 0 to 2 fit the three names above. The last placement asks for type 7, which has
  // no name, so the reader meets an index past its list; it also shares its position with the
  // second placement.
  f.placements = {DynPlacement{0, {-100, 0, 100}, {0, 0, 0, 1}, 2}, DynPlacement{1, {0, 0, 0}},
                  DynPlacement{2, {600, 0, -600}}, DynPlacement{0, {-3000, 0, 700}}, DynPlacement{7, {0, 0, 0}}};
  f.trailerA = 4, f.trailerB = 2;
  Seed("dyn_objects", "objects.dyn", BuildDyn(f));
}

void DebrisSeeds() {
  MoxFile f;
  const float origin[3] = {0, 0, 0}, half[3] = {0.5f, 0.2f, 0.3f};
  // Gives three boxes of the same size, one node each, set 0, 1 and 2 units along the first axis.
  // A node is linked from its predecessor once it exists: node 0 names 1 and node 1 names 2, while
  // the last keeps the sibling that MakeNode gave it.
  for (int i = 0; i < 3; ++i) {
    AppendBox(f, origin, half, 0);
    const float offset[3] = {float(i), 0, 0};
    f.nodes.push_back(MakeNode("Piece", int16_t(i), 1, offset));
    if (i > 0) f.nodes[size_t(i) - 1].nextSibling = int16_t(i);
  }
  f.materialIds = {7};
  Seed("debris", "truemmer.mox", BuildMox(f));
}

void ScriptSeeds() {
  // Covers the shapes a layout value can take: number, string, flat list, list of lists and a
  // table with a named list inside.
  Seed("layout_script", "event.lua",
       "ReferenceRect = {0, 0, 640, 480}\nElementWidth = 120\nDefaultHoldTime = 3\n"
       "Colour = {255, 128, 0}\nAlign = 'Center'\nFont = 'Fonts\\\\Main'\n"
       "Positions = {{10, 20}, {30, 40}}\nIcon = {Frames = {1, 2, 3}}\n");
  // The __index function makes an undefined global read as its own name, so a look-up that expects
  // nil or a number gets a string instead: Colour yields 'Colour'. Number is really set and stays
  // 4.
  Seed("layout_script", "loops.lua",
       "Number = 4\nsetmetatable(_G, {__index = function(t, k) return k end})\n"
       "local t = {} for i = 1, 100 do t[i] = string.rep('x', i) end\n");
  // The tuning script target picks its reader by the parity of the input's length. This text has
  // 58 bytes and so goes to the object values; one more character would send it to the view
  // distances.
  Seed("tuning_script", "values.lua", "Bank = 50\nCrate = 25\nFence = {1, 2}\nBig = math.floor(1e9)\n");
  Seed("tuning_script", "dists.lua", "Tree = {100, 200}\nHouse = {50}\nfor i = 1, 10 do _G['T' .. i] = {i, i * 2} end\n");
  // Goes once through the life of a timer: the script that creates it also kills it by the id it
  // got back.
  Seed("mission_script", "engine.lua",
       "Gate = { Passes = 0 }\nfunction Gate.OnEnter(g, car) g.Passes = g.Passes + 1 end\n"
       "Engine.ShowGroup(1, false)\nprint(tostring(Engine.AddObjects('Kisten')))\n"
       "local id = Engine.CreateTimer(function() Engine.TextOut('Drive!') end, 0.01)\n"
       "Engine.SetOnCancel(function() print('cancel') end, 1)\nEngine.KillTimer(id)\n");
  // Tries paths that lead out of the game's folders. pcall lets the script go on after a refusal;
  // the last load has no such cover, but nothing follows it that an error could skip.
  Seed("mission_script", "files.lua",
       "print(pcall(dofile, '../outside.lua'))\nprint(loadfile('Missions/f.lua'))\n"
       "print(pcall(Engine.Sound.Load, '/etc/passwd'))\nlocal s = Engine.Sound.Load('Sounds/none.wav')\n");
  // The order matters: the oversized string is caught by pcall, so the million tables get their
  // turn, and the loop comes last because it has no exit and needs the instruction limit to end
  // it.
  Seed("mission_script", "hogs.lua",
       "print(pcall(string.rep, 'x', 2^30))\nlocal t = {} for i = 1, 1e6 do t[i] = {} end\n"
       "while true do end\n");
  // Puts range ends at the edges of 32 and 64 bits. Unpacking from 0 to 2^31 - 1 asks for 2^31
  // values, one more than a signed 32-bit count can hold. In the last line the error handler loops
  // as well, so stopping the function alone is not enough.
  Seed("mission_script", "ranges.lua",
       "print(pcall(unpack, {}, 0, 2^31 - 1))\nprint(pcall(unpack, {}, -2, 2^31 - 1))\n"
       "print(string.byte('abc', -2^31, 2^31 - 1))\nprint(pcall(table.concat, {'a'}, '', -2^63))\n"
       "print(xpcall(error, function(e) return 'handled' end))\n"
       "print(pcall(string.find, string.rep('b', 100), '[' .. string.rep('a', 1e5) .. ']'))\n"
       "print(loadstring('return a' .. string.rep(' and a', 1000)))\n"
       "print(Engine.StuntCamera.Create({[8] = 1, [4] = 1, [2] = 1, [1] = 1}))\n"
       "print(pcall(table.insert, {1, 2}, -2^31, 0))\n"
       "xpcall(function() while true do end end, function() while true do end end)\n");
}

void OtherSeeds() {
  // Well-formed tags come first, then an empty size, a colour that isn't hexadecimal, a huge size,
  // an unknown tag and a tag cut off by the end of the text.
  Seed("credits", "credits",
       "[size=40][b]Ember Chase[/b]\n\n[color=ff8000]Programming[/color]\n[i]Someone[/i] and [u]others[/u]\r\n"
       "[size=]\n[color=zz]\n[size=999999]x\n[unknown]\n[b");
  DsFile cars;
  cars.tables = demodata::DemoCarTables();
  Seed("car_params", "cars.ds", WriteDataSet(cars).str());
  WavFile wav;
  wav.rate = 22050;
  // 2205 samples at a rate of 22050 last a tenth of a second, which keeps the seed small.
  wav.samples = SineSamples(2205, 440, wav.rate, 0.5);
  Seed("script_sound", "tone.wav", BuildWav(wav));
  // Reuses the record, so both seeds share rate and samples and differ in channels and bits.
  wav.channels = 2;
  wav.bits = 8;
  Seed("script_sound", "stereo8.wav", BuildWav(wav));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // Must be set before the calls below, because Seed builds its paths from it.
  g_Root = argv[1];
  SaveFileSeeds();
  DamageSeeds();
  DynSeeds();
  DebrisSeeds();
  ScriptSeeds();
  OtherSeeds();
  return 0;
}
