#pragma once

#include <cstdint>

#include "render/models/mox_model.h"

// Loading MOX models into the model table.
//
// MOX file (little-endian), blocks in this order with nothing between them:
//   header, 32 bytes: "!XOM"; version word (high 16 bits 1: the old form with
//     16-bit indices, 12-byte groups, no node records and no markers;
//     otherwise the high 16 bits are the version code and bit 0 selects
//     32-bit indices); vertex count V; triangle count T; group count G;
//     material count M; node count N (below 1: no node records); marker
//     count K (read from version 0x202 on);
//   V vertices of 40 bytes (MoxVertex);
//   T triangles of three 16- or 32-bit indices;
//   G groups: six u32 (version 0x200 on) or six u16: material, spare, first
//     triangle, triangle count, first vertex, last vertex;
//   M materials of 336 bytes, of which only the first u32 (the id) is read;
//   N nodes of 196 bytes: name[24], 40 bytes unread, local matrix (16 floats)
//     at 64, parent/first child/spare/next sibling/first group/group count
//     (i16) at 128, four floats at 140, four i16 at 156 (the fourth the
//     control kind), swing range (6 floats) at 164, flags (u32) at 188,
//     4 bytes unread;
//   K markers of 88 bytes: kind (u32), size, phase, duty (floats), colour
//     (u32), enable (i16), owning node (i16), placement matrix (16 floats).
// The material properties come from the MTL text file beside it (mtl_reader.h).

// ---- Load settings ---------------------------------------------------------------
// Callers set these before a load; LoadModel and the car loaders put
// ColourSetRequest, RandomColourSets, VinylCount and PoseVariantFiles back to
// 0 after each load. Plain globals: loads never run on two threads at once.
extern int32_t ColourSetRequest;
extern int32_t ColourSet;      // the colour set of the running load (MTL colour columns)
extern bool RandomColourSets;  // a "ColSetInf" line picks the colour set at random
extern bool PoseVariantFiles;  // the path names "%s_1.MOX" .. "%s_3.MOX"
extern int32_t VinylCount;
extern char VinylName[64];
extern char PrivateTextureFolder[260];  // where '|' texture names are found
extern bool BakeTopLevelNodes;          // initially true
// Every load setting above back to its program-start value.
void ResetModelLoadSettings();

// Textures a caller already holds, matched by base name (without extension)
// against the materials' first texture names.
struct TextureList {
  int32_t Count = 0;
  gfx::Texture** Textures = nullptr;
  const char (*Names)[32] = nullptr;
};

// Fits a wheel model's tyre to a target size (x is the axle).
struct TyreFit {
  float Width;
  float RimRadius;
  float OuterRadius;
};

// Loads the model into the lowest free slot and returns the slot, or -1 (a
// missing, truncated or corrupt file, a full table, a failed allocation or
// buffer creation; every failure after the header writes a debug-log line).
// With PoseVariantFiles, `path` is the name without extension from which
// "%s_%i.MOX" are made. Runs on the race loader thread as well as on the
// main thread; the device keeps CPU copies of what it creates off its thread.
int LoadMox(const char* path, const char* textureFolder, bool keepVertexCopy, const TextureList* textures,
            const TyreFit* tyreFit);

// The MOX record sizes the loaders of the model table and of the debris
// model share.
constexpr uint32_t kMoxMagic = 0x4D4F5821;  // "!XOM"
constexpr uint32_t kMoxVertexSize = 40;
constexpr uint32_t kMoxWideGroupSize = 24;
constexpr uint32_t kMoxMaterialRecordSize = 336;
constexpr uint32_t kMoxNodeRecordSize = 196;

// Reads `size` bytes, blocks beyond the 32-bit read size in pieces; false
// when the file ends first.
struct GameFile;
bool ReadMoxBlock(GameFile* f, void* destination, uint64_t size);

// One group record of a MOX file (six u32 when `wide`, else six u16) and one
// 196-byte node record, as LoadMox reads them (the debris model reads its
// file with them too).
class ByteReader;
void ParseMoxGroup(const ByteReader& r, bool wide, MoxGroup* g);
void ParseMoxNode(const ByteReader& r, MoxNode* n);
