// Models of the demo tree, made from boxes, cylinders and tubes, each with
// its MTL file and textures: two car bodies with their wheels, hulls,
// shadows, drivers and cockpits (the coupe with animated axles), the race's
// flame, debris and start-light models, a crate prop with its kickable
// variant, and the ObjValues tuning script.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "demodata.h"
#include "writers/car_writer.h"
#include "writers/cpo_writer.h"
#include "writers/mox_writer.h"
#include "writers/mtl_writer.h"
#include "writers/ptx_writer.h"

namespace {

using testsupport::MoxFile;
using testsupport::MoxMarkerRecord;
using testsupport::MtlFile;
using testsupport::MtlMaterial;

void Mox(const demodata::Tree& t, const std::string& rel, const MoxFile& f) {
  demodata::WriteFile(t.game, rel, testsupport::BuildMox(f));
}

void Mtl(const demodata::Tree& t, const std::string& rel, const MtlFile& f) {
  demodata::WriteFile(t.game, rel, testsupport::BuildMtl(f));
}

// A 32 x 32 texture with its mip chain: `base` with a lighter checker of
// `cells` cells, or stripes when `stripes` is set.
void Texture(const demodata::Tree& t, const std::string& rel, uint32_t base, int cells, bool stripes = false,
             uint32_t alpha = 0xFF) {
  auto texel = [=](uint32_t x, uint32_t y, uint32_t level) {
    uint32_t size = 32 >> level;
    uint32_t cx = x * uint32_t(cells) / size, cy = y * uint32_t(cells) / size;
    bool light = stripes ? (cy & 1) != 0 : ((cx + cy) & 1) != 0;
    uint32_t r = (base >> 16) & 0xFF, g = (base >> 8) & 0xFF, b = base & 0xFF;
    if (light) r = (r + 255) / 2, g = (g + 255) / 2, b = (b + 255) / 2;
    return alpha << 24 | r << 16 | g << 8 | b;
  };
  demodata::WriteFile(t.game, rel, testsupport::BuildPtx(testsupport::MakeArgbPtx(32, 32, 6, texel)));
}

MtlMaterial Material(int32_t id, const char* texture, int shaderClass, int blend, int flags,
                     uint32_t diffuse) {
  MtlMaterial m;
  m.id = id;
  m.matClass = std::array<int, 4>{0, shaderClass, blend, flags};
  if (texture) m.tex1Name = texture;
  m.diffuse = {diffuse};
  m.ambient = {diffuse};
  m.specular = {0xFFFFFF};
  return m;
}

MoxMarkerRecord Marker(uint32_t kind, float x, float y, float z, uint32_t colour, float size, int16_t owner) {
  MoxMarkerRecord m;
  m.kind = kind;
  m.size = size;
  m.colour = colour;
  m.owner = owner;
  m.matrix[12] = x;
  m.matrix[13] = y;
  m.matrix[14] = z;
  return m;
}

// A car's four wheel models "<folder>_r_hl" .. "_r_vr": a tyre tube from
// `rim` to `radius` (tread width 6) and a rim disc inside it, with their
// textures.
void WriteWheels(const demodata::Tree& t, const std::string& folder, float radius, float rim) {
  MoxFile wheel;
  testsupport::AppendTube(wheel, -3, 3, rim, radius, 16, 0);
  testsupport::AppendCylinder(wheel, -2.5f, 2.5f, rim, 16, 1);
  wheel.materialIds = {1, 2};
  wheel.nodes.push_back(testsupport::MakeNode("Wheel", 0, 2));
  MtlFile wheelMtl;
  wheelMtl.materials = {Material(1, "reifen_seite1.tga", 1, 0, 0, 0x202020),
                        Material(2, "rim.tga", 1, 0, 0, 0xC0C0C0)};
  for (const char* name : {"hl", "hr", "vl", "vr"}) {
    Mox(t, "Autos/" + folder + "/" + folder + "_r_" + name + ".mox", wheel);
    Mtl(t, "Autos/" + folder + "/" + folder + "_r_" + name + ".MTL", wheelMtl);
  }
  Texture(t, "Autos/" + folder + "/Textures/reifen_seite1.PTX", 0x181818, 8, true);
  Texture(t, "Autos/" + folder + "/Textures/rim.PTX", 0x909098, 4);
}

// Paint (two colour sets, carries the vinyl, shows dirt and scratches),
// glass and the rear lights' lens, the car's textures and its collision hull: one box around the body.
void WriteCarMaterials(const demodata::Tree& t, const std::string& folder, uint32_t paintBase,
                       std::array<float, 3> hullHalf, float hullY) {
  MtlFile mtl;
  MtlMaterial paint = Material(1, "paint.tga", 1, 0, 1 | 4, 0xC02020);
  paint.diffuse = {0xC02020, 0x2040C0};
  // Lacquer: the surroundings mirrored, more at grazing angles.
  paint.reflect2 = {0xFFFFFF};
  paint.fresnel = std::array<int, 3>{60, 25, 70};
  mtl.preamble = {"ColSetInf red, blue"};
  // The rear lights' lens: dark red, lit by the brake lights' glow.
  mtl.materials = {paint, Material(2, "glass.tga", 1, 1, 0, 0x203040),
                   Material(3, "lens.tga", 1, 0, 0, 0x801008)};
  mtl.materials[1].transparency = 0.6f;
  Mtl(t, "Autos/" + folder + "/" + folder + ".MTL", mtl);
  Texture(t, "Autos/" + folder + "/Textures/paint.PTX", paintBase, 2);
  Texture(t, "Autos/" + folder + "/Textures/glass.PTX", 0x304050, 1, false, 0x90);
  Texture(t, "Autos/" + folder + "/Textures/lens.PTX", 0xC02010, 4);
  Texture(t, "Autos/" + folder + "/Textures/Dirt.PTX", 0x604020, 8);
  Texture(t, "Autos/" + folder + "/Textures/Scratch.PTX", 0xE0E0E0, 16, true);
  testsupport::CpoFile hull;
  testsupport::CpoRecord box = testsupport::CpoBoxHull(hullHalf);
  box.position = {0, hullY, 0};
  hull.records.push_back(box);
  hull.End();
  demodata::WriteFile(t.game, "Autos/" + folder + "/" + folder + "_colli.cpo", testsupport::BuildCpo(hull));
}

// A lamp or exhaust of a car body, on the body's node, facing `back` (-z)
// or forward.
MoxMarkerRecord Lamp(uint32_t kind, float x, float y, float z, uint32_t colour, float size1, float size2,
                     bool back) {
  MoxMarkerRecord m = Marker(kind, x, y, z, colour, size1, 0);
  m.phase = size2;
  if (back) m.matrix[0] = -1, m.matrix[10] = -1;
  return m;
}

// A car body along z: a body box cut into a grid of cells at most
// `spacing` on a side (so that it dents where it is hit; 0 a plain box), the red lenses of the rear
// lights in it, and a second box on it (cabin or cab, glass) as its child
// node. Its lamps `lightX` to each side at the two ends: headlights,
// brake-and-tail lights, a reverse light, indicators at the four corners
// and an exhaust that flames under nitro and on downshifts.
MoxFile CarBody(const float* body, const float* bodyHalf, const float* top, const float* topHalf,
                const char* topName, float lightX, float spacing) {
  MoxFile f;
  if (spacing > 0.0f)
    testsupport::AppendGridBox(f, body, bodyHalf, spacing, 0);
  else
    testsupport::AppendBox(f, body, bodyHalf, 0);
  const float end = bodyHalf[2] + 0.5f;
  const float lens[3] = {0, body[1] + 2, -end + 0.2f}, lensHalf[3] = {lightX + 3, 1.5f, 0.5f};
  testsupport::AppendBox(f, lens, lensHalf, 2);
  testsupport::AppendBox(f, top, topHalf, 1);
  f.materialIds = {1, 2, 3};
  f.nodes.push_back(testsupport::MakeNode("Body", 0, 2));
  f.nodes.push_back(testsupport::MakeNode(topName, 2, 1));
  f.nodes[0].firstChild = 1;
  f.nodes[1].parent = 0;
  const float side = bodyHalf[0] - 1;
  for (float x : {-lightX, lightX}) {
    f.markers.push_back(Lamp(2, x, body[1] + 1, end, 0xFFFFF4E0, 6, 9, false));  // headlights
    f.markers.push_back(Lamp(3, x, body[1] + 2, -end, 0xFFFF2010, 3, 6, true));  // tail and brake
  }
  f.markers.push_back(Lamp(4, lightX * 0.5f, body[1] + 2, -end, 0xFFFFFFFF, 3, 0, true));  // reverse
  for (float z : {end, -end}) {
    f.markers.push_back(Lamp(5, -side, body[1] + 2, z, 0xFFFFA000, 3, 0, z < 0));  // left indicators
    f.markers.push_back(Lamp(6, side, body[1] + 2, z, 0xFFFFA000, 3, 0, z < 0));   // right indicators
  }
  f.markers.push_back(Lamp(16, -lightX * 0.5f, body[1] - 4, -end, 0xFFFFFFFF, 2.5f, 1.0f, true));  // exhaust
  return f;
}

// A bumper (or half of one) across one end of the body: its own node on a
// hinge along x at `at`, swinging between `from` and `to` once loose; dents loosen it and a
// hard hit knocks it off. `flags` bit 2: it flaps while still on.
testsupport::MoxNodeRecord Bumper(MoxFile& f, const char* name, const float* at, float halfWidth, float dz,
                                  uint32_t flags, float from, float to) {
  const float centre[3] = {0, 0, dz}, half[3] = {halfWidth, 2.5f, 1.5f};
  const int group = testsupport::AppendGridBox(f, centre, half, 4.0f, 0);
  testsupport::MoxNodeRecord n = testsupport::MakeNode(name, int16_t(group), 1, at);
  n.parent = 0;
  n.words[3] = 1;  // a hinge about its x axis
  n.swing[0] = from;
  n.swing[1] = to;
  n.flags = flags;
  return n;
}

// The ordinary car, 40 x 12 x 80, its body fine enough to dent, with a
// front bumper in two halves and a rear bumper that can come off; its wheels stand where the
// car catalogue puts them.
void WriteCar(const demodata::Tree& t) {
  const float body[3] = {0, 8, 0}, bodyHalf[3] = {20, 6, 40};
  const float cabin[3] = {0, 19, -5}, cabinHalf[3] = {17, 5, 18};
  MoxFile f = CarBody(body, bodyHalf, cabin, cabinHalf, "Cabin", 14, 4.0f);
  f.markers.push_back(Marker(8, 0, 25, -5, 0xFF2040FF, 4, 0));  // a siren flash on the roof
  const float frontLeft[3] = {-10, 4, 40}, frontRight[3] = {10, 4, 40}, rear[3] = {0, 4, -40};
  f.nodes.push_back(Bumper(f, "BumperFrontL", frontLeft, 10, 1.5f, 0, -0.5f, 0.2f));
  f.nodes.push_back(Bumper(f, "BumperFrontR", frontRight, 10, 1.5f, 0, -0.5f, 0.2f));
  f.nodes.push_back(Bumper(f, "BumperRear", rear, 20, -1.5f, 4, -0.2f, 0.5f));
  f.nodes[1].nextSibling = 2;
  f.nodes[2].nextSibling = 3;
  f.nodes[3].nextSibling = 4;
  // Axles that swing with the wheels: pivots 8 out from the middle.
  testsupport::AppendAxleChains(f, 0, testsupport::FourAxleChains(21, 26, -26, 8, 6));
  Mox(t, "Autos/Demo/Demo.mox", f);
  WriteCarMaterials(t, "Demo", 0xB0B0B0, {20, 10, 40}, 10);
  WriteWheels(t, "Demo", 7, 4.5f);
}

// The hauler, 44 x 14 x 110, its body fine enough to dent: a cab in front of
// a load bed, a middle axle (its wheel mount, kind 20) and a trailer hitch
// (kind 24) under the bed over the rear axle. Coupled there, the tanker's
// weight pulls the hauler's tail neither way out of a lane change or a
// bend, so the two keep their lane together.
void WriteHauler(const demodata::Tree& t) {
  const float body[3] = {0, 9, 0}, bodyHalf[3] = {22, 7, 55};
  const float cab[3] = {0, 22, 30}, cabHalf[3] = {19, 6, 16};
  MoxFile f = CarBody(body, bodyHalf, cab, cabHalf, "Cab", 16, 5.0f);
  f.markers.push_back(Marker(20, 23, 8, -12, 0xFFFFFFFF, 8, 0));  // middle axle
  f.markers.push_back(Marker(24, 0, 8, -36, 0xFFFFFFFF, 2, 0));   // hitch
  Mox(t, "Autos/Hauler/Hauler.mox", f);
  WriteCarMaterials(t, "Hauler", 0x708050, {22, 12, 55}, 12);
  WriteWheels(t, "Hauler", 8, 5.0f);
}

// The flame: two flame shapes (crossed thin boxes along +z), one additive material.
void WriteFlame(const demodata::Tree& t) {
  MoxFile f;
  const float shortFlame[3] = {0, 0, 4}, shortHalf[3] = {1, 1, 4};
  const float longFlame[3] = {0, 0, 8}, longHalf[3] = {1.5f, 1.5f, 8};
  testsupport::AppendBox(f, shortFlame, shortHalf, 0);
  testsupport::AppendBox(f, longFlame, longHalf, 0);
  f.materialIds = {1};
  f.nodes.push_back(testsupport::MakeNode("Flame", 0, 2));
  Mox(t, "stdstuff/flame.mox", f);
  MtlFile mtl;
  mtl.materials = {Material(1, "flame.tga", 1, 3, 0, 0xFFA040)};
  Mtl(t, "stdstuff/flame.MTL", mtl);
  Texture(t, "stdstuff/Textures/flame.PTX", 0xFF8020, 2, true);
}

// The debris: eight pieces, each its own node whose offset sets its flight.
void WriteDebris(const demodata::Tree& t) {
  MoxFile f;
  const float origin[3] = {0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    float half[3] = {0.8f + 0.1f * float(i), 0.3f, 0.6f};
    testsupport::AppendBox(f, origin, half, 0);
    float a = 0.785398f * float(i);
    float offset[3] = {std::cos(a), 1.0f + 0.1f * float(i), std::sin(a)};
    f.nodes.push_back(testsupport::MakeNode("Piece", int16_t(i), 1, offset));
    if (i > 0) f.nodes[size_t(i) - 1].nextSibling = int16_t(i);
  }
  f.materialIds = {1};
  Mox(t, "stdstuff/truemmer.mox", f);
  MtlFile mtl;
  mtl.materials = {Material(1, "truemmer.tga", 1, 0, 0, 0x504030)};
  Mtl(t, "stdstuff/truemmer.MTL", mtl);
  Texture(t, "stdstuff/Textures/truemmer.PTX", 0x403020, 4);
}

// The race's markers: the zone marker (the jump race's landing zone, the
// relay's hand-over zones; a flat box 20 across), the checkpoint gates at
// the start, on the way and at the finish, and the waypoint and stop
// markers over the gates between with the arrow over the waypoint marker
// (long along its forward axis, toward the next gate); the arrow over the
// next checkpoint and over a career place; the career's map-point markers
// (a place, a place not chosen, a change point, a collectable); the glowing
// arrow toward the nearest car behind and the three markers over
// opponents; the flat marker of the training race's ideal line.
void WriteRaceMarkers(const demodata::Tree& t) {
  struct Marker {
    const char* name;
    float half[3];
    uint32_t colour;
  };
  const Marker markers[] = {
      {"boxobject", {10, 1, 10}, 0x40C0FF},    {"checkpoint_start", {60, 20, 2}, 0x20C020},
      {"checkpoint1", {60, 20, 2}, 0xE0C020},  {"checkpoint_finish", {60, 20, 2}, 0xE0E0E0},
      {"waypoint1", {4, 4, 4}, 0x2080FF},      {"waypoint2", {4, 8, 4}, 0xFF4020},
      {"waypoint1_pf", {1, 1, 3}, 0x40C0FF},   {"Pfeil2", {1.5f, 1, 3}, 0xFFE040},
      {"WP_Location", {3, 6, 3}, 0x20E060},    {"WP_Repair", {3, 4, 3}, 0x909090},
      {"WP_Wexel", {3, 6, 3}, 0xE040E0},       {"WP_Collectable", {2, 2, 2}, 0xFFD700},
      {"Leuchtpfeil", {1, 0.2f, 2}, 0xFFC040}, {"ident_pf", {2, 2, 2}, 0xFF2020},
      {"ident_pf_02", {2, 2, 2}, 0x20FF20},    {"ident_pf_03", {2, 2, 2}, 0x2020FF},
      {"idealobp", {2, 0.2f, 2}, 0x40FF40}};
  for (const Marker& m : markers) {
    const std::string name = m.name;
    Mox(t, "stdstuff/" + name + ".mox", testsupport::MakeBoxMox(m.half[0], m.half[1], m.half[2]));
    MtlFile mtl;
    mtl.materials = {Material(1, (name + ".tga").c_str(), 1, 0, 0, m.colour)};
    Mtl(t, "stdstuff/" + name + ".MTL", mtl);
    Texture(t, "stdstuff/Textures/" + name + ".PTX", m.colour, 2);
  }
}

// A crate prop and its kickable variant, worth 25 by ObjValues.
void WriteCrate(const demodata::Tree& t) {
  MoxFile crate = testsupport::MakeBoxMox(10, 10, 10);
  crate.nodes[0].local[13] = 10;  // standing on the ground
  Mox(t, "stdstuff/Models/Crate.mox", crate);
  Mox(t, "stdstuff/Models/Crate_kp.mox", testsupport::MakeBoxMox(10, 10, 10));
  MtlFile mtl;
  mtl.materials = {Material(1, "crate.tga", 1, 0, 0, 0xA08050)};
  Mtl(t, "stdstuff/Models/Crate.MTL", mtl);
  Mtl(t, "stdstuff/Models/Crate_kp.MTL", mtl);
  Texture(t, "stdstuff/Models/crate.PTX", 0x806030, 4);
}

void WriteObjValues(const demodata::Tree& t) {
  demodata::WriteFile(t.game, "stdstuff/ObjValues.lc",
                      "-- Points for knocking objects over, by model name.\n"
                      "Crate = 25\n"
                      "Crate_kp = 25\n"
                      "Zaun01 = 30\n"
                      "Zaun01_kp = 30\n"
                      "Demo = 0\n"
                      "Hauler = 0\n");
}

// The files a car has besides its body and wheels: the ground shadow, a
// driver figure (number 0, no separate head) and a cockpit with the arms.
void WriteCarExtras(const demodata::Tree& t, const std::string& folder, float seatZ, uint32_t dash) {
  const std::string dir = "Autos/" + folder + "/";
  Texture(t, dir + "Textures/Shadow.PTX", 0x202020, 1, false, 0xA0);

  MoxFile driver;
  const float torso[3] = {-8, 18, seatZ}, torsoHalf[3] = {4, 5, 3};
  const float head[3] = {-8, 26, seatZ}, headHalf[3] = {2.5f, 3, 2.5f};
  testsupport::AppendBox(driver, torso, torsoHalf, 0);
  testsupport::AppendBox(driver, head, headHalf, 1);
  driver.materialIds = {1, 2};
  driver.nodes.push_back(testsupport::MakeNode("Driver", 0, 2));
  Mox(t, dir + "Driver/" + folder + "_dr00_1.mox", driver);
  MtlFile driverMtl;
  driverMtl.materials = {Material(1, "overall.tga", 1, 0, 0, 0x3050A0),
                         Material(2, "helmet.tga", 1, 0, 0, 0xE0E0E0)};
  Mtl(t, dir + "Driver/" + folder + "_dr00_1.MTL", driverMtl);
  Texture(t, dir + "Driver/Textures/overall.PTX", 0x3050A0, 4);
  Texture(t, dir + "Driver/Textures/helmet.PTX", 0xE0E0E0, 2, true);

  // The dash and the steering wheel lie below the cockpit eye (17 units up
  // in the coupe, 25 in the truck), so the road shows over them.
  MoxFile cockpit;
  const float panel[3] = {0, 9, seatZ + 14}, panelHalf[3] = {16, 3, 2};
  const float wheel[3] = {-8, 10, seatZ + 9}, wheelHalf[3] = {3.5f, 3.5f, 0.5f};
  testsupport::AppendBox(cockpit, panel, panelHalf, 0);
  testsupport::AppendBox(cockpit, wheel, wheelHalf, 0);
  cockpit.materialIds = {1};
  cockpit.nodes.push_back(testsupport::MakeNode("Cockpit", 0, 2));
  Mox(t, dir + "Cpit/CPIT_" + folder + ".MOX", cockpit);
  MtlFile cockpitMtl;
  cockpitMtl.materials = {Material(1, "dash.tga", 1, 0, 0, dash)};
  Mtl(t, dir + "Cpit/CPIT_" + folder + ".MTL", cockpitMtl);
  Texture(t, dir + "Cpit/Textures/dash.PTX", dash, 4);

  MoxFile arms;
  const float left[3] = {-11, 11, seatZ + 5}, right[3] = {-5, 11, seatZ + 5}, armHalf[3] = {1, 1, 4};
  testsupport::AppendBox(arms, left, armHalf, 0);
  testsupport::AppendBox(arms, right, armHalf, 0);
  arms.materialIds = {1};
  arms.nodes.push_back(testsupport::MakeNode("Arms", 0, 2));
  Mox(t, dir + "Cpit/Arms00_" + folder + ".MOX", arms);
  Mtl(t, dir + "Cpit/Arms00_" + folder + ".MTL", driverMtl);
}

// The start lights over the grid, each model centred where the race puts
// it: two posts standing at the course edges, the beam 45 units up across an
// 80-unit span, and the light with its six lamps (a node each) under it.
void WriteStartLights(const demodata::Tree& t) {
  const std::string dir = "stdstuff/Startampel/";
  MtlFile mtl;
  mtl.materials = {Material(1, "ampel.tga", 1, 0, 0, 0x404040), Material(2, "lamp.tga", 1, 0, 0, 0xFF2020)};
  const struct {
    const char* name;
    float y, hx, hy;
  } parts[3] = {{"traeger_l", 25, 2, 25}, {"traeger_r", 25, 2, 25}, {"traeger_m", 2, 40, 2}};
  for (const auto& p : parts) {
    MoxFile f;
    const float at[3] = {0, p.y, 0}, half[3] = {p.hx, p.hy, 2};
    testsupport::AppendBox(f, at, half, 0);
    f.materialIds = {1};
    f.nodes.push_back(testsupport::MakeNode("Post", 0, 1));
    Mox(t, dir + p.name + ".mox", f);
    Mtl(t, dir + p.name + ".MTL", mtl);
  }
  MoxFile light;
  light.materialIds = {1, 2};
  for (int i = 0; i < 6; ++i) {
    const float lamp[3] = {-12.5f + 5.0f * float(i), -4, -2.5f}, lampHalf[3] = {2, 2, 0.5f};
    testsupport::AppendBox(light, lamp, lampHalf, 1);
  }
  const float housing[3] = {0, -4, 0}, housingHalf[3] = {16, 5, 2};
  testsupport::AppendBox(light, housing, housingHalf, 0);
  // The six parts the start lights switch are the first six nodes: the
  // lamps, in pairs from the left. The housing comes last.
  for (int i = 0; i < 7; ++i) {
    const std::string name = i < 6 ? "Lamp" + std::to_string(i + 1) : "Housing";
    testsupport::MoxNodeRecord node = testsupport::MakeNode(name, int16_t(i), 1);
    if (i < 6) node.nextSibling = int16_t(i + 1);
    light.nodes.push_back(node);
  }
  Mox(t, dir + "Ampel.mox", light);
  Mtl(t, dir + "Ampel.MTL", mtl);
  Texture(t, dir + "Textures/ampel.PTX", 0x303030, 2);
  Texture(t, dir + "Textures/lamp.PTX", 0xFF3020, 1);
}

void WriteModels(const demodata::Tree& t) {
  WriteCar(t);
  WriteHauler(t);
  WriteCarExtras(t, "Demo", -5, 0x402020);
  WriteCarExtras(t, "Hauler", 30, 0x204020);
  WriteStartLights(t);
  WriteFlame(t);
  WriteDebris(t);
  WriteRaceMarkers(t);
  WriteCrate(t);
  WriteObjValues(t);
}

demodata::Registrar g_Models(40, "models", WriteModels);

}  // namespace
