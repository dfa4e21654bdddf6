#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "state/scenario_records.h"

namespace platform::gfx {
class Device;
}

// Readers of the files of a scenario variant folder "Scenarios\<name>\V<n>\".
// Each reader fills the scenario records (scenario_records.h and the records
// of the named objects, key-path objects, texture animations and lighting)
// from one file, through the file layer, and frees what the same reader
// filled before. Paths are game paths ('\' separators, any case).
//
// Scenario files are outside data (mods): every count is checked against the
// bytes the file still holds before anything is allocated or read, and every
// index is checked against what it indexes. What a reader cannot use is
// mended where the scenario still makes sense (a range clamped, a reference
// dropped) and fails the file otherwise; either way with a line in the debug
// log. A failed file leaves its records empty.
//
// Order of use in a scenario load (LoadScenario, game/race_load.h):
//   ReadSkyFile, ReadShadowMapFile, ReadLvlFile, ReadGeoFile, ReadQadFile
//   (checks the grid against the .geo that was read before it), then
//   CreateTerrainBuffers (uploads the indices as the .qad check left them),
//   the textures, ReadSniFile, ... ReadColliList / ApplyColliList.

// ---- Sky colours (".sky", text) ----------------------------------------------

// Sets the six sky colours to their defaults, then applies the file: keys
// "FogCol", "SunCol", "AmbCol", "WlkAmb", "WlkSun" (0xRRGGBB) and "CarShd"
// (0xAARRGGBB), each followed by its value in hexadecimal digits without a
// prefix; "SkyTex" and "FogTab" are read and not used. A line whose first
// token begins with '#' opens a section: with two or more sections the lines
// before the first one, the first section and section SkySectionPick modulo
// the count are applied (later keys win); otherwise every line. False when the
// file is missing or empty (the defaults stay).
bool ReadSkyFile(const char* path);

// ---- Start view and sun (".lvl", binary) -------------------------------------

// Reads the start camera pose and the sun direction (normalised) from the
// first 64 bytes; a longer file has a second block whose four colours (sun,
// sky 1, sky 2, fog; 0xRRGGBB at 68..80) become the linear lighting colours
// (c / 255 raised to 2.2), and the grass sun colour and level take the sun
// colour and SunLevel. A second block that the file holds only in part keeps
// the first block's bytes in the rest of the read buffer. False when the file
// is missing or empty.
bool ReadLvlFile(const char* path);

// ---- Shadow map ("Extra\ShdwMap.smp", binary) --------------------------------

// Reads the 68-byte header and width x height depths. False (and no map) when
// the file is missing, its header is short, it is smaller than 2 x 2 texels
// or it does not hold all its depths.
bool ReadShadowMapFile(const char* path);
void FreeShadowMap();

// ---- Terrain geometry (".geo", binary) ----------------------------------------

// Reads the terrain vertices of the 64 slots and the triangle indices, sets
// ScenarioDataVersion, TerrainMinY and TerrainMaxY. False on a missing file,
// a wrong magic, a format other than 1 or 2, a slot count other than 64, a
// file that does not hold what its header promises, or no memory.
bool ReadGeoFile(const char* path);
// Creates the Direct3D copies of the terrain: one vertex buffer per non-empty
// slot (managed pool) and the index buffer (16-bit, write-only, managed).
// False when one cannot be created.
bool CreateTerrainBuffers(platform::gfx::Device* device);
// Releases the Direct3D copies only.
void ReleaseTerrainBuffers();
// Frees the terrain vertices, indices and their buffers.
void FreeTerrainGeometry();

// ---- Terrain grid and objects (".qad", binary) --------------------------------

// Reads the grid, materials, object types, placed, named and light objects,
// ambient sound points and (data version 0x10003 and up) the texture
// animations, then checks every reference against the arrays it indexes and
// against the .geo read before, and gives every QuadChunk its cell's vertex
// slot. Allocates the per-QuadChunk SortList, the per-placement ObjPosBBs and
// the FaceNormals (zero until computed). The named objects start afresh. False on a missing, short or
// inconsistent file or no memory.
bool ReadQadFile(const char* path);
// Frees everything ReadQadFile filled except the texture animations and the
// named objects: the three parts below and the surface materials.
void FreeQadRecords();
// The texture and object type names.
void FreeQadNameBlocks();
// Light objects, ambient sound points, the collision grid block, the
// placements with their ObjPosBBs (texture references released) and the
// object types.
void FreeObjectRecords();
// Sort list, face normals, draw groups, materials and cells.
void FreeTerrainGridRecords();

// ---- Key-path objects (".sni", binary, optional) ------------------------------

// Reads the key-path objects and their keys. An object whose loop has no key
// inside the key array is dropped; a loop that runs past the keys is cut. False
// (and none) when the file is missing, short or memory runs out.
bool ReadSniFile(const char* path);

// ---- Collision list ("Colli\ColliList", text) ---------------------------------

// The collision file base names of the list, one per line (CR and LF end a
// line, empty lines are skipped).
struct ColliList {
  std::unique_ptr<char[]> text;  // the file with every CR and LF made a terminator
  uint32_t size = 0;
  // Calls fn(name) for every name in file order.
  void ForEachName(const std::function<void(const char* name)>& fn) const;
};
// False (and an empty list) when the file is missing.
bool ReadColliList(const char* path, ColliList* list);

// True when a listed name belongs to object type `type`: the name equals the
// type's .qad name without regard to case (for trees and impostors, kinds 16
// and 17, the .qad name from its third character on). Needs ObjectTypeNames.
bool ColliListNameMatches(const char* name, int32_t type);

// For every listed name and every object type with a loaded model (slot 0 or
// above) that it matches: bind(type, name), which loads
// "Scenarios\<name>\V<n>\Colli\<listed name>.cpo" and binds it by the type's
// kind. Afterwards every matched type of kind 11, 16 or 17 is not kickable
// (KickClass -1). Returns the number of bind calls.
int32_t ApplyColliList(const ColliList& list,
                       const std::function<void(int32_t type, const char* name)>& bind);
