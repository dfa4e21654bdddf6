/*
 * Writes a trigger file as header, volume records and script chunk, in that order, and makes
 * unrotated box volumes to put in it.
 */
#include "writers/trg_writer.h"

#include "writers/byte_writer.h"

namespace testsupport {

std::string BuildTrg(const TrgFile& file) {
  ByteWriter w;
  w.U32(file.magic).U32(file.version).U16(file.gridWidth).U16(file.gridHeight);
  w.I32(file.recordCountOverride.value_or(int32_t(file.volumes.size())));
  w.I32(file.linkCount);
  w.U32(file.chunkSizeOverride.value_or(uint32_t(file.chunk.size())));
  // The fields so far take 24 bytes; these zeros fill the header to 32.
  w.Zeros(8);
  for (const TrgVolume& v : file.volumes) {
    for (float c : v.centre) w.F32(c);
    for (float a : v.halfAxes) w.F32(a);
    w.U32(v.flags);
    w.FixedString(v.name, 76);
  }
  w.Chars(file.chunk);
  return file.cutAt ? w.Prefix(*file.cutAt) : w.str();
}

TrgVolume MakeBoxVolume(const std::string& name, float x, float y, float z, float halfX, float halfY,
                        float halfZ, uint32_t flags) {
  TrgVolume v;
  v.name = name;
  v.centre[0] = x;
  v.centre[1] = y;
  v.centre[2] = z;
  // Elements 0, 4 and 8 are the diagonal; the others keep their zero defaults, so the box stays
  // axis-aligned.
  v.halfAxes[0] = halfX;
  v.halfAxes[4] = halfY;
  v.halfAxes[8] = halfZ;
  v.flags = flags;
  return v;
}

}  // namespace testsupport
