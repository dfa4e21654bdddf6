/*
 * Builds each of a scenario's small files as a string in memory, leaving storage to the caller.
 * The text builders join lines with a chosen ending; the binary ones append fields in file order
 * through a ByteWriter.
 */
#include "writers/scenario_files_writer.h"

#include <cstdio>

#include "writers/byte_writer.h"

namespace testsupport {

std::string SkyColourLine(const std::string& key, uint32_t colour) {
  char value[16];
  // Colours with a non-zero top byte get eight digits so that byte survives: 0xC0000000 gives
  // "C0000000", while 0xFF gives "0000FF".
  std::snprintf(value, sizeof(value), colour > 0xFFFFFF ? "%08X" : "%06X", colour);
  return key + " " + value;
}

std::string BuildSky(const std::vector<std::string>& lines, const char* eol) {
  std::string text;
  for (const std::string& line : lines) text += line + eol;
  return text;
}

std::string BuildLvl(const LvlFile& f) {
  ByteWriter w;
  for (float v : f.position) w.F32(v);
  for (float v : f.rotation) w.F32(v);
  for (float v : f.sun) w.F32(v);
  w.U32(f.reserved60);
  if (f.secondBlock)
    w.U32(f.reserved64).U32(f.sunColour).U32(f.skyColour1).U32(f.skyColour2).U32(f.fogColour).Zeros(44);
  return f.cutAt ? w.Prefix(*f.cutAt) : w.str();
}

std::string BuildShadowMap(const ShadowMapFile& f) {
  ByteWriter w;
  w.I32(f.width).I32(f.height).F32(f.uOffset).F32(f.uScale).F32(f.vOffset).F32(f.vScale);
  w.F32(f.depthOffset).F32(f.depthScale);
  for (float v : f.matrix) w.F32(v);
  // The depth count is not matched against width times height, so a short or long map can be made.
  for (float v : f.depth) w.F32(v);
  return w.str();
}

std::string BuildSni(const SniFile& f) {
  ByteWriter w;
  // Overrides alter only the header; the loops below still write every object and key given.
  w.U32(f.objectCountOverride.value_or(uint32_t(f.objects.size())));
  w.U32(f.keyCountOverride.value_or(uint32_t(f.keys.size())));
  w.Zeros(8);
  for (const SniObject& o : f.objects) {
    w.U16(o.keyCount).U16(o.model).U16(o.firstKey).U16(o.orientationMode).FixedString(o.name, 32);
    w.U16(o.volume).U16(o.pitch).U16(o.referenceDistance).U16(o.reserved);
  }
  for (const SniKey& k : f.keys) w.F32(k.x).F32(k.y).F32(k.z).F32(k.speed).F32(k.spin);
  return w.str();
}

std::string BuildColliList(const std::vector<std::string>& names, const char* eol) {
  std::string text;
  for (const std::string& name : names) text += name + eol;
  return text;
}

}  // namespace testsupport
