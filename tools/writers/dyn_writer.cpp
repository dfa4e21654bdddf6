/*
 * Flattens a DynFile into bytes: a 32-byte header, fixed-width type names, 36-byte placements and
 * an optional zero-filled trailer.
 */
#include "writers/dyn_writer.h"

#include "writers/byte_writer.h"

namespace testsupport {

std::string BuildDyn(const DynFile& f) {
  ByteWriter w;
  w.U32(f.magic).U32(f.version);
  w.U32(f.nameCount.value_or(uint32_t(f.typeNames.size())));
  w.U32(f.placementCount.value_or(uint32_t(f.placements.size())));
  w.U32(f.trailerA).U32(f.trailerB).Zeros(8);
  for (const std::string& name : f.typeNames) w.FixedString(name, 32);
  for (const DynPlacement& p : f.placements) {
    w.U16(p.name).U16(0);
    for (float v : p.position) w.F32(v);
    for (float v : p.orientation) w.F32(v);
    w.F32(p.scale);
  }
  // Values of 4 and 2 add 4 + 8 * 2 = 20 zero bytes; a zero in either adds none.
  if (f.trailerA > 0 && f.trailerB > 0) w.Zeros(size_t(f.trailerA) + 8 * size_t(f.trailerB));
  return w.str();
}

}  // namespace testsupport
