// Writes the seed inputs of the loader targets with the fixture writers:
// make_fuzz_seeds <corpus folder> fills <corpus folder>/<target>/ for every
// target below (files of the same name are replaced, others are kept).
// The seeds are small valid files of each kind, a few of their variants and
// the inputs that once went wrong.
#include <lauxlib.h>
#include <lua.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/config_defaults.h"
#include "frame/ctrl_mappings.h"
#include "platform/input/input_system.h"
#include "render/lighting_table.h"
#include "writers/cpo_writer.h"
#include "writers/dataset_writer.h"
#include "writers/grass_writer.h"
#include "writers/mox_writer.h"
#include "writers/mtl_writer.h"
#include "writers/prc_writer.h"
#include "writers/ptx_writer.h"
#include "writers/scenario_set_writer.h"
#include "writers/tga_writer.h"
#include "writers/traffic_writer.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

fs::path g_Root;

// The folder is made on demand, so a new target needs no set-up beyond a call with its name.
// Truncating matters when a seed gets shorter: the tail of the older file would otherwise stay
// behind the new bytes.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::path dir = g_Root / target;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that can't be opened gives an empty string, not an error, so a caller that must know has
// to check the writing step.
std::string ReadBack(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- Models, materials, textures -------------------------------------------------

void MoxSeeds() {
  Seed("fuzz_mox", "box.mox", BuildMox(MakeBoxMox(1, 2, 3)));
  // Two boxes, a child node, markers on both nodes.
  MoxFile two = MakeBoxMox(2, 1, 4, 0);
  // Centre 1.5 and half height 0.5 make the roof span heights 1 to 2.
  const float roofCentre[3] = {0, 1.5f, 0}, roofHalf[3] = {1, 0.5f, 1};
  AppendBox(two, roofCentre, roofHalf, 1);
  two.materialIds = {0, 1};
  const float up[3] = {0, 2, 0};
  two.nodes.push_back(MakeNode("Roof", 1, 1, up));
  // The link is stored at both ends, and the two must agree: node 0 names 1 as its child, node 1
  // names 0 as its parent. The node has to be appended first, or nodes[1] would not exist.
  two.nodes[0].firstChild = 1;
  two.nodes[1].parent = 0;
  MoxMarkerRecord a, b;
  a.owner = 1;
  b.kind = 9;
  b.owner = 0;
  two.markers = {a, b};
  Seed("fuzz_mox", "two_nodes.mox", BuildMox(two));
  MoxFile wide = two;
  // Sets one flag and keeps the rest of the version word, so this seed holds the same model as
  // two_nodes.mox in the other index form.
  wide.versionWord |= kMoxIndex32;
  Seed("fuzz_mox", "index32.mox", BuildMox(wide));
  MoxFile old = MakeBoxMox(1, 1, 1);
  // Here the whole word is replaced, which also drops any flags that MakeBoxMox had set.
  old.versionWord = 0x00010000;
  Seed("fuzz_mox", "old_form.mox", BuildMox(old));
  // A model without materials: the bare header once made the loader sort a
  // null array.
  Seed("fuzz_mox", "zero_materials.mox", BuildMox(MoxFile{}));
}

void MtlSeeds() {
  MtlFile f;
  f.preamble = {"ColSetInf Red Blue Green"};
  MtlMaterial a;
  a.id = 0;
  // The first material sets nearly all the properties, so that one seed reaches most of the
  // reader's branches. The second sets few and leaves the others at the writer's defaults.
  a.matClass = std::array<int, 4>{0, 1, 0, 4};
  a.diffuse = {0x112233, 0x445566};
  a.ambient = {0x202020};
  a.specular = {0xFFFFFF};
  a.transparency = 0.25f;
  a.tex1Name = "paint.tga";
  a.tex2Name = "|vinyl.tga";
  a.texFlags = std::array<int, 4>{0x11, 0, 0, 0};
  a.texOffset = std::array<float, 2>{0.5f, 0.25f};
  a.texScale = std::array<float, 2>{2, 2};
  a.texAngle = 45;
  a.specProps = std::array<int, 3>{79, 10, 50};
  a.fresnel = std::array<int, 3>{97, 50, 80};
  a.fallOff = std::array<int, 2>{1, 2};
  a.alpha = 50;
  a.reflect = 1;
  MtlMaterial b;
  // Gives the id as text instead of a number, for a reader that expects digits there.
  b.idToken = "x3";
  b.matClass = std::array<int, 4>{0, 2, 1, 0};
  b.tex1Name = "Shattglass.tga";
  b.tex3Name = "~Vinyls\\v.tga";
  f.materials = {a, b};
  Seed("fuzz_mtl", "materials.MTL", BuildMtl(f));
}

void PtxSeeds() {
  // Packs the column into red, the row into green and the level into blue, with full alpha: x 3, y
  // 2, level 1 gives 0xFF030201. At these sizes no two texels of an image share a colour.
  auto texel = [](uint32_t x, uint32_t y, uint32_t level) { return 0xFF000000u | x << 16 | y << 8 | level; };
  Seed("fuzz_ptx", "argb_4x4.PTX", BuildPtx(MakeArgbPtx(4, 4, 1, texel)));
  // Four levels are the full chain for this size: 8x4, 4x2, 2x1 and 1x1.
  Seed("fuzz_ptx", "argb_8x4_mips.PTX", BuildPtx(MakeArgbPtx(8, 4, 4, texel)));
  Seed("fuzz_ptx", "xrgb_4x4.PTX", BuildPtx(MakeArgbPtx(4, 4, 1, texel, 24)));
  // A DXT1 block takes 8 bytes and a DXT5 block 16, so each byte list is as long as one block of
  // its format.
  Seed("fuzz_ptx", "dxt1_8x8.PTX", BuildPtx(MakeDxtPtx(8, 8, 2, 16, {1, 2, 3, 4, 5, 6, 7, 8})));
  Seed("fuzz_ptx", "dxt5_8x8.PTX",
       BuildPtx(MakeDxtPtx(8, 8, 1, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})));
}

void TgaSeeds() {
  TgaImage cross;
  // 192 by 256 holds three columns and four rows of 64-pixel squares. The loop gives each square
  // one colour, with the column in the high half of red and the row in the high half of green: x
  // 130, y 70 lies in column 2, row 1 and becomes 0xFF201000.
  cross.width = 192;
  cross.height = 256;
  cross.bits = 24;
  for (uint32_t y = 0; y < cross.height; ++y)
    for (uint32_t x = 0; x < cross.width; ++x)
      cross.argb.push_back(0xFF000000u | (x / 64) << 20 | (y / 64) << 12);
  Seed("fuzz_tga", "env_cross.tga", BuildTga(cross));
  // The engine font sheet: glyphs of inked columns in bands of 16 rows.
  TgaImage font;
  font.width = font.height = 256;
  // Four inked columns are followed by three clear ones, and the first two rows of each band stay
  // clear. At x 8, y 2 the remainders are 1 and 2, so the pixel is inked; at x 8, y 17 the row's
  // remainder is 1, so it is clear.
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) font.argb.push_back(x % 7 < 4 && y % 16 > 1 ? 0xFFFFFFFFu : 0u);
  Seed("fuzz_tga", "engine_font.tga", BuildTga(font));
}

// ---- Collision, lighting, scenario files -----------------------------------------

void CpoSeeds() {
  CpoFile f;
  f.Sphere(1.5f, {0, 1, 0}).Box({2, 1, 4}, {0, 0.5f, 0});
  CpoRecord hull = CpoBoxHull({1, 1, 1});
  f.records.push_back(hull);
  // Equals the number of groups opened below; keep the two in step when adding one.
  f.groupSlots = 2;
  f.Group("Door").Sphere(0.5f).Group("Root.Door").Box({1, 1, 1}).End();
  Seed("fuzz_cpo", "shapes_and_groups.cpo", BuildCpo(f));
  CpoFile one;
  one.Sphere(1);
  Seed("fuzz_cpo", "sphere.cpo", BuildCpo(one));
}

void LightingSeeds() {
  std::vector<PrcRecord> records;
  // Takes each fifth row of the table (0, 5, 10 and so on), which keeps the seed short and still
  // follows the table when it grows. The row's type decides between a float and an integer record,
  // so a value arrives in the form its parameter expects.
  for (int i = 0; i < kLightingParamCount; i += 5) {
    const LightingParamRow& row = LightingParams[i];
    records.push_back(row.type == kLightingFloat ? PrcFloat(row.name, 0.5f) : PrcInt(row.name, 3));
  }
  // Ends with a name meant to match no row, so that the failing look-up is covered too.
  records.push_back(PrcFloat("NoSuchParameter", 1));
  Seed("fuzz_lighting", "lighting.prc", BuildPrc(records));
}

void ScenarioSeeds() {
  // Builds two scenario sets in memory that differ in data version, then hands their files to the
  // targets by the ending of the path. Kinds whose format ignores the version are taken from the
  // first set alone, as the older set would add nothing new.
  ScenarioSetOptions small;
  small.patches = 2;
  const ScenarioSet set = MakeScenarioSet(small);
  ScenarioSetOptions older = small;
  older.dataVersion = 0x10002;
  const ScenarioSet oldSet = MakeScenarioSet(older);
  struct Kind {
    const char* suffix;
    const char* target;
    bool versioned;  // the format follows the set's data version
  };
  const Kind kinds[] = {{".sky", "fuzz_sky", false},
                        {".lvl", "fuzz_lvl", false},
                        {"ShdwMap.smp", "fuzz_shadow_map", false},
                        {".geo", "fuzz_geo", true},
                        {".qad", "fuzz_qad", true},
                        {".sni", "fuzz_sni", false},
                        {"ColliList", "fuzz_colli_list", false}};
  for (const Kind& k : kinds) {
    const std::string suffix = k.suffix;
    for (const ScenarioSet* s : {&set, &oldSet}) {
      if (s == &oldSet && !k.versioned) continue;
      for (const auto& [path, bytes] : s->Files()) {
        // The length test has to come first: the sizes are unsigned, so for a path shorter than
        // the suffix the subtraction would wrap to a huge position and compare would throw.
        if (path.size() < suffix.size() ||
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
          continue;
        // Only the file name is kept, so files of one set that share a name in different folders
        // would replace each other.
        std::string name = fs::path(path).filename().string();
        // Without the prefix the older set's file would overwrite the seed just written from the
        // newer set, as both can carry the same name.
        if (s == &oldSet) name = "version_10002_" + name;
        Seed(k.target, name, bytes);
      }
    }
  }
  Seed("fuzz_grass", "demo.ro2", BuildGrass(MakeGrassFile(2, 2, 2, 16)));
}

// ---- Settings files and scripts -------------------------------------------------

// The INI target hands an input to one reader by its length modulo 4
// (Config.ini, SampleVolumes.ini, the controller mappings, the lists): blanks
// at the end bring a seed to its reader.
std::string ForIniReader(std::string bytes, size_t reader) {
  while (bytes.size() % 4 != reader) bytes += ' ';
  // At most three blanks are added: 10 bytes meant for reader 1 leave remainder 2 and grow to 13.
  // The reader must be 0 to 3, since no remainder equals a larger number and the loop would not
  // end.
  return bytes;
}

void IniSeeds() {
  // The settings writers take a path and not a string, so their output goes through files here and
  // is read back. The folder lies inside the corpus root but is no target's, and it is removed at
  // the end.
  fs::path scratch = g_Root / ".scratch";
  fs::create_directories(scratch);
  const std::string config = (scratch / "Config.ini").string();
  WriteDefaultConfigIni(config, "0x10de1234");
  Seed("fuzz_ini", "Config.ini", ForIniReader(ReadBack(config), 0));
  const std::string volumes = (scratch / "SampleVolumes.ini").string();
  WriteDefaultSampleVolumes(volumes);
  Seed("fuzz_ini", "SampleVolumes.ini", ForIniReader(ReadBack(volumes), 1));

  using namespace platform::input;
  const std::string mappings = (scratch / "CtrlMappings.ini").string();
  InputDevice keyboard;
  keyboard.kind = 0;
  keyboard.instance.instanceGuid = keyboard.instance.productGuid = kSysKeyboardGuid;
  CopyName(keyboard.instance.instanceName, kNameLength, "Keyboard");
  ApplyDefaultTable(keyboard, kKeyboardDefaults);
  InputDevice pad;
  pad.kind = 1;
  pad.instance.instanceGuid = {0xEC000001, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 1}};
  pad.instance.productGuid = {0x00060079, 0x0000, 0x0000, {0, 0, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44}};
  CopyName(pad.instance.instanceName, kNameLength, "Pad");
  ApplyDefaultTable(pad, kGamepadDefaults);
  // Has to follow ApplyDefaultTable, which fills the bindings; set earlier, this one could be
  // lost.
  pad.bindings[7] = {kBindAxis, 1, 3, 1, {}};
  // Both devices go into one file, the keyboard first. If its section fails, the pad's is not
  // tried. A failure is only reported: the seed is still made from whatever the file holds, and
  // the run goes on.
  if (!WriteCtrlMappingsSection(keyboard, mappings) || !WriteCtrlMappingsSection(pad, mappings))
    std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", mappings.c_str());
  Seed("fuzz_ini", "CtrlMappings.ini", ForIniReader(ReadBack(mappings), 2));
  // Collects odd forms: a byte order mark, a quoted number, hexadecimal and negative binary, a key
  // without a value and a section repeated in another case. 1e39 lies above the largest float,
  // about 3.4e38.
  const std::string quirks =
      "\xEF\xBB\xBF; comment\n[Resolution]\r\nXres = \"1024\"\r\nYres=0x300\r\nNoValue\r\n"
      "[resolution]\r\nXres=1\r\n[Projection]\r\nStartProj=1e39\r\nCamDown=-0b101\r\n";
  Seed("fuzz_ini", "quirks.ini", ForIniReader(quirks, 3));
  // The same text again, padded to another length so that the Config.ini reader sees it as well.
  Seed("fuzz_ini", "quirks_config.ini", ForIniReader(quirks, 0));
  fs::remove_all(scratch);
}

// lua_dump delivers a chunk in several pieces, so each is appended to the string behind out.
// Returning 0 tells Lua to carry on; any other value would stop the dump.
int DumpWriter(lua_State*, const void* p, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
  return 0;
}

void LuaSeeds() {
  Seed("fuzz_lua_chunk", "obj_values.lc", "-- Points by model name.\nCrate = 25\nCrate_kp = 25\nDemo = 0\n");
  Seed("fuzz_lua_chunk", "layout.lc",
       "local t = { x = 10, y = -4.5, name = \"combi\" }\n"
       "for i = 1, 3 do t[i] = math.floor(i * 1.5) end\n"
       "function f(a, ...) return #{...} + (a or 0) end\n"
       "Layout = { Speed = { 12, 34 }, [\"Rev\"] = 0x1F, s = [[long\nstring]] }\n");
  // A precompiled chunk of the same source: refused before Lua sees it.
  lua_State* L = luaL_newstate();
  std::string bytes;
  // Loading compiles the source without running it, which is what lua_dump needs on top of the
  // stack. If there is no state or the source doesn't compile, bytes stays empty and an empty seed
  // is written.
  if (L && luaL_loadstring(L, "Crate = 25\nreturn Crate * 2\n") == 0) lua_dump(L, DumpWriter, &bytes);
  if (L) lua_close(L);
  Seed("fuzz_lua_chunk", "precompiled.lc", bytes);
}

// ---- The data set and the text reader ----------------------------------------------

void DataSetSeeds() {
  DsFile f;
  DsTable texts;
  texts.id = 1;
  // The rows have three and two texts, so their lengths differ, and the second holds a two-byte
  // UTF-8 letter.
  texts.rows = {DsTextRow(1, {"Ember Chase", "Start", "%1 of %2"}), DsTextRow(2, {"Jeu", "D\xC3\xA9part"})};
  f.tables.push_back(texts);
  Seed("fuzz_dataset", "texts.ds", WriteDataSet(f).str());
}

void TextReaderSeeds() {
  // Mixes a comma inside quotes, signed, hexadecimal and exponent numbers, an empty line, a bare
  // line feed among \r\n ends and an empty field between two commas. The last line stops without a
  // line end, so the reader must finish it at the end of the data.
  Seed("fuzz_text_reader", "table.txt",
       "; a comment\r\nName, \"quoted, text\", 12, -7, 0x1F, 3.5e2\r\n\r\n#  x1F\r\nTex1Name  a.tga\r\n"
       "Line\nfeed,,end\r\nlast line without end");
}

// ---- Traffic ----------------------------------------------------------------------

void TrafficSeeds() {
  StreetList list;
  list.cars = 12;
  list.density = 80;
  list.lines = {{.type = "A", .horn = "horn"},
                {.type = "A", .maxCount = 2, .horn = "horn", .siren = "siren", .sirenTag = 1},
                {.type = "lkw_FARBE", .maxCount = 3}};
  Seed("fuzz_slt", "list.slt", BuildStreetList(list));
  // Announces five type lines while the list holds three, so a reader that trusts the number runs
  // out of lines. The type changed next adds a name that climbs out of its folder.
  list.typeLines = 5;
  list.lines[0].type = "..\\A";
  Seed("fuzz_slt", "short_and_bad.slt", BuildStreetList(list));
  TrafficDefinition d = MakeTrafficDefinition("Fuzz");
  d.Values("TRAILER") = "50, kein, 50, tankaufl";
  Seed("fuzz_trf", "full.trf", BuildTrafficDefinition(d));
  // Six gears is the most the target accepts, and six values from 40 down to 9 follow the two
  // zeros. The definition is changed in place, so the trailer values set for full.trf are in this
  // seed too.
  d.Values("GETR") = "0, 6, 0, 0, 40, 30, 22, 16, 12, 9";
  d.Values("NMKU") = "0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 900";
  // Leaves the entry without any value, so its reader has to cope with an empty list.
  d.Values("BLINK") = "";
  Seed("fuzz_trf", "six_gears.trf", BuildTrafficDefinition(d));
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong number of arguments becomes an empty root and shares the test below with an empty
  // argument. Going on with an empty root would scatter the target folders over the current
  // directory.
  g_Root = argc == 2 ? argv[1] : "";
  if (g_Root.empty()) {
    std::fprintf(stderr, "use: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  MoxSeeds();
  MtlSeeds();
  PtxSeeds();
  TgaSeeds();
  CpoSeeds();
  LightingSeeds();
  ScenarioSeeds();
  IniSeeds();
  LuaSeeds();
  DataSetSeeds();
  TextReaderSeeds();
  TrafficSeeds();
  return 0;
}
