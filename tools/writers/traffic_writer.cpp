/*
 * Makes the text and model files of traffic cars, trailers and rail vehicles in memory. The file
 * set functions build simple box bodies, wheels, materials, textures and collision hulls with
 * shared helpers and return them as pairs of path and bytes. They are tied together by names and
 * numbers: paths repeat the type's name, and material id 1 is the paint, 2 the tyre. Street lists
 * and definitions are text with CRLF line ends, built from records that can be changed first.
 */
#include "writers/traffic_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "writers/cpo_writer.h"
#include "writers/mtl_writer.h"
#include "writers/ptx_writer.h"
#include "writers/wav_writer.h"

namespace testsupport {

namespace {

std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(v));
  return text;
}

// The box is raised to y, the height of the body's centre, so that hull and visible body cover the
// same space.
std::string Hull(const std::array<float, 3>& half, float y) {
  CpoFile hull;
  CpoRecord box = CpoBoxHull(half);
  box.position = {0, y, 0};
  hull.records.push_back(box);
  hull.End();
  return BuildCpo(hull);
}

// A wheel: a cylinder around the x axis of `radius`, 5 wide.
std::string Wheel(float radius) {
  MoxFile wheel;
  AppendCylinder(wheel, -2.5f, 2.5f, radius, 12, 0);
  // Must match the tyre's id in Materials, which is written beside every wheel.
  wheel.materialIds = {2};
  wheel.nodes.push_back(MakeNode("Wheel", 0, 1));
  return BuildMox(wheel);
}

std::string Texture(uint32_t colour) {
  return BuildPtx(MakeArgbPtx(8, 8, 1, [=](uint32_t x, uint32_t y, uint32_t) {
    // A checkerboard of the colour and its half: 0xFF202020 alternates with 0xFF101010. The mask
    // clears the lowest bit of each channel, so the shift can't push it into the channel below;
    // full alpha is then put back.
    return ((x ^ y) & 1) ? colour : (colour & 0xFEFEFEu) >> 1 | 0xFF000000u;
  }));
}

// The materials of a vehicle: paint in two colour sets and the tyres.
std::string Materials(uint32_t paint) {
  MtlFile mtl;
  mtl.preamble = {"ColSetInf first, second"};
  MtlMaterial body = MakeTexturedMaterial(1, "paint.tga");
  // The second set inverts the paint's red, green and blue: 0x202020 becomes 0xDFDFDF. The two
  // entries go with the two names in the preamble.
  body.diffuse = {paint, paint ^ 0xFFFFFFu};
  mtl.materials = {body, MakeTexturedMaterial(2, "tyre.tga")};
  return BuildMtl(mtl);
}

}  // namespace

// A negative typeLines writes the real number of lines, any other value is written as it stands,
// even if it differs. A negative density leaves that last field out.
std::string BuildStreetList(const StreetList& list) {
  std::string s = "; street list\r\n";
  s += std::to_string(list.cars) + ", " + Number(list.viewRadius) + ", " +
       std::to_string(list.typeLines >= 0 ? list.typeLines : int(list.lines.size())) + ", " +
       Number(list.spawnDistance) + ", " + Number(list.nearDistance) + ", " + std::to_string(list.spare);
  if (list.density >= 0) s += ", " + std::to_string(list.density);
  s += "\r\n";
  for (const StreetListLine& l : list.lines) {
    s += l.type + ", " + Number(l.speedFactor) + ", " + Number(l.second) + ", " +
         std::to_string(l.byteValue) + ", " + std::to_string(l.maxCount);
    // Fields are told apart by position, so a siren is written only behind a horn; without a horn
    // it is dropped.
    if (!l.horn.empty()) {
      s += ", " + l.horn;
      if (!l.siren.empty()) s += ", " + l.siren + ", " + std::to_string(l.sirenTag);
    }
    s += "\r\n";
  }
  return s;
}

StreetList CrowdedDemoStreetList() {
  StreetList list;
  list.cars = 250;
  list.viewRadius = 120;
  list.density = 100;
  list.lines = {{.type = "DemoCar", .horn = "demo_horn"},
                {.type = "DemoTruck", .speedFactor = 0.8f, .maxCount = 4, .horn = "demo_horn"}};
  return list;
}

// Finds the first section with this keyword or appends an empty one. The reference points into the
// vector, so use it before another call adds a section or Drop moves them.
std::string& TrafficDefinition::Values(const std::string& keyword) {
  for (TrafficSection& s : sections)
    if (s.keyword == keyword) return s.values;
  sections.push_back({keyword, ""});
  return sections.back().values;
}

// Removes every section with the keyword and keeps the order of the rest; an absent keyword
// changes nothing.
void TrafficDefinition::Drop(const std::string& keyword) {
  sections.erase(std::remove_if(sections.begin(), sections.end(),
                                [&](const TrafficSection& s) { return s.keyword == keyword; }),
                 sections.end());
}

// Only the name, top speed and engine vary; the other sections start with fixed values that can be
// changed through Values and Drop. Their order here is their order in the file.
TrafficDefinition MakeTrafficDefinition(const std::string& name, float kmh, const std::string& engine) {
  TrafficDefinition d;
  d.firstLine = "!" + name;
  d.sections = {
      {"REIF", "14, 14, 22, -22, 6, 0, 0, 0, 0, 0"},
      {"NMKU", "150, 250, 330, 380, 400, 400, 380, 340, 280"},
      {"GETR", "0, 4, 0, 0, 30, 20, 14, 10"},
      {"GRIP", "1, 1, 1500"},
      {"LITS", "11, 6, -30, 11, 5, 30"},
      {"SOUN", "3000, " + engine},
      {"VCAM", "40, 120"},
      {"KLAS", "0"},
      {"TOPS", Number(kmh)},
      {"BLINK", "0.8"},
  };
  return d;
}

// A section takes two lines, so KLAS with the value 0 becomes "#KLAS" and then "0". The values are
// written unchecked.
std::string BuildTrafficDefinition(const TrafficDefinition& d) {
  std::string s = d.firstLine + "\r\n";
  for (const TrafficSection& section : d.sections)
    s += "#" + section.keyword + "\r\n" + section.values + "\r\n";
  return s;
}

std::vector<GameFile> TrafficTypeFileSet(const TrafficTypeFiles& t) {
  // For a type DemoCar the definition is Traffic/DemoCar/_DemoCar.trf, and the other names start
  // with Traffic/DemoCar/DemoCar.
  const std::string folder = "Traffic/" + t.name + "/", base = folder + t.name;
  std::vector<GameFile> files;
  files.push_back({folder + "_" + t.name + ".trf", BuildTrafficDefinition(t.definition)});
  // The body and its detail levels: the box, with a cabin on the full one.
  const float centre[3] = {0, t.bodyY, 0}, half[3] = {t.bodyHalf[0], t.bodyHalf[1], t.bodyHalf[2]};
  MoxFile body;
  AppendBox(body, centre, half, 0);
  // The cabin is 3 high to either side of its centre, which lies 3 above the body's top, so it
  // rests on the body without a gap.
  const float cabin[3] = {0, t.bodyY + t.bodyHalf[1] + 3, -t.bodyHalf[2] * 0.2f};
  const float cabinHalf[3] = {t.bodyHalf[0] * 0.85f, 3, t.bodyHalf[2] * 0.4f};
  AppendBox(body, cabin, cabinHalf, 0);
  body.materialIds = {1};
  body.nodes.push_back(MakeNode("Body", 0, 2));
  body.markers = t.markers;
  files.push_back({base + ".mox", BuildMox(body)});
  files.push_back({base + ".MTL", Materials(t.paint)});
  MoxFile plain;
  AppendBox(plain, centre, half, 0);
  plain.materialIds = {1};
  plain.nodes.push_back(MakeNode("Body", 0, 1));
  for (const char* level : {"_med", "_low"}) {
    // The letter after the underscore tells the levels apart, so a new level needs a first letter
    // of its own.
    if ((level[1] == 'm' && !t.medium) || (level[1] == 'l' && !t.low)) continue;
    files.push_back({base + level + ".mox", BuildMox(plain)});
    files.push_back({base + level + ".MTL", Materials(t.paint)});
  }
  // Either two wheel models with their own suffixes or one shared model; all have the same radius
  // and materials.
  for (const char* wheel :
       t.axleWheels ? std::vector<const char*>{"_r_v", "_r_h"} : std::vector<const char*>{"_r"}) {
    files.push_back({base + wheel + ".mox", Wheel(t.wheelRadius)});
    files.push_back({base + wheel + ".MTL", Materials(0x202020)});
  }
  if (t.hull) files.push_back({base + "_colli.cpo", Hull(t.bodyHalf, t.bodyY)});
  // The alpha is forced to full, so a paint given as plain RGB still makes an opaque texture.
  files.push_back({folder + "Textures/paint.PTX", Texture(0xFF000000u | t.paint)});
  files.push_back({folder + "Textures/tyre.PTX", Texture(0xFF202020u)});
  return files;
}

std::vector<GameFile> TrailerTypeFileSet(const TrailerTypeFiles& t) {
  const std::string folder = "Haenger/" + t.name + "/", base = folder + t.name;
  std::vector<GameFile> files;
  MoxFile body;
  const float centre[3] = {0, t.bodyY, 0}, half[3] = {t.bodyHalf[0], t.bodyHalf[1], t.bodyHalf[2]};
  AppendBox(body, centre, half, 0);
  body.materialIds = {1};
  body.nodes.push_back(MakeNode("Body", 0, 1));
  if (t.secondHull) {
    // The links are indices: Body names node 1 as its child and the new node names 0 as its
    // parent. It must therefore be appended directly after Body.
    body.nodes[0].firstChild = 1;
    MoxNodeRecord tarp = MakeNode("Plane", -1, 0);
    tarp.parent = 0;
    tarp.words[3] = 6;
    body.nodes.push_back(tarp);
  }
  body.markers.push_back(TrafficMarker(24, 0, 0, t.couplingZ));
  for (const auto& w : t.wheels) body.markers.push_back(TrafficMarker(20, w[0], w[1], w[2]));
  // Sits at the back face, 2 units inside the side of the body, and is turned round to face
  // backwards.
  body.markers.push_back(
      TrafficMarker(3, t.bodyHalf[0] - 2, t.bodyY, -t.bodyHalf[2], 3, 5, 0xFFFF2010, true));
  files.push_back({base + ".mox", BuildMox(body)});
  files.push_back({base + ".MTL", Materials(0xC0C0C8)});
  files.push_back({base + "_colli.cpo", Hull(t.bodyHalf, t.bodyY)});
  if (t.secondHull)
    files.push_back(
        {base + "_colli2.cpo", Hull({t.bodyHalf[0], t.bodyHalf[1] * 0.5f, t.bodyHalf[2]}, t.bodyY)});
  files.push_back({base + "_r.mox", Wheel(t.wheelRadius)});
  files.push_back({base + "_r.MTL", Materials(0x202020)});
  files.push_back({folder + "Textures/paint.PTX", Texture(0xFFC0C0C8u)});
  files.push_back({folder + "Textures/tyre.PTX", Texture(0xFF202020u)});
  return files;
}

std::vector<GameFile> RailVehicleFileSet(const RailVehicleFiles& v) {
  const std::string folder = "Trains/" + v.name + "/", base = folder + v.name;
  std::vector<GameFile> files;
  MoxFile body;
  const float centre[3] = {0, v.bodyY, 0}, half[3] = {v.bodyHalf[0], v.bodyHalf[1], v.bodyHalf[2]};
  AppendBox(body, centre, half, 0);
  body.materialIds = {1};
  body.nodes.push_back(MakeNode("Body", 0, 1));
  body.markers = v.markers;
  files.push_back({base + ".mox", BuildMox(body)});
  files.push_back({base + ".MTL", Materials(v.paint)});
  if (v.hull) files.push_back({base + "_colli.cpo", Hull(v.bodyHalf, v.bodyY)});
  // A pitch of 0 or less means no sound file.
  if (v.hz > 0) {
    WavFile wav;
    wav.samples = SineSamples(2205, v.hz, wav.rate, 0.4);
    files.push_back({base + ".wav", BuildWav(wav)});
  }
  files.push_back({folder + "Textures/paint.PTX", Texture(0xFF000000u | v.paint)});
  return files;
}

RailVehicleFiles MakeWagonFiles(const std::string& name, std::array<float, 3> half) {
  RailVehicleFiles v;
  v.name = name;
  v.bodyHalf = half;
  // Puts the underside of the box at y = 0.
  v.bodyY = half[1];
  // Makes both ends alike: with a half length of 100, the kind 24 markers lie at z = 103 and -103,
  // the kind 20 ones at 88 and -88.
  for (float s : {1.0f, -1.0f}) {
    v.markers.push_back(TrafficMarker(24, 0, 4, s * (half[2] + 3)));
    v.markers.push_back(TrafficMarker(20, 0, 0, s * (half[2] - 12)));
  }
  return v;
}

// The position goes into matrix elements 12 to 14, and size2 into the phase field.
MoxMarkerRecord TrafficMarker(uint32_t kind, float x, float y, float z, float size1, float size2,
                              uint32_t colour, bool back) {
  MoxMarkerRecord m;
  m.kind = kind;
  m.size = size1;
  m.phase = size2;
  m.colour = colour;
  m.owner = 0;
  m.matrix[12] = x;
  m.matrix[13] = y;
  m.matrix[14] = z;
  // Negating both the x and the z axis is a half turn about the vertical; negating just one would
  // mirror the marker.
  if (back) m.matrix[0] = -1, m.matrix[10] = -1;
  return m;
}

// The sine is computed with the rate stored in the file, so that it plays at the wanted pitch.
GameFile TrafficSample(const std::string& name, double hz) {
  WavFile wav;
  wav.samples = SineSamples(2205, hz, wav.rate, 0.4);
  return {"Traffic/TRmotoren/" + name + ".wav", BuildWav(wav)};
}

}  // namespace testsupport
