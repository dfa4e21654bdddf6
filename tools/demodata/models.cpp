// Models of the demo tree, made from boxes, cylinders and tubes, each with
// its MTL file and textures: a car body with its four wheels, the race's
// flame and debris models, a crate prop with its kickable variant, and the
// ObjValues tuning script.
#include <cmath>
#include <cstdint>
#include <string>

#include "demodata.h"
#include "support/writers/mox_writer.h"
#include "support/writers/mtl_writer.h"
#include "support/writers/ptx_writer.h"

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

// The car: a body box and a cabin (glass) on it, lamps as glow markers and
// the four wheel positions as kind 20 markers. Length along z, 40 x 12 x 80.
void WriteCar(const demodata::Tree& t) {
  MoxFile f;
  const float body[3] = {0, 8, 0}, bodyHalf[3] = {20, 6, 40};
  const float cabin[3] = {0, 19, -5}, cabinHalf[3] = {17, 5, 18};
  testsupport::AppendBox(f, body, bodyHalf, 0);
  testsupport::AppendBox(f, cabin, cabinHalf, 1);
  f.materialIds = {1, 2};
  f.nodes.push_back(testsupport::MakeNode("Body", 0, 1));
  f.nodes.push_back(testsupport::MakeNode("Cabin", 1, 1));
  f.nodes[0].firstChild = 1;
  f.nodes[1].parent = 0;
  for (float x : {-14.0f, 14.0f}) {
    f.markers.push_back(Marker(7, x, 9, 40.5f, 0xFFFFF4E0, 6, 0));    // headlights
    f.markers.push_back(Marker(7, x, 10, -40.5f, 0xFFFF2010, 4, 0));  // rear lights
  }
  f.markers.push_back(Marker(8, -19, 10, 39, 0xFFFFA000, 3, 0));  // blinker
  for (float x : {-21.0f, 21.0f})
    for (float z : {-26.0f, 26.0f}) f.markers.push_back(Marker(20, x, 7, z, 0xFFFFFFFF, 7, 0));
  Mox(t, "Autos/Demo/Demo.mox", f);
  MtlFile mtl;
  // Paint carries the vinyl and shows dirt and scratches; two colour sets.
  MtlMaterial paint = Material(1, "paint.tga", 1, 0, 1 | 4, 0xC02020);
  paint.diffuse = {0xC02020, 0x2040C0};
  // Lacquer: the surroundings mirrored, more at grazing angles.
  paint.reflect2 = {0xFFFFFF};
  paint.fresnel = std::array<int, 3>{60, 25, 70};
  mtl.preamble = {"ColSetInf red, blue"};
  mtl.materials = {paint, Material(2, "glass.tga", 1, 1, 0, 0x203040)};
  mtl.materials[1].transparency = 0.6f;
  Mtl(t, "Autos/Demo/Demo.MTL", mtl);

  // Wheels: a tyre tube (radius 7, tread width 6) and a rim disc inside it.
  MoxFile wheel;
  testsupport::AppendTube(wheel, -3, 3, 4.5f, 7, 16, 0);
  testsupport::AppendCylinder(wheel, -2.5f, 2.5f, 4.5f, 16, 1);
  wheel.materialIds = {1, 2};
  wheel.nodes.push_back(testsupport::MakeNode("Wheel", 0, 2));
  MtlFile wheelMtl;
  wheelMtl.materials = {Material(1, "reifen_seite1.tga", 1, 0, 0, 0x202020),
                        Material(2, "rim.tga", 1, 0, 0, 0xC0C0C0)};
  for (const char* name : {"hl", "hr", "vl", "vr"}) {
    Mox(t, std::string("Autos/Demo/Demo_r_") + name + ".mox", wheel);
    Mtl(t, std::string("Autos/Demo/Demo_r_") + name + ".MTL", wheelMtl);
  }
  Texture(t, "Autos/Demo/Textures/paint.PTX", 0xB0B0B0, 2);
  Texture(t, "Autos/Demo/Textures/glass.PTX", 0x304050, 1, false, 0x90);
  Texture(t, "Autos/Demo/Textures/reifen_seite1.PTX", 0x181818, 8, true);
  Texture(t, "Autos/Demo/Textures/rim.PTX", 0x909098, 4);
  Texture(t, "Autos/Demo/Textures/Dirt.PTX", 0x604020, 8);
  Texture(t, "Autos/Demo/Textures/Scratch.PTX", 0xE0E0E0, 16, true);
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
                      "Demo = 0\n");
}

void WriteModels(const demodata::Tree& t) {
  WriteCar(t);
  WriteFlame(t);
  WriteDebris(t);
  WriteCrate(t);
  WriteObjValues(t);
}

demodata::Registrar g_Models(40, "models", WriteModels);

}  // namespace
