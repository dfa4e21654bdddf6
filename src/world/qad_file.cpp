// The terrain grid and object file (.qad): an optional "DAUQ" tag with the
// file's version, a 64-byte header of counts, an extension for version
// 0x10000 and up, then the sections in a fixed order. Record formats inside
// depend on the .qad version, on format values of the header and on the
// terrain data version of the .geo (ScenarioDataVersion).

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "render/textures.h"
#include "world/effects/tex_anim.h"
#include "world/named_objects.h"
#include "world/scenario_file_io.h"
#include "world/scenario_files.h"

using namespace scenario_io;

namespace {

// Loads one scenario grid file into the global terrain and object tables, and frees those tables
// again. ReadQadFile drops the previous contents, reads the sections strictly in file order and
// converts older, shorter records to the same in-memory structs. It then closes the file and lets
// CheckReferences repair indices in place, so later code can index the tables directly. Terrain
// vertices and indices, their counts and the data version come from globals that must be filled
// before ReadQadFile runs. Errors while loading go through Fail, which releases what was loaded so
// far and gives the caller false.
constexpr uint32_t kQadTag = 0x51554144;  // "DAUQ"
// Sixteen 32-bit words; the first two are read with the rest but not kept in QadHeader.
constexpr uint32_t kQadHeaderSize = 64;
constexpr uint32_t kQadExtensionSize = 56;
constexpr uint32_t kQuadRecordSize = 48;
constexpr uint32_t kQuadChunkRecordSize = 12;
constexpr uint32_t kTexChunkOldSize = 56;
constexpr uint32_t kTexAnimRecordSize = 56;
// The 12 bytes between the two placed record sizes are a four-float quaternion in place of one yaw
// angle. That is why the fields behind it sit 12 bytes later in the wide record: scale at 64
// instead of 52, shadow at 106 instead of 94.
constexpr uint32_t kPlacedRecordSize = 112;
constexpr uint32_t kPlacedOldRecordSize = 100;
constexpr uint32_t kNamedEntrySize = 8;
// The wide light record is 24 bytes of fields and a 64-byte matrix; the old one is three floats of
// position and a colour.
constexpr uint32_t kLightRecordSize = 88;
constexpr uint32_t kLightOldRecordSize = 16;
constexpr uint32_t kAmbientSoundRecordSize = 68;
constexpr int32_t kMaxObjectTypes = 32767;  // placements name their type with a signed 16-bit index

// Two fields are packed. textureField has the number of textures to load in its low 16 bits and
// the number of further names in the high 16; lightField has the light count in its low 24 bits
// and the record format in the top 8. The named-object fields default to 0, so a file without the
// extension skips that section.
struct QadHeader {
  uint32_t width, height, cellCount, quadChunkCount;
  uint32_t textureField, typeCount, triangleCount, texChunkCount;
  uint32_t placedCount, materialCount, gridSize, lightField;
  uint32_t typeFormat, soundCount;
  uint32_t namedBlockSize = 0, namedCount = 0;
};

// Returns false so that callers can write "return Fail(...)". It can run after any section, which
// works because the free functions take null arrays and the counts are set back to zero together
// with them.
bool Fail(GameFile* f, const char* path, const char* why) {
  DebugLog("Scenario grid file %s: %s\n", path, why);
  CloseGameFile(f);
  FreeQadRecords();
  FreeNamedObjects();
  return false;
}

// Stands in when the header gives no surface materials. One material and a map of zeros keep the
// rule that CheckReferences relies on: material 0 exists and each map entry names an existing
// material.
void SetDefaultMaterial() {
  SurfaceMaterialCount = 1;
  SurfaceMaterial& m = SurfaceMaterials[0];
  std::memset(&m, 0, sizeof(m));
  std::strcpy(m.name, "Default");
  m.grip = 0;
  m.value66 = 100;
  m.value68 = 100;
  m.value70 = 0;
  m.surfaceClass = 0;
  m.flagBits = 1;
  m.value76 = 0;
  std::memset(TextureMaterialMap, 0, sizeof(TextureMaterialMap));
}

// ---- Sections ------------------------------------------------------------------

void ReadObjectType(ObjectType& t, const ByteReader& r, uint32_t format) {
  // A format 0 record is just these two bytes, so nothing behind them may be read for it.
  t.kind = r.S16(0);
  if (format == 0) {
    t.KickClass = -1;
    t.parameter = 0;
    return;
  }
  // The file stores the class plus one: 0 becomes -1, the negative class for which SpawnPropOfType
  // makes no prop, and 3 becomes 2.
  t.KickClass = int16_t(r.U16(2) - 1);
  t.parameter = format >= 0x10000 ? r.S16(4) : 0;
  // Only the 116-byte records have the sound names, which end exactly at 68 + 48 = 116. For
  // shorter records the names keep the zeros that ReadQadFile put there beforehand.
  if (format >= 0x10000) {
    CopyName(t.soundName1, sizeof(t.soundName1), r.Sub(20, 48));
    CopyName(t.soundName2, sizeof(t.soundName2), r.Sub(68, 48));
  }
}

// Copies the run starts and counts as the file has them; CheckReferences later cuts them to the
// tables they index, which are not loaded yet at this point. The last two bytes of the record are
// not used.
void ReadQuad(Quad& q, const ByteReader& r) {
  q.value0 = r.U16(0);
  q.value1 = r.U16(2);
  q.firstTriangle = r.S32(4);
  q.value8 = r.S32(8);
  q.firstQuadChunk = r.S32(12);  // checked as unsigned below
  q.quadChunkCount = r.S32(16);
  r.Floats(q.sphere, 20, 4);
  q.firstPlacedObject = r.U16(36);
  q.placedObjectCount = r.U16(38);
  // Track objects and dynamic props do not come from this file, so a cell starts with an empty
  // track run and an empty dynamic list, whose ends are -1.
  q.firstTrackObject = q.trackObjectCount = 0;
  q.dynHead = q.dynTail = -1;
  q.dynCount = 0;
  q.firstLightObject = r.U16(40);
  q.lightObjectCount = r.U16(42);
  q.terrainChunk = r.U16(44);
}

// `wide` must match the record size the caller reads with, since it selects the offsets of
// everything behind the position.
void ReadPlacedObject(PlacedObject& p, const ByteReader& r, bool wide) {
  p.objectType = int16_t(r.U16(32));  // checked by the caller
  r.Floats(&p.position.x, 36, 3);
  if (wide) {
    r.Floats(&p.orientation.x, 48, 4);
    p.scale = r.F32(64);
    p.shadow = r.S16(106);
  } else {
    // The old record turns the object about the vertical axis alone; the yaw is made into a
    // quaternion so that both formats fill the same field.
    QuatFromYaw(&p.orientation.x, r.F32(48));
    p.scale = r.F32(52);
    p.shadow = r.S16(94);
  }
  if (p.scale < 0) {  // a negative scale sinks the object
    // A stored scale of -1.5 at height 200 becomes scale 1.5 at height 130. The position must
    // already be read, as it is changed here.
    p.scale = -p.scale;
    p.position.y -= 70.0f;
  }
  // -1 means no named object; ReadNamedObjects sets the link later for the objects that have a
  // name.
  p.movedObject = -1;
  // Clear at load: no prop stands in for the object, so it is drawn and collides.
  p.inUse = 0;
  p.lastTouchTime = -1.0f;
  p.boxMin = p.boxMax = Vec3{0, 0, 0};
}

// Both formats end up with a full matrix whose elements 12 to 14 are the position, so the shared
// code at the end can take the position from there.
void ReadLight(LightObject& l, const ByteReader& r, bool wide) {
  if (wide) {
    l.kind = r.S32(0);
    r.Floats(l.params, 4, 3);
    l.colour = r.U32(16);
    // A colour with zero alpha is made opaque: 0x00FF8040 becomes 0xFFFF8040. Another alpha, such
    // as 0x80, is kept.
    if ((l.colour >> 24) == 0) l.colour |= 0xFF000000u;
    l.value = r.U16(20);
    r.Floats(l.transform, 24, 16);
  } else {  // a lamp at a position
    l.kind = 10;
    l.params[0] = l.params[1] = l.params[2] = 0;
    // Here the alpha byte is overwritten whatever the file holds, unlike in the wide record.
    l.colour = r.U32(12) | 0xFF000000u;
    l.value = 0;
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(l.transform, kIdentity, sizeof(kIdentity));
    // Must follow the copy of the identity matrix, which would otherwise reset the position to the
    // origin.
    r.Floats(l.transform + 12, 0, 3);
  }
  l.runtimeIndex = -1;
  l.position = Vec3{l.transform[12], l.transform[13], l.transform[14]};
}

// Uses the first 56 of the record's 68 bytes. The sample and voice slots start at -1 because they
// are run-time state and not file data.
void ReadAmbientSound(AmbientSoundPoint& s, const ByteReader& r) {
  r.Floats(&s.position.x, 0, 3);
  CopyName(s.soundName, sizeof(s.soundName), r.Sub(12, 32));
  s.volume = r.S16(44);
  s.pitch = r.S16(46);
  s.range = r.S16(48);
  s.sampleSlot = s.voiceSlot = -1;
  s.flags = r.U16(50);
  s.repeatMin = r.S16(52);
  s.repeatMax = r.S16(54);
  s.repeatTimer = 0;
}

// Named placed objects: the name block and the entries. False only when the
// file does not hold them; a table that cannot grow skips the section.
bool ReadNamedObjects(GameFile* f, const char* path, const QadHeader& h) {
  // Computed in 64 bits because the count comes straight from the file: 0x20000000 entries of 8
  // bytes are 2^32 bytes, which would wrap to 0 in 32 bits and pass the check.
  const uint64_t bytes = uint64_t(h.namedBlockSize) + uint64_t(h.namedCount) * kNamedEntrySize;
  if (!Holds(f, bytes)) return false;
  const int32_t room = kMaxNamedObjects - MovedObjectCount;
  const int32_t wanted = int32_t(std::min<uint64_t>(h.namedCount, uint64_t(room)));
  char* block = NewArray<char>(h.namedBlockSize);
  // Stays -1 when the names could not be stored, whether for lack of memory or of room in the
  // table. Both cases then meet in the skip below.
  int32_t base = -1;
  if (block) {
    if (!ReadExact(f, block, h.namedBlockSize)) {
      delete[] block;
      return false;
    }
    if (ReserveNamedObjects(wanted)) base = AppendNamedObjectNames(block, int32_t(h.namedBlockSize));
    delete[] block;
  } else {
    // Even without the names the read position has to move past the block, since the sections
    // behind it are found by position alone.
    SkipGameFile(f, h.namedBlockSize);
  }
  if (base < 0) {
    DebugLog("Scenario grid file %s: no room for %u named objects, none are named\n", path, h.namedCount);
    // The entries are skipped too, so that the light objects are read from the right place. The
    // scenario still loads, just without names.
    SkipGameFile(f, uint32_t(uint64_t(h.namedCount) * kNamedEntrySize));
    return true;
  }
  Mend badPlaced(path, "named objects naming no placed object"),
      badName(path, "named objects without a name"), tooMany(path, "named objects past the table's size");
  // An entry is the placed object's number and the offset of its name within the block. The block
  // was appended to a shared name store, so the offset is moved by `base`: with base 500, a name
  // at 20 is found at 520. Entries that fail a check are dropped and the rest go on.
  return ReadRecords(f, h.namedCount, kNamedEntrySize, [&](uint32_t i, const ByteReader& r) {
    const uint16_t placed = r.U16(0);
    const uint32_t offset = r.U32(4);
    if (placed >= PlacedObjectCount) {
      badPlaced.Note("named object %u names placed object %u of %d; dropped", i, placed, PlacedObjectCount);
    } else if (offset >= h.namedBlockSize) {
      badName.Note("named object %u has its name at %u, outside the %u-byte name block; dropped", i, offset,
                   h.namedBlockSize);
    } else if (MovedObjectCount >= std::min(MovedObjectCapacity, kMaxNamedObjects)) {
      tooMany.Note("named object %u is past the %d named objects the table holds; dropped", i,
                   kMaxNamedObjects);
    } else {
      // The link goes both ways: the entry knows its placed object and the object its entry. When
      // two entries name the same object, both are appended and the object keeps the later one.
      const int32_t n = AppendNamedObject(kMovedPlacedObject, placed, base + int32_t(offset));
      PlacedObjects[placed].movedObject = int16_t(n);
    }
  });
}

// ---- Reference checks --------------------------------------------------------------

// Clamps a run [first, first + count) of 32-bit unsigned file values to an
// array of `size`; true when it had to.
bool ClampRun(uint32_t& first, uint32_t& count, uint64_t size) {
  // The sum is made in 64 bits so that a huge first or count cannot wrap round and look valid.
  // With a size of 100, a run of 90 + 20 is cut to 90 + 10, and a run of 150 + 5 becomes the empty
  // run 100 + 0.
  if (uint64_t(first) + count <= size) return false;
  first = uint32_t(std::min<uint64_t>(first, size));
  count = uint32_t(size - first);
  return true;
}

// Vertex numbers count within one terrain slot, hence the slot's vertex count as the limit. `t`
// must already be known to exist, because the index array is read without a check here.
bool TriangleFitsSlot(int64_t t, int32_t vertexCount) {
  const uint16_t* idx = TerrainIndices + t * 3;
  return idx[0] < vertexCount && idx[1] < vertexCount && idx[2] < vertexCount;
}

// The level collision grid: an offset table of 4W x 4H cells, each offset
// leading to groups {n, quad, n triangle numbers} ended by n = 0. Every
// offset must lead into the block at an even position and every group must
// name a cell with terrain, triangles that exist and vertices of the cell's
// slot; a list is cut before its first bad group, a bad offset leads to the
// empty list behind the block. A block too small for its table is replaced
// by an empty grid (no level collision).
bool CheckSceneryGrid(const char* path) {
  // Sixteen collision cells per terrain cell with a 4-byte offset each: a 10 x 8 grid has 1280
  // collision cells and a 5120-byte table.
  const uint64_t cells = uint64_t(QuadGrid.width) * QuadGrid.height * 16;
  const uint64_t table = cells * 4;
  uint64_t size = uint64_t(SceneryGridDataSize);
  if (table > size) {
    if (table > uint64_t(INT32_MAX) - 4) return false;
    DebugLog(
        "Scenario grid file %s: collision grid of %d bytes cannot hold its %llu-byte table; no level "
        "collision\n",
        path, SceneryGridDataSize, (unsigned long long)table);
    delete[] SceneryGridData;
    SceneryGridData = NewArray<uint8_t>(table + 2);
    // Zeroed along with the old block, so that a failed allocation does not leave a size without
    // data behind it.
    SceneryGridDataSize = 0;
    if (!SceneryGridData) return false;
    std::memset(SceneryGridData, 0, table + 2);
    for (uint64_t c = 0; c < cells; ++c) {
      // All cells share one empty list, the two zero bytes directly behind the table.
      const uint32_t end = uint32_t(table);
      std::memcpy(SceneryGridData + c * 4, &end, 4);
    }
    // The size leaves out the two zero bytes, as it does for a block read from the file.
    SceneryGridDataSize = int32_t(table);
    return true;
  }
  uint8_t* data = SceneryGridData;
  // The same rounding as for the allocation in ReadQadFile: a block of 101 bytes has its
  // terminator at 102 and ends at 104, one of 100 bytes has it at 100 and ends at 102.
  const uint64_t terminator = (size + 1) & ~uint64_t(1);  // two zero bytes lie here
  const uint64_t limit = terminator + 2;
  const ByteReader grid(data, size_t(limit));
  // Group starts already known to lead to a good end of list (lists may share
  // their tails), so every byte is checked once.
  std::vector<bool> checked(size_t(limit / 2), false);
  // FaceNormalCount serves as the number of triangles, so ReadQadFile has to set it before the
  // checks.
  const int64_t triangles = FaceNormalCount;
  Mend badOffset(path, "collision grid cells with a bad offset"), badGroup(path, "collision grid lists cut");
  std::vector<uint64_t> walked;
  for (uint64_t c = 0; c < cells; ++c) {
    uint32_t offset = grid.U32(c * 4);
    // Even offsets are required because `checked` has one flag per two bytes. A group is 4 + 2n
    // bytes long, so the walk stays even once it starts even.
    if ((offset & 1) || offset >= terminator) {
      badOffset.Note("collision grid cell %llu has offset %u outside its %llu-byte block; it lists nothing",
                     (unsigned long long)c, offset, (unsigned long long)size);
      offset = uint32_t(terminator);
      std::memcpy(data + c * 4, &offset, 4);
    }
    // Collects the group starts of this list; they are marked as checked only once the list is
    // known to end well.
    walked.clear();
    uint64_t pos = offset;
    // Stops at a group that an earlier list has already passed through, because its tail is known
    // to be good. Otherwise the position grows by at least 6 bytes per group, so the walk comes to
    // an end.
    while (!checked[pos / 2]) {
      const uint16_t n = grid.U16(pos);
      if (n == 0) break;
      // The final + 2 keeps room for the count that follows the group, which the next turn reads.
      // With a limit of 102, a group at 90 may hold 3 triangles (90 + 4 + 6 + 2 = 102), but not 4.
      bool good = pos + 4 + uint64_t(n) * 2 + 2 <= limit;
      if (good) {
        const uint16_t quad = grid.U16(pos + 2);
        // Each test guards the next read: the cell number before the cell is used, then the vertex
        // count, then the triangles. The cell's slot number needs no test because CheckReferences
        // has put it in range before calling this function.
        good = quad < QuadGrid.cellCount;
        const Quad* q = good ? &QuadGrid.cells[quad] : nullptr;
        const int32_t vertexCount = good ? TerrainChunks[q->terrainChunk].vertexCount : 0;
        good = good && vertexCount > 0;
        for (uint32_t k = 0; good && k < n; ++k) {
          // Triangle numbers in a group are relative to the cell's first triangle: 12 in a cell
          // starting at 4000 is triangle 4012. The cell's value is signed and comes unchecked from
          // the file, so the sum is made in 64 bits and tested at both ends.
          const int64_t t = int64_t(q->firstTriangle) + grid.U16(pos + 4 + k * 2);
          good = t >= 0 && t < triangles && TriangleFitsSlot(t, vertexCount);
        }
      }
      if (!good) {
        badGroup.Note(
            "collision grid cell %llu: group at byte %llu names no terrain of this file; list cut there",
            (unsigned long long)c, (unsigned long long)pos);
        // A count of 0 ends the list here and keeps the groups before it. Other lists that share
        // this tail end at the same place.
        data[pos] = data[pos + 1] = 0;
        break;
      }
      walked.push_back(pos);
      pos += 4 + uint64_t(n) * 2;
    }
    // Later lists that reach one of these groups stop there instead of testing it again.
    for (uint64_t w : walked) checked[w / 2] = true;
  }
  return true;
}

// Every index from the file against what it indexes; see CheckSceneryGrid
// for the collision grid.
bool CheckReferences(const char* path) {
  // The blocks below depend on their order. Draw groups are cut to the triangles first, because
  // the cell block walks their triangles, and cells get a valid slot before the collision grid
  // looks up vertex counts through them. Bad values are replaced rather than refused; false comes
  // only from the collision grid.
  const uint64_t triangles = uint64_t(FaceNormalCount);
  {
    Mend noMaterial(path, "draw groups without a material"),
        pastTriangles(path, "draw groups past the triangles");
    for (int32_t i = 0; i < QuadChunkCount; ++i) {
      QuadChunk& c = QuadChunks[i];
      if (c.texChunk >= TexChunkCount) {
        noMaterial.Note("draw group %d names material %u of %d; %s", i, c.texChunk, TexChunkCount,
                        TexChunkCount > 0 ? "material 0 taken" : "dropped");
        // Without materials the group is emptied but stays in the array, so the cells' runs of
        // draw groups keep their numbering.
        if (TexChunkCount > 0)
          c.texChunk = 0;
        else
          c.triangleCount = 0;
      }
      // Works on copies so that the message can still show the file's values. A negative start
      // turns into a huge unsigned number and is cut to an empty run at the end.
      uint32_t first = uint32_t(c.firstTriangle), count = uint32_t(c.triangleCount);
      if (ClampRun(first, count, triangles))
        pastTriangles.Note("draw group %d has triangles %u + %u of %llu; cut", i, uint32_t(c.firstTriangle),
                           uint32_t(c.triangleCount), (unsigned long long)triangles);
      c.firstTriangle = int32_t(first);
      c.triangleCount = int32_t(count);
    }
  }
  {
    Mend badTexture(path, "material textures out of range"),
        badAnim(path, "material animations out of range");
    for (int32_t i = 0; i < TexChunkCount; ++i) {
      TexChunk& t = TexChunks[i];
      for (uint16_t& tex : t.textures) {
        // The limit is the number of textures to load, not the number of names, which may be
        // larger.
        if (tex < TextureLoadCount) continue;
        badTexture.Note("material %d names texture %u of %d; texture 0 taken", i, tex, TextureLoadCount);
        tex = 0;
      }
      // Animation 0 means none: the materials of older files get it too, and ReadQadFile clears
      // the targets of record 0.
      if (t.texAnim < 0 || t.texAnim >= kTexAnimCount) {
        badAnim.Note("material %d names texture animation %d; none taken", i, t.texAnim);
        t.texAnim = 0;
      }
    }
  }
  {
    Mend badMaterial(path, "texture material indices out of range");
    for (int i = 0; i < kTextureMaterialMapSize; ++i) {
      // Entries are signed, so both ends are tested. Material 0 can be taken because at least one
      // material exists by now, if need be the one from SetDefaultMaterial.
      if (TextureMaterialMap[i] >= 0 && TextureMaterialMap[i] < SurfaceMaterialCount) continue;
      badMaterial.Note("texture %d names surface material %d of %d; material 0 taken", i,
                       TextureMaterialMap[i], SurfaceMaterialCount);
      TextureMaterialMap[i] = 0;
    }
  }
  {
    Mend badSlot(path, "cells with a bad terrain slot"), noVertices(path, "cells without terrain vertices"),
        badChunks(path, "cells with draw groups out of range"),
        badPlaced(path, "cells with placed objects out of range"),
        badLights(path, "cells with light objects out of range"),
        badIndex(path, "terrain indices out of range");
    for (int32_t i = 0; i < QuadGrid.cellCount; ++i) {
      Quad& q = QuadGrid.cells[i];
      uint32_t first = uint32_t(q.firstQuadChunk), count = uint32_t(q.quadChunkCount);
      if (ClampRun(first, count, uint64_t(QuadChunkCount)))
        badChunks.Note("cell %d has draw groups %u + %u of %d; cut", i, uint32_t(q.firstQuadChunk),
                       uint32_t(q.quadChunkCount), QuadChunkCount);
      q.firstQuadChunk = int32_t(first);
      q.quadChunkCount = int32_t(count);
      if (q.terrainChunk >= kTerrainSlotCount) {
        badSlot.Note("cell %d names terrain slot %u; it draws nothing", i, q.terrainChunk);
        // Slot 0 merely keeps the number valid for the lookups that follow; the empty run of draw
        // groups is what stops the cell from drawing.
        q.terrainChunk = 0;
        q.quadChunkCount = 0;
      }
      const int32_t vertexCount = TerrainChunks[q.terrainChunk].vertexCount;
      if (vertexCount == 0 && q.quadChunkCount > 0) {
        noVertices.Note("cell %d draws from terrain slot %u, which has no vertices; it draws nothing", i,
                        q.terrainChunk);
        q.quadChunkCount = 0;
      }
      // The indices are checked through the cells because a vertex limit belongs to the cell's
      // slot, which the draw group does not have yet. The array access is in range since the
      // groups were cut to FaceNormalCount, at most a third of the terrain indices. Vertex 0
      // exists here, as a cell whose slot has no vertices has no groups left.
      for (int32_t k = 0; k < q.quadChunkCount; ++k) {
        const QuadChunk& c = QuadChunks[q.firstQuadChunk + k];
        for (int64_t t = c.firstTriangle; t < int64_t(c.firstTriangle) + c.triangleCount; ++t) {
          for (int v = 0; v < 3; ++v) {
            uint16_t& index = TerrainIndices[t * 3 + v];
            if (index < vertexCount) continue;
            badIndex.Note("triangle %lld of cell %d uses vertex %u of %d in slot %u; vertex 0 taken",
                          (long long)t, i, index, vertexCount, q.terrainChunk);
            index = 0;
          }
        }
      }
      // Widened to 32 bits for ClampRun. Cutting makes neither value larger, so both still fit in
      // 16 bits when they are written back.
      uint32_t firstPlaced = q.firstPlacedObject, placedCount = q.placedObjectCount;
      if (ClampRun(firstPlaced, placedCount, uint64_t(PlacedObjectCount)))
        badPlaced.Note("cell %d has placed objects %u + %u of %d; cut", i, q.firstPlacedObject,
                       q.placedObjectCount, PlacedObjectCount);
      q.firstPlacedObject = uint16_t(firstPlaced);
      q.placedObjectCount = uint16_t(placedCount);
      uint32_t firstLight = q.firstLightObject, lightCount = q.lightObjectCount;
      if (ClampRun(firstLight, lightCount, uint64_t(LightObjectCount)))
        badLights.Note("cell %d has light objects %u + %u of %d; cut", i, q.firstLightObject,
                       q.lightObjectCount, LightObjectCount);
      q.firstLightObject = uint16_t(firstLight);
      q.lightObjectCount = uint16_t(lightCount);
    }
  }
  // Has to come last, after the slot numbers of the cells are repaired.
  return CheckSceneryGrid(path);
}

}  // namespace

// Needs the terrain file's data in place: ScenarioDataVersion selects the record sizes, while
// TerrainChunks and TerrainIndices are what the references are checked against. After false the
// tables are empty, and the scenario loaded before is gone as well. Array sizes are tested against
// the rest of the file before memory is taken, and a table's count is mostly set after its array
// exists.
bool ReadQadFile(const char* path) {
  FreeQadRecords();
  FreeNamedObjects();
  GameFile* f = OpenGameFile(path);
  if (!f) {
    DebugLog("Scenario grid file %s: cannot be opened\n", path);
    return false;
  }

  // Tag and header: without the tag the file starts with the header (version 0).
  uint8_t headerBytes[kQadHeaderSize];
  const ByteReader header(headerBytes);
  uint32_t version = 0;
  // Four bytes are enough to tell the two layouts apart. If they are not the tag, they are already
  // the start of the header and the rest is read in behind them.
  if (!ReadExact(f, headerBytes, 4)) return Fail(f, path, "header cut short");
  if (header.U32(0) == kQadTag) {
    uint8_t v[4];
    if (!ReadExact(f, v, 4) || !ReadExact(f, headerBytes, kQadHeaderSize))
      return Fail(f, path, "header cut short");
    version = ByteReader(v).U32(0);
  } else if (!ReadExact(f, headerBytes + 4, kQadHeaderSize - 4)) {
    return Fail(f, path, "header cut short");
  }
  QadHeader h;
  h.width = header.U32(8);
  h.height = header.U32(12);
  h.cellCount = header.U32(16);
  h.quadChunkCount = header.U32(20);
  h.textureField = header.U32(24);
  h.typeCount = header.U32(28);
  h.triangleCount = header.U32(32);
  h.texChunkCount = header.U32(36);
  h.placedCount = header.U32(40);
  h.materialCount = header.U32(44);
  h.gridSize = header.U32(48);
  h.lightField = header.U32(52);
  h.typeFormat = header.U32(56);
  h.soundCount = header.U32(60);
  if (version >= 0x10000) {
    uint8_t extensionBytes[kQadExtensionSize];
    // The whole extension is read although two fields are used, because the names start directly
    // behind it.
    if (!ReadExact(f, extensionBytes, sizeof(extensionBytes)))
      return Fail(f, path, "header extension cut short");
    const ByteReader extension(extensionBytes);
    h.namedBlockSize = extension.U32(0);
    h.namedCount = extension.U32(4);
  }

  // Limits of the fixed tables and of the grid.
  const uint32_t textureCount = h.textureField & 0xFFFF;
  // A field of 0x00200080 means 128 textures to load and 32 further names, 160 names in the file.
  const uint32_t nameCount = textureCount + (h.textureField >> 16);
  if (textureCount > uint32_t(kMaxScenarioTextures)) return Fail(f, path, "more than 256 textures");
  if (h.materialCount > uint32_t(kMaxSurfaceMaterials))
    return Fail(f, path, "more than 12 surface materials");
  if (h.typeCount > uint32_t(kMaxObjectTypes)) return Fail(f, path, "more than 32767 object types");
  // The cell array may be larger than the grid but not smaller: 20 x 10 needs at least 200 cells.
  // The product is made in 64 bits so that large sides cannot wrap to a small number.
  if (h.width == 0 || h.height == 0 || uint64_t(h.width) * h.height > h.cellCount)
    return Fail(f, path, "grid size does not match its cell count");
  // The level renderer packs a cell's index into 16 bits and a draw group's
  // into 18 (with the visible-cell slot above them).
  if (uint64_t(h.width) * h.height > uint64_t(kMaxGridCells))
    return Fail(f, path, "grid of more than 65535 cells, more than the level renderer can draw");
  if (h.quadChunkCount > uint32_t(kMaxQuadChunks))
    return Fail(f, path, "more than 262144 draw groups, more than the level renderer can draw");
  const uint32_t dataVersion = ScenarioDataVersion;

  // Texture names and object type names.
  if (!Holds(f, (uint64_t(nameCount) + h.typeCount) * kQadNameSize)) return Fail(f, path, "names cut short");
  if (nameCount > 0) {
    TextureNames = NewArray<char[kQadNameSize]>(nameCount);
    if (!TextureNames) return Fail(f, path, "no memory for the texture names");
    if (!ReadExact(f, TextureNames, uint64_t(nameCount) * kQadNameSize))
      return Fail(f, path, "names cut short");
    // Ends the name even when the file fills the whole field.
    for (uint32_t i = 0; i < nameCount; ++i) TextureNames[i][kQadNameSize - 1] = 0;
  }
  TextureNameCount = int32_t(nameCount);
  TextureLoadCount = int32_t(textureCount);
  if (h.typeCount > 0) {
    ObjectTypeNames = NewArray<char[kQadNameSize]>(h.typeCount);
    ObjectTypes = NewArray<ObjectType>(h.typeCount);
    if (!ObjectTypeNames || !ObjectTypes) return Fail(f, path, "no memory for the object types");
    if (!ReadExact(f, ObjectTypeNames, uint64_t(h.typeCount) * kQadNameSize))
      return Fail(f, path, "names cut short");
    for (uint32_t i = 0; i < h.typeCount; ++i) {
      ObjectTypeNames[i][kQadNameSize - 1] = 0;
      ObjectType& t = ObjectTypes[i];
      // Clears what shorter type records do not contain; the slots are then set to -1, since 0
      // would be a valid slot number. ReadObjectType fills in the rest below.
      std::memset(&t, 0, sizeof(t));
      t.modelSlot = -1;
      t.sampleSlot1 = t.sampleSlot2 = -1;
    }
  }
  ObjectTypeCount = int32_t(h.typeCount);
  // The record size follows from the format: 2 bytes for 0, 100 for 1 to 0xFFFF, 116 from 0x10000
  // up.
  const uint32_t typeSize = h.typeFormat == 0 ? 2 : h.typeFormat < 0x10000 ? 100 : 116;
  if (!ReadRecords(f, h.typeCount, typeSize,
                   [&](uint32_t i, const ByteReader& r) { ReadObjectType(ObjectTypes[i], r, h.typeFormat); }))
    return Fail(f, path, "object types cut short");

  // Cells.
  if (!Holds(f, uint64_t(h.cellCount) * kQuadRecordSize)) return Fail(f, path, "cells cut short");
  QuadGrid.cells = NewArray<Quad>(h.cellCount);
  if (!QuadGrid.cells) return Fail(f, path, "no memory for the cells");
  QuadGrid.width = int32_t(h.width);
  QuadGrid.height = int32_t(h.height);
  QuadGrid.cellCount = int32_t(h.cellCount);
  if (!ReadRecords(f, h.cellCount, kQuadRecordSize,
                   [&](uint32_t i, const ByteReader& r) { ReadQuad(QuadGrid.cells[i], r); }))
    return Fail(f, path, "cells cut short");

  // Collision grid block, with two zero bytes behind it at an even offset.
  if (!Holds(f, h.gridSize)) return Fail(f, path, "collision grid cut short");
  // Keeps the size within the signed 32-bit SceneryGridDataSize, with room for the bytes added
  // below.
  if (h.gridSize > uint32_t(INT32_MAX) - 4) return Fail(f, path, "collision grid of 2 GB or more");
  const uint64_t gridAlloc = ((uint64_t(h.gridSize) + 1) & ~uint64_t(1)) + 2;
  SceneryGridData = NewArray<uint8_t>(gridAlloc);
  if (!SceneryGridData) return Fail(f, path, "no memory for the collision grid");
  // Zeroes the padding as well as the terminator: for a block of 101 bytes these are the bytes 101
  // to 103. CheckSceneryGrid sends bad offsets there.
  std::memset(SceneryGridData + h.gridSize, 0, size_t(gridAlloc - h.gridSize));
  SceneryGridDataSize = int32_t(h.gridSize);
  if (!ReadExact(f, SceneryGridData, h.gridSize)) return Fail(f, path, "collision grid cut short");

  // Draw groups and their sort list.
  if (!Holds(f, uint64_t(h.quadChunkCount) * kQuadChunkRecordSize))
    return Fail(f, path, "draw groups cut short");
  if (h.quadChunkCount > 0) {
    QuadChunks = NewArray<QuadChunk>(h.quadChunkCount);
    // One entry per draw group, so the list can hold every group at once.
    SortList = NewArray<SortPair>(h.quadChunkCount);
    if (!QuadChunks || !SortList) return Fail(f, path, "no memory for the draw groups");
    std::memset(SortList, 0, sizeof(SortPair) * h.quadChunkCount);
  }
  QuadChunkCount = int32_t(h.quadChunkCount);
  if (!ReadRecords(f, h.quadChunkCount, kQuadChunkRecordSize, [&](uint32_t i, const ByteReader& r) {
        // The record's last two bytes are not used. The terrain slot is filled in at the end of
        // ReadQadFile, from the cell that owns the group.
        QuadChunks[i] = QuadChunk{r.S32(0), r.S32(4), r.U16(8), 0};
      }))
    return Fail(f, path, "draw groups cut short");

  // Materials: 60-byte records from data version 0x10003, 56 bytes before
  // (no animation index).
  const bool wideTexChunks = dataVersion >= 0x10003;
  // Wide records are read straight into the array, so the layout of TexChunk is the file's layout
  // and must not change.
  const uint32_t texChunkSize = wideTexChunks ? sizeof(TexChunk) : kTexChunkOldSize;
  if (!Holds(f, uint64_t(h.texChunkCount) * texChunkSize)) return Fail(f, path, "materials cut short");
  if (h.texChunkCount > 0) {
    TexChunks = NewArray<TexChunk>(h.texChunkCount);
    if (!TexChunks) return Fail(f, path, "no memory for the materials");
  }
  TexChunkCount = int32_t(h.texChunkCount);
  if (wideTexChunks) {
    if (!ReadExact(f, TexChunks, uint64_t(h.texChunkCount) * sizeof(TexChunk)))
      return Fail(f, path, "materials cut short");
  } else if (!ReadRecords(f, h.texChunkCount, kTexChunkOldSize, [&](uint32_t i, const ByteReader& r) {
               // The old record lacks the four bytes of animation index and reserved field in the
               // middle: 16 bytes go before the gap and 40 behind it, 56 together.
               TexChunk& t = TexChunks[i];
               r.Copy(&t, 0, 16);
               t.texAnim = 0;
               t.reserved = 0;
               r.Copy(t.pixelParams, 16, 40);
             })) {
    return Fail(f, path, "materials cut short");
  }
  if (dataVersion < 0x10001) {  // older files number the upper shading kinds one lower
    for (int32_t i = 0; i < TexChunkCount; ++i)
      if (TexChunks[i].shading >= 0xE0) TexChunks[i].shading += 0x10;
  }

  // Texture animations.
  if (wideTexChunks) {
    if (!ReadRecords(f, kTexAnimCount, kTexAnimRecordSize, [&](uint32_t i, const ByteReader& r) {
          TexAnim& a = TexAnims[i];
          // Sets up the fields that the file does not hold; the copies then overwrite 40 + 16 = 56
          // bytes, the whole record.
          InitTexAnim(&a);
          r.Copy(&a.mode, 0, 40);  // mode .. rows
          r.Copy(a.tail, 40, 16);
        }))
      return Fail(f, path, "texture animations cut short");
    TexAnims[0].targets = 0;  // the first record never animates
  }

  // Placed objects.
  const bool widePlaced = dataVersion >= 0x10002;
  const uint32_t placedSize = widePlaced ? kPlacedRecordSize : kPlacedOldRecordSize;
  if (!Holds(f, uint64_t(h.placedCount) * placedSize)) return Fail(f, path, "placed objects cut short");
  if (h.placedCount > 0) {
    PlacedObjects = NewArray<PlacedObject>(h.placedCount);
    ObjPosBBs = NewArray<ObjPosBB>(h.placedCount);
    if (!PlacedObjects || !ObjPosBBs) return Fail(f, path, "no memory for the placed objects");
    // Must be done before PlacedObjectCount is set, because FreeObjectRecords releases the texture
    // of each entry up to that count.
    for (uint32_t i = 0; i < h.placedCount; ++i) ObjPosBBs[i] = ObjPosBB{nullptr, -1, 0, 0, 0};
  }
  PlacedObjectCount = int32_t(h.placedCount);
  int64_t badType = -1;
  uint16_t badTypeValue = 0;
  FarValues far(path);
  if (!ReadRecords(f, h.placedCount, placedSize, [&](uint32_t i, const ByteReader& r) {
        ReadPlacedObject(PlacedObjects[i], r, widePlaced);
        far.Check(&PlacedObjects[i].position.x, 3, "a placed object's position");
        far.Check(&PlacedObjects[i].scale, 1, "a placed object's scale");
        // Tests the raw unsigned value, as the stored type is signed. Only the first bad object is
        // remembered; the load fails once the records are through, since a placed object cannot do
        // without its type.
        if (r.U16(32) >= h.typeCount && badType < 0) {
          badType = i;
          badTypeValue = r.U16(32);
        }
      }))
    return Fail(f, path, "placed objects cut short");
  if (badType >= 0) {
    DebugLog("Scenario grid file %s: placed object %lld is of object type %u, but there are %u types\n", path,
             (long long)badType, badTypeValue, h.typeCount);
    return Fail(f, path, "placed object of an unknown type");
  }

  // Named objects, when the extension gives both a name block and entries.
  if (h.namedBlockSize > 0 && h.namedCount > 0 && !ReadNamedObjects(f, path, h))
    return Fail(f, path, "named objects cut short");

  // Light objects.
  const uint32_t lightCount = h.lightField & 0xFFFFFF;
  // A field of 0x01000005 means five 88-byte records, 0x00000005 five 16-byte ones.
  const bool wideLights = (h.lightField >> 24) >= 1;
  if (lightCount > 0) {
    const uint32_t lightSize = wideLights ? kLightRecordSize : kLightOldRecordSize;
    if (!Holds(f, uint64_t(lightCount) * lightSize)) return Fail(f, path, "light objects cut short");
    LightObjects = NewArray<LightObject>(lightCount);
    if (!LightObjects) return Fail(f, path, "no memory for the light objects");
    LightObjectCount = int32_t(lightCount);
    if (!ReadRecords(f, lightCount, lightSize,
                     [&](uint32_t i, const ByteReader& r) { ReadLight(LightObjects[i], r, wideLights); }))
      return Fail(f, path, "light objects cut short");
  }

  // Surface materials and the texture-to-material map.
  if (h.materialCount > 0) {
    // The texture map is in the file only together with materials. Both are read straight into
    // fixed tables, which the limit on materialCount above keeps from overflowing.
    if (!ReadExact(f, SurfaceMaterials, uint64_t(h.materialCount) * sizeof(SurfaceMaterial)) ||
        !ReadExact(f, TextureMaterialMap, sizeof(TextureMaterialMap)))
      return Fail(f, path, "surface materials cut short");
    SurfaceMaterialCount = int32_t(h.materialCount);
    for (int32_t i = 0; i < SurfaceMaterialCount; ++i) SurfaceMaterials[i].name[63] = 0;
  } else {
    SetDefaultMaterial();
  }

  // Ambient sound points.
  if (h.soundCount > 0) {
    if (!Holds(f, uint64_t(h.soundCount) * kAmbientSoundRecordSize))
      return Fail(f, path, "sound points cut short");
    AmbientSoundPoints = NewArray<AmbientSoundPoint>(h.soundCount);
    if (!AmbientSoundPoints) return Fail(f, path, "no memory for the sound points");
    AmbientSoundPointCount = int32_t(h.soundCount);
    if (!ReadRecords(f, h.soundCount, kAmbientSoundRecordSize,
                     [&](uint32_t i, const ByteReader& r) { ReadAmbientSound(AmbientSoundPoints[i], r); }))
      return Fail(f, path, "sound points cut short");
  }
  CloseGameFile(f);
  // A later Fail then passes on null instead of a file that is already closed.
  f = nullptr;

  // Face normals: one per triangle of the header, but never more than the
  // terrain file has triangles.
  const int32_t geoTriangles = TerrainIndexCount / 3;
  // From here on this is the number of usable triangles: with 5000 in the header and 4800 in the
  // terrain it is 4800, and references to the other 200 are cut or replaced.
  FaceNormalCount = int32_t(std::min<uint64_t>(h.triangleCount, uint64_t(geoTriangles)));
  if (h.triangleCount > uint32_t(geoTriangles))
    DebugLog("Scenario grid file %s: %u triangles, but the terrain has %d; the rest are left out\n", path,
             h.triangleCount, geoTriangles);
  if (FaceNormalCount > 0) {
    FaceNormals = NewArray<Vec3>(uint64_t(FaceNormalCount));
    if (!FaceNormals) return Fail(f, path, "no memory for the face normals");
    // The normals are only given room and zeroed here, not computed.
    std::memset(FaceNormals, 0, sizeof(Vec3) * size_t(FaceNormalCount));
  }
  if (!CheckReferences(path)) return Fail(f, path, "no room for an empty collision grid");
  // Every draw group draws from its cell's vertex slot.
  for (int32_t i = 0; i < QuadGrid.cellCount; ++i) {
    // Runs after CheckReferences, so the runs and slots used here are in range. A draw group
    // listed by several cells ends up with the slot of the last one.
    const Quad& q = QuadGrid.cells[i];
    for (int32_t k = 0; k < q.quadChunkCount; ++k)
      QuadChunks[q.firstQuadChunk + k].terrainChunk = q.terrainChunk;
  }
  return true;
}

// Releases just the names; the object type records and their count stay usable. Like the other
// free functions it may be called again, since the pointers are null afterwards.
void FreeQadNameBlocks() {
  delete[] TextureNames;
  TextureNames = nullptr;
  TextureNameCount = TextureLoadCount = 0;
  delete[] ObjectTypeNames;
  ObjectTypeNames = nullptr;
}

// Frees what belongs to objects, sounds and the collision grid, and leaves the terrain cells
// alone. Cells still hold runs into the placed and light objects, so they must not be followed
// after this.
void FreeObjectRecords() {
  delete[] LightObjects;
  LightObjects = nullptr;
  LightObjectCount = 0;
  delete[] AmbientSoundPoints;
  AmbientSoundPoints = nullptr;
  AmbientSoundPointCount = 0;
  delete[] SceneryGridData;
  SceneryGridData = nullptr;
  SceneryGridDataSize = 0;
  // Has to come before PlacedObjectCount is cleared, as that is also the length of this array. The
  // entries own a texture reference that deleting the array would not give back.
  if (ObjPosBBs)
    for (int32_t i = 0; i < PlacedObjectCount; ++i) ReleaseTexture(ObjPosBBs[i].texture);
  delete[] ObjPosBBs;
  ObjPosBBs = nullptr;
  delete[] PlacedObjects;
  PlacedObjects = nullptr;
  PlacedObjectCount = 0;
  delete[] ObjectTypes;
  ObjectTypes = nullptr;
  ObjectTypeCount = 0;
}

// The counts go to zero with their arrays, so loops over them do nothing until the next load.
void FreeTerrainGridRecords() {
  delete[] SortList;
  SortList = nullptr;
  delete[] FaceNormals;
  FaceNormals = nullptr;
  FaceNormalCount = 0;
  delete[] QuadChunks;
  QuadChunks = nullptr;
  QuadChunkCount = 0;
  delete[] TexChunks;
  TexChunks = nullptr;
  TexChunkCount = 0;
  delete[] QuadGrid.cells;
  QuadGrid = QuadGridRecord{0, 0, 0, nullptr};
}

// Does not touch the named objects, which is why ReadQadFile and Fail call FreeNamedObjects next
// to it. The surface materials are a fixed table, so resetting the count is enough.
void FreeQadRecords() {
  FreeQadNameBlocks();
  FreeObjectRecords();
  FreeTerrainGridRecords();
  SurfaceMaterialCount = 0;
}
