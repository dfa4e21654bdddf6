#pragma once

#include <cstdint>

#include "frame/math3d.h"

// Added-object files: scripts add whole sets of extra scenery objects at run
// time from "Dyn" files (the records are DynProp, state/dyn_props.h) and
// remove them again. A placement is drawn, collides and comes loose like a
// placed object; the collision code finds it through the list of its
// terrain cell.
//
// ".dyn" file, little-endian:
//   header, 32 bytes: u32 magic 0x444F424A ("JBOD"), u32 version 0x10000,
//     u32 type-name count N (at most 256), u32 placement count M, u32 A,
//     u32 B, 8 reserved bytes;
//   N type names of 32 bytes;
//   M placements of 36 bytes: u16 type-name index, u16 reserved, position
//     (3 x f32), quaternion (x, y, z, w), f32 scale;
//   when A and B are both above 0, A + 8 x B bytes that are skipped.

constexpr uint32_t kDynFileMagic = 0x444F424A;
constexpr uint32_t kDynFileVersion = 0x10000;
constexpr int kDynTypeNameSize = 32;
constexpr int kDynMaxTypeNames = 256;
constexpr int kDynRecordSize = 36;
// The most placements the table holds; a file that would pass it is refused.
constexpr int32_t kDynMaxPlacements = 1 << 20;

// Adds the placements of one file whose type names name loaded object
// types (the others are left out). False for a missing, damaged or
// oversized file (logged); what earlier files added stays.
bool LoadDynObjects(const char* path);

// A file a mission script names in the loaded scenario's variant folder:
// "Scenarios\<scenario>\V<n>\<folder><name>.<extension>", or without the
// extension when the name has a dot. A name that is not a plain file name
// (empty, with a folder separator or a drive colon, "." or "..") or that
// makes the path longer than the buffer is refused with a log line that
// starts with `what`: false and an empty path.
constexpr int kScriptPathSize = 128;
bool ScenarioFileOfScript(char (&path)[kScriptPathSize], const char* folder, const char* name,
                          const char* extension, const char* what);

// The script's "add objects": the file "Dyn\<name>.dyn" of the loaded
// scenario (ScenarioFileOfScript); nothing is read for a refused name.
bool AddDynObjectsNamed(const char* name);

// Removes every placement: the props, the hidden list and the log forget
// them first, then the array goes (count and capacity 0), the free list and
// every cell list are empty. Race load and restart, scenario unload and the
// script's "clear objects".
void FreeDynamicProps();

// Moves placement `index` to `position`, relinking it into the list of the
// new cell when the cell changes.
void MovePropCell(int32_t index, const Vec3& position);

// Copies one record (used when the array grows).
struct DynProp;
void CopyDynProp(const DynProp& source, DynProp* destination);

// The terrain cell (row x width + column) of a point, clamped to the grid;
// -1 without a grid.
int32_t DynPropCellOf(const Vec3& position);
