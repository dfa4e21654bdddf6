/*
 * Turns plain records into the bytes of the two terrain files, appending section after section to
 * a ByteWriter. Counts in the headers come from the sizes of the records unless an override is
 * set, and an override changes only the written word, not the data behind it. BuildQad delegates
 * fixed-size records to the small Write functions, whose layout depends on the format or data
 * version passed in. BuildSceneryGrid makes the block that a caller stores in QadFile::grid, which
 * BuildQad copies unchanged.
 */
#include "writers/scenario_terrain_writer.h"

#include "writers/byte_writer.h"

namespace testsupport {

std::string BuildGeo(const GeoFile& file) {
  ByteWriter w;
  uint32_t vertexTotal = 0;
  // Summed from the real slots, not from vertexCountOverride, so the format 1 block keeps matching
  // the vertices that are written.
  for (const auto& slot : file.slots) vertexTotal += uint32_t(slot.size());
  w.U32(file.magic).U32(file.dataVersion).U32(file.format).U32(file.slotCount);
  w.U32(file.indexCountOverride.value_or(uint32_t(file.indices.size())));
  for (uint32_t r : file.reserved) w.U32(r);
  // The loop is fixed at 64 words and ignores slotCount, so a changed slotCount does not shift the
  // data after it.
  for (int s = 0; s < 64; ++s) {
    auto o = file.vertexCountOverride.find(s);
    w.U32(o != file.vertexCountOverride.end() ? o->second : uint32_t(file.slots[size_t(s)].size()));
  }
  for (const auto& slot : file.slots) {
    for (const GeoVertex& v : slot) {
      w.F32(v.x).F32(v.y).F32(v.z).U32(v.normal);
      w.F32(v.uv0[0]).F32(v.uv0[1]).F32(v.uv1[0]).F32(v.uv1[1]).U32(v.weights).U32(v.light);
    }
  }
  if (file.format == 1)
    w.Raw(std::string(size_t(vertexTotal) * 32, char(file.format1Fill)).data(), vertexTotal * 32);
  for (uint16_t i : file.indices) w.U16(i);
  return w.str();
}

namespace {

// A record takes 2 bytes in format 0, 100 bytes in formats 1 to 0xFFFF and 116 bytes from 0x10000.
void WriteType(ByteWriter& w, const QadObjectType& t, uint32_t format) {
  if (format == 0) {
    w.U16(t.kind);
    return;
  }
  w.U16(t.kind).U16(t.kickClassPlusOne);
  if (format < 0x10000) {
    w.Zeros(96);
    return;
  }
  w.U16(t.parameter).Zeros(14).FixedString(t.sound1, 48).FixedString(t.sound2, 48);
}

void WriteCell(ByteWriter& w, const QadCell& c) {
  w.U16(c.value0)
      .U16(c.value1)
      .U32(c.firstTriangle)
      .U32(c.value8)
      .U32(c.firstQuadChunk)
      .U32(c.quadChunkCount);
  for (float f : c.sphere) w.F32(f);
  w.U16(c.firstPlaced)
      .U16(c.placedCount)
      .U16(c.firstLight)
      .U16(c.lightCount)
      .U16(c.terrainChunk)
      .U16(c.reserved);
}

void WriteTexChunk(ByteWriter& w, const QadTexChunk& t, bool wide) {
  for (uint16_t v : t.textures) w.U16(v);
  for (uint16_t v : t.values) w.U16(v);
  w.U16(t.shading);
  if (wide) w.U16(uint16_t(t.texAnim)).U16(t.reserved);
  for (float f : t.pixelParams) w.F32(f);
  w.U32(t.keys[0]).U32(t.keys[1]);
}

// The differences in the Zeros calls are byte offsets within the record: the wide form has 68
// bytes up to the scale and its shadow at 106, the narrow one 56 and 94. A field added before them
// must change these numbers too.
void WritePlaced(ByteWriter& w, const QadPlacedObject& p, bool wide) {
  w.Zeros(32).U16(p.type).Zeros(2);
  for (float f : p.position) w.F32(f);
  if (wide) {
    for (float f : p.orientation) w.F32(f);
    w.F32(p.scale).Zeros(106 - 68).U16(p.shadow).Zeros(4);
  } else {
    w.F32(p.yaw).F32(p.scale).Zeros(94 - 56).U16(p.shadow).Zeros(4);
  }
}

void WriteLight(ByteWriter& w, const QadLight& l, bool wide) {
  if (!wide) {
    // Elements 12 to 14 of the matrix are its translation.
    w.F32(l.transform[12]).F32(l.transform[13]).F32(l.transform[14]).U32(l.colour & 0xFFFFFF);
    return;
  }
  w.U32(l.kind);
  for (float f : l.params) w.F32(f);
  w.U32(l.colour).U16(l.value).U16(0);
  for (float f : l.transform) w.F32(f);
}

void WriteMaterial(ByteWriter& w, const QadMaterial& m) {
  w.FixedString(m.name, 64);
  for (int16_t f : m.fields) w.U16(uint16_t(f));
  // The name and the six fields fill 76 bytes, so value76 lands at offset 76, noCollision at 140
  // and noShadow at 144, in a record of 156 bytes.
  w.U8(m.value76).Zeros(140 - 77).U16(m.noCollision).U16(0).U16(m.noShadow).Zeros(156 - 146);
}

void WriteSound(ByteWriter& w, const QadSoundPoint& s) {
  for (float f : s.position) w.F32(f);
  w.FixedString(s.name, 32);
  w.U16(s.volume).U16(s.pitch).U16(s.range).U16(s.flags).U16(s.repeatMin).U16(s.repeatMax).Zeros(12);
}

}  // namespace

std::string BuildQad(const QadFile& f, QadLayout* layout) {
  QadLayout l;
  ByteWriter w;
  const QadCountOverrides& o = f.counts;

  // Named objects: the block of names and the entries.
  std::string block;
  std::vector<uint32_t> offsets;
  for (const QadNamedObject& n : f.named) {
    // An offset is the block's length before the name is added: "Ab" and "C" get 0 and 3, as each
    // name ends with a zero byte. An override does not move the names after it.
    offsets.push_back(n.offsetOverride.value_or(uint32_t(block.size())));
    block += n.name;
    block += '\0';
  }
  // Replaced after the offsets are taken, so the entries keep the offsets of the original names.
  if (f.nameBlockOverride) block = *f.nameBlockOverride;

  if (f.tag) w.U32(0x51554144).U32(f.version);
  l.header = w.size();
  const uint32_t names = uint32_t(f.textureNames.size());
  const uint32_t loaded = f.loadedTextureCount.value_or(uint16_t(names));
  const uint32_t lightCount = uint32_t(f.lights.size());
  w.U32(f.kept[0]).U32(f.kept[1]);
  w.U32(o.width.value_or(f.width)).U32(o.height.value_or(f.height));
  w.U32(o.cellCount.value_or(uint32_t(f.cells.size())));
  w.U32(o.quadChunkCount.value_or(uint32_t(f.quadChunks.size())));
  // Loaded names are counted in the low 16 bits, the remaining ones in the high 16: 5 names with 3
  // loaded give 0x20003.
  w.U32(o.textureField.value_or(loaded | (names - loaded) << 16));
  w.U32(o.typeCount.value_or(uint32_t(f.types.size())));
  w.U32(o.triangleCount.value_or(f.triangleCount));
  w.U32(o.texChunkCount.value_or(uint32_t(f.texChunks.size())));
  w.U32(o.placedCount.value_or(uint32_t(f.placed.size())));
  w.U32(o.materialCount.value_or(uint32_t(f.materials.size())));
  w.U32(o.gridSize.value_or(uint32_t(f.grid.size())));
  // The light format sits in the top byte above the count: 2 lights of format 1 give 0x01000002.
  w.U32(o.lightField.value_or(lightCount | uint32_t(f.lightFormat) << 24));
  w.U32(f.typeFormat);
  w.U32(o.soundCount.value_or(uint32_t(f.sounds.size())));
  l.extension = w.size();
  const bool extension = f.tag && f.version >= 0x10000;
  const uint32_t namedBlockSize = o.namedBlockSize.value_or(uint32_t(block.size()));
  const uint32_t namedCount = o.namedCount.value_or(uint32_t(f.named.size()));
  if (extension) w.U32(namedBlockSize).U32(namedCount).Zeros(48);
  l.textureNames = w.size();
  for (const std::string& n : f.textureNames) w.FixedString(n, 32);
  l.typeNames = w.size();
  for (const QadObjectType& t : f.types) w.FixedString(t.name, 32);
  l.types = w.size();
  for (const QadObjectType& t : f.types) WriteType(w, t, f.typeFormat);
  l.cells = w.size();
  for (const QadCell& c : f.cells) WriteCell(w, c);
  l.grid = w.size();
  w.Raw(f.grid.data(), f.grid.size());
  l.quadChunks = w.size();
  for (const QadQuadChunk& c : f.quadChunks)
    w.U32(c.firstTriangle).U32(c.triangleCount).U16(c.texChunk).U16(c.reserved);
  l.texChunks = w.size();
  const bool wideTexChunks = f.dataVersion >= 0x10003;
  for (const QadTexChunk& t : f.texChunks) WriteTexChunk(w, t, wideTexChunks);
  l.texAnims = w.size();
  // All 16 animations are written, 896 bytes, with no count in the header; only the data version
  // decides whether they are present.
  if (wideTexChunks) {
    for (const QadTexAnim& a : f.texAnims) {
      for (int32_t s : a.settings) w.I32(s);
      for (int32_t s : a.tail) w.I32(s);
    }
  }
  l.placed = w.size();
  for (const QadPlacedObject& p : f.placed) WritePlaced(w, p, f.dataVersion >= 0x10002);
  l.namedBlock = w.size();
  // The game reads the names only when both header values are above 0.
  const bool named = extension && namedBlockSize > 0 && namedCount > 0;
  if (named) w.Chars(block);
  l.namedEntries = w.size();
  if (named) {
    // Entries follow the real list even if namedCount is overridden with another value above 0.
    for (size_t i = 0; i < f.named.size(); ++i) w.U16(f.named[i].placed).U16(0).U32(offsets[i]);
  }
  l.lights = w.size();
  for (const QadLight& light : f.lights) WriteLight(w, light, f.lightFormat >= 1);
  l.materials = w.size();
  for (const QadMaterial& m : f.materials) WriteMaterial(w, m);
  l.materialMap = w.size();
  // Depends on the real materials, not on an overridden materialCount.
  if (!f.materials.empty()) {
    for (int16_t m : f.materialMap) w.U16(uint16_t(m));
  }
  l.sounds = w.size();
  for (const QadSoundPoint& s : f.sounds) WriteSound(w, s);
  l.end = w.size();
  // A section that was left out has the same offset as the one after it.
  if (layout) *layout = l;
  return w.str();
}

std::vector<uint8_t> BuildSceneryGrid(uint32_t width, uint32_t height,
                                      const std::vector<std::vector<GridGroup>>& lists) {
  const size_t cells = size_t(width) * height * 16;
  ByteWriter w;
  // Reserves one 32-bit offset per list; each is patched below once the start of its list is
  // known. Offsets count from the start of the block: a 1 x 1 grid has 16 lists and a 64-byte
  // table, so empty lists start at 64, 66 and so on up to 94.
  w.Zeros(cells * 4);
  for (size_t c = 0; c < cells; ++c) {
    w.PatchU32(c * 4, uint32_t(w.size()));
    // Cells without an entry in lists get an empty list, and surplus entries are ignored.
    if (c < lists.size()) {
      for (const GridGroup& g : lists[c]) {
        w.U16(uint16_t(g.triangles.size())).U16(g.quad);
        for (uint16_t t : g.triangles) w.U16(t);
      }
    }
    // A triangle count of 0 ends the list, so every group needs at least one triangle.
    w.U16(0);
  }
  return w.bytes();
}

}  // namespace testsupport
